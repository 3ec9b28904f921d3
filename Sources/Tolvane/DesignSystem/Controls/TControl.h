#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"

namespace tolvane {

class FocusRingOverlay;

// The base of the design system's custom-painted controls: repaints on a theme change,
// re-measures on a zoom change, tracks the pointer and the keyboard focus, draws the focus
// ring outside its bounds and speaks through a generic accessible interface.
class TControl : public QWidget {
    Q_OBJECT
public:
    explicit TControl(QWidget* parent = nullptr);
    ~TControl() override;

    bool hover() const { return hover_; }
    // What accessibility reads: role, value and states, and the default action.
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Button; }
    virtual QString accessibleValue() const { return {}; }
    virtual void accessibleState(QAccessible::State& state) const { (void)state; }
    virtual void accessiblePress() {}
    // "Activate Focused Control": Space, with Return as its alternate, presses the focused
    // control. Whether this control takes the plain key `qtKey` so; the key router then leaves
    // the key to it, before any command that shares it.
    virtual bool activatedBy(int qtKey) const {
        (void)qtKey;
        return false;
    }
    // Whether the application's focused widget is a control that takes `qtKey` so.
    static bool focusedActivatedBy(int qtKey);
    // Whether the control asks for its ring now; the ring is drawn only while focus moves by
    // keyboard, or always under the forced focus look.
    virtual bool ringRequested() const { return hasFocus(); }
    // The control rectangle the ring surrounds, in the control's coordinates, and its radius.
    virtual QRectF ringRect() const { return QRectF(rect()); }
    virtual double ringRadius() const { return 7; }
    bool ringShown() const { return focusRingShown(ringRequested(), this); }
    // Repaints the control and shows, moves or hides its ring.
    void refresh();

protected:
    virtual void hoverChanged() { update(); }
    // Zoomed lengths changed: re-measure and repaint.
    virtual void zoomChanged();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // For top-level controls (no parent to draw the ring on) the ring is drawn inside.
    void paintRingInside(QPainter& p);

    void syncRing();

private:
    bool hover_ = false;
    QPointer<FocusRingOverlay> ring_;
    QPointer<QWidget> ringHost_;
};

// A control pressed by the pointer or activated from the keyboard (Space or Return).
class TPressable : public TControl {
    Q_OBJECT
public:
    using TControl::TControl;
    bool isPressed() const { return pressed_; }
    void accessiblePress() override { activate(); }
    bool activatedBy(int qtKey) const override;

protected:
    // The clickable shape, in the control's coordinates.
    virtual QPainterPath hitShape() const;
    // A press that completed: pointer released inside, or the key.
    virtual void activate() = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setPressed(bool on);
    bool pressed_ = false;
    bool keyDown_ = false;
};

// Runs a control's action from a copy: the action may delete the control that holds it, and
// with it the values the action captured, while it still runs.
inline void runAction(const std::function<void()>& action) {
    if (!action) return;
    const std::function<void()> held = action;
    held();
}

// Installs the accessible interface of TControl once per process.
void installControlAccessibility();

}  // namespace tolvane
