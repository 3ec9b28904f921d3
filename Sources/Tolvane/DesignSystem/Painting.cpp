/*
 * Builds rounded outlines, resolves token colours and paints fills, outlines and separators.
 * continuousRect shapes both the fill and the outline, so the two match, and devicePixel sets the
 * thickness of hairlines and of outlines in normal contrast. Token colours are looked up at each
 * call, so a widget shows a new theme only once it repaints, which followLook arranges.
 */
#include "Tolvane/DesignSystem/Painting.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

double devicePixel() {
    // Stands when there is no GUI application or no screen, giving 0.5. The maximum below keeps a
    // scale under 1 from producing a line thicker than 1.
    double scale = 2.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) scale = screen->devicePixelRatio();
    }
    return 1.0 / std::max(1.0, scale);
}

QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    // A continuous corner starts 1.28 r from the corner and bends more gently than an arc.
    constexpr double extent = 1.28;
    // Two corner extents must fit along the shorter side: a side of 20 limits the radius to
    // 7.8125, whose extent is 10, so opposite curves just meet.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / (2.0 * extent));
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    const double e = r * extent;
    // With radius 10 the curve begins 12.8 from the corner and its control points sit 2.8 from it.
    const double c = r * 0.28;  // control points close to the corner
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(rr - e, t);
    path.cubicTo(rr - c, t, rr, t + c, rr, t + e);
    path.lineTo(rr, b - e);
    path.cubicTo(rr, b - c, rr - c, b, rr - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + c, b, l, b - c, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + c, l + c, t, l + e, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, r, r);
    return path;
}

QColor tokenColor(P::TokenName token) { return P::color(token); }

QColor resolved(const TokenOrColor& color) {
    if (const auto* token = std::get_if<P::TokenName>(&color)) return P::color(*token);
    return std::get<QColor>(color);
}

// The widget is the context of both connections, so they end with it and the lambda cannot run on
// a destroyed widget.
void followLook(QWidget* widget) {
    QObject::connect(&ThemeState::shared(), &ThemeState::revisionChanged, widget, qOverload<>(&QWidget::update));
    QObject::connect(&ZoomState::shared(), &ZoomState::levelChanged, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha already there: 0.5 on a half-clear colour gives 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor blend(const QColor& a, const QColor& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    QColor from = a, to = b;
    // A clear end borrows the other end's hue, since its own would tint the blend: from clear
    // black to red, the midpoint is pure red at half alpha, not dark red.
    if (from.alpha() == 0) from = withOpacity(to, 0);
    if (to.alpha() == 0) to = withOpacity(from, 0);
    auto mix = [t](float x, float y) { return x + static_cast<float>(t) * (y - x); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color) {
    if (color.alpha() == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRect(rect, radius), color);
    p.restore();
}

void paintStroked(QPainter& p, const QRectF& rect, double radius, const QColor& color) {
    if (color.alpha() == 0) return;
    const double width = tIncreasedContrast() ? 1.0 : devicePixel();
    const double half = width / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    // A pen straddles its path, so insetting by half the width keeps the whole line inside the
    // bounds. The radius shrinks by the same half to follow the outer corner: width 1 turns radius
    // 6 into 5.5.
    p.drawPath(continuousRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    p.restore();
}

void paintHairline(QPainter& p, const QRectF& rect, Qt::Orientation axis, const QColor& color) {
    const double px = devicePixel();
    QRectF line = rect;
    if (axis == Qt::Horizontal) {
        // Moving the top keeps the bottom and so changes the height, which is why the height is
        // set afterwards. For a rectangle 10 high and a pixel of 0.5, the line spans 4.75 to 5.25.
        line.setTop(rect.center().y() - px / 2);
        line.setHeight(px);
    } else {
        line.setLeft(rect.center().x() - px / 2);
        line.setWidth(px);
    }
    p.fillRect(line, color);
}

}  // namespace tolvane
