/*
 * Builds the menu bar once and then keeps its entries in step with the store and the shell. A
 * change in either schedules one deferred pass, in which refresh updates enabled states and titles
 * and rebuildGo updates the numbered units and hosts. Entries carry their command as dynamic
 * properties, which are read just before a menu opens to write the key that works where the
 * keyboard focus is. Edit entries call a method by name on the focused widget, while Undo first
 * tries the store's own undo. dumpMenu walks the same bar and reports keys bound twice.
 */
#include "Tolvane/Shell/ShellMenus.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/ShownKeys.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/KeysPlace.h"
#include "Tolvane/Store/MenuFocus.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

std::optional<QKeySequence> menuKey(const Chord& chord) {
    const auto key = chordKey(chord.text());
    if (!key) return std::nullopt;
    return QKeySequence(*key);
}

// A row's menu chord takes precedence over its general one. The result is empty for a row that
// does not bind in the menu, that has no chord, or whose chord text gives no key.
std::optional<QKeySequence> menuKey(const Shortcut& row) {
    if (!row.bindsInMenu) return std::nullopt;
    const auto& chord = row.menuChord ? row.menuChord : row.chord;
    if (!chord) return std::nullopt;
    return menuKey(*chord);
}

namespace {

// The position counts from 0 and the digit from 1, so position 0 gets the digit 1. The modifiers
// come from the ranged command's row, and the fallback bits apply only when that row has no chord.
// An empty sequence leaves the entry without a shortcut.
QKeySequence numbered(ShortcutID ranged, int position, int fallbackBits) {
    const auto& chord = Shortcuts::find(ranged).chord;
    const Mods mods = chord ? chord->mods : Mods::bits(fallbackBits);
    const auto key = chordKey(mods.display() + QString::number(position + 1));
    return key ? QKeySequence(*key) : QKeySequence();
}

// The widget the edit commands act on: the focused one, or the one the menu bar took the keys from.
QWidget* editTarget() { return MenuFocus::owner(QApplication::focusWidget()); }

// Whether the focused widget has the edit command (a text field's own undo, copy ...).
bool focusCan(const char* method) {
    const QWidget* w = editTarget();
    // Qt looks methods up by full signature, so "copy" is searched as "copy()". Only signals,
    // slots and invokable methods without parameters are found, inherited ones included.
    return w && w->metaObject()->indexOfMethod(QByteArray(method).append("()").constData()) >= 0;
}

// Marks an entry a focused terminal hands to the app by the chord it shows there.
constexpr char kTerminalRuns[] = "tolvaneTerminalRuns";
void terminalRuns(QAction* a) { a->setProperty(kTerminalRuns, true); }
// The command of the table an entry runs, with its n: the key router decides whether the
// terminal hands its chord over.
constexpr char kCommand[] = "tolvaneCommand";
constexpr char kCommandN[] = "tolvaneCommandN";
void runs(QAction* a, ShortcutID id, int n = 0) {
    // The id is stored as an int and turned back into a ShortcutID in shownKey; an entry without
    // this property is treated there as no table command.
    a->setProperty(kCommand, int(id));
    a->setProperty(kCommandN, n);
}

// The key that runs an entry where the keys are, or none when no key runs it there (a terminal
// keeps its chord for the program or gives it to another entry): the one answer every place
// that shows a chord asks.
QKeyCombination shownKey(const QAction& a, QKeyCombination key, KeysAt at) {
    const QVariant id = a.property(kCommand);
    // Entries outside the command table, such as Quit or Cut, show their bound key anywhere but in
    // a terminal. There, only those marked by terminalRuns show a key, in its terminal form.
    if (!id.isValid()) {
        if (at != KeysAt::terminal) return key;
        return a.property(kTerminalRuns).toBool() ? terminalChord(key) : QKeyCombination();
    }
    return ShownKeys::pressed(key, ShortcutID(id.toInt()), at, a.property(kCommandN).toInt())
        .value_or(QKeyCombination());
}

// Sets an action's title and keeps the keys it shows after the tab.
void retitle(QAction* a, const QString& title) {
    // The text after the tab was written by showKeys when the menu last opened. Replacing the
    // whole text would drop it, and an open menu would lose its keys on the next refresh.
    const qsizetype tab = a->text().indexOf(u'\t');
    a->setText(tab < 0 ? title : title + a->text().mid(tab));
}

// Sends an edit command to the focused widget; one it cannot do is not sent.
void toFocus(const char* method) {
    // The test also covers the case of no focused widget, so the call never gets a null target.
    if (focusCan(method)) QMetaObject::invokeMethod(editTarget(), method);
}

}  // namespace

