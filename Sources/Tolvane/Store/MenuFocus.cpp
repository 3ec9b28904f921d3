#include "Tolvane/Store/MenuFocus.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace tolvane::MenuFocus {

namespace {

QApplication* widgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// The menu bar a menu hangs from directly, or none (a submenu, a context or button menu).
QMenuBar* barOfMenu(const QMenu& menu) {
    const QAction* action = menu.menuAction();
    if (!action) return nullptr;
    for (QObject* user : action->associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(user)) return bar;
    }
    return nullptr;
}

class MenuFocusTracker final : public QObject {
public:
    explicit MenuFocusTracker(QApplication& app) : QObject(&app) {
        // `old` may already be gone when an earlier handler of the change deleted it: only the
        // widget that has the focus now is looked at, and the last one outside the bar is kept
        // by a guarded pointer.
        connect(&app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (qobject_cast<QMenuBar*>(now)) {
                behindBar_ = lastOutsideBar_;
            } else {
                behindBar_ = nullptr;
                lastOutsideBar_ = now;
            }
        });
        app.installEventFilter(this);
    }
    QWidget* behindBar() const { return behindBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            return false;
        }
        // Whether the bar holds the keys is read now, at this key: the bar walked from the
        // keyboard has the focus, a menu opened with the pointer leaves it where it was, however
        // often the menu moved to another title since. Only in the first case does Escape go back
        // to the bar; otherwise the whole bar closes, so the bar never takes the keyboard for its
        // own arrows with nothing lit.
        QMenuBar* bar = barOfMenu(*menu);
        if (!bar || QApplication::focusWidget() == bar) return false;
        menu->hide();
        return true;
    }

private:
    QPointer<QWidget> behindBar_;
    QPointer<QWidget> lastOutsideBar_;
};

QPointer<MenuFocusTracker>& tracker() {
    static QPointer<MenuFocusTracker> instance;
    return instance;
}

}  // namespace

void track() {
    QApplication* app = widgetApp();
    if (!app || tracker()) return;
    tracker() = new MenuFocusTracker(*app);
}

bool holdsKeys() {
    if (!widgetApp()) return false;
    return QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(QApplication::focusWidget());
}

QWidget* owner(QWidget* focus) {
    if (!qobject_cast<QMenuBar*>(focus)) return focus;
    return tracker() ? tracker()->behindBar() : nullptr;
}

}  // namespace tolvane::MenuFocus
