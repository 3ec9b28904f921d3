#include "Tolvane/Shell/FocusKeeper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/PanelSelection.h"

namespace tolvane {

FocusKeeper::FocusKeeper(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == window_) later(3);
    });
}

// The window's focus: the application's while the window is active, else the child a key
// reaching the window goes to (a display without a window manager need not activate it).
QWidget* FocusKeeper::focus() const {
    if (!window_) return nullptr;
    if (window_->isActiveWindow()) return QApplication::focusWidget();
    return window_->focusWidget();
}

namespace {

// Hidden on purpose, itself or a part it is in: going away. A widget only not shown yet (its show
// queued by the layout it was added to) is about to take its place and keeps the keys.
bool hiddenOnPurpose(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    }
    return false;
}

}  // namespace

bool FocusKeeper::lost() const {
    if (!window_ || !window_->isVisible() || window_->isMinimized()) return false;
    // Another window of the app (Settings) has the keys, or a menu or dialog holds them.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window_) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    const QWidget* now = focus();
    if (now && qobject_cast<const QMenuBar*>(now)) return false;
    return !now || now == window_ || (!now->isVisible() && hiddenOnPurpose(now, window_));
}

bool FocusKeeper::rescue(bool forKey) {
    if (!lost()) return false;
    if (!forKey && choiceHoldsFocus()) {
        afterChoice();
        return false;
    }
    ShellNotifications::shared().postFocusTerminal();
    if (lost()) ShellNotifications::shared().postFocusList();
    if (PanelSelection::debug) {
        const QWidget* now = focus();
        qInfo("Tolvane focus kept: %s '%s' (window active %d)", now ? now->metaObject()->className() : "none",
              now ? qUtf8Printable(now->accessibleName()) : "", int(window_->isActiveWindow()));
    }
    return !lost();
}

// A part built anew takes the focus a turn or two after the old one went: wait for that.
void FocusKeeper::later(int turns) {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this, turns] {
        pending_ = false;
        if (turns > 1) later(turns - 1);
        else rescue();
    });
}

// A choice still placing the keys is looked at again once its hold ends, with no timer ticking
// meanwhile (a hold may wait seconds for its control).
void FocusKeeper::afterChoice() {
    if (pending_) return;
    pending_ = true;
    afterChoiceHolds(this, [this] {
        pending_ = false;
        rescue();
    });
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !window_) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != window_ || !lost()) return false;
    // A key that found the keys on nothing goes to where they are placed, not into the void; it
    // also ends a choice's hold.
    if (!rescue(true) || type != QEvent::KeyPress) return false;
    QWidget* to = focus();
    if (!to || to == watched) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(to, &copy);
    return true;
}

}  // namespace tolvane

#include "moc_FocusKeeper.cpp"