// The menu bar is the QObject parent and so owns this object. The store and the shell are held by
// reference and must outlive it.
ShellMenus::ShellMenus(TolvaneStore& store, ShellState& shell, QMenuBar* bar, ShellMenusHooks hooks)
    : QObject(bar), store_(store), shell_(shell), bar_(bar), hooks_(std::move(hooks)) {
    // build already asks MenuFocus for the focus owner, through refreshFocusEdits, so tracking
    // starts before it.
    MenuFocus::track();
    build();
    // Bundles bursts of changes: ten signals before the event loop runs again lead to one refresh,
    // because pending_ turns away the other nine.
    auto later = [this] {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the work, so a change signalled during the refresh schedules another
            // pass instead of being lost.
            pending_ = false;
            refresh();
            rebuildGo();
        });
    };
    connect(&store_, &TolvaneStore::changed, this, later);
    connect(&shell_, &ShellState::changed, this, later);
    // The first pass runs directly, so the states are right before the event loop gets to any
    // timer. It needs undo_, moveTo_ and go_, which build has set by now.
    refresh();
    rebuildGo();
}

QMenu* ShellMenus::addMenu(const QString& title) {
    QMenu* m = bar_->addMenu(menuTitle(title));
    // The key is the title as passed in, not the text menuTitle makes of it, so lookups through
    // menu() use the plain title.
    menus_[title] = m;
    return m;
}

// Returns null for an unknown title. Submenus such as Appearance or Move To are not registered and
// are not found here.
QMenu* ShellMenus::menu(const QString& title) const {
    const auto m = menus_.find(title);
    return m == menus_.end() ? nullptr : m->second;
}

// Knows only the entries made by item(); Undo, the appearances and the numbered Go entries are not
// among them, and give null.
QAction* ShellMenus::action(ShortcutID id) const {
    const auto a = actions_.find(id);
    return a == actions_.end() ? nullptr : a->second;
}

// Adds an entry for a table command and registers it for refresh. One command should have one
// entry: a second would take over the slot in actions_, and the first would no longer be enabled,
// disabled or retitled.
QAction* ShellMenus::item(QMenu* menu, ShortcutID id, std::optional<QString> title) {
    const Shortcut& row = Shortcuts::find(id);
    QAction* a = menu->addAction(menuTitle(title.value_or(row.title)));
    if (const auto key = menuKey(row)) a->setShortcut(*key);
    runs(a, id);
    connect(a, &QAction::triggered, this, [this, id] { ShellActions::perform(id, store_, shell_, 0); });
    actions_[id] = a;
    return a;
}

