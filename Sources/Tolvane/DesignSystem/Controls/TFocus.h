#pragma once

#include <QObject>
#include <functional>

class QMenu;
class QWidget;

namespace tolvane {

// Whether keyboard focus is being moved with the keyboard: focus rings show only then.
// Starts true when TOLVANE_FOCUS_RING is exactly "1".
class TFocus : public QObject {
    Q_OBJECT
public:
    static TFocus& shared();
    bool viaKeyboard() const { return viaKeyboard_; }
    // Setting the value it already has notifies nobody.
    void setViaKeyboard(bool on);
    static void keyboard(bool on) { shared().setViaKeyboard(on); }
Q_SIGNALS:
    void viaKeyboardChanged(bool on);

private:
    explicit TFocus(bool initial) : viaKeyboard_(initial) {}
    bool viaKeyboard_;
};

// Moves the keyboard focus out of a widget that is about to be hidden or replaced: to its
// nearest ancestor that takes focus, else nowhere. Hiding a focused widget would hand the
// focus to the next control in the window, which may be another card's answer that takes the
// keys still being typed.
void releaseFocusWithin(QWidget* widget);

// Keeps the keys on `control` through the choice made in the menu it opened. A screen that builds
// the control anew for the choice (a new value shown) hides or deletes the focused one, and Qt
// would pass the focus along the window's chain; it goes to the control at the same place in the
// screen made anew instead. A choice that puts the focus somewhere itself (the first field of
// what it opened) keeps it there. Held until the focus lands elsewhere or the user acts.
void keepFocusThroughMenu(QWidget* control, QMenu* menu);
// Whether a choice still holds the keys for a control about to be built anew.
bool choiceHoldsFocus();
// Runs `then` once, on the turn after the last choice's hold ends (the next turn when none holds),
// unless `context` is gone by then.
void afterChoiceHolds(QObject* context, std::function<void()> then);

// Until the key router exists: an application-wide event filter that switches TFocus to
// keyboard mode on Tab, Backtab and the arrow keys and back to pointer mode on a left or
// right mouse press.
class TFocusTracker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvane
