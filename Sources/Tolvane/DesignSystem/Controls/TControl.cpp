/*
 * Gives custom-painted controls their hover, focus ring and accessible interface, and turns mouse
 * and key input into presses. The ring is a separate widget on the control's window, so each event
 * that can move, show or hide the control ends in syncRing or a direct hide. Containers in between
 * are watched through an event filter. TPressable builds on this: a press only marks the control,
 * and activate runs on the matching release.
 */
#include "Tolvane/DesignSystem/Controls/TControl.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/ScrollAnchor.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

// Draws the owner's ring on the owner's window, 4 pt around the owner, above everything, so
// that no container between them clips it.
class FocusRingOverlay : public QWidget {
public:
    FocusRingOverlay(TControl* owner, QWidget* host) : QWidget(host), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // mapTo needs the overlay's parent to be an ancestor of the owner, which is why syncRing
    // replaces the overlay when the window changes. A ring rectangle of 100 by 28 at the origin
    // gives an overlay of 108 by 36 whose corner lies 4 left of and 4 above the control.
    void follow() {
        if (!owner_) return;
        const QRect ring = owner_->ringRect().toAlignedRect().adjusted(-4, -4, 4, 4);
        setGeometry(QRect(owner_->mapTo(parentWidget(), ring.topLeft()), ring.size()));
        setVisible(owner_->isVisible());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!owner_ || !owner_->ringShown()) return;
        QPainter p(this);
        // Moves the ring rectangle into overlay coordinates, with its aligned corner at (4, 4).
        // Fractions survive: a left edge of 0.5 aligns to 0 and is drawn at 4.5.
        const QRectF control =
            owner_->ringRect().translated(-owner_->ringRect().toAlignedRect().topLeft() + QPoint(4, 4));
        paintFocusRing(p, control, owner_->ringRadius());
    }

private:
    QPointer<TControl> owner_;
};

namespace {

class ControlAccessible : public QAccessibleWidget {
public:
    explicit ControlAccessible(TControl* w) : QAccessibleWidget(w, w->accessibleRole()) {
        if (w->accessibleRole() == QAccessible::Button || w->accessibleRole() == QAccessible::CheckBox ||
            w->accessibleRole() == QAccessible::RadioButton || w->accessibleRole() == QAccessible::Link) {
            addControllingSignal(QStringLiteral("destroyed()"));
        }
    }
    // The cast holds because controlFactory builds this interface only for objects that pass
    // qobject_cast to TControl.
    TControl* control() const { return static_cast<TControl*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return control()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        control()->accessibleState(s);
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) control()->accessiblePress();
    }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    if (auto* c = qobject_cast<TControl*>(object)) return new ControlAccessible(c);
    return nullptr;
}

}  // namespace

void installControlAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(controlFactory);
}

TControl::TControl(QWidget* parent) : QWidget(parent) {
    installControlAccessibility();
    keepFocusInView();
    setAttribute(Qt::WA_Hover);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TControl::refresh);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TControl::zoomChanged);
    connect(&TFocus::shared(), &TFocus::viaKeyboardChanged, this, &TControl::refresh);
}

// The overlay is a child of the window, not of this control, so it would outlive the control if
// not deleted here. When the window has destroyed it first, the QPointer is null and the delete
// does nothing.
TControl::~TControl() { delete ring_; }

void TControl::refresh() {
    update();
    syncRing();
}

void TControl::zoomChanged() {
    updateGeometry();
    syncRing();
    update();
}

void TControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!hover_) {
        hover_ = true;
        hoverChanged();
    }
}

void TControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hover_) {
        hover_ = false;
        hoverChanged();
    }
}

void TControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    syncRing();
    update();
}

void TControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    syncRing();
    update();
}

void TControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // hover_ stays true while the pointer rests on a disabled control; the call lets
        // subclasses that weigh isEnabled, such as TChoiceRow, drop their hover look.
        if (!isEnabled() && hover_) hoverChanged();
        refresh();
    } else if (event->type() == QEvent::ParentChange) {
        // The old overlay sits on the window of the former parent, so syncRing has to build a new
        // one on the current window.
        delete ring_;
        ringHost_ = nullptr;
        syncRing();
    }
}

