/*
 * Shows moves of units between hosts in a table and offers the actions that fit each move's state.
 * A change in the store or shell runs rebuild, which replaces rows_ and has the table call fill;
 * fill makes the text cells anew, keeps action widgets whose cellKey is unchanged, and ends by
 * fitting the routes to their column. Buttons, menus and the shortcut share the same handlers,
 * which open a sheet, send a command to the store or, for bringBack, show a sheet on the pane's
 * own stage.
 */
#include "Tolvane/Inbox/MovesPane.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/Inbox/BringBackSheet.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/PageTable.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using CardParts::qs;

namespace {

// The route cell keeps its two host labels, so its text can follow the column's width.
constexpr int routeHostsRole = Qt::UserRole + 1;

// The state is optional, and comparing an unset one with a text is false, so a move without a
// state gets the plain colour. stateMark tests the same states and must change together with this.
P::TokenName stateColor(const MoveRecord& m) {
    if (m.state == "frozen") return P::TokenName::badFg;
    if (m.state == "rolled_back" || m.state == "release_pending") return P::TokenName::warnFg;
    return P::TokenName::text;
}

// The unit column's mark: the state's colour, with text2 where the state text is plain.
QIcon stateMark(const MoveRecord& m) {
    if (m.state == "frozen") return CardParts::rowMark(CardParts::RowMark::stop, P::TokenName::badFg);
    if (m.state == "rolled_back" || m.state == "release_pending")
        return CardParts::rowMark(CardParts::RowMark::warning, P::TokenName::warnFg);
    return CardParts::rowMark(CardParts::RowMark::moving, P::TokenName::text2);
}

// The title doubles as the item's id, so two entries with one title in the same menu would share
// an id.
TMenuItem entry(const QString& title, std::function<void()> action, bool separator = false) {
    TMenuItem item;
    item.id = title;
    item.title = title;
    item.separatorBefore = separator;
    item.action = std::move(action);
    return item;
}

}  // namespace

MovesPane::MovesPane(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    // The callbacks index rows_ by table row, so both must stay in the same order. The menu
    // callback passes the move itself, while the primary one passes the id and looks the row up
    // again.
    table_ = PageTables::make(
        this, QStringLiteral("Moves"),
        {{QStringLiteral("Unit"), 110},
         {QStringLiteral("Route"), 100},
         {QStringLiteral("State"), 160},
         {QStringLiteral("When"), 56},
         {QStringLiteral("Actions"), 100}},
        QStringLiteral("Drag a unit to another machine to move it."),
        [this](int row) { return menuItems(rows_[size_t(row)].move); },
        [this](int row) { primary(rows_[size_t(row)].id); });
    // Column 1 is the route, the only column whose text depends on its width.
    connect(table_.table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column == 1) fitRoutes();
    });
    // The stage lies over the table and belongs to no layout, so bringBack and resizeEvent set its
    // geometry by hand.
    stage_ = new TSheetStage(this);
    stage_->hide();
    table_.table->installEventFilter(this);
    PageTables::rebuildOnChanges(this, store_, shell_, [this] { rebuild(); });
    rebuild();
}

// What a row's Actions cell shows: a row whose cell would look the same keeps its widgets, so
// a frame leaves its buttons, focus and open menu alone.
std::string MovesPane::cellKey(const MoveRecord& m) const {
    const auto label = [this](const std::optional<std::string>& host) {
        return host ? "1" + store_.label(*host) : std::string("0");
    };
    // Each field is written as "1" plus its text or as "0" when unset, then a separator. An unset
    // unit thus differs from an empty one, and "ab","c" can't be mistaken for "a","bc". The host
    // labels are added because a host can be renamed while its id stays the same. A new field
    // shown or used by the cell belongs in this key too, or a kept cell would go on using the old
    // value.
    std::string key;
    for (const auto* field : {&m.id, &m.state, &m.unit, &m.from, &m.to, &m.phase, &m.failed_phase})
        key += (*field ? "1" + **field : std::string("0")) + '\x1f';
    return key + label(m.from) + '\x1f' + label(m.to);
}

void MovesPane::rebuild() {
    // rows_ is replaced first because fill, called through setRows, reads it by row number.
    rows_ = PanelNav::moveRows(store_, shell_.filterText());
    std::vector<std::string> ids;
    ids.reserve(rows_.size());
    for (const auto& row : rows_) ids.push_back(row.id);
    table_.setRows(ids, [this] { fill(); });
}

