#include "Tolvane/DesignSystem/Controls/TFocus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "Tolvane/DesignSystem/FocusChain.h"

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

namespace {

int choiceHolds = 0;

struct ChoiceWaiter {
    QPointer<QObject> context;
    std::function<void()> then;
};
std::vector<ChoiceWaiter>& choiceWaiters() {
    static std::vector<ChoiceWaiter> waiters;
    return waiters;
}

// The last hold went: each waiter runs on the next turn, once the hold's own placing is done.
void releaseChoiceWaiters() {
    for (ChoiceWaiter& w : std::exchange(choiceWaiters(), {})) {
        if (w.context) QTimer::singleShot(0, w.context, std::move(w.then));
    }
}

// One choice's hold on the keys, from the menu's close until the focus is placed again.
class ChoiceFocus final : public QObject {
public:
    ChoiceFocus(QWidget* control, FocusChain::Spot spot)
        : QObject(control->window()), window_(control->window()), control_(control), spot_(std::move(spot)) {
        ++choiceHolds;
        control->installEventFilter(this);
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // Qt hands the keys back to the control as the menu closes; anywhere else, the choice
            // placed them itself.
            if (now && now != control_ && now != window_) deleteLater();
        });
        connect(control, &QObject::destroyed, this, [this] { placeLater(); });
    }

    ~ChoiceFocus() override {
        if (--choiceHolds == 0) releaseChoiceWaiters();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::ShortcutOverride:
            // The user acts again: what the keys do from here is theirs.
            deleteLater();
            break;
        case QEvent::Show:
        case QEvent::EnabledChange:
            // What the hold waits for may be the control at its spot, shown or enabled now.
            if (waitingTries_ > 0 && watched->isWidgetType() && window_ &&
                static_cast<QWidget*>(watched)->window() == window_) {
                const int tries = std::exchange(waitingTries_, 0);
                QTimer::singleShot(0, this, [this, tries] { place(tries); });
            }
            break;
        case QEvent::Hide:
            if (watched == control_ && control_->hasFocus()) {
                // Dropped here, the focus is not passed along the chain as the control goes.
                control_->clearFocus();
                placeLater();
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void placeLater() {
        if (placing_) return;
        placing_ = true;
        QTimer::singleShot(0, this, [this] { place(3); });
    }
    // The screen may build the control anew a turn or two later (its rebuild deferred).
    void place(int tries) {
        QWidget* now = QApplication::focusWidget();
        if (!window_ || (now && now != window_)) {
            deleteLater();
            return;
        }
        QWidget* target = FocusChain::atSpot(window_, spot_, true);
        // One of the same class but another name is the last resort: the one named may be a turn away.
        if (target && target->accessibleName() != spot_.name && tries > 1) target = nullptr;
        const bool ready = target && target->isEnabled() && target->isVisible();
        if (ready && target->focusPolicy() != Qt::NoFocus) {
            target->setFocus(Qt::OtherFocusReason);
            deleteLater();
        } else if (target && !ready) {
            // Disabled while the choice is saved, or not yet shown (a part built again may be built
            // once more before it shows): it takes the keys once it is shown and enabled.
            waitingTries_ = tries;
            if (!waitLimited_) {
                waitLimited_ = true;
                QTimer::singleShot(10000, this, [this] { deleteLater(); });
            }
        } else if (tries > 1) {
            QTimer::singleShot(0, this, [this, tries] { place(tries - 1); });
        } else {
            deleteLater();
        }
    }

    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
    FocusChain::Spot spot_;
    bool placing_ = false;
    int waitingTries_ = 0;  // waiting for the control at the spot to be shown and enabled
    bool waitLimited_ = false;
};

}  // namespace

bool choiceHoldsFocus() { return choiceHolds > 0; }

void afterChoiceHolds(QObject* context, std::function<void()> then) {
    if (!context || !then) return;
    if (choiceHolds == 0) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    choiceWaiters().push_back({context, std::move(then)});
}

void keepFocusThroughMenu(QWidget* control, QMenu* menu) {
    if (!control || !menu) return;
    QObject::connect(menu, &QMenu::aboutToHide, control, [control] {
        if (auto spot = FocusChain::spotOf(control->window(), control, true)) new ChoiceFocus(control, *spot);
    });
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