// Meant to run once, from the constructor. The loop over the finished bar has to stay last, as the
// order of the signal connections depends on it.
void ShellMenus::build() {
    using I = ShortcutID;
    QMenu* app = addMenu(QStringLiteral("Tolvane"));
    item(app, I::settings);
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("Quit Tolvane"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    terminalRuns(quit);
    connect(quit, &QAction::triggered, this, [this] {
        if (hooks_.quit) hooks_.quit();
        else QApplication::quit();
    });

    QMenu* file = addMenu(QStringLiteral("File"));
    for (I id : {I::new_, I::newAgent, I::newOrchestrator, I::newLane}) item(file, id);
    file->addSeparator();
    for (I id : {I::addHost, I::close, I::closeWindow}) item(file, id);

    QMenu* edit = addMenu(QStringLiteral("Edit"));
    // Undo is not made through item(), because its trigger has to choose between the store and the
    // focused widget. It is therefore missing from actions_, and refresh changes its title but not
    // its enabled state.
    undo_ = edit->addAction(QStringLiteral("Undo"));
    if (const auto& chord = Shortcuts::find(I::undoAction).chord) {
        if (const auto key = menuKey(*chord)) undo_->setShortcut(*key);
    }
    connect(undo_, &QAction::triggered, this, [this] { undo(); });
    QAction* redo = edit->addAction(QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(redo, &QAction::triggered, this, [] { toFocus("redo"); });
    focusEdits_.emplace_back(redo, "redo");
    edit->addSeparator();
    const std::pair<const char*, QKeySequence> pasteboard[] = {
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    // Paired by index with the titles above, so both lists must keep the same order; indexes 1 and
    // 2 in the loop are Copy and Paste.
    const char* methods[] = {"cut", "copy", "paste", "selectAll"};
    for (size_t i = 0; i < 4; ++i) {
        QAction* a = edit->addAction(menuTitle(QString::fromUtf8(pasteboard[i].first)));
        a->setShortcut(pasteboard[i].second);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);  // text fields keep their own keys
        if (i == 1 || i == 2) terminalRuns(a);                  // the terminal's own copy and paste
        // A pointer to a string literal, which lives as long as the program, so both the handler
        // and focusEdits_ can keep it.
        const char* method = methods[i];
        connect(a, &QAction::triggered, this, [method] { toFocus(method); });
        focusEdits_.emplace_back(a, method);
    }
    // An edit command the focused view cannot do is off, so its keys reach the view (Ctrl+Shift+Z
    // in a terminal goes to the program).
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshFocusEdits(); });
    // Sets the starting state, since focusChanged reports only later moves of the focus.
    refreshFocusEdits();
    edit->addSeparator();
    item(edit, I::copyCommand);
    item(edit, I::copyLastReply);
    edit->addSeparator();
    for (I id : {I::findNext, I::findPrevious, I::historySearch}) item(edit, id);

    QMenu* view = addMenu(QStringLiteral("View"));
    QMenu* appearance = view->addMenu(QStringLiteral("Appearance"));
    const char* looks[] = {"System", "Light", "Dark"};
    for (int p = 0; p < 3; ++p) {
        QAction* a = appearance->addAction(menuTitle(QString::fromUtf8(looks[p])));
        // p counts from 0 while the command's n counts from 1: Dark is p = 2, so it gets the digit
        // 3 and runs with n = 3.
        a->setShortcut(numbered(I::appearance, p, 1 | 8));
        runs(a, I::appearance, p + 1);
        connect(a, &QAction::triggered, this,
                [this, p] { ShellActions::perform(I::appearance, store_, shell_, p + 1); });
    }
    QMenu* theme = view->addMenu(QStringLiteral("Theme"));
    connect(theme->addAction(QStringLiteral("Sync with OS")), &QAction::triggered, this,
            [] { ThemeState::shared().choose("sync"); });
    theme->addSeparator();
    for (const AppTheme& t : AppThemes::all()) {
        // The id is copied so that the handler does not refer to the loop's theme.
        const std::string id = t.id;
        connect(theme->addAction(menuTitle(QString::fromStdString(t.name))), &QAction::triggered, this,
                [id] { ThemeState::shared().choose(id); });
    }
    for (I id : {I::chatMode, I::toolToggle, I::toggleTerminal, I::toggleExplorer, I::reconnect}) item(view, id);
    view->addSeparator();
    for (I id : {I::fontBigger, I::fontSmaller, I::fontReset}) item(view, id);
    view->addSeparator();

    QMenu* unit = addMenu(QStringLiteral("Unit"));
    for (I id : {I::openTerminal, I::openShell, I::sendMessage, I::details, I::modelContext, I::refreshContext,
                 I::autoNudges, I::restart, I::rename, I::move})
        item(unit, id);
    moveTo_ = unit->addMenu(QStringLiteral("Move To"));
    // The targets depend on the selected unit and are filled in just before the submenu opens;
    // until then it is empty.
    connect(moveTo_, &QMenu::aboutToShow, this, [this] { rebuildMoveTo(); });
    item(unit, I::copyName);
    unit->addSeparator();
    item(unit, I::stop);
    item(unit, I::closeToHistory);

    QMenu* host = addMenu(QStringLiteral("Host"));
    for (I id : {I::permissions, I::hostModels, I::doctor, I::reap}) item(host, id);
    host->addSeparator();
    item(host, I::evacuate);
    item(host, I::removeHost);

    QMenu* needs = addMenu(QStringLiteral("Needs You"));
    item(needs, I::accept);
    item(needs, I::acceptAll);
    needs->addSeparator();
    item(needs, I::nextDecision);
    item(needs, I::previousDecision);

    go_ = addMenu(QStringLiteral("Go"));
    item(go_, I::palette);
    item(go_, I::filter);
    go_->addSeparator();
    for (I id : {I::focusList, I::focusTerminal, I::focusComposer, I::chatLatest, I::chatEarlier, I::sessionNext,
                 I::sessionPrevious})
        item(go_, id);
    go_->addSeparator();
    item(go_, I::nextUnit);
    item(go_, I::previousUnit);
    // Also run on opening, so the list is current even if a change is still waiting for the
    // deferred pass.
    connect(go_, &QMenu::aboutToShow, this, [this] { rebuildGo(); });

    QMenu* window = addMenu(QStringLiteral("Window"));
    QAction* minimise = window->addAction(QStringLiteral("Minimize"));
    minimise->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimise, &QAction::triggered, this, [] {
        if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
    });

    QMenu* help = addMenu(QStringLiteral("Help"));
    item(help, I::shortcuts);
    item(help, I::tour);
    connect(help->addAction(QStringLiteral("Tolvane Help")), &QAction::triggered, this, [this] {
        if (hooks_.openHelp) hooks_.openHelp();
        else QDesktopServices::openUrl(QUrl(QStringLiteral("https://tolvane.dev/docs")));
    });

    // Qt calls handlers in the order they were connected. Connecting showKeys after the rebuild
    // handlers lets it see the entries they have just created.
    for (QAction* a : bar_->actions()) {
        if (a->menu()) watchKeys(a->menu());
    }
}

