/*
 * Decides when a control shows its focus ring, and strokes that ring as two outlines just outside
 * the control's bounds.
 */
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"

#include <QPainter>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"

namespace tolvane {

bool focusRingShown(bool on, const QWidget* widget) {
    if (tPreviewState(widget) == TPreviewState::focus) return true;
    return on && TFocus::shared().viaKeyboard();
}

void paintFocusRing(QPainter& p, const QRectF& controlRect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Half of the 2 wide pen falls outside its path, so the band ends 3 + 1 = 4 out, which is
    // focusRingOutset.
    p.setPen(QPen(tokenColor(P::TokenName::accent), 2.0));
    p.drawPath(continuousRect(controlRect.adjusted(-3, -3, 3, 3), radius + 2));
    p.setPen(QPen(tokenColor(P::TokenName::canvas), devicePixel()));
    p.drawPath(continuousRect(controlRect.adjusted(-1, -1, 1, 1), radius + 1));
    p.restore();
}

}  // namespace tolvane
