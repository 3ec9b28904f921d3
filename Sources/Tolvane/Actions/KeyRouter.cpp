#include "Tolvane/Actions/KeyRouter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "QuorrelTerminal/KeyTranslation.h"
#include "Tolvane/Actions/HoldToQuit.h"
#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/KeysPlace.h"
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

// A text field with nothing typed in it.
bool emptyField(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return line->text().isEmpty();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->document()->isEmpty();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->document()->isEmpty();
    return false;
}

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

// The widget a key goes to first: the focused one, or, when no window of the application is
// active, the one the window the key reached hands it to. A display without a window manager
// sends keys to the window under the pointer without activating it; they are the user's all the
// same.
const QWidget* firstReceiver(const QObject* watched) {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget) return nullptr;
    const QWidget* window = widget->window();
    return window->focusWidget() ? window->focusWidget() : window;
}

const char* responderName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->metaObject()->className() : "none";
}

void logFocus(QWidget*, QWidget* now) {
    if (!now) {
        qInfo("Tolvane focus: none");
        return;
    }
    // The nearest part with a name of its own, past the control's own wrapper.
    QString within;
    for (QWidget* up = now->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (!up->accessibleName().isEmpty() && up->accessibleName() != now->accessibleName()) {
            within = up->accessibleName();
            break;
        }
    }
    qInfo("Tolvane focus: %s '%s' name '%s' within '%s' visible %d", now->metaObject()->className(),
          qUtf8Printable(now->objectName()), qUtf8Printable(now->accessibleName()), qUtf8Printable(within),
          int(now->isVisible()));
}

}  // namespace

KeyRouter::KeyRouter(TolvaneStore& store, ShellState& shell, HoldToQuit& hold, QObject* parent)
    : QObject(parent), store_(&store), shell_(shell), hold_(hold) {}

KeyRouter::~KeyRouter() { stop(); }

bool KeyRouter::debug() { return PanelSelection::debug; }

void KeyRouter::install() {
    if (installed_ || !qApp) return;
    // A key's own character comes from the display's keymap, whatever Shift made of it.
    if (!keyCharacterReader()) {
        setKeyCharacterReader([](const QKeyEvent& e) -> char32_t {
            if (e.nativeScanCode() == 0) return 0;
            const auto keymap = quorrel::view::TerminalKeymap::display();
            return keymap ? quorrel::view::unshiftedCodepointOf(e, keymap.get()) : 0;
        });
    }
    qApp->installEventFilter(this);
    if (debug()) connect(qApp, &QApplication::focusChanged, this, &logFocus);
    installed_ = true;
}

void KeyRouter::stop() {
    if (installed_ && qApp) {
        qApp->removeEventFilter(this);
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    }
    installed_ = false;
    ++commandHeld_;
}

KeyRouter::Outcome KeyRouter::route(const KeyEvent& event, const QWidget* window) {
    if (hold_.keyDown(event)) return O::consume;
    if (event.keyCode == KeyCode::tab || event.keyCode == KeyCode::left || event.keyCode == KeyCode::right ||
        event.keyCode == KeyCode::up || event.keyCode == KeyCode::down) {
        TFocus::keyboard(true);
    }
    // An open menu, popover or the menu bar walks, chooses and closes with these keys itself:
    // nothing behind it may act on them.
    if (shell_.menuHoldsKeys()) return O::pass;
    if (!store_) return O::pass;
    shell_.refreshFocus();
    return routeWithStore(*store_, event, window);
}

// One step of routing a key-down, in the router's fixed order: an outcome ends the routing,
// nothing goes on to the next step.
struct KeyRouteSteps {
    struct Key {
        KeyRouter& router;
        TolvaneStore& store;
        ShellState& shell;
        const KeyEvent& e;
        const QWidget* window;

        bool enabled(I id) const { return ShellActions::enabled(id, store, shell); }
        void perform(I id, int n) const { ShellActions::perform(id, store, shell, n); }
        // The first of the commands that matches and is enabled runs with n 0.
        std::optional<O> first(std::initializer_list<I> ids) const {
            for (I id : ids) {
                if (matchID(id, e) && enabled(id)) {
                    perform(id, 0);
                    return O::consume;
                }
            }
            return std::nullopt;
        }
    };
    using Step = std::optional<O> (*)(const Key&);

    // Tried before every focus rule: in fields, the terminal, sheets, the palette and the tour.
    static std::optional<O> everywhere(const Key& k) {
        return k.first({I::tour, I::palette, I::fontBigger, I::fontSmaller, I::fontReset});
    }

