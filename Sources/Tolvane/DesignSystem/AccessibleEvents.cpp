/*
 * Sends accessibility events to the one listener of the process, or to Qt's bridge while none is
 * set.
 */
#include "Tolvane/DesignSystem/AccessibleEvents.h"

namespace tolvane::AccessibleEvents {

namespace {

Listener& listener() {
    static Listener current;
    return current;
}

void deliver(QAccessibleEvent& event) {
    if (listener()) listener()(&event);
    else QAccessible::updateAccessibility(&event);
}

}  // namespace

void setListener(Listener value) { listener() = std::move(value); }

bool listening() { return listener() || QAccessible::isActive(); }

void send(QObject* object, QAccessible::Event type) {
    if (!listening()) return;
    // The event lives on the stack, so a listener must not keep the pointer after it returns.
    QAccessibleEvent event(object, type);
    deliver(event);
}

void sendForChild(QObject* object, int index, QAccessible::Event type) {
    if (!listening()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface) return;
    QAccessibleInterface* child = index >= 0 && index < iface->childCount() ? iface->child(index) : nullptr;
    QAccessibleEvent event(object, type);
    // An index out of range leaves the event without a child, so it speaks for the whole object.
    if (child && child->isValid()) event.setChild(index);
    deliver(event);
}

}  // namespace tolvane::AccessibleEvents
