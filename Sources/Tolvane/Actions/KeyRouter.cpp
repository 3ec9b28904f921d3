#include "Tolvane/Actions/KeyRouter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "Tolvane/Actions/HoldToQuit.h"
#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using I = ShortcutID;
using O = KeyRouter::Outcome;

std::optional<int> matchRow(const Shortcut& row, const KeyEvent& e) {
    return row.chord ? row.chord->match(e) : std::nullopt;
}
std::optional<int> matchID(I id, const KeyEvent& e) { return matchRow(Shortcuts::find(id), e); }

bool commandPeriod(const KeyEvent& e) { return Chord{QStringLiteral("."), Mods::bits(8)}.match(e).has_value(); }
bool escapeGesture(const KeyEvent& e) { return e.keyCode == KeyCode::escape || commandPeriod(e); }

bool isSelect(I id) { return id == I::selectDown || id == I::selectUp || id == I::selectFirst || id == I::selectLast; }

bool isModifierKey(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

unsigned flagsOf(Qt::KeyboardModifiers m) {
    unsigned f = 0;
    if (m.testFlag(Qt::ShiftModifier)) f |= KeyFlags::shift;
    if (m.testFlag(Qt::ControlModifier)) f |= KeyFlags::command;
    if (m.testFlag(Qt::MetaModifier)) f |= KeyFlags::control;
    if (m.testFlag(Qt::AltModifier)) f |= KeyFlags::option;
    return f;
}

const char* responderName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->metaObject()->className() : "none";
}

}  // namespace

KeyRouter::KeyRouter(TolvaneStore& store, ShellState& shell, HoldToQuit& hold, QObject* parent)
    : QObject(parent), store_(&store), shell_(shell), hold_(hold) {}

KeyRouter::~KeyRouter() { stop(); }

bool KeyRouter::debug() { return PanelSelection::debug; }

