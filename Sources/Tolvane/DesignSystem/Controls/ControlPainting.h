#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"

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

// Whether a focus ring shows: the control has focus while focus moves by keyboard, or the
// subtree forces the focus look.
bool focusRingShown(bool on, const QWidget* widget);
// The ring around a control's bounds: an accent band 3 pt outside (radius + 2, 2 wide) and a
// canvas line 1 pt outside (radius + 1, one device pixel).
void paintFocusRing(QPainter& p, const QRectF& controlRect, double radius);
// The room a ring needs outside a control's bounds.
inline constexpr double focusRingOutset = 4.0;

// A one-device-pixel separator line along a rectangle.
void paintHairline(QPainter& p, const QRectF& rect, Qt::Orientation axis, const QColor& color);

}  // namespace tolvane
