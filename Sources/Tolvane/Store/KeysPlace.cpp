/*
 * Derives the place of the keys from the focused widget and keeps it while an overlay or popup
 * borrows the focus. Each focus change runs `refresh`, which resolves the menu bar to the widget
 * behind it and emits `moved` only when the place differs.
 */
#include "Tolvane/Store/KeysPlace.h"

#include <QApplication>
#include <QWidget>

#include "Tolvane/Store/MenuFocus.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {

namespace {

constexpr char overlayProperty[] = "tolvaneKeysOverlay";

bool insideOverlay(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(overlayProperty).toBool()) return true;
        // The window itself is tested before the walk stops, but nothing beyond it, so a dialog
        // opened from an overlay does not count as inside.
        if (w->isWindow()) break;
    }
    return false;
}

}  // namespace

KeysPlace& KeysPlace::shared() {
    static QPointer<KeysPlace> instance;
    if (!instance) instance = new KeysPlace(QCoreApplication::instance());
    return *instance;
}

KeysPlace::KeysPlace(QObject* parent) : QObject(parent) {
    // Must come before the connection below: slots run in connection order, so the menu tracker
    // has already recorded the widget behind the bar when `refresh` asks for it.
    MenuFocus::track();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] { refresh(); });
    refresh();
}

void KeysPlace::markAsOverlay(QWidget* overlay) { overlay->setProperty(overlayProperty, true); }

bool KeysPlace::inOverlay(const QWidget* widget) { return insideOverlay(widget); }

KeysAt KeysPlace::placeOf(const QWidget* focus) {
    if (focus && focus->window()->windowType() == Qt::Popup) return shared().now();
    switch (responderKindOf(focus)) {
    case ResponderKind::text: return KeysAt::field;
    case ResponderKind::terminal: return KeysAt::terminal;
    default: return KeysAt::window;
    }
}

void KeysPlace::refresh() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QWidget* focus = MenuFocus::owner(QApplication::focusWidget());
    // No focus (another application is active), or an overlay or a menu that gives the keys
    // back: the place stays the one they return to.
    if (!focus || insideOverlay(focus) || focus->window()->windowType() == Qt::Popup) return;
    const KeysAt place = placeOf(focus);
    if (place == now_) return;
    now_ = place;
    Q_EMIT moved();
}

}  // namespace tolvane

#include "moc_KeysPlace.cpp"