    static std::optional<O> tour(const Key& k) {
        const auto& hooks = k.router.hooks();
        if (!hooks.tourStep || !hooks.tourStep()) return std::nullopt;
        if (escapeGesture(k.e)) {
            if (hooks.tourFinish) hooks.tourFinish(k.store);
            return O::consume;
        }
        const auto step = hooks.tourStep();
        if ((k.e.flags & KeyFlags::strictMask) != 0 || !step) return std::nullopt;
        if (k.e.keyCode == KeyCode::returnKey || k.e.keyCode == KeyCode::right) {
            if (hooks.tourGo) hooks.tourGo(*step + 1, k.store);
            return O::consume;
        }
        if (k.e.keyCode == KeyCode::left) {
            if (hooks.tourGo) hooks.tourGo(std::max(*step - 1, 0), k.store);
            return O::consume;
        }
        if (!k.store.paletteOpen()) return O::pass;
        return std::nullopt;
    }

    // The tour's invitation is a card of its own: Escape answers it "Later" after a toast, also
    // from an empty field (the filter has the keys at start); never from a field with text, which
    // keeps its own Escape, the terminal, or behind a sheet.
    static std::optional<O> tourInvitation(const Key& k) {
        if (!escapeGesture(k.e) || k.store.sheet() || k.store.paletteOpen() || k.store.toast()) return std::nullopt;
        QWidget* focus = QApplication::focusWidget();
        if (k.shell.terminalFocused() || KeysPlace::inOverlay(focus)) return std::nullopt;
        if (k.shell.fieldFocused() && !emptyField(focus)) return std::nullopt;
        const auto& later = k.router.hooks().tourInvitationLater;
        if (later && later()) return O::consume;
        return std::nullopt;
    }

    static std::optional<O> openPalette(const Key& k) {
        if (!k.store.paletteOpen()) return std::nullopt;
        return k.router.palette(k.store, k.e);
    }

    // No enabled check: settings open from anywhere but a sheet.
    static std::optional<O> settings(const Key& k) {
        if (!matchID(I::settings, k.e) || k.store.sheet()) return std::nullopt;
        k.perform(I::settings, 0);
        return O::consume;
    }

    static std::optional<O> sessionChips(const Key& k) { return k.first({I::sessionNext, I::sessionPrevious}); }

    static std::optional<O> otherWindows(const Key& k) {
        const bool previewKeys = ShellActions::hooks().previewOwnsKeys && ShellActions::hooks().previewOwnsKeys();
        if (!k.shell.mainWindowIsKey() || k.store.sheet() || k.store.settingsOpen() || previewKeys) return O::pass;
        // A sheet a pane shows on a stage of its own (Bring back) takes the keys as the window's
        // sheets do: Escape closes it at once, not a selection behind it first.
        if (KeysPlace::inOverlay(QApplication::focusWidget())) return O::pass;
        return std::nullopt;
    }

    // Space, with Return as its alternate, presses the focused control, and a focused
    // disclosure chevron opens and closes its own group with the arrows: no card, list row or
    // command that shares the key takes it first. So does Escape for a control that takes it.
    static std::optional<O> focusedControl(const Key& k) {
        if (!Mods::fromFlags(k.e.flags & KeyFlags::deviceMask).empty()) return std::nullopt;
        const int code = k.e.keyCode;
        const int qtKey = code == KeyCode::space         ? Qt::Key_Space
                          : code == KeyCode::returnKey   ? Qt::Key_Return
                          : code == KeyCode::keypadEnter ? Qt::Key_Enter
                          : code == KeyCode::left        ? Qt::Key_Left
                          : code == KeyCode::right       ? Qt::Key_Right
                          : code == KeyCode::escape      ? Qt::Key_Escape
                                                         : 0;
        if (qtKey == Qt::Key_Left || qtKey == Qt::Key_Right) {
            if (!qobject_cast<const SidebarDisclosure*>(QApplication::focusWidget())) return std::nullopt;
            return O::deliver;
        }
        if (qtKey && TControl::focusedActivatedBy(qtKey)) return O::deliver;
        return std::nullopt;
    }

