#include "Tolvane/DesignSystem/Controls/TFocus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tolvane {

TFocus& TFocus::shared() {
    static TFocus* instance = new TFocus(qEnvironmentVariable("TOLVANE_FOCUS_RING") == QLatin1String("1"));
    return *instance;
}

void TFocus::setViaKeyboard(bool on) {
    if (on == viaKeyboard_) return;
    viaKeyboard_ = on;
    Q_EMIT viaKeyboardChanged(on);
}

void releaseFocusWithin(QWidget* widget) {
    QWidget* focus = widget ? widget->window()->focusWidget() : nullptr;
    if (!focus || (focus != widget && !widget->isAncestorOf(focus))) return;
    for (QWidget* up = widget->isWindow() ? nullptr : widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->focusPolicy() != Qt::NoFocus && up->isVisible() && up->isEnabled()) {
            up->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (up->isWindow()) break;
    }
    focus->clearFocus();
}

void TFocusTracker::install() {
    static TFocusTracker* tracker = nullptr;
    if (tracker || !QCoreApplication::instance()) return;
    tracker = new TFocusTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

bool TFocusTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: TFocus::keyboard(true); break;
        default: break;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        if (b == Qt::LeftButton || b == Qt::RightButton) TFocus::shared().setViaKeyboard(false);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane

#include "moc_TFocus.cpp"
