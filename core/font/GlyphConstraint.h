#pragma once
// How a glyph is scaled and placed in its cell or cells: size mode, alignment,
// paddings, aspect limit and its place inside a multi-glyph icon group.

#include <cstdint>
#include <optional>

#include "font/GridMetrics.h"

namespace quorrel::font {

enum class ConstraintSize : std::uint8_t { none = 0, fit = 1, cover = 2, fitCover1 = 3, stretch = 4 };
enum class ConstraintAlign : std::uint8_t { none = 0, start = 1, end = 2, center = 3, center1 = 4 };
enum class ConstraintHeight : std::uint8_t { face = 0, icon = 1 };

struct GlyphConstraint {
    double padTop = 0;
    double padLeft = 0;
    double padRight = 0;
    double padBottom = 0;
    double relativeWidth = 1;
    double relativeHeight = 1;
    double relativeX = 0;
    double relativeY = 0;
    std::optional<double> maxXyRatio;
    ConstraintSize size = ConstraintSize::none;
    ConstraintAlign alignVertical = ConstraintAlign::none;
    ConstraintAlign alignHorizontal = ConstraintAlign::none;
    std::uint8_t maxConstraintWidth = 2;
    ConstraintHeight heightBasis = ConstraintHeight::face;

    struct Rect {
        double width = 0, height = 0, x = 0, y = 0;  // x from the cell's left, y up from its bottom
    };

    static GlyphConstraint plain() noexcept { return {}; }
    static GlyphConstraint symbolFit() noexcept;
    static GlyphConstraint colorGlyph() noexcept;
    static GlyphConstraint icon() noexcept;
    static GlyphConstraint forCodepoint(std::uint32_t codepoint) noexcept;

    bool doesNothing() const noexcept {
        return size == ConstraintSize::none && alignVertical == ConstraintAlign::none &&
               alignHorizontal == ConstraintAlign::none;
    }
    Rect apply(Rect rect, const GridMetrics& metrics, std::uint8_t availableCells) const noexcept;
    std::uint64_t hash() const noexcept;

    friend bool operator==(const GlyphConstraint&, const GlyphConstraint&) = default;
};

// Arrows, enclosed and dingbat symbols, private-use icons and the like: glyphs
// that may spread over two cells when there is room.
bool isSymbol(std::uint32_t codepoint) noexcept;

// Box drawing and blocks, powerline separators and legacy computing symbols:
// glyphs meant to join their neighbours, so they keep their colours exactly
// and do not count as icons for the cell after them. The sprite face draws
// more than these (braille, geometric corners, branch symbols).
bool isSpriteDrawn(std::uint32_t codepoint) noexcept;

}  // namespace quorrel::font
