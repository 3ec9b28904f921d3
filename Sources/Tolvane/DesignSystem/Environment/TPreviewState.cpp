/*
 * Keeps a forced look as a dynamic property on a widget, which readers find by walking up the
 * parents, and tells the subtree when it changes.
 */
#include "Tolvane/DesignSystem/Environment/TPreviewState.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace tolvane {

namespace {
constexpr const char* previewKey = "tPreviewState";
}

TPreviewState tPreviewState(const QWidget* widget) {
    QVariant v;
    // The nearest value wins, so `normal` set on a child shields it from a parent's `hover`.
    for (const QWidget* w = widget; w && !v.isValid(); w = w->parentWidget()) v = w->property(previewKey);
    if (!v.isValid()) return TPreviewState::normal;
    const int raw = v.toInt();
    if (raw < 0 || raw > static_cast<int>(TPreviewState::focus)) return TPreviewState::normal;
    return static_cast<TPreviewState>(raw);
}

void setTPreviewState(QWidget* widget, TPreviewState state) {
    widget->setProperty(previewKey, static_cast<int>(state));
    auto notify = [](QWidget* w) {
        // Sent at once, after the property is stored, so handlers already read the new state.
        QEvent change(previewStateChangeEvent());
        QCoreApplication::sendEvent(w, &change);
        w->update();
    };
    notify(widget);
    for (QWidget* child : widget->findChildren<QWidget*>()) notify(child);
}

QEvent::Type previewStateChangeEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace tolvane