void KeyRouter::install() {
    if (installed_ || !qApp) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

void KeyRouter::stop() {
    if (installed_ && qApp) qApp->removeEventFilter(this);
    installed_ = false;
    ++commandHeld_;
}

KeyRouter::Outcome KeyRouter::route(const KeyEvent& event, const QWidget* window) {
    if (hold_.keyDown(event)) return O::consume;
    if (event.keyCode == KeyCode::tab || event.keyCode == KeyCode::left || event.keyCode == KeyCode::right ||
        event.keyCode == KeyCode::up || event.keyCode == KeyCode::down) {
        TFocus::keyboard(true);
    }
    if (!store_) return O::pass;
    shell_.refreshFocus();
    return routeWithStore(*store_, event, window);
}

KeyRouter::Outcome KeyRouter::routeWithStore(TolvaneStore& store, const KeyEvent& e, const QWidget* window) {
    ShellState& s = shell_;
    auto enabled = [&](I id) { return ShellActions::enabled(id, store, s); };
    auto perform = [&](I id, int n) { ShellActions::perform(id, store, s, n); };
    if (debug()) {
        qInfo("Tolvane keys: code %d mods %s key=%d sheet=%d settings=%d field=%d terminal=%d row=%s responder=%s",
              e.keyCode, qUtf8Printable(Mods::fromFlags(e.flags & KeyFlags::deviceMask).display()),
              int(s.mainWindowIsKey()), int(store.sheet().has_value()), int(store.settingsOpen()),
              int(s.fieldFocused()), int(s.terminalFocused()), s.panel().id().value_or("none").c_str(),
              responderName());
    }
    // 6. Commands that work everywhere.
    for (I id : {I::tour, I::palette, I::fontBigger, I::fontSmaller, I::fontReset}) {
        if (matchID(id, e) && enabled(id)) {
            perform(id, 0);
            return O::consume;
        }
    }
    // 7. The guided tour.
    if (hooks_.tourStep && hooks_.tourStep()) {
        if (escapeGesture(e)) {
            if (hooks_.tourFinish) hooks_.tourFinish(store);
            return O::consume;
        }
        const auto step = hooks_.tourStep();
        if ((e.flags & KeyFlags::strictMask) == 0 && step) {
            if (e.keyCode == KeyCode::returnKey || e.keyCode == KeyCode::right) {
                if (hooks_.tourGo) hooks_.tourGo(*step + 1, store);
                return O::consume;
            }
            if (e.keyCode == KeyCode::left) {
                if (hooks_.tourGo) hooks_.tourGo(std::max(*step - 1, 0), store);
                return O::consume;
            }
            if (!store.paletteOpen()) return O::pass;
        }
    }
    // 8. The open palette.
    if (store.paletteOpen()) return palette(store, e);
    // 9. Settings.
    if (matchID(I::settings, e) && !store.sheet()) {
        perform(I::settings, 0);
        return O::consume;
    }
    // 10. Session chips.
    for (I id : {I::sessionNext, I::sessionPrevious}) {
        if (matchID(id, e) && enabled(id)) {
            perform(id, 0);
            return O::consume;
        }
    }
    // 11. Other windows.
    const bool previewKeys = ShellActions::hooks().previewOwnsKeys && ShellActions::hooks().previewOwnsKeys();
    if (!s.mainWindowIsKey() || store.sheet() || store.settingsOpen() || previewKeys) return O::pass;
    // 12. Find keys of a terminal shown as a terminal go to the terminal itself.
    if (const auto& t = store.terminal(); t && !s.sidebarFocused() && !s.fieldFocused()) {
        const auto mode = store.terminalModes().find(t->id());
        if (mode != store.terminalModes().end() && mode->second &&
            (matchID(I::filter, e) || matchID(I::findNext, e) || matchID(I::findPrevious, e))) {
            return s.terminalFocused() ? O::deliver : O::consume;
        }
    }
    // 13. Conversation find.
    for (I id : {I::findNext, I::findPrevious, I::findClose}) {
        if (matchID(id, e) && enabled(id)) {
            perform(id, 0);
            return O::consume;
        }
    }
    // 14. The front dialog card.
    if (!s.fieldFocused() && !s.terminalFocused() && !s.sidebarFocused() && !s.explorerFocused() &&
        DialogKeys::route(e, window)) {
        return O::consume;
    }
    // 15. Global ⌘ commands.
    for (const Shortcut& row : Shortcuts::all()) {
        if (row.scope != ShortcutScope::global || row.system || !row.chord || !row.chord->mods.command) continue;
        if (s.terminalFocused() && !Shortcuts::isTerminalAppAction(row.id)) continue;
        if (const auto n = matchRow(row, e); n && enabled(row.id)) {
            perform(row.id, *n);
            return O::consume;
        }
    }
    // 16. A toast that holds the focus takes Escape.
    if (store.toast() && store.toast()->undoTakesFocus && escapeGesture(e)) {
        perform(I::escape, 0);
        return O::consume;
    }
    // 17. Undo.
    if (matchID(I::undoAction, e) && enabled(I::undoAction)) {
        perform(I::undoAction, 0);
        return O::consume;
    }
    // 18. The explorer keeps its keys.
    if (s.explorerFocused()) return O::pass;
    const Mods mods = Mods::fromFlags(e.flags & KeyFlags::deviceMask);
    // 20. Sidebar disclosure.
    if (!s.fieldFocused() && !s.terminalFocused() && mods.empty() &&
        (e.keyCode == KeyCode::left || e.keyCode == KeyCode::right) &&
        (hooks_.disclose ? hooks_.disclose(e.keyCode == KeyCode::right, store)
                         : SidebarTree::disclose(e.keyCode == KeyCode::right, store, s))) {
        return O::consume;
    }
    // 21. Conversation commands.
    if (!s.terminalFocused() && !s.sidebarFocused() && ShellActions::chatLive(store)) {
        std::vector<I> ids(Shortcuts::chatCommands().begin(), Shortcuts::chatCommands().end());
        ids.push_back(I::stop);
        ids.push_back(I::closeToHistory);
        for (I id : ids) {
            if (!matchID(id, e)) continue;
            if (id == I::chatSend) {
                if (composing()) return O::pass;
                if (enabled(id)) perform(id, 0);
                return O::consume;
            }
            if (enabled(id)) {
                perform(id, 0);
                return O::consume;
            }
        }
    }
    // 22. Escape disarms a pending confirmation.
    if (!s.terminalFocused() && s.armed() && escapeGesture(e)) {
        ShellActions::disarm(store, s);
        return O::consume;
    }
    // 23. Text fields keep their keys.
    if (s.fieldFocused()) return O::pass;
    // 24. The ⌘ chords of list rows.
    if (!s.terminalFocused()) {
        for (const Shortcut& row : Shortcuts::all()) {
            if (row.scope != ShortcutScope::list || !row.menuChord || row.menuChord == row.chord) continue;
            if (row.menuChord->match(e) && enabled(row.id)) {
                perform(row.id, 0);
                return O::consume;
            }
        }
    }
    // 25. The terminal keeps every key but the application's own ⌘ commands.
    if (s.terminalFocused()) {
        if (!mods.command || commandPeriod(e)) return O::pass;
        for (const Shortcut& row : Shortcuts::scope(ShortcutScope::terminal)) {
            if (matchRow(row, e)) return O::pass;
        }
        for (const Shortcut& row : Shortcuts::all()) {
            if (!Shortcuts::isTerminalAppAction(row.id) || row.system || row.reference) continue;
            if (const auto n = matchRow(row, e)) {
                if (enabled(row.id) || row.scope == ShortcutScope::global) perform(row.id, *n);
                return O::consume;
            }
        }
        return O::pass;
    }
    // 26. Lists and needs-you.
    return lists(store, e);
}

KeyRouter::Outcome KeyRouter::lists(TolvaneStore& store, const KeyEvent& e) {
    ShellState& s = shell_;
    if (ShellActions::chatLive(store) && !s.sidebarFocused()) {
        if (s.chatToolFocused() || matchID(I::dialogChoice, e)) return O::pass;
    }
    bool toEscape = false;
    for (const Shortcut& row : Shortcuts::all()) {
        const bool candidate = row.scope == ShortcutScope::list || row.scope == ShortcutScope::needsYou ||
                               row.id == I::unitN || row.id == I::hostN || row.id == I::escape ||
                               row.id == I::snoozeEvacuate;
        if (!candidate || row.reference || !row.chord) continue;
        if (s.sidebarFocused() && isSelect(row.id)) continue;
        const auto n = matchRow(row, e);
        if (!n) {
            if (row.id == I::escape && commandPeriod(e)) {
                toEscape = true;
                break;
            }
            continue;
        }
        if (row.id == I::escape) {
            toEscape = true;
            break;
        }
        if (ShellActions::enabled(row.id, store, s) || isSelect(row.id) || row.id == I::chooseOption) {
            if (debug()) {
                qInfo("Tolvane keys: routed %s (order %d rows, selection %s)", qUtf8Printable(rawValue(row.id)),
                      int(s.panel().order().size()), s.panel().id().value_or("none").c_str());
            }
            ShellActions::perform(row.id, store, s, *n);
            return O::consume;
        }
    }
    if (!toEscape) return O::pass;
    const auto selected = s.panel().id();
    if (store.toast() || !s.filterText().empty() || (selected && RowID::fromKey(*selected)) || store.evacuateOffer()) {
        ShellActions::perform(I::escape, store, s, 0);
        return O::consume;
    }
    return O::pass;
}

KeyRouter::Outcome KeyRouter::palette(TolvaneStore& store, const KeyEvent& e) {
    const Mods mods = Mods::fromFlags(e.flags & KeyFlags::strictMask);
    const bool plain = mods.empty() && (e.flags & KeyFlags::capsLock) == 0;
    const bool command = mods == Mods::bits(8) && (e.flags & KeyFlags::capsLock) == 0;
    if (commandPeriod(e) || (e.keyCode == KeyCode::escape && plain)) {
        store.setPaletteOpen(false);
        return O::consume;
    }
    if (e.keyCode == KeyCode::down && plain) Palette::move(store, 1);
    else if (e.keyCode == KeyCode::up && plain) Palette::move(store, -1);
    else if (e.keyCode == KeyCode::up && command) store.setPaletteIndex(0);
    else if (e.keyCode == KeyCode::down && command)
        store.setPaletteIndex(std::max(int(Palette::results(store).size()) - 1, 0));
    else if (e.keyCode == KeyCode::returnKey && plain) Palette::run(store, false);
    else if (e.keyCode == KeyCode::returnKey && command) Palette::run(store, true);
    else return O::pass;
    return O::consume;
}

void KeyRouter::flags(unsigned flags) {
    const int generation = ++commandHeld_;
    if (!store_) return;
    const Mods mods = Mods::fromFlags(flags & KeyFlags::deviceMask);
    if (mods == Mods::bits(8)) {
        store_->clock().after(this, 0.3, [this, generation] {
            if (generation != commandHeld_ || !store_) return;
            if (shell_.listFocused(*store_)) store_->setShowNumbers(true);
        });
    } else if (store_->showNumbers()) {
        store_->setShowNumbers(false);
    }
}

void KeyRouter::refreshLater() {
    QTimer::singleShot(0, this, [this] { shell_.refreshFocus(); });
}

KeyRouter::Outcome KeyRouter::keyPress(QKeyEvent& event, bool override) {
    const Pending key{event.key(), int(event.modifiers()), event.nativeScanCode(), O::pass};
    if (!override && pending_ && pending_->key == key.key && pending_->modifiers == key.modifiers &&
        pending_->scanCode == key.scanCode) {
        const Outcome outcome = pending_->outcome;
        pending_.reset();
        return outcome;  // routed when the shortcuts were asked
    }
    pending_.reset();
    if (store_) shell_.refreshFocus();
    const KeyEvent translated = keyEvent(event, shell_.terminalFocused());
    QWidget* focus = QApplication::focusWidget();
    const Outcome outcome = route(translated, focus ? focus->window() : QApplication::activeWindow());
    if (override) pending_ = Pending{key.key, key.modifiers, key.scanCode, outcome};
    return outcome;
}

bool KeyRouter::composing() const {
    if (hooks_.composing) return hooks_.composing();
    return composingIn_ && composingIn_ == QGuiApplication::focusObject();
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod:
        composingIn_ = static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty() ? nullptr : watched;
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto& key = *static_cast<QKeyEvent*>(event);
        // Only the first receiver: a key that travels on to the parents is not routed again.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (watched != first) break;
        if (isModifierKey(key.key())) {
            if (event->type() == QEvent::KeyPress) {
                if (!key.modifiers().testFlag(Qt::ControlModifier)) hold_.cancel();
                flags(flagsOf(key.modifiers()));
            }
            break;
        }
        const bool override = event->type() == QEvent::ShortcutOverride;
        const Outcome outcome = keyPress(key, override);
        if (override) {
            if (outcome != O::pass) {
                event->accept();  // no menu shortcut takes this key
                return true;
            }
            break;
        }
        if (outcome == O::consume) return true;
        break;
    }
    case QEvent::KeyRelease: {
        auto& key = *static_cast<QKeyEvent*>(event);
        if (key.isAutoRepeat()) break;
        if (key.key() == Qt::Key_Q) hold_.cancel();
        if (isModifierKey(key.key())) {
            Qt::KeyboardModifiers now = key.modifiers();
            if (key.key() == Qt::Key_Control) now &= ~Qt::ControlModifier;
            if (key.key() == Qt::Key_Shift) now &= ~Qt::ShiftModifier;
            if (key.key() == Qt::Key_Alt) now &= ~Qt::AltModifier;
            if (key.key() == Qt::Key_Meta) now &= ~Qt::MetaModifier;
            if (!now.testFlag(Qt::ControlModifier)) hold_.cancel();
            flags(flagsOf(now));
        }
        refreshLater();
        break;
    }
    case QEvent::MouseButtonPress:
        if (TFocus::shared().viaKeyboard()) TFocus::keyboard(false);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) refreshLater();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane
