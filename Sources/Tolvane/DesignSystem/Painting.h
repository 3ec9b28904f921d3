// Drawing primitives of the design system: device pixels, continuous corners, token colours,
// fills, outlines and hairlines.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"

class QPainter;
class QWidget;

namespace tolvane {

// One device pixel of the main screen: 1 / backing scale, 0.5 without a screen, at most 1.
double devicePixel();

// A rounded rectangle with continuous (squircle-like) corners.
QPainterPath continuousRect(const QRectF& rect, double radius);
// A capsule: corners of half the shorter side.
QPainterPath capsule(const QRectF& rect);

// A colour given as a token (resolved at paint time) or as a fixed colour.
using TokenOrColor = std::variant<P::TokenName, QColor>;
QColor resolved(const TokenOrColor& color);

// Repaints a widget on theme changes, and re-measures and repaints it on zoom changes.
void followLook(QWidget* widget);

// The colour of a token in the current look.
QColor tokenColor(P::TokenName token);
QColor withOpacity(QColor color, double opacity);
// Blend from a to b; a clear end fades the other colour's alpha.
QColor blend(const QColor& a, const QColor& b, double t);

// Fills a continuous rounded rectangle.
void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color);

// The control outline: inside the bounds, 1 pt in increased contrast, else one device pixel.
void paintStroked(QPainter& p, const QRectF& rect, double radius, const QColor& color);

// A one-device-pixel separator line along a rectangle.
void paintHairline(QPainter& p, const QRectF& rect, Qt::Orientation axis, const QColor& color);

}  // namespace tolvane
