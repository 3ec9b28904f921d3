#pragma once
// The built-in sprite face: glyphs the core draws itself, to the pixel, for the
// current cell size (box drawing, blocks, braille, powerline, branch symbols,
// legacy computing) plus the decorations and cursors the renderer puts on cells.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <vector>

#include "font/GridMetrics.h"
#include "font/RenderedGlyph.h"
#include "font/SpriteCanvas.h"

namespace quorrel::font {

// Special glyph numbers above the Unicode range, so one u32 names either a codepoint or one of these.
enum class SpriteIndex : std::uint32_t {
    underline = 0x200000,
    underlineDouble = 0x200001,
    underlineDotted = 0x200002,
    underlineDashed = 0x200003,
    underlineCurly = 0x200004,
    strikethrough = 0x200005,
    overline = 0x200006,
    cursorRect = 0x200007,
    cursorHollowRect = 0x200008,
    cursorBar = 0x200009,
    cursorUnderline = 0x20000A,
};

constexpr std::uint32_t glyphNumber(SpriteIndex i) noexcept { return std::uint32_t(i); }

// Draws coverage for `glyph` into `canvas`; W × H is the drawing size (cells spanned × cell width,
// cursor or cell height). Errors come only from path storage and the vector canvas.
using SpriteDrawFn = Status (*)(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H,
                                GridMetrics metrics);

// A sprite drawn and trimmed, not yet placed in an atlas (atlasX and atlasY stay 0).
struct SpriteGlyph {
    RenderedGlyph glyph;
    std::vector<std::uint8_t> pixels;  // glyph.width × glyph.height coverage bytes, top row first
};

namespace SpriteFace {
// The drawing for a codepoint or special sprite index, or null when the sprite face does not cover it.
SpriteDrawFn getDrawFn(std::uint32_t glyph) noexcept;

// Whether `glyph` is one of the three cursor sprites drawn at cursor height.
constexpr bool drawsAtCursorHeight(std::uint32_t glyph) noexcept {
    return glyph >= glyphNumber(SpriteIndex::cursorRect) && glyph <= glyphNumber(SpriteIndex::cursorBar);
}

// Draws `glyph` across `cells` cells (1, 2 or 3; anything else counts as 1) on a padded canvas,
// trims the empty margins and reports the block and its offsets on the cell.
std::expected<SpriteGlyph, canvas::CanvasError> render(
    std::uint32_t glyph, const GridMetrics& metrics, std::uint32_t cells = 1,
    std::pmr::memory_resource* allocator = std::pmr::get_default_resource());

// Trims empty rows and columns inward from the canvas's clip margins (top, bottom, left, right)
// and copies the rest out; `centring` is added to offsetY (half the cell height minus H).
std::expected<SpriteGlyph, canvas::CanvasError> trim(const SpriteCanvas& canvas, std::int32_t centring = 0);
}  // namespace SpriteFace

// The families behind the dispatch.
namespace SpecialSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
}

enum class LineWeight : std::uint8_t { none = 0, light = 1, heavy = 2, double_ = 3 };

// Weights of the four arms from the cell centre: up bits 0-1, right 2-3, down 4-5, left 6-7.
using BoxLines = std::uint8_t;
constexpr BoxLines boxLines(unsigned up, unsigned right, unsigned down, unsigned left) noexcept {
    return BoxLines(up | right << 2 | down << 4 | left << 6);
}

enum class BoxCorner : std::uint8_t { downRight, downLeft, upLeft, upRight };  // U+256D, U+256E, U+256F, U+2570
enum class BoxDiagonal : std::uint8_t { upperRightToLowerLeft, upperLeftToLowerRight };  // U+2571, U+2572

// The light, heavy and double bands of a cell, where lines of each weight sit.
struct BoxBands {
    std::uint32_t t = 0;
    std::uint32_t hL0 = 0, hL1 = 0, hH0 = 0, hH1 = 0;
    std::uint32_t vL0 = 0, vL1 = 0, vH0 = 0, vH1 = 0;
    static BoxBands of(const GridMetrics& m) noexcept;
};

