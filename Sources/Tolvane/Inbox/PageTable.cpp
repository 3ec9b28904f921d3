#include "Tolvane/Inbox/PageTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/MenuKeys.h"
#include "Tolvane/DesignSystem/ScrollAnchor.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/TTableFinish.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Ids made unique: a repeated id is told apart by how many came before it.
std::vector<std::string> uniqueKeys(const std::vector<std::string>& ids) {
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    std::unordered_map<std::string, int> seen;
    for (const std::string& id : ids) {
        const int n = seen[id]++;
        keys.push_back(n == 0 ? id : id + '\x1f' + std::to_string(n));
    }
    return keys;
}

// The controls of a cell that take the keyboard, in order.
std::vector<QWidget*> focusable(QWidget* cell) {
    std::vector<QWidget*> out;
    if (cell->focusPolicy() != Qt::NoFocus) out.push_back(cell);
    for (QWidget* child : cell->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus) out.push_back(child);
    return out;
}

// Where the keyboard focus is among the cells: the row's key, the column and which control.
struct FocusedCell {
    std::string key;
    int column = 0;
    size_t control = 0;
};

// The cell under the focused control, when a cell's control has the focus.
QModelIndex focusedCellIndex(const QTableWidget& table) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !table.viewport()->isAncestorOf(focus)) return {};
    return table.indexAt(focus->mapTo(table.viewport(), focus->rect().center()));
}

std::optional<FocusedCell> focusedCell(const QTableWidget& table, const std::vector<std::string>& keys) {
    QWidget* focus = QApplication::focusWidget();
    const QModelIndex at = focusedCellIndex(table);
    QWidget* cell = at.isValid() ? table.cellWidget(at.row(), at.column()) : nullptr;
    if (!cell || size_t(at.row()) >= keys.size()) return std::nullopt;
    const auto controls = focusable(cell);
    const auto it = std::ranges::find(controls, focus);
    if (it == controls.end()) return std::nullopt;
    return FocusedCell{keys[size_t(at.row())], at.column(), size_t(it - controls.begin())};
}

// Rows that went are removed and new ones inserted, so every row still listed keeps its
// model row; a row listed in another order is taken out and put back at its place.
void moveRows(QTableWidget& table, std::vector<std::string>& shown, const std::vector<std::string>& keys) {
    if (table.rowCount() != int(shown.size())) {
        table.setRowCount(0);
        shown.clear();
    }
    const std::unordered_set<std::string> listed(keys.begin(), keys.end());
    for (int r = int(shown.size()) - 1; r >= 0; --r) {
        if (listed.contains(shown[size_t(r)])) continue;
        table.removeRow(r);
        shown.erase(shown.begin() + r);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i < shown.size() && shown[i] == keys[i]) continue;
        const auto from = std::find(shown.begin() + std::ptrdiff_t(std::min(i, shown.size())), shown.end(), keys[i]);
        if (from != shown.end()) {
            table.removeRow(int(from - shown.begin()));
            shown.erase(from);
        }
        table.insertRow(int(i));
        shown.insert(shown.begin() + std::ptrdiff_t(i), keys[i]);
    }
}

// The selection on the chosen row, or none; the current cell with it, so Return never
// reaches a row the user did not choose.
void select(QTableWidget& table, const PageTable::Rows& rows) {
    QItemSelectionModel& model = *table.selectionModel();
    const auto it = rows.selected ? std::ranges::find(rows.keys, *rows.selected) : rows.keys.end();
    if (it == rows.keys.end()) {
        if (model.hasSelection()) model.clearSelection();
        // Return acts only on a chosen row, so a current row handed the keys stays current.
        const auto current = rows.current ? std::ranges::find(rows.keys, *rows.current) : rows.keys.end();
        const QModelIndex wanted =
            current == rows.keys.end() ? QModelIndex() : table.model()->index(int(current - rows.keys.begin()), 0);
        if (model.currentIndex().row() != wanted.row() || model.currentIndex().isValid() != wanted.isValid())
            model.setCurrentIndex(wanted, QItemSelectionModel::NoUpdate);
        return;
    }
    const int row = int(it - rows.keys.begin());
    if (!model.isRowSelected(row, QModelIndex()) || model.currentIndex().row() != row) table.selectRow(row);
}

// Tab from the table reaches the selected row's controls first, then the other rows' in row
// order: cell widgets made as rows come would otherwise be reached in the order they were made.
void chainRowControls(QTableWidget& table, const std::optional<int>& selected) {
    std::vector<QWidget*> order;
    const auto addRow = [&](int row) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (QWidget* cell = table.cellWidget(row, c)) std::ranges::copy(focusable(cell), std::back_inserter(order));
        }
    };
    if (selected) addRow(*selected);
    for (int r = 0; r < table.rowCount(); ++r) {
        if (r != selected) addRow(r);
    }
    FocusChain::follow(&table, order);
}

