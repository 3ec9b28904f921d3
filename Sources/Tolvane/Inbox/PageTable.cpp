#include "Tolvane/Inbox/PageTable.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/TTableFinish.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

void PageTable::setRows(int rows) const {
    finish->setVisible(rows > 0);
    emptyState->setVisible(rows == 0);
    table->setRowCount(rows);
}

namespace PageTables {

namespace {
constexpr int pageMenuWidth = 220;
}  // namespace

PageTable make(QWidget* page, const std::vector<PageTableColumn>& columns, const QString& emptyText,
               std::function<std::vector<TMenuItem>(int row)> menu, std::function<void(int row)> activated) {
    auto* column = CardParts::column(page, 0);
    column->setContentsMargins(20, 20, 20, 20);
    PageTable out;
    auto* table = out.table = new QTableWidget(page);
    table->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const auto& c : columns) titles << c.title;
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < columns.size(); ++i) table->setColumnWidth(int(i), columns[i].width);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, page, [table, menu = std::move(menu)](QPoint at) {
        const int row = table->rowAt(at.y());
        if (row < 0 || row >= table->rowCount()) return;
        const auto items = menu(row);
        if (items.empty()) return;
        // The design system's menu, as the other row menus: themed, with its separators and
        // destructive entries drawn as such, its top left at the pointer.
        auto* popover = new TPopover(table->viewport());
        auto* shown = new TMenu(items, std::nullopt, [popover = QPointer<TPopover>(popover)] {
            if (popover) popover->close();
        });
        shown->setObjectName(QStringLiteral("rowMenu"));
        shown->setFixedWidth(pageMenuWidth);
        popover->setAnchorRect(QRect(at, QSize(pageMenuWidth, 1)));
        popover->present(shown);
    });
    QObject::connect(table, &QTableWidget::cellActivated, page,
                     [table, activated = std::move(activated)](int row, int) {
                         if (row >= 0 && row < table->rowCount()) activated(row);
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
