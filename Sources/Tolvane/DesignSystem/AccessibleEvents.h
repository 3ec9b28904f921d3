#pragma once

// Events for assistive technology that name only what the interface served for an object can
// answer: a screen reader asks that interface for the child an event names.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <functional>

namespace tolvane::AccessibleEvents {

// Where the events go: the platform's accessibility bridge, or a listener a test set in
// place of a client (an empty one gives them back to the bridge).
using Listener = std::function<void(QAccessibleEvent*)>;
void setListener(Listener listener);
// Whether anyone listens: a listener set, or a client of the platform's bridge.
bool listening();

// The interface served for `object`, when it is a `T`. Qt keeps the first interface made for an
// object, and one made while a base class's constructor still ran is the base's: such a one is
// dropped so that the installed factories make it again.
template <class T>
T* served(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (auto* ours = dynamic_cast<T*>(iface)) return ours;
    if (!iface) return nullptr;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    return dynamic_cast<T*>(QAccessible::queryAccessibleInterface(object));
}

// Serves every `W` as a widget of `role` (a sheet is a dialog, a toast an alert). Called from
// W's constructor: the factory is installed once.
template <class W, QAccessible::Role role>
void serveAs() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* widget = qobject_cast<W*>(object)) return new QAccessibleWidget(widget, role);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

// `type` for `object` as a whole.
void send(QObject* object, QAccessible::Event type);
// `type` for the child at `index` of the interface served for `object`; for the object as a
// whole when that interface has no such child.
void sendForChild(QObject* object, int index, QAccessible::Event type);

}  // namespace tolvane::AccessibleEvents
