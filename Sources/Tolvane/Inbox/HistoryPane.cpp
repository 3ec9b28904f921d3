/*
 * Lists closed sessions in a table and runs the resume and forget commands for them. A change in
 * the store or shell leads to rebuild, which replaces rows_ and then has the table call fill, so
 * table row r and rows_[r] describe the same session. Buttons, row menu, primary action and
 * shortcut all end in resume or forget, which check the session id before using it. Both commands
 * go through runNamed, a coroutine that may outlast the pane or the store and so holds guarded
 * pointers.
 */
#include "Tolvane/Inbox/HistoryPane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTableWidget>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/PageTable.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/Confirmation.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using CardParts::qs;

namespace {

// The session as its row names it.
std::string sessionName(const HistoryEntry& entry) { return entry.name.value_or(entry.id.value_or("Session")); }

}  // namespace

HistoryPane::HistoryPane(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    // The two callbacks index rows_ with the table's row number, which holds only while both keep
    // the same order and length; rebuild sees to that.
    table_ = PageTables::make(
        this, QStringLiteral("History"),
        {{QStringLiteral("Name"), 170},
         {QStringLiteral("Host"), 100},
         {QStringLiteral("Closed"), 80},
         {QStringLiteral("Actions"), 150}},
        QStringLiteral("Closed units appear here."), [this](int row) { return menuItems(rows_[size_t(row)]); },
        [this](int row) { primary(rows_[size_t(row)].id); });
    table_.table->installEventFilter(this);
    PageTables::rebuildOnChanges(this, store_, shell_, [this] { rebuild(); });
    // Gives the first listing, without waiting for a change to arrive.
    rebuild();
}

void HistoryPane::rebuild() {
    // rows_ must be replaced before setRows runs, because fill reads rows_ and not the ids. The
    // ids are taken in the same order so that row numbers agree.
    rows_ = PanelNav::historyRows(store_, shell_.filterText());
    std::vector<std::string> ids;
    ids.reserve(rows_.size());
    for (const auto& row : rows_) ids.push_back(row.id);
    table_.setRows(ids, [this] { fill(); });
}

void HistoryPane::fill() {
    const double now = store_.clock().now();
    for (int r = 0; r < int(rows_.size()); ++r) {
        const PanelNav::HistoryRow& row = rows_[size_t(r)];
        const HistoryEntry& e = row.entry;
        // A missing exit code counts as a clean end: unset and 0 get the done mark, 1 gets the
        // failed mark.
        const bool clean = e.exit.value_or(0) == 0;
        auto* name = CardParts::tableCell(qs(sessionName(e)), P::TokenName::text, qs(e.last_line));
        // Only the mark carries the failure colour; the name reads as any other.
        name->setIcon(clean ? CardParts::rowMark(CardParts::RowMark::done, P::TokenName::text2)
                            : CardParts::rowMark(CardParts::RowMark::failed, P::TokenName::badFg));
        table_.table->setItem(r, 0, name);
        table_.table->setItem(r, 1, CardParts::tableCell(qs(store_.label(row.host)), P::TokenName::text2));
        table_.table->setItem(r, 2,
                              CardParts::tableCell(e.closed ? qs(Fmt::elapsed(e.closed, now)) + QStringLiteral(" ago")
                                                            : QStringLiteral("\u2014"),
                                                   P::TokenName::text2));
        // The flag has three states, and only an explicit false blocks resuming; an unset flag
        // leaves the button enabled. menuItems and resume make the same test.
        const bool resumable = e.resumable != false;
        // The buttons act on the row as listed at the press, so they outlive frames that keep it.
        // The buttons name their session: a screen reader hears which one they act on.
        const QString session = qs(sessionName(e));
        // The text is the key of the cell's content. A session "build" that stops being resumable
        // goes from "resumable:build" to "kept:build", so its buttons are made anew with the right
        // state and help.
        table_.keepCellWidget(r, 3, (resumable ? QStringLiteral("resumable:") : QStringLiteral("kept:")) + session,
                              [this, id = row.id, resumable, session] { return actionsCell(id, resumable, session); });
    }
}

// Builds the two buttons with the row's id and not the row itself, since rows_ may be replaced
// while they are on screen. Each press looks the id up again through listed and does nothing if
// the row has gone.
QWidget* HistoryPane::actionsCell(const std::string& rowID, bool resumable, const QString& session) {
    auto* box = new QWidget;
    auto* buttons = new QHBoxLayout(box);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    TButton::Options o;
    o.kind = TButtonKind::secondary;
    o.size = TButtonSize::sm;
    o.help = resumable ? QStringLiteral("Resume in a terminal") : QStringLiteral("Not resumable");
    auto* resume = new TButton(
        QStringLiteral("Resume"), o,
        [this, rowID] {
            // The local button pointer hides the method of the same name, hence the explicit this.
            if (const auto* row = listed(rowID)) this->resume(*row);
        },
        box);
    resume->setEnabled(resumable);
    resume->setAccessibleName(QStringLiteral("Resume ") + session);
    buttons->addWidget(resume);
    o.help = QStringLiteral("Forget this session \u00B7 press again to confirm");
    auto* forgetButton = new TButton(
        QStringLiteral("Forget"), o,
        [this, rowID] {
            if (const auto* row = listed(rowID)) forget(*row);
        },
        box);
    forgetButton->setAccessibleName(QStringLiteral("Forget ") + session);
    buttons->addWidget(forgetButton);
    buttons->addStretch(1);
    return box;
}