void ShellMenus::watchKeys(QMenu* menu) {
    // After the menu's own handlers, which may rebuild its entries.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { showKeys(menu); });
    // Submenus are followed once, at build time. The entries that rebuildGo and rebuildMoveTo add
    // later are plain actions and are covered by the connection of their menu.
    for (QAction* a : menu->actions()) {
        if (a->menu()) watchKeys(a->menu());
    }
}

void ShellMenus::showKeys(QMenu* menu) {
    // An open menu can hold the focus itself, so the place is taken from the widget that had the
    // keys before.
    const KeysAt at = KeysPlace::placeOf(MenuFocus::owner(QApplication::focusWidget()));
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        // The bound key stays: only the text after the tab, which the menu draws in place of it.
        // The keys are written into the entry's text everywhere, so a reader hears the entry with
        // them (the platform's key binding names the bound key, and Meta for Super).
        const QString title = a->text().section(u'\t', 0, 0);
        const QKeySequence key = a->shortcut();
        QString text = title;
        if (!key.isEmpty()) {
            const QKeyCombination shown = shownKey(*a, key[0], at);
            // The tab is added for every entry with a bound key, even if the label after it is
            // empty; without a tab the menu would draw the bound key.
            text += u'\t' + (shown.toCombined() ? chordLabel(shown) : QString());
        }
        // Setting a text makes the action signal a change, so an unchanged one is left alone.
        if (a->text() != text) a->setText(text);
    }
}