void restoreFocus(const QTableWidget& table, const std::vector<std::string>& keys,
                  const std::optional<FocusedCell>& was) {
    if (!was) return;
    const auto row = std::ranges::find(keys, was->key);
    QWidget* cell = row == keys.end() ? nullptr : table.cellWidget(int(row - keys.begin()), was->column);
    if (!cell) return;
    const auto controls = focusable(cell);
    if (was->control >= controls.size() || controls[was->control]->hasFocus()) return;
    // Only a focus the rebuild took: one the table still holds, or none at all.
    QWidget* now = QApplication::focusWidget();
    if (now && now != &table && !table.isAncestorOf(now)) return;
    controls[was->control]->setFocus(Qt::OtherFocusReason);
}

// The focused control's row went (a Forget that took): the keys go to the table on the row now in
// its place, else the one above, current but not chosen, rather than to whichever row's control the
// chain reaches next; with no row left, to the sidebar list.
void handOnFromGoneRow(QTableWidget& table, PageTable::Rows& rows, const std::vector<std::string>& before,
                       const std::optional<FocusedCell>& was) {
    // Whatever holds the keys now got them from the rows going, which happens within this rebuild.
    if (!was || std::ranges::find(rows.keys, was->key) != rows.keys.end()) return;
    if (rows.keys.empty()) {
        ShellNotifications::shared().postFocusList();
        return;
    }
    const auto at = std::ranges::find(before, was->key);
    const int row = std::min(int(at - before.begin()), int(rows.keys.size()) - 1);
    rows.current = rows.keys[size_t(row)];
    select(table, rows);
    table.setFocus(Qt::OtherFocusReason);
}

}  // namespace

void PageTable::setRows(const std::vector<std::string>& ids, const std::function<void()>& fill) const {
    Rows& state = *rows;
    const auto focus = focusedCell(*table, state.keys);
    const std::vector<std::string> before = state.keys;
    // A row that goes with the keys on one of its controls would pass them along the chain to
    // another row's control as it goes: the table holds them until they are handed on.
    if (const auto next = uniqueKeys(ids); focus && std::ranges::find(next, focus->key) == next.end())
        table->setFocus(Qt::OtherFocusReason);
    ScrollAnchor::keepTable(
        *table, [&state](int row) { return size_t(row) < state.keys.size() ? state.keys[size_t(row)] : std::string(); },
        [&] {
            state.syncing = true;
            moveRows(*table, state.keys, uniqueKeys(ids));
            finish->setVisible(!ids.empty());
            emptyState->setVisible(ids.empty());
            fill();
            select(*table, state);
            state.syncing = false;
        });
    restoreFocus(*table, state.keys, focus);
    handOnFromGoneRow(*table, state, before, focus);
    chainRowControls(*table, selectedRow());
}

std::optional<int> PageTable::selectedRow() const {
    if (!rows->selected) return std::nullopt;
    const auto it = std::ranges::find(rows->keys, *rows->selected);
    if (it == rows->keys.end()) return std::nullopt;
    return int(it - rows->keys.begin());
}

std::optional<int> PageTable::keyRow() const {
    const QModelIndex at = focusedCellIndex(*table);
    if (at.isValid() && size_t(at.row()) < rows->keys.size()) return at.row();
    return selectedRow();
}

void PageTable::keepCellWidget(int row, int column, const QString& key, const std::function<QWidget*()>& make) const {
    if (QWidget* shown = table->cellWidget(row, column); shown && shown->property("cellKey").toString() == key) return;
    QWidget* cell = make();
    cell->setProperty("cellKey", key);
    table->setCellWidget(row, column, cell);
}

