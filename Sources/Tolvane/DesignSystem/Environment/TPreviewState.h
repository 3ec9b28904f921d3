// The forced look that previews and the gallery put on a subtree of controls.
#pragma once

#include <QEvent>

class QWidget;

namespace tolvane {

// With `normal` every control shows its real state; the others force the hover, pressed or
// focus look without a pointer or keyboard.
enum class TPreviewState { normal, hover, pressed, focus };

// The value set on the widget or nearest above it; `normal` when none is.
TPreviewState tPreviewState(const QWidget* widget);
// Sets the value for a subtree and repaints it; every widget of the subtree is sent the
// event below so that controls can refresh what depends on it.
void setTPreviewState(QWidget* widget, TPreviewState state);
QEvent::Type previewStateChangeEvent();

}  // namespace tolvane
