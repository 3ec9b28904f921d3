// The brand mark (three chevrons on the corners of a triangle) and the wordmark, as outlines.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane {

namespace BrandMark {

// Three tunings: with rounded corners for large sizes, sharp and longer for small and tiny.
enum class Variant { standard, small, tiny };

struct Polygon {
    std::array<QPointF, 6> vertices;
    std::array<double, 6> radii;
};

// Body length of a chevron, corner radius and visible height of the mark, in the 24 x 24
// design square.
double bodyLength(Variant variant);
double cornerRadius(Variant variant);
double visibleHeight(Variant variant);

// The three chevrons in drawing order: top, lower left, lower right.
std::array<Polygon, 3> polygons(Variant variant);

// The mark fitted into a rectangle: the design square scaled by min(w, h) / 24 and centred;
// `flipped` mirrors the y axis for contexts whose y axis points up.
QPainterPath path(const QRectF& rect, Variant variant, bool flipped = false);

}  // namespace BrandMark

// The mark as a shape: the variant given, or `small` at 16 pt and below and `standard` above;
// `tight` fits the visible outline rather than the design square.
struct BrandMarkShape {
    std::optional<BrandMark::Variant> variant;
    bool tight = false;

    BrandMark::Variant chosenVariant(const QRectF& rect) const;
    QPainterPath path(const QRectF& rect) const;
};

namespace BrandWordmark {

inline constexpr double designWidth = 57.6167;
inline constexpr double designHeight = 18.3;

struct Command {
    char letter;
    std::vector<double> numbers;
};

// Path command text (M, L, Q, C, Z with absolute coordinates) into commands; numbers that do
// not convert are dropped.
std::vector<Command> parse(std::string_view text);
// A path from command text; commands short of numbers and unknown letters are skipped.
QPainterPath build(const std::vector<Command>& commands, double scale, const QPointF& origin);
// The product's name, scaled, its top-left corner at the origin.
QPainterPath path(double scale, const QPointF& origin);

}  // namespace BrandWordmark

// The wordmark at the largest scale that fits, at the rectangle's top-left corner.
struct BrandWordmarkShape {
    QPainterPath path(const QRectF& rect) const;
};

}  // namespace tolvane
