#pragma once

#include <QObject>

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
