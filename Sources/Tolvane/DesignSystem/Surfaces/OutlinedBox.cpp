#include "Tolvane/DesignSystem/Surfaces/OutlinedBox.h"

#include <QPainter>
#include <QPainterPath>

#include "Tolvane/DesignSystem/Painting.h"

namespace tolvane {

OutlinedBox::OutlinedBox(double radius, P::TokenName fill, P::TokenName outline, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), outline_(outline) {}

void OutlinedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 pt outline lies wholly inside the widget.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    p.fillPath(shape, tokenColor(fill_));
    p.setPen(QPen(tokenColor(outline_), 1));
    p.drawPath(shape);
}

}  // namespace tolvane
