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
        connect(&app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (!qobject_cast<QMenuBar*>(now)) {
                behindBar_ = nullptr;
            } else if (!qobject_cast<QMenuBar*>(old)) {
                behindBar_ = old;
            }
        });
        app.installEventFilter(this);
    }
    QWidget* behindBar() const { return behindBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        // Whether the bar held the keys when the first of the open menus came: the user walks
        // the bar with the keyboard, and Escape goes back to it.
        if (event->type() == QEvent::Show && !QApplication::activePopupWidget()) {
            barHadKeys_ = qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) &&
            !barHadKeys_ && barOfMenu(*menu)) {
            // Closed here, the bar only drops its highlight; left to the menu, the bar would take
            // the keyboard for its own arrows.
            menu->hide();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> behindBar_;
    bool barHadKeys_ = false;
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