void MovesPane::fill() {
    const double now = store_.clock().now();
    for (int r = 0; r < int(rows_.size()); ++r) {
        const MoveRecord& m = rows_[size_t(r)].move;
        const QString explanation = qs(PanelNav::moveExplanation(m));
        auto* unit = CardParts::tableCell(qs(PanelNav::moveName(m)), P::TokenName::text, explanation);
        unit->setIcon(stateMark(m));
        table_.table->setItem(r, 0, unit);
        const QString from = qs(store_.label(m.from.value_or("?")));
        const QString to = qs(store_.label(m.to.value_or("?")));
        const QString line = from + QStringLiteral(" \u2192 ") + to;
        auto* route = CardParts::tableCell(line, P::TokenName::text2, line);
        route->setFont(tolvane::font(TType::small));
        // The text may be split over two lines later, so the labels are stored apart from it for
        // fitRoutes to compose afresh.
        route->setData(routeHostsRole, QStringList{from, to});
        table_.table->setItem(r, 1, route);
        table_.table->setItem(r, 2, CardParts::tableCell(qs(PanelNav::moveState(m)), stateColor(m), explanation));
        table_.table->setItem(r, 3, CardParts::tableCell(qs(PanelNav::moveUpdated(m, now)), P::TokenName::text2));
        // The factory copies the move, so a kept cell acts on the record it was built from;
        // cellKey decides when that record is out of date.
        table_.keepCellWidget(r, 4, qs(cellKey(m)), [this, m] { return actionsCell(m); });
    }
    // An open "Move options" menu stays while its move is listed; one whose move went closes.
    for (QMenu* menu : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        const std::string id = menu->property("moveID").toString().toStdString();
        // A menu without the moveID property reads as an empty id and is none of this loop's
        // concern.
        if (id.empty()) continue;
        const bool listed = std::ranges::any_of(rows_, [&](const auto& row) { return row.move.id == id; });
        if (!listed) menu->close();
    }
    // Needed after each fill, since the route cells have just been set to one line whatever the
    // column's width.
    fitRoutes();
}

QString MovesPane::routeText(const QString& from, const QString& to, const QFontMetrics& metrics, int width) {
    const QString line = from + QStringLiteral(" \u2192 ") + to;
    if (metrics.horizontalAdvance(line) <= width) return line;
    return from + QStringLiteral(" \u2192\n") + to;
}

void MovesPane::fitRoutes() {
    // The text inside the cell's margins, as the item view lays it out.
    const int margin = table_.table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_.table) + 1;
    // The margin counts on both sides: a style metric of 2 gives a margin of 3, so a column of 100
    // leaves 94 for the text.
    const int width = table_.table->columnWidth(1) - 2 * margin;
    for (int r = 0; r < table_.table->rowCount(); ++r) {
        QTableWidgetItem* item = table_.table->item(r, 1);
        if (!item) continue;
        const QStringList hosts = item->data(routeHostsRole).toStringList();
        // A cell without the stored pair yields an empty list and keeps its text.
        if (hosts.size() != 2) continue;
        const QString text = routeText(hosts[0], hosts[1], QFontMetrics(item->font()), width);
        // Setting an item's text signals a change to the table even when the text is the same, so
        // equal text is left alone.
        if (item->text() != text) item->setText(text);
    }
}

// The state picks the main button. "rolled_back" opens the move sheet again through retryRoute,
// "frozen" and "release_pending" both continue the existing move through resume, and any other
// state, or none, gets Details. The callbacks copy the move because rows_ may be replaced before a
// press.
QWidget* MovesPane::actionsCell(const MoveRecord& move) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Without an id no command can address the move, but the cell still gets a widget, an empty
    // one.
    if (!move.id) return box;
    // The controls name the unit they act on: a screen reader hears which row is which.
    const QString unit = qs(PanelNav::moveName(move));
    auto button = [&](const QString& label, const QString& help, std::function<void()> action) {
        TButton::Options o;
        o.kind = TButtonKind::secondary;
        o.size = TButtonSize::sm;
        o.help = help;
        auto* made = new TButton(label, o, std::move(action), box);
        made->setAccessibleName(label + QStringLiteral(" ") + unit);
        row->addWidget(made);
    };
    if (move.state == "rolled_back") {
        button(QStringLiteral("Retry"),
               QStringLiteral("Move it again to ") +
                   (move.to ? qs(store_.label(*move.to)) : QStringLiteral("the same host")),
               [this, move] { retryRoute(move); });
    } else if (move.state == "frozen") {
        button(QStringLiteral("Retry"), QStringLiteral("Retry the move"), [this, move] { resume(move); });
    } else if (move.state == "release_pending") {
        button(QStringLiteral("Finish"),
               QStringLiteral("Finish the cleanup on ") +
                   (move.from ? qs(store_.label(*move.from)) : QStringLiteral("the source")),
               [this, move] { resume(move); });
    } else {
        button(QStringLiteral("Details"), QString(), [this, move] { details(move); });
    }
    if (move.state == "rolled_back" || move.state == "frozen") {
        auto* options = new TIconMenu(
            Glyph::more, 24, QStringLiteral("Move options"), [this, move](QMenu& menu) { fillMoveOptions(move, menu); },
            box);
        options->setAccessibleName(QStringLiteral("Move options for ") + unit);
        // The menu is the page's: the row's widgets may be made anew while it is open.
        options->setMenuOwner(this);
        row->addWidget(options);
    }
    row->addStretch(1);
    return box;
}

