/*
 * Draws a one-pixel separator by fixing the widget's thickness along one axis, letting it stretch
 * along the other, and painting a hairline in a token colour looked up at each paint.
 */
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"

#include <QPainter>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"

namespace tolvane {

SheetHairline::SheetHairline(Qt::Orientation axis, P::TokenName color, QWidget* parent)
    : QWidget(parent), axis_(axis), color_(color) {
    if (axis_ == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // Clicks pass through the line to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SheetHairline::sizeHint() const { return axis_ == Qt::Horizontal ? QSize(1, 1) : QSize(1, 1); }

void SheetHairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintHairline(p, QRectF(rect()), axis_, tokenColor(color_));
}

}  // namespace tolvane
