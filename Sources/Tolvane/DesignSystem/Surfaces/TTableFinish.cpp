/*
 * Frames a data table with a rounded, outlined surface and leaves the styling of its rows and
 * headers to a TListChrome. The layout takes the table in as a child and keeps it inside the
 * painted border, while each resize cuts the table's corners to the same rounded shape.
 */
#include "Tolvane/DesignSystem/Surfaces/TTableFinish.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Surfaces/TListChrome.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

TTableFinish::TTableFinish(QAbstractItemView* table, QWidget* parent) : QWidget(parent), table_(table) {
    auto* box = new QVBoxLayout(this);
    // 20 of padding, plus the outline's pixel so the table never covers it.
    box->setContentsMargins(21, 21, 21, 21);
    box->addWidget(table);
    table->setFrameShape(QFrame::NoFrame);
    table->setFont(tolvane::font(TType::body));
    chrome_ = new TListChrome(table, false);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

void TTableFinish::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The table's corners follow the surface's rounded clip.
    const QRectF inner = QRectF(rect()).adjusted(20, 20, -20, -20);
    // The shape is in this widget's coordinates but a mask is in the table's own, so it shifts by
    // the table's origin: with the table at 21, 21, the shape's corner at 20, 20 becomes -1, -1.
    const QPainterPath clip = continuousRect(inner, 8).translated(-table_->geometry().topLeft());
    table_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

void TTableFinish::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF inner = QRectF(rect()).adjusted(20, 20, -20, -20);
    // Colours are looked up at each paint, so a theme change needs no more than the update()
    // connected in the constructor.
    fillRounded(p, inner, 8, P::color(P::TokenName::surface));
    paintStroked(p, inner, 8, P::color(P::TokenName::border));
}

}  // namespace tolvane
