#pragma once

// Where the keys are for the chords the application shows, and a signal when they move: every
// place that shows a chord reads it and shows again on `moved`. While a sheet's stage or the
// palette holds the keys, the place is the one they go back to when it closes.

#include <QObject>
#include <QPointer>

#include "Tolvane/Keyboard/ShownKeys.h"

class QWidget;

namespace tolvane {

class KeysPlace : public QObject {
    Q_OBJECT
public:
    // The one instance, following the application's focus from its first use.
    static KeysPlace& shared();
    KeysAt now() const { return now_; }
    // The keys of `id` as shown where the keys are now.
    static std::optional<QString> keys(ShortcutID id, int n = 0) { return ShownKeys::of(id, shared().now(), n); }

    // A widget that covers its window and holds the keys while shown (a sheet's stage, the palette).
    static void markAsOverlay(QWidget* overlay);
    // Whether the widget lies in such an overlay.
    static bool inOverlay(const QWidget* widget);
    // Where the keys are with `focus` focused (the menus' owner already resolved). A menu or
    // popover gives the keys back when it closes: inside one, the place is the one behind it.
    static KeysAt placeOf(const QWidget* focus);
    // Reads the focus again; the focus-change signal does it by itself.
    void refresh();

Q_SIGNALS:
    void moved();

private:
    explicit KeysPlace(QObject* parent);
    KeysAt now_ = KeysAt::window;
};

}  // namespace tolvane