void ShellMenus::undo() {
    // An undo offered by the store wins over the text field's own, which is reached only when
    // there is no such offer.
    if (ShellActions::enabled(ShortcutID::undoAction, store_, shell_)) {
        ShellActions::perform(ShortcutID::undoAction, store_, shell_, 0);
    } else {
        toFocus("undo");
    }
}

void ShellMenus::refreshFocusEdits() {
    for (const auto& [a, method] : focusEdits_) a->setEnabled(focusCan(method));
}

// Covers the table commands; the edit entries depend on the focus and are handled by
// refreshFocusEdits.
void ShellMenus::refresh() {
    for (auto& [id, a] : actions_) a->setEnabled(ShellActions::enabled(id, store_, shell_));
    const bool u = ShellActions::enabled(ShortcutID::undoAction, store_, shell_);
    retitle(undo_, menuTitle(u && store_.toast() ? QString::fromStdString(store_.toast()->undoLabel)
                                                 : QStringLiteral("Undo")));
    // The looked-up action is used without a null check, so build must have added both toggle
    // entries before the first refresh.
    retitle(action(ShortcutID::toggleTerminal),
            store_.terminal() ? QStringLiteral("Hide Terminal") : QStringLiteral("Show Terminal"));
    retitle(action(ShortcutID::toggleExplorer),
            store_.explorerOpen() ? QStringLiteral("Hide Explorer") : QStringLiteral("Show Explorer"));
    moveTo_->setEnabled(ShellActions::enabled(ShortcutID::move, store_, shell_));
}

void ShellMenus::rebuildMoveTo() {
    // The old entries belong to the menu, so clearing it deletes them as well.
    moveTo_->clear();
    const auto current = ShellActions::currentUnit(store_, shell_);
    for (const std::string& host : store_.hosts()) {
        // The unit's own host is left out. With no unit selected, every host is listed.
        if (current && current->first == host) continue;
        connect(moveTo_->addAction(menuTitle(QString::fromStdString(store_.label(host)))), &QAction::triggered, this,
                [this, host] { chooseMoveTarget(host); });
    }
}

void ShellMenus::chooseMoveTarget(const std::string& host) {
    // The selection may have changed since the menu was built: act on the unit selected now.
    const auto current = ShellActions::currentUnit(store_, shell_);
    // Nothing happens if the selection is gone or if the chosen host is now the unit's own.
    // Otherwise a sheet for the move is requested; the move does not start here.
    if (!current || current->first == host) return;
    store_.setSheet(AppSheet::move(PendingMove{MoveSource{current->first, displayName(current->second)}, host}));
}

