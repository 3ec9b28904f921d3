/*
 * Keeps a forced look as an integer property on one widget, reads it back through environmentValue
 * under the same key, and redraws that widget and its whole subtree when the look is set.
 */
#include "Tolvane/DesignSystem/Surfaces/TPreviewState.h"

#include <QVariant>
#include <QWidget>

#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

namespace {
constexpr const char* previewKey = "tPreviewState";
}

TPreviewState tPreviewState(const QWidget* widget) {
    const QVariant v = environmentValue(widget, previewKey);
    if (!v.isValid()) return TPreviewState::normal;
    const int raw = v.toInt();
    // Numbers outside 0 to focus, such as -1, read as normal, so the cast stays in range; a state
    // declared after focus would read as normal too.
    if (raw < 0 || raw > static_cast<int>(TPreviewState::focus)) return TPreviewState::normal;
    return static_cast<TPreviewState>(raw);
}

void setTPreviewState(QWidget* widget, TPreviewState state) {
    widget->setProperty(previewKey, static_cast<int>(state));
    widget->update();
    if (auto* control = qobject_cast<TControl*>(widget)) control->refresh();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (auto* control = qobject_cast<TControl*>(child)) control->refresh();
        else child->update();
    }
}

}  // namespace tolvane