    // Find keys of a target shown as a terminal go to the terminal itself, never to the menus.
    static std::optional<O> terminalFind(const Key& k) {
        const auto& t = k.store.terminal();
        if (!t || k.shell.sidebarFocused() || k.shell.fieldFocused()) return std::nullopt;
        // A key the terminal hands to an app command (Control+Shift+F searches the conversations).
        if (k.shell.terminalFocused() && Shortcuts::terminalCommand(k.e)) return std::nullopt;
        const auto mode = k.store.terminalModes().find(t->id());
        if (mode != k.store.terminalModes().end() && mode->second &&
            (matchID(I::filter, k.e) || matchID(I::findNext, k.e) || matchID(I::findPrevious, k.e))) {
            return k.shell.terminalFocused() ? O::deliver : O::consume;
        }
        return std::nullopt;
    }

    static std::optional<O> conversationFind(const Key& k) {
        return k.first({I::findNext, I::findPrevious, I::findClose});
    }

    static std::optional<O> dialogCard(const Key& k) {
        const ShellState& s = k.shell;
        if (!s.fieldFocused() && !s.terminalFocused() && !s.sidebarFocused() && !s.explorerFocused() &&
            DialogKeys::route(k.e, k.window)) {
            return O::consume;
        }
        return std::nullopt;
    }

    // While the terminal has the keys, only the commands it leaves to the application.
    static std::optional<O> globalCommands(const Key& k) {
        for (const Shortcut& row : Shortcuts::all()) {
            if (row.scope != ShortcutScope::global || row.system || !row.chord || !row.chord->mods.command) continue;
            if (k.shell.terminalFocused() && !Shortcuts::isTerminalAppAction(row.id)) continue;
            if (const auto n = matchRow(row, k.e); n && k.enabled(row.id)) {
                k.perform(row.id, *n);
                return O::consume;
            }
        }
        return std::nullopt;
    }

    static std::optional<O> focusedToast(const Key& k) {
        if (k.store.toast() && k.store.toast()->undoTakesFocus && escapeGesture(k.e)) {
            k.perform(I::escape, 0);
            return O::consume;
        }
        return std::nullopt;
    }

    static std::optional<O> undo(const Key& k) { return k.first({I::undoAction}); }

    static std::optional<O> explorer(const Key& k) {
        return k.shell.explorerFocused() ? std::optional<O>(O::pass) : std::nullopt;
    }

    static std::optional<O> disclosure(const Key& k) {
        const auto& e = k.e;
        const bool right = e.keyCode == KeyCode::right;
        if (k.shell.fieldFocused() || k.shell.terminalFocused() ||
            !Mods::fromFlags(e.flags & KeyFlags::deviceMask).empty() || (e.keyCode != KeyCode::left && !right)) {
            return std::nullopt;
        }
        const auto& disclose = k.router.hooks().disclose;
        if (disclose ? disclose(right, k.store) : SidebarTree::disclose(right, k.store, k.shell)) return O::consume;
        return std::nullopt;
    }

    // Also while a text field has focus. Return with an input method composing is its own.
    static std::optional<O> conversation(const Key& k) {
        if (k.shell.terminalFocused() || k.shell.sidebarFocused() || !ShellActions::chatLive(k.store))
            return std::nullopt;
        std::vector<I> ids(Shortcuts::chatCommands().begin(), Shortcuts::chatCommands().end());
        ids.push_back(I::stop);
        ids.push_back(I::closeToHistory);
        for (I id : ids) {
            if (!matchID(id, k.e)) continue;
            if (id == I::chatSend) {
                if (k.router.composing()) return O::pass;
                if (k.enabled(id)) k.perform(id, 0);
                return O::consume;
            }
            if (k.enabled(id)) {
                k.perform(id, 0);
                return O::consume;
            }
        }
        return std::nullopt;
    }

    static std::optional<O> armedConfirmation(const Key& k) {
        if (!k.shell.terminalFocused() && k.shell.armed() && escapeGesture(k.e)) {
            ShellActions::disarm(k.store, k.shell);
            return O::consume;
        }
        return std::nullopt;
    }

    static std::optional<O> textFields(const Key& k) {
        return k.shell.fieldFocused() ? std::optional<O>(O::pass) : std::nullopt;
    }

    // The rows whose menu chord differs from their list key (⌘O, ⌘I).
    static std::optional<O> listMenuChords(const Key& k) {
        if (k.shell.terminalFocused()) return std::nullopt;
        for (const Shortcut& row : Shortcuts::all()) {
            if (row.scope != ShortcutScope::list || !row.menuChord || row.menuChord == row.chord) continue;
            if (row.menuChord->match(k.e) && k.enabled(row.id)) {
                k.perform(row.id, 0);
                return O::consume;
            }
        }
        return std::nullopt;
    }

