/*
 * Paints a rounded panel with its outline, either directly through paintSurface() or as a widget
 * that calls it with its two flags and repaints when a flag or the theme changes.
 */
#include "Tolvane/DesignSystem/Chrome/TSurface.h"

#include <QPainter>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

void paintSurface(QPainter& p, const QRectF& rect, bool selected, bool floating) {
    using enum P::TokenName;
    // The fill goes first so that the outline stays visible on top of it.
    fillRounded(p, rect, 8, P::color(floating ? raised : surface));
    paintStroked(p, rect, 8, P::color(selected ? borderStrong : border));
}

TSurface::TSurface(bool selected, bool floating, QWidget* parent)
    : QWidget(parent), selected_(selected), floating_(floating) {
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

void TSurface::setSelected(bool on) {
    selected_ = on;
    update();
}

void TSurface::setFloating(bool on) {
    floating_ = on;
    update();
}

void TSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSurface(p, QRectF(rect()), selected_, floating_);
}

}  // namespace tolvane
