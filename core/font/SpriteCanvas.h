#pragma once
// The drawing target of the built-in sprite glyphs: an alpha surface with padding
// around the cell area, hard-edged pixel writes and the vector-canvas set-up that
// every slanted or curved sprite shares.

#include <cstdint>
#include <initializer_list>
#include <memory_resource>
#include <span>

#include "canvas/Canvas.h"
#include "canvas/CanvasSurface.h"

namespace quorrel::font {

using canvas::Status;

struct SpriteCanvas {
    canvas::CanvasSurface surface;  // (W + 2·padX) × (H + 2·padY); owned by the caller
    std::pmr::memory_resource* allocator = std::pmr::get_default_resource();
    std::uint32_t padX = 0;
    std::uint32_t padY = 0;
    std::uint32_t clipTop = 0;
    std::uint32_t clipLeft = 0;
    std::uint32_t clipRight = 0;
    std::uint32_t clipBottom = 0;

    // Sets the coverage of the pixel at cell coordinates (x, y); outside the surface it is dropped.
    void pixel(std::int32_t x, std::int32_t y, std::uint8_t alpha) noexcept;
    // Columns [x0, x1) × rows [y0, y1) in cell coordinates at `alpha`; empty when x1 <= x0 or y1 <= y0.
    void rect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t alpha = 255) noexcept;
    // The rectangle whose edges are fractions of width × height, at coverage 255.
    void fillFraction(std::uint32_t width, std::uint32_t height, double x0, double x1, double y0, double y1) noexcept;
    // Mirrors the whole surface left to right, padding included.
    Status flipHorizontal();
    // Confines the glyph to the cell area: the four clip margins become the padding.
    void clipToCell() noexcept;
    // Complements every coverage byte of the surface, padding included (a becomes 255 − a).
    void invert() noexcept;

    // A vector canvas over this surface whose path points are cell coordinates:
    // opaque coverage, source-over, anti-aliased, tolerance 0.1, butt caps, miter joins.
    canvas::Canvas vectorCanvas();
    // Direct node lists in cell coordinates, filled or stroked with the sprite settings.
    Status fillPath(std::span<const canvas::PathNode> cellNodes, std::uint8_t paint = 255);
    Status strokePath(std::span<const canvas::PathNode> cellNodes, double lineWidth,
                      canvas::LineCap cap = canvas::LineCap::butt);
    // A closed polygon through the given cell points.
    Status fillPolygon(std::initializer_list<canvas::Point> points, std::uint8_t paint = 255);
    Status fillPolygon(std::span<const canvas::Point> points, std::uint8_t paint = 255);
    // One straight segment stroked with `lineWidth`, butt caps.
    Status strokeSegment(canvas::Point from, canvas::Point to, double lineWidth);
};

// Rounds half away from zero.
std::int64_t roundAway(double v) noexcept;

// a − b, or 0 when b > a.
constexpr std::uint32_t sub0(std::uint32_t a, std::uint32_t b) noexcept { return b > a ? 0 : a - b; }
// a + b saturating at 2^32 − 1.
constexpr std::uint32_t addSat(std::uint32_t a, std::uint32_t b) noexcept {
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

}  // namespace quorrel::font
