// How controls draw their focus ring, over the design system's drawing primitives.
#pragma once

#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Painting.h"

namespace tolvane {

// Whether a focus ring shows: the control has focus while focus moves by keyboard, or the
// subtree forces the focus look.
bool focusRingShown(bool on, const QWidget* widget);
// The ring around a control's bounds: an accent band 3 pt outside (radius + 2, 2 wide) and a
// canvas line 1 pt outside (radius + 1, one device pixel).
void paintFocusRing(QPainter& p, const QRectF& controlRect, double radius);
// The room a ring needs outside a control's bounds.
inline constexpr double focusRingOutset = 4.0;

}  // namespace tolvane