// Offers the same state-dependent actions as the row's buttons, with Details always first when
// there is an id. The list can be empty, when the move has neither id nor hint.
std::vector<TMenuItem> MovesPane::menuItems(const MoveRecord& move) {
    std::vector<TMenuItem> items;
    if (move.id) {
        items.push_back(entry(QStringLiteral("Details"), [this, move] { details(move); }));
        if (move.state == "rolled_back") {
            items.push_back(entry(
                QStringLiteral("Retry"), [this, move] { retryRoute(move); }, true));
        } else if (move.state == "frozen") {
            items.push_back(entry(
                QStringLiteral("Retry"), [this, move] { resume(move); }, true));
            items.push_back(entry(QStringLiteral("Bring Back\u2026"), [this, move] { bringBack(move); }));
        } else if (move.state == "release_pending") {
            items.push_back(entry(
                QStringLiteral("Finish"), [this, move] { resume(move); }, true));
        }
    }
    // Stands outside the id test: a remedy can be copied even for a move that has no id.
    if (move.hint) {
        const QString hint = qs(*move.hint);
        TMenuItem copy = entry(
            QStringLiteral("Copy Remedy"), [hint] { QApplication::clipboard()->setText(hint); }, true);
        copy.key = Shortcuts::keyText(ShortcutID::copyCommand);
        items.push_back(copy);
    }
    return items;
}

void MovesPane::details(const MoveRecord& move) {
    if (move.id) store_.setSheet(AppSheet::details(*move.id));
}

void MovesPane::resume(const MoveRecord& move) {
    // The id must pass safeWord before it becomes a word of the command. No host is given with it.
    if (CardParts::safeWord(move.id)) store_.perform({"move", "resume", *move.id}, std::nullopt);
}

// Opens the move sheet with the old route filled in and sends no command itself, unlike resume.
// Without both ends there is no route to offer, so nothing happens.
void MovesPane::retryRoute(const MoveRecord& move) {
    if (!move.from || !move.to) return;
    store_.setSheet(AppSheet::move(PendingMove{MoveSource{*move.from, PanelNav::moveName(move)}, *move.to}));
}

void MovesPane::fillMoveOptions(const MoveRecord& move, QMenu& menu) {
    // fill reads this property to close the menu once its move is no longer listed.
    menu.setProperty("moveID", qs(move.id.value_or("")));
    std::vector<TMenuItem> items;
    if (move.state == "frozen") {
        items.push_back(entry(QStringLiteral("Bring Back\u2026"), [this, move] { bringBack(move); }));
    } else {
        std::vector<TMenuItem> hosts;
        for (const std::string& host : store_.hosts()) {
            // The host the unit comes from is no target: with hosts a, b and c and a move from a,
            // the submenu offers b and c. If the source is unset, no host is left out.
            if (move.from == host) continue;
            hosts.push_back(entry(qs(store_.label(host)), [this, move, host] { moveTo(move, host); }));
        }
        QMenu* another = menu.addMenu(QStringLiteral("Another Host"));
        PanelMenuItems::fill(another, hosts);
        // With no other host the submenu stays visible but can't be opened.
        another->setEnabled(!hosts.empty());
    }
    // Details is set off by a separator only below the host submenu; under Bring Back it follows
    // directly.
    items.push_back(entry(
        QStringLiteral("Details"), [this, move] { details(move); }, move.state != "frozen"));
    PanelMenuItems::fill(&menu, items);
}

void MovesPane::moveTo(const MoveRecord& move, const std::string& host) {
    // Through the store's drop, as a dragged unit goes: it offers the move sheet for the route.
    store_.drop(MoveSource{move.from.value_or(""), PanelNav::moveName(move)}, host);
}

void MovesPane::bringBack(const MoveRecord& move) {
    // The stage may be hidden, so it is sized to the pane, shown and raised above the table before
    // the sheet is presented.
    stage_->setGeometry(rect());
    stage_->show();
    stage_->raise();
    stage_->present(new BringBackSheet(store_, move, [this] {
        // The sheet calls this back from its own code, so taking it off the stage waits for the
        // next turn of the event loop. With the pane as context, the timer's call is dropped if
        // the pane is destroyed first.
        QTimer::singleShot(0, this, [this] {
            stage_->present(nullptr);
            stage_->hide();
        });
    }));
}

// Null when the stage holds no sheet or one of another type.
BringBackSheet* MovesPane::rollbackSheet() const { return qobject_cast<BringBackSheet*>(stage_->sheet()); }

void MovesPane::primary(const std::string& rowID) {
    // Looks the row up among the current ones, so an id that is no longer listed does nothing.
    for (const auto& row : rows_)
        if (row.id == rowID) return details(row.move);
}

bool MovesPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_.table && event->type() == QEvent::KeyPress) {
        const auto& chord = Shortcuts::find(ShortcutID::moveBringBack).chord;
        const auto row = table_.keyRow();
        if (chord && chord->match(keyEvent(*static_cast<QKeyEvent*>(event))) && row) {
            const MoveRecord& move = rows_[size_t(*row)].move;
            // Only a frozen move with an id takes the key. For other rows the press goes on to the
            // table's normal handling.
            if (move.id && move.state == "frozen") {
                bringBack(move);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MovesPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stage_->setGeometry(rect());
}

}  // namespace tolvane

#include "moc_MovesPane.cpp"
