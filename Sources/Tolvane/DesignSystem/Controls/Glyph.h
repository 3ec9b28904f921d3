#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"

class QPainter;

namespace tolvane {

// The application's vector glyphs.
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

// The square a glyph is drawn in: 12 x z (sm) or 16 x z (md).
enum class GlyphSize { sm, md };
double glyphSide(GlyphSize size, double z);

// A glyph's outline fitted into a rectangle (the largest centred square of it).
QPainterPath glyphPath(Glyph glyph, const QRectF& rect);

// Strokes a glyph centred in a square of the given side around a centre, with round caps
// and joins.
void paintGlyph(QPainter& p, Glyph glyph, const QPointF& centre, double side, const QColor& color, double lineWidth);

// The activity indicator: a partial ring of the given diameter, 1.5 wide, turned by the
// phase (0 to 1, one turn). Hosts advance the phase while it is shown.
void paintSpinner(QPainter& p, const QPointF& centre, double diameter, const QColor& color, double phase,
                  bool dashed = false);
// The phase of the spinner now: one turn per second.
double spinnerPhase();

// A model provider's mark in a 14 x z square. No provider artwork ships yet, so every
// provider shows the neutral chip symbol.
void paintProviderLogo(QPainter& p, const QRectF& square, const std::optional<QString>& brand, const QColor& color);
double providerLogoSide(double z);

// A glyph stroked in a square of its size, in a colour of its own; hidden from accessibility.
class GlyphView : public QWidget {
public:
    using Color = std::variant<P::TokenName, QColor>;
    GlyphView(Glyph glyph, GlyphSize size, Color color, double lineWidth, QWidget* parent = nullptr);
    void setColor(Color color);
    void setGlyph(Glyph glyph);
    QColor resolvedColor() const;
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
