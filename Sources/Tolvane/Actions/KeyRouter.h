#pragma once

// The application's one keyboard dispatcher: it sees every key-down first and decides, in a
// fixed order, whether it is hold-to-quit, a command of the shortcut table, a tour or palette
// key, a key for the front dialog card or a sidebar disclosure; anything else goes on to the
// focused view. While a menu, a popover or the menu bar has the keyboard, every key is theirs.
// It also shows the digit hints while ⌘ alone is held.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "Tolvane/Keyboard/KeyEvent.h"

class QKeyEvent;
class QWidget;

namespace tolvane {

class HoldToQuit;
class ShellState;
class TolvaneStore;

// What the router reaches outside the store: the guided tour, the sidebar's disclosure and
// whether an input method is composing in the focused text view.
struct KeyRouterHooks {
    std::function<std::optional<int>()> tourStep;
    std::function<void(int step, TolvaneStore&)> tourGo;
    std::function<void(TolvaneStore&)> tourFinish;
    // Answers the tour's invitation "Later" when it shows; true when it did.
    std::function<bool()> tourInvitationLater;
    std::function<bool(bool right, TolvaneStore&)> disclose;
    std::function<bool()> composing;
};

class KeyRouter : public QObject {
    Q_OBJECT
public:
    // `pass` lets the key go on (menus included), `consume` swallows it, `deliver` hands it to
    // the focused view and to no menu.
    enum class Outcome { pass, consume, deliver };

    KeyRouter(TolvaneStore& store, ShellState& shell, HoldToQuit& hold, QObject* parent = nullptr);
    ~KeyRouter() override;

    // True when TOLVANE_DEBUG_KEYS is exactly "1".
    static bool debug();

    // Watches the application's events; `stop` undoes it.
    void install();
    void stop();

    KeyRouterHooks& hooks() { return hooks_; }
    // Routes one key-down; `window` is the window the key goes to.
    Outcome route(const KeyEvent& event, const QWidget* window = nullptr);
    // A change of the held modifiers.
    void flags(unsigned flags);
    // Whether an input method is composing in the focused view: the hook's answer, else what
    // the last input-method event to the focused object said.
    bool composing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct KeyRouteSteps;
    Outcome routeWithStore(TolvaneStore& store, const KeyEvent& event, const QWidget* window);
    Outcome palette(TolvaneStore& store, const KeyEvent& event);
    Outcome lists(TolvaneStore& store, const KeyEvent& event);
    Outcome keyPress(QKeyEvent& event, bool override);
    // The outcome routed at this press's shortcut pass, taken once; none for another key.
    std::optional<Outcome> takeRouted(const QKeyEvent& press);
    void refreshLater();

    QPointer<TolvaneStore> store_;
    ShellState& shell_;
    HoldToQuit& hold_;
    KeyRouterHooks hooks_;
    bool installed_ = false;
    int commandHeld_ = 0;  // the generation of the pending digit-hint task
    // The outcome of the shortcut pass of the key-down now being delivered.
    struct Pending {
        int key;
        int modifiers;
        quint32 scanCode;
        Outcome outcome;
    };
    std::optional<Pending> pending_;
    // The last key-up the platform did not mark as a repeat.
    struct Released {
        int key;
        quint64 timestamp;
    };
    std::optional<Released> released_;
    QPointer<QObject> composingIn_;
};

}  // namespace tolvane