namespace PageTables {

namespace {
constexpr int pageMenuWidth = 220;

using RowMenu = std::function<std::vector<TMenuItem>(int row)>;

// The design system's menu, as the other row menus: themed, with its separators and destructive
// entries drawn as such, its top left at `at` (viewport coordinates).
void showRowMenu(QTableWidget* table, const RowMenu& menu, int row, QPoint at) {
    if (row < 0 || row >= table->rowCount()) return;
    const auto items = menu(row);
    if (items.empty()) return;
    auto* popover = new TPopover(table->viewport());
    auto* shown = new TMenu(items, std::nullopt, [popover = QPointer<TPopover>(popover)] {
        if (popover) popover->close();
    });
    shown->setObjectName(QStringLiteral("rowMenu"));
    shown->setFixedWidth(pageMenuWidth);
    popover->setAnchorRect(QRect(at, QSize(pageMenuWidth, 1)));
    popover->present(shown);
}

// The Menu key and Shift+F10 open the menu of the row the keys are on, at that row rather than
// at the pointer.
class RowMenuKeys final : public QObject {
public:
    RowMenuKeys(QTableWidget* table, std::shared_ptr<PageTable::Rows> rows, RowMenu menu)
        : QObject(table), table_(table), rows_(std::move(rows)), menu_(std::move(menu)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != table_) return false;
        const bool key =
            event->type() == QEvent::KeyPress && MenuKeys::opensContextMenu(*static_cast<QKeyEvent*>(event));
        const bool asked = event->type() == QEvent::ContextMenu &&
                           static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        if (!key && !asked) return false;
        // The key press and the menu request it brings come both; one menu opens.
        if (!QApplication::activePopupWidget()) open();
        return true;
    }

private:
    void open() {
        int row = table_->currentRow();
        if (rows_->selected) {
            const auto it = std::ranges::find(rows_->keys, *rows_->selected);
            if (it != rows_->keys.end()) row = int(it - rows_->keys.begin());
        }
        if (row < 0 || row >= table_->rowCount()) return;
        table_->scrollToItem(table_->item(row, 0));
        const QRect rect = table_->visualRect(table_->model()->index(row, 0));
        showRowMenu(table_, menu_, row, QPoint(rect.left() + 8, rect.bottom()));
    }

    QTableWidget* table_;
    std::shared_ptr<PageTable::Rows> rows_;
    RowMenu menu_;
};

}  // namespace

PageTable make(QWidget* page, const QString& name, const std::vector<PageTableColumn>& columns,
               const QString& emptyText, std::function<std::vector<TMenuItem>(int row)> menu,
               std::function<void(int row)> activated) {
    auto* column = CardParts::column(page, 0);
    column->setContentsMargins(20, 20, 20, 20);
    PageTable out;
    auto* table = out.table = new QTableWidget(page);
    table->setAccessibleName(name);
    table->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const auto& c : columns) titles << c.title;
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are chosen whole: Tab leaves the table for its rows' controls and the page beyond
    // rather than stepping, unseen, through the cells of one row.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < columns.size(); ++i) table->setColumnWidth(int(i), columns[i].width);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->installEventFilter(new RowMenuKeys(table, out.rows, menu));
    QObject::connect(table, &QWidget::customContextMenuRequested, page, [table, menu = std::move(menu)](QPoint at) {
        showRowMenu(table, menu, table->rowAt(at.y()), at);
    });
    // The user's choice, by key; a rebuild's own selection changes are not a choice.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, page, [table, rows = out.rows] {
        if (rows->syncing) return;
        const auto chosen = table->selectionModel()->selectedRows();
        const int row = chosen.isEmpty() ? -1 : chosen.front().row();
        const bool listed = row >= 0 && size_t(row) < rows->keys.size();
        rows->selected = listed ? std::optional(rows->keys[size_t(row)]) : std::nullopt;
        if (listed) rows->current.reset();
        chainRowControls(*table, listed ? std::optional(row) : std::nullopt);
    });
    QObject::connect(table, &QTableWidget::cellActivated, page,
                     [rows = out.rows, activated = std::move(activated)](int row, int) {
                         const bool chosen =
                             row >= 0 && size_t(row) < rows->keys.size() && rows->selected == rows->keys[size_t(row)];
                         if (chosen) activated(row);
                     });
    out.finish = new TTableFinish(table, page);
    column->addWidget(out.finish);
    out.emptyState =
        new EmptyState(32 * z(), 16 * z(), {CardParts::text(emptyText, TType::body, P::TokenName::text2, 0)}, page);
    column->addWidget(out.emptyState);
    return out;
}

void rebuildOnChanges(QWidget* page, TolvaneStore& store, ShellState& shell, std::function<void()> rebuild) {
    auto later = [page, pending = std::make_shared<bool>(false), rebuild = std::move(rebuild)] {
        if (*pending) return;
        *pending = true;
        QTimer::singleShot(0, page, [pending, rebuild] {
            *pending = false;
            rebuild();
        });
    };
    QObject::connect(&store, &TolvaneStore::changed, page, [later](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::frames || f == TolvaneStore::Field::inventory) later();
    });
    QObject::connect(&shell, &ShellState::changed, page, [later](ShellState::Field f) {
        if (f == ShellState::Field::filterText) later();
    });
}

}  // namespace PageTables

}  // namespace tolvane
