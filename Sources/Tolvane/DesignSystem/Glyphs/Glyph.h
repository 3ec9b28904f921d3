// The application's stroked vector icons and the view that draws one.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"

class QPainter;

namespace tolvane {

enum class Glyph {
    chevronRight,
    chevronDown,
    chevronLeft,
    close,
    more,
    search,
    plus,
    minus,
    check,
    arrowRight,
    arrowUp,
    arrowDown,
    info,
    refresh,
    folder,
    file,
    sidebar,
    external,
    clock,
};
inline constexpr std::array<Glyph, 19> allGlyphs = {
    Glyph::chevronRight, Glyph::chevronDown, Glyph::chevronLeft, Glyph::close,   Glyph::more,
    Glyph::search,       Glyph::plus,        Glyph::minus,       Glyph::check,   Glyph::arrowRight,
    Glyph::arrowUp,      Glyph::arrowDown,   Glyph::info,        Glyph::refresh, Glyph::folder,
    Glyph::file,         Glyph::sidebar,     Glyph::external,    Glyph::clock,
};

// The case name, which is also the glyph's identity.
std::string_view rawValue(Glyph glyph);
std::optional<Glyph> glyphFromRaw(std::string_view raw);

// The square a glyph is drawn in: 12 x z (sm) or 16 x z (md).
enum class GlyphSize { sm, md };
double glyphSide(GlyphSize size, double z);
// The side at a zoom step, clamped to -2 ... 4.
double glyphSide(GlyphSize size, int zoomLevel);

// A glyph's outline in a rectangle. Points are fractions of the rectangle on each axis; the
// refresh radius and the sidebar corners follow the width alone.
QPainterPath glyphPath(Glyph glyph, const QRectF& rect);

// Strokes a glyph in a square of the given side around a centre: round caps and joins, miter
// limit 10, never filled.
void paintGlyph(QPainter& p, Glyph glyph, const QPointF& centre, double side, const QColor& color, double lineWidth);

// A glyph stroked in a square of its size (following the zoom), in a colour of its own; the
// line width is the caller's and does not zoom. Hidden from accessibility.
class GlyphView : public QWidget {
public:
    using Color = std::variant<P::TokenName, QColor>;
    GlyphView(Glyph glyph, GlyphSize size, Color color, double lineWidth, QWidget* parent = nullptr);
    void setColor(Color color);
    void setGlyph(Glyph glyph);
    Glyph glyph() const { return glyph_; }
    double lineWidth() const { return lineWidth_; }
    QColor resolvedColor() const;
    // The drawn side at the current zoom.
    double side() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    GlyphSize size_;
    Color color_;
    double lineWidth_;
};

}  // namespace tolvane
