#pragma once
// Whole-pixel cell metrics of a font grid: cell size, baseline, decoration lines,
// cursor and box-drawing thickness, and the fractional sizes used to place glyphs.
// Positions marked "from the top" run down from the cell's top edge to the top of
// the line they place; the baseline and faceY run up from the cell's bottom edge.

#include <cstdint>

namespace quorrel::font {

struct GridMetrics {
    std::uint32_t cellWidth = 1;
    std::uint32_t cellHeight = 1;
    std::uint32_t cellBaseline = 0;       // from the bottom
    std::uint32_t underlinePosition = 0;  // from the top
    std::uint32_t underlineThickness = 1;
    std::uint32_t strikethroughPosition = 0;  // from the top
    std::uint32_t strikethroughThickness = 1;
    std::int32_t overlinePosition = 0;  // from the top; negative reaches above the cell
    std::uint32_t overlineThickness = 1;
    std::uint32_t boxThickness = 1;
    std::uint32_t cursorThickness = 1;
    std::uint32_t cursorHeight = 1;
    double iconHeight = 1;
    double iconHeightSingle = 1;
    double faceWidth = 1;
    double faceHeight = 1;
    double faceY = 0;

    friend constexpr bool operator==(const GridMetrics&, const GridMetrics&) = default;
};

}  // namespace quorrel::font