void TControl::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncRing();
}

void TControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncRing();
}

void TControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncRing();
}

void TControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the control does not hide its overlay, which belongs to the window.
    if (ring_) ring_->hide();
}

// Top-level controls have no window around them to draw on and use paintRingInside instead. The
// overlay is created on first need and reused until the window changes. Deleting it clears the
// QPointer, so the next test builds the replacement.
void TControl::syncRing() {
    if (isWindow()) return;
    if (!ringShown()) {
        if (ring_) ring_->hide();
        return;
    }
    QWidget* host = window();
    if (ring_ && ringHost_ != host) {
        delete ring_;
    }
    if (!ring_) {
        ring_ = new FocusRingOverlay(this, host);
        ringHost_ = host;
        // Containers between the control and the window move it without telling it.
        for (QWidget* w = parentWidget(); w && w != host; w = w->parentWidget()) w->installEventFilter(this);
    }
    ring_->follow();
}

// Only follows, and does not consume the event. A container's move changes no geometry of the
// control itself, so without this the ring would stay behind at the old place.
bool TControl::eventFilter(QObject* watched, QEvent* event) {
    if (ring_ && ring_->isVisible() && watched != this) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: ring_->follow(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TControl::event(QEvent* event) {
    if (event->type() == previewStateChangeEvent()) {
        refresh();
        return true;
    }
    return QWidget::event(event);
}

void TControl::paintRingInside(QPainter& p) {
    // A child control's ring is drawn by the overlay; painting it here as well would double it.
    if (parentWidget() && !isWindow()) return;
    if (ringShown()) paintFocusRing(p, ringRect().adjusted(4, 4, -4, -4), ringRadius());
}

QPainterPath TPressable::hitShape() const {
    QPainterPath path;
    path.addRect(QRectF(rect()));
    return path;
}

void TPressable::setPressed(bool on) {
    if (pressed_ == on) return;
    pressed_ = on;
    update();
}

// A press outside the hit shape is ignored, so Qt offers it to the parent. Focus is taken by hand,
// and only when the focus policy includes clicks.
void TPressable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitShape().contains(event->position())) {
        event->ignore();
        return;
    }
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    setPressed(true);
}

// Dragging out of the shape releases the pressed look and dragging back restores it, so letting go
// outside cancels the press.
void TPressable::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) setPressed(hitShape().contains(event->position()));
}

void TPressable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Read before setPressed clears pressed_. activate comes last because the action may delete
    // this control.
    const bool inside = pressed_ && hitShape().contains(event->position());
    setPressed(false);
    if (inside && isEnabled()) activate();
}

bool TControl::focusedActivatedBy(int qtKey) {
    const auto* control = qobject_cast<const TControl*>(QApplication::focusWidget());
    return control && control->activatedBy(qtKey);
}

bool TPressable::activatedBy(int qtKey) const {
    return qtKey == Qt::Key_Space || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}

void TPressable::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Auto-repeat events are swallowed without effect, so holding the key gives one
        // activation, on release.
        if (!event->isAutoRepeat()) {
            keyDown_ = true;
            setPressed(true);
        }
        return;
    }
    TControl::keyPressEvent(event);
}

void TPressable::keyReleaseEvent(QKeyEvent* event) {
    const int k = event->key();
    // keyDown_ ties the release to a press this control received: if focus arrives while Space is
    // held, the release does not activate it. The flags are cleared before activate, which may
    // delete the control.
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && keyDown_ && !event->isAutoRepeat()) {
        keyDown_ = false;
        setPressed(false);
        if (isEnabled()) activate();
        return;
    }
    TControl::keyReleaseEvent(event);
}

// Losing focus cancels a key press under way, since the release would go to another widget.
void TPressable::focusOutEvent(QFocusEvent* event) {
    keyDown_ = false;
    setPressed(false);
    TControl::focusOutEvent(event);
}

}  // namespace tolvane

#include "moc_TControl.cpp"