namespace BoxSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
// The BoxLines value of a line character of U+2500-U+257F, or 0 for the dashes, arcs and diagonals.
BoxLines linesOf(std::uint32_t codepoint) noexcept;
void lines(const GridMetrics& metrics, SpriteCanvas& canvas, BoxLines lines) noexcept;
void dashHorizontal(const GridMetrics& metrics, SpriteCanvas& canvas, std::uint8_t count, std::uint32_t thickness,
                    std::uint32_t gap) noexcept;
void dashVertical(const GridMetrics& metrics, SpriteCanvas& canvas, std::uint8_t count, std::uint32_t thickness,
                  std::uint32_t gap) noexcept;
Status arc(const GridMetrics& metrics, SpriteCanvas& canvas, BoxCorner corner);
// Stroke errors are not reported: the glyph then lacks the diagonal.
void diagonal(const GridMetrics& metrics, SpriteCanvas& canvas, BoxDiagonal direction);
}  // namespace BoxSprites

namespace BlockSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
}
namespace GeometricSprites {
Status drawFilledCorner(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H,
                        GridMetrics metrics);
Status drawOutlineCorner(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H,
                         GridMetrics metrics);
}  // namespace GeometricSprites
namespace BrailleSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
}
namespace PowerlineSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
Status fillTriangle(SpriteCanvas& canvas, canvas::Point p0, canvas::Point p1, canvas::Point p2);
}  // namespace PowerlineSprites

// Arms of a branch node and whether its circle is filled.
enum BranchNode : std::uint8_t { branchUp = 1, branchRight = 2, branchDown = 4, branchLeft = 8, branchFilled = 16 };
enum class BranchDirection : std::uint8_t { horizontal, vertical };
enum class FadeSense : std::uint8_t { out, in };

namespace BranchSprites {
Status draw(std::uint32_t glyph, SpriteCanvas& canvas, std::uint32_t W, std::uint32_t H, GridMetrics metrics);
Status node(const GridMetrics& metrics, SpriteCanvas& canvas, std::uint8_t bits);
void lightLine(const GridMetrics& metrics, SpriteCanvas& canvas, BranchDirection direction) noexcept;
void fade(const GridMetrics& metrics, SpriteCanvas& canvas, BranchDirection direction, FadeSense sense) noexcept;
}  // namespace BranchSprites

enum class CellSide : std::uint8_t { left, upper, right, lower };

namespace LegacySprites {
Status drawSextant(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawSmoothMosaic(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawTriangularBlock(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawVerticalEighth(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawHorizontalEighth(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawBlockAndShade(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawHatch(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawTriangleShade(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawDiamondSegments(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawLineWithStroke(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawNegative(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawThirdBlock(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawDiagonalSegments(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawCircleAndQuarter(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);

// The triangle between the cell centre (rounded to whole pixels) and one side.
Status fillCentreTriangle(CellSide side, std::uint32_t w, std::uint32_t h, SpriteCanvas& canvas);
// Squares about a quarter of the width tall; phase 0 fills the top-left square.
void drawCheckerboard(std::uint32_t w, std::uint32_t h, SpriteCanvas& canvas, unsigned phase) noexcept;
// The outline circle centred on the midpoint of one cell edge, cut at the cell.
Status strokeEdgeCircle(CellSide edge, const GridMetrics& metrics, SpriteCanvas& canvas);
}  // namespace LegacySprites

enum class QuarterArc : std::uint8_t { upperLeft = 0, upperRight = 1, lowerLeft = 2, lowerRight = 3 };

namespace LegacySupplementSprites {
Status drawBoxCorner(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawSeparatedQuadrant(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawCircleArc(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawOctant(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawCirclePair(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawEllipseHalf(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawLineWithBar(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawSeparatedSextant(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);
Status drawSixteenth(std::uint32_t, SpriteCanvas&, std::uint32_t W, std::uint32_t H, GridMetrics);

// One quarter of an ellipse 2·rx × 2·ry cells large, as seen from the cell at (column, row) of
// its bounding box; the outer ends are pulled in by half the line width. Cut at the cell.
Status strokeQuarterArc(SpriteCanvas& canvas, std::uint32_t w, std::uint32_t h, std::uint32_t t, QuarterArc corner,
                        double column, double row, double rx, double ry);
}  // namespace LegacySupplementSprites

}  // namespace quorrel::font