    // The terminal keeps every key but the application's own ⌘ commands, which it never sees.
    static std::optional<O> terminal(const Key& k) {
        if (!k.shell.terminalFocused()) return std::nullopt;
        const auto command = Shortcuts::terminalCommand(k.e);
        if (!command) return O::pass;
        const auto [id, n] = *command;
        if (k.enabled(id) || Shortcuts::find(id).scope == ShortcutScope::global) k.perform(id, n);
        return O::consume;
    }

    static std::optional<O> lists(const Key& k) { return k.router.lists(k.store, k.e); }

    // clang-format off
    static constexpr Step steps[] = {
        everywhere,
        tour,
        tourInvitation,
        openPalette,
        settings,
        sessionChips,
        otherWindows,
        focusedControl,
        terminalFind,
        conversationFind,
        dialogCard,
        globalCommands,
        focusedToast,
        undo,
        explorer,
        disclosure,
        conversation,
        armedConfirmation,
        textFields,
        listMenuChords,
        terminal,
        lists,  // always decides
    };
    // clang-format on
};

KeyRouter::Outcome KeyRouter::routeWithStore(TolvaneStore& store, const KeyEvent& e, const QWidget* window) {
    ShellState& s = shell_;
    if (debug()) {
        qInfo("Tolvane keys: code %d mods %s key=%d sheet=%d settings=%d field=%d terminal=%d row=%s responder=%s",
              e.keyCode, qUtf8Printable(Mods::fromFlags(e.flags & KeyFlags::deviceMask).display()),
              int(s.mainWindowIsKey()), int(store.sheet().has_value()), int(store.settingsOpen()),
              int(s.fieldFocused()), int(s.terminalFocused()), s.panel().id().value_or("none").c_str(),
              responderName());
    }
    const KeyRouteSteps::Key key{*this, store, s, e, window};
    for (const KeyRouteSteps::Step step : KeyRouteSteps::steps) {
        if (const auto outcome = step(key)) return *outcome;
    }
    return O::pass;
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
    const bool sameKey = pending_ && pending_->key == key.key && pending_->modifiers == key.modifiers;
    // With a screen reader's bus on, Qt holds the press for the reader and hands on a copy
    // without its native scan code, asking the shortcuts again: that is the same press.
    const bool copy = sameKey && key.scanCode == 0 && pending_->scanCode != 0;
    if (override && copy) return pending_->outcome;
    if (!override) {
        if (const auto routed = takeRouted(event)) return *routed;  // routed when the shortcuts were asked
    }
    pending_.reset();
    if (store_) shell_.refreshFocus();
    KeyEvent translated = keyEvent(event, shell_.terminalFocused());
    // The platform's repeat mark may be missing (a busy display connection): a key-down at the
    // very instant of the same key's key-up is a repeat all the same.
    if (released_ && released_->key == event.key() && released_->timestamp == event.timestamp() &&
        event.timestamp() != 0)
        translated.isRepeat = true;
    QWidget* focus = QApplication::focusWidget();
    const Outcome outcome = route(translated, focus ? focus->window() : QApplication::activeWindow());
    if (override) pending_ = Pending{key.key, key.modifiers, key.scanCode, outcome};
    return outcome;
}

std::optional<KeyRouter::Outcome> KeyRouter::takeRouted(const QKeyEvent& press) {
    if (!pending_ || pending_->key != press.key() || pending_->modifiers != int(press.modifiers())) return std::nullopt;
    const bool copy = press.nativeScanCode() == 0 && pending_->scanCode != 0;
    if (pending_->scanCode != press.nativeScanCode() && !copy) return std::nullopt;
    const Outcome outcome = pending_->outcome;
    pending_.reset();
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
        if (watched != firstReceiver(watched)) {
            // A press whose shortcut pass was routed keeps that outcome where it lands: the copy a
            // screen reader's bus hands on late reaches the old widget after a window the command
            // opened took the keys (no window manager), and must not type the chord there.
            if (event->type() == QEvent::KeyPress) {
                if (const auto routed = takeRouted(key); routed == O::consume) return true;
            }
            break;
        }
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
        if (key.key() == Qt::Key_Q) hold_.released();
        released_ = Released{key.key(), key.timestamp()};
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

#include "moc_KeyRouter.cpp"