void ShellMenus::rebuildGo() {
    // Only the first nine units are numbered: the walk stops there instead of listing the fleet.
    QStringList units;
    const ShellState& listed = ShellState::shared();
    const bool filtering = TolvaneStore::filterActive(listed);
    for (const std::string& host : store_.hosts()) {
        // The limit is tested twice: here to skip the remaining hosts, and in the inner loop to
        // stop within one. With six rows on the first host and five on the second, six and then
        // three are taken.
        if (units.size() >= 9) break;
        // The units of a collapsed host get no numbers unless a filter is active.
        if (listed.collapsedHosts().contains(host) && !filtering) continue;
        for (const auto& row : SidebarTree::rows(host, store_, listed)) {
            if (units.size() >= 9) break;
            units.push_back(QString::fromStdString(displayName(*row.unit)));
        }
    }
    QStringList hosts;
    // A single host gets no entry of its own. From two on they are listed, up to seven, so nine
    // hosts give seven entries.
    if (const auto ids = store_.hosts(); ids.size() >= 2) {
        for (size_t p = 0; p < ids.size() && p < 7; ++p) hosts.push_back(QString::fromStdString(store_.label(ids[p])));
    }
    // Most changes leave the entries as they are: the menu's actions and their keys stay.
    if (goShown_ && goShown_->first == units && goShown_->second == hosts) return;
    // Comparing names is enough, because the entries run by position and hold no host or unit:
    // equal names at equal positions mean equal entries.
    goShown_.emplace(units, hosts);

    for (QAction* a : goEntries_) {
        // removeAction takes the entry out at once but does not delete it. Deletion waits for the
        // event loop, because this can run while the menu or one of its actions is still handling
        // a signal.
        go_->removeAction(a);
        a->deleteLater();
    }
    goEntries_.clear();
    if (!units.empty()) {
        // The separator is kept in goEntries_ too, so it goes away with its block on the next
        // rebuild.
        goEntries_.push_back(go_->addSeparator());
        for (qsizetype p = 0; p < units.size(); ++p) {
            QAction* a = go_->addAction(menuTitle(units[p]));
            a->setShortcut(numbered(ShortcutID::unitN, int(p), 8));
            // Captured by value as the 1-based number the command expects; the first unit runs
            // with n = 1.
            const int n = int(p) + 1;
            runs(a, ShortcutID::unitN, n);
            connect(a, &QAction::triggered, this,
                    [this, n] { ShellActions::perform(ShortcutID::unitN, store_, shell_, n); });
            goEntries_.push_back(a);
        }
    }
    if (!hosts.empty()) {
        goEntries_.push_back(go_->addSeparator());
        for (qsizetype p = 0; p < hosts.size(); ++p) {
            QAction* a = go_->addAction(menuTitle(hosts[p]));
            a->setShortcut(numbered(ShortcutID::hostN, int(p), 2 | 8));
            const int n = int(p) + 1;
            runs(a, ShortcutID::hostN, n);
            connect(a, &QAction::triggered, this,
                    [this, n] { ShellActions::perform(ShortcutID::hostN, store_, shell_, n); });
            goEntries_.push_back(a);
        }
    }
}

// ---- The dump ----

QString menuKeyText(const QKeySequence& key) {
    // A sequence may hold several chords; only the first is shown, and an empty sequence gives
    // empty text.
    if (key.isEmpty()) return {};
    return chordLabel(key[0]);
}

namespace {

// Goes through the menus depth first and writes one line per entry, with its path such as "View ›
// Appearance › Dark", its key and its state, separated by tabs. The key comes from the bound
// shortcut, not from the text showKeys writes, so the result does not depend on the focus.
void walk(const QMenu* menu, const QString& path, std::map<QString, QString>& seen, QStringList& duplicates,
          QTextStream& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const QString title = shownTitle(a->text().section(u'\t', 0, 0));
        const QString itemPath = path.isEmpty() ? title : path + QStringLiteral(" › ") + title;
        if (a->menu()) {
            walk(a->menu(), itemPath, seen, duplicates, out);
            continue;
        }
        const QString keys = menuKeyText(a->shortcut());
        out << itemPath << '\t' << keys << '\t' << (a->isEnabled() ? QString() : QStringLiteral("disabled")) << '\n';
        if (keys.isEmpty()) continue;
        // The first entry with a key stays in the map. If three entries share one key, two
        // duplicates are noted, both naming the first.
        const auto s = seen.find(keys);
        if (s != seen.end()) duplicates << keys + QStringLiteral(": ") + s->second + QStringLiteral(" and ") + itemPath;
        else seen[keys] = itemPath;
    }
}

}  // namespace

// Returns 0 when no key is bound twice and 1 otherwise, which suits a process exit code. A null
// bar writes nothing and returns 0.
int dumpMenu(const QMenuBar* bar, QTextStream& out) {
    std::map<QString, QString> seen;
    QStringList duplicates;
    if (bar) {
        for (QAction* a : bar->actions()) {
            if (a->menu()) walk(a->menu(), shownTitle(a->text()), seen, duplicates, out);
        }
    }
    for (const QString& d : duplicates) out << "DUPLICATE\t" << d << '\n';
    out.flush();
    return duplicates.isEmpty() ? 0 : 1;
}

}  // namespace tolvane

#include "moc_ShellMenus.cpp"