// The pointer goes into rows_ and is valid only until the next rebuild, so use it at once and
// don't store it.
const PanelNav::HistoryRow* HistoryPane::listed(const std::string& rowID) const {
    const auto it = std::ranges::find(rows_, rowID, &PanelNav::HistoryRow::id);
    return it == rows_.end() ? nullptr : &*it;
}

std::vector<TMenuItem> HistoryPane::menuItems(const PanelNav::HistoryRow& row) {
    TMenuItem resume;
    resume.id = resume.title = QStringLiteral("Resume");
    if (row.entry.resumable == false) resume.disabledReason = QStringLiteral("Not resumable");
    // The menu actions keep a copy of the row, so they still work on the chosen session if rows_
    // changes while the menu is open.
    resume.action = [this, row] { this->resume(row); };
    TMenuItem forgetItem;
    forgetItem.id = forgetItem.title = QStringLiteral("Forget");
    forgetItem.destructive = true;
    forgetItem.separatorBefore = true;
    forgetItem.action = [this, row] { forget(row); };
    return {resume, forgetItem};
}

void HistoryPane::resume(const PanelNav::HistoryRow& row) {
    // Repeats the resumable test because primary gets here without passing a disabled button or
    // menu item. The id check also guards the dereference in resumeTask.
    if (row.entry.resumable == false || !CardParts::safeWord(row.entry.id)) return;
    resumeTask(QPointer<HistoryPane>(this), &store_, &shell_, row);
}

// The row is taken by value: a reference into rows_ could dangle once the coroutine suspends and a
// rebuild replaces the list.
QCoro::Task<void> HistoryPane::resumeTask(QPointer<HistoryPane> self, TolvaneStore* store, ShellState* shell,
                                          PanelNav::HistoryRow row) {
    std::vector<std::string> words{"history", "resume", *row.entry.id};
    Envelope reply = co_await runNamed(store, std::move(words), row.host, "Resumed " + sessionName(row.entry));
    // The pane may be destroyed during the wait, so self is tested before the shell is touched. A
    // reply that isn't ok leaves the selection alone.
    if (!self || reply.ok != true) co_return;
    const JSONValue* unit = reply.data ? reply.data->member("unit") : nullptr;
    const JSONValue* name = unit ? unit->member("name") : nullptr;
    // The name in the reply wins, then the name in the history entry, then the id. With host "h1"
    // and a reply naming "api", the pane activates "unit:h1:api".
    const std::string unitName = name && name->asString() ? *name->asString() : row.entry.name.value_or(*row.entry.id);
    shell->activate("unit:" + row.host + ":" + unitName, *store, true);
}

void HistoryPane::forget(const PanelNav::HistoryRow& row) {
    if (!CardParts::safeWord(row.entry.id)) return;
    // The session's name is part of the message, so a press on a differently named session doesn't
    // count as the confirming one.
    const std::string message = "Forget " + row.entry.name.value_or("this session") + "?";
    // Armed in the shell state, so Escape cancels it and the hint names the chord.
    ShellActions::confirm(ShortcutID::historyForget, store_, shell_, message, "Forget",
                          [store = QPointer<TolvaneStore>(&store_), id = *row.entry.id, host = row.host,
                           done = "Forgot " + sessionName(row.entry)] {
                              runNamed(store, {"history", "forget", id}, host, done);
                          });
}

QCoro::Task<Envelope> HistoryPane::runNamed(QPointer<TolvaneStore> store, std::vector<std::string> words,
                                            std::string host, std::string done) {
    if (!store) co_return Envelope{};
    // Silent: the store tells every failure, and a reply's own message, itself.
    Envelope reply = co_await store->action(std::move(words), host, true);
    // The store is tested again because it may have gone during the wait. The toast is left out
    // when the reply brings its own message or a sheet is open.
    if (store && reply.ok == true && TolvaneStore::message(reply).empty() && !store->sheet()) {
        Toast told;
        told.message = std::move(done);
        store->setToast(std::move(told), 6);
    }
    co_return reply;
}

void HistoryPane::primary(const std::string& rowID) {
    if (const auto* row = listed(rowID)) resume(*row);
}

bool HistoryPane::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Backspace on the selected row arms Forget, as its button does.
    if (watched == table_.table && event->type() == QEvent::KeyPress) {
        const KeyEvent key = keyEvent(*static_cast<QKeyEvent*>(event));
        const auto& chord = Shortcuts::find(ShortcutID::historyForget).chord;
        const auto row = table_.selectedRow();
        if (chord && chord->match(key) && row) {
            forget(rows_[size_t(*row)]);
            // Returning true keeps the table from handling the key as well; without a selected row
            // the press passes on as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane

#include "moc_HistoryPane.cpp"
