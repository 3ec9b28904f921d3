// Symbols for Legacy Computing Supplement: octants, separated quadrants and sextants,
// sixteenths and edge strips, arcs of circles and ellipses spanning several cells,
// outline half-circle pairs, and corner and line bars.

#include <algorithm>
#include <array>

#include "font/SpriteFace.h"

namespace quorrel::font {

using canvas::PathNode;

namespace {

// Octant patterns 0-255 without the 26 that Unicode encodes as other block characters.
constexpr std::array<std::uint8_t, 230> kOctants = [] {
    // The list must hold 26 different values, since 256 - 26 fills the 230 slots of `out` exactly;
    // a shorter list would write past the array, which a constant expression rejects.
    constexpr int skipped[26] = {0,  1,  2,   3,   5,   10,  15,  20,  40,  63,  64,  80,  85,
                                 90, 95, 128, 160, 165, 170, 175, 192, 240, 245, 250, 252, 255};
    std::array<std::uint8_t, 230> out{};
    std::size_t n = 0;
    for (int p = 0; p < 256; ++p) {
        bool skip = false;
        for (int s : skipped) skip = skip || s == p;
        if (!skip) out[n++] = std::uint8_t(p);
    }
    return out;
}();

// Pins both ends of the table: the skipped 0-3 and 5 make it start 4, 6, 7, 8, and 254 in slot 229
// shows that no slot was left zero.
static_assert(kOctants[0] == 4 && kOctants[1] == 6 && kOctants[2] == 7 && kOctants[3] == 8 && kOctants[229] == 254);

// Rounds towards minus infinity where plain division rounds towards zero. Tiny cells make the
// space negative: a sextant cell 1 pixel high has -5 to share among three rows, giving -2 here
// rather than -1.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A block from `start` over `size` pixels in each direction, either way round.
void block(SpriteCanvas& c, std::int64_t x, std::int64_t width, std::int64_t y, std::int64_t height) {
    // A negative size swaps the edges instead of giving an inverted rectangle: x 4 with width -1
    // fills column 3 to 4.
    c.rect(std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height));
}

// Columns of separated quadrants and sextants: margin g, gap 2g (+1 for an odd width).
struct SeparatedColumns {
    // A cell 10 wide has margin 1, gap 2 and blocks 3 wide starting at 1 and 6; at 9 wide the gap
    // is 3 and the blocks are 2 wide, starting at 1 and 6. Because the gap takes the odd pixel,
    // both columns have equal width and the halving leaves no remainder. Below about 4 pixels
    // `width` can be zero or negative, which `block` accepts.
    std::int64_t g, left, right, width;
    explicit SeparatedColumns(std::uint32_t w) {
        g = std::max<std::int64_t>(1, w / 12);
        const std::int64_t gx = 2 * g + w % 2;
        width = (std::int64_t(w) - 2 * g - gx) / 2;
        left = g;
        right = g + width + gx;
    }
};

// One cell's view of a larger ellipse: `column` and `row` count cells from the left and top of the
// ellipse's bounding box to this cell, and `rx` and `ry` are radii in cells.
struct Arc {
    QuarterArc corner;
    double column, row, rx, ry;
};

}  // namespace

// Strokes one quarter of an ellipse as a single cubic, placed so that the outer edge of the line,
// not its middle, touches the ellipse's extremes.
Status LegacySupplementSprites::strokeQuarterArc(SpriteCanvas& c, std::uint32_t w, std::uint32_t h, std::uint32_t t,
                                                 QuarterArc corner, double column, double row, double rx, double ry) {
    // The path is the whole quarter, which reaches into neighbouring cells when a radius is larger
    // than one cell, so the clip is set before the stroke.
    c.clipToCell();
    // The centre is relative to this cell and may lie outside it. With w 10, rx 2 and column 3, cx
    // is -10 and the right extreme, cx + a, is 10, this cell's right edge. `e` moves the curve
    // inward by half the thickness.
    const double cx = (rx - column) * w, cy = (ry - row) * h, a = rx * w, b = ry * h, e = t / 2.0;
    constexpr double k = 0.5522847498307935;
    PathNode nodes[2];
    switch (corner) {
    case QuarterArc::upperLeft:
        nodes[0] = PathNode::moveTo(cx, cy - b + e);
        nodes[1] = PathNode::curveTo({cx - k * a, cy - b + e}, {cx - a + e, cy - k * b}, {cx - a + e, cy});
        break;
    case QuarterArc::upperRight:
        nodes[0] = PathNode::moveTo(cx, cy - b + e);
        nodes[1] = PathNode::curveTo({cx + k * a, cy - b + e}, {cx + a - e, cy - k * b}, {cx + a - e, cy});
        break;
    case QuarterArc::lowerLeft:
        nodes[0] = PathNode::moveTo(cx - a + e, cy);
        nodes[1] = PathNode::curveTo({cx - a + e, cy + k * b}, {cx - k * a, cy + b - e}, {cx, cy + b - e});
        break;
    case QuarterArc::lowerRight:
        nodes[0] = PathNode::moveTo(cx + a - e, cy);
        nodes[1] = PathNode::curveTo({cx + a - e, cy + k * b}, {cx + k * a, cy + b - e}, {cx, cy + b - e});
        break;
    }
    return c.strokePath(nodes, t);
}

// `half` rounds down, so with an odd height the lower bar is one pixel longer: at 15 the upper bar
// covers 0-7 and the lower 7-15, and the two meet without a gap.
Status LegacySupplementSprites::drawBoxCorner(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w, std::uint32_t h,
                                              GridMetrics m) {
    const std::int64_t t = m.boxThickness, W = w, H = h, half = h / 2;
    switch (cp) {
    case 0x1CC1B: BoxSprites::lines(m, c, 0x44), c.rect(W - t, 0, W, half); break;
    case 0x1CC1C: BoxSprites::lines(m, c, 0x44), c.rect(W - t, half, W, H); break;
    case 0x1CC1D: c.rect(0, 0, W, t), c.rect(0, 0, t, half); break;
    case 0x1CC1E: c.rect(0, H - t, W, H), c.rect(0, half, t, H); break;
    default: break;
    }
    return {};
}

Status LegacySupplementSprites::drawSeparatedQuadrant(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w,
                                                      std::uint32_t h, GridMetrics) {
    // Bits run left to right, then top to bottom: bit 0 is upper left and bit 3 lower right, so
    // U+1CC26 has pattern 6, upper right plus lower left.
    const unsigned pattern = cp - 0x1CC20;
    const SeparatedColumns cols(w);
    // The margin taken from the width serves the height too, which keeps the spacing equal both
    // ways. A 10 by 20 cell gets gy 2 and bh 8, with rows at 1 and 11, the last ending at 19.
    const std::int64_t g = cols.g, gy = 2 * g + h % 2;
    const std::int64_t bh = floorDiv(std::int64_t(h) - 2 * g - gy, 2);
    const std::int64_t rows[2] = {g, g + bh + gy};
    for (unsigned bit = 0; bit < 4; ++bit)
        if (pattern & (1u << bit)) block(c, bit % 2 ? cols.right : cols.left, cols.width, rows[bit / 2], bh);
    return {};
}

Status LegacySupplementSprites::drawCircleArc(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w, std::uint32_t h,
                                              GridMetrics m) {
    using enum QuarterArc;
    // The entries read as a 4 by 4 block of cells: the outer twelve trace a circle of radius 2 and
    // the middle four one of radius 1. Entries 5, 6, 9 and 10 are that inner circle, with
    // positions counted from its own box.
    static constexpr Arc kArcs[16] = {
        {upperLeft, 0, 0, 2, 2}, {upperLeft, 1, 0, 2, 2}, {upperRight, 2, 0, 2, 2}, {upperRight, 3, 0, 2, 2},
        {upperLeft, 0, 1, 2, 2}, {upperLeft, 0, 0, 1, 1}, {upperRight, 1, 0, 1, 1}, {upperRight, 3, 1, 2, 2},
        {lowerLeft, 0, 2, 2, 2}, {lowerLeft, 0, 1, 1, 1}, {lowerRight, 1, 1, 1, 1}, {lowerRight, 3, 2, 2, 2},
        {lowerLeft, 0, 3, 2, 2}, {lowerLeft, 1, 3, 2, 2}, {lowerRight, 2, 3, 2, 2}, {lowerRight, 3, 3, 2, 2},
    };
    // Unchecked index: `cp` must lie in U+1CC30-U+1CC3F.
    const Arc& a = kArcs[cp - 0x1CC30];
    return strokeQuarterArc(c, w, h, m.boxThickness, a.corner, a.column, a.row, a.rx, a.ry);
}

Status LegacySupplementSprites::drawOctant(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                           GridMetrics m) {
    // Unchecked index: 230 entries cover U+1CD00-U+1CDE5.
    const unsigned pattern = kOctants[cp - 0x1CD00];
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(pattern & (1u << bit))) continue;
        // `bit / 2` is an integer division, giving rows 0-3 from the top, but the result is stored
        // as a double so that `row / 4` below keeps its fraction. Pattern 6 fills the right half
        // of the first quarter and the left half of the second.
        const double x0 = bit % 2 ? 0.5 : 0, row = bit / 2;
        c.fillFraction(m.cellWidth, m.cellHeight, x0, x0 + 0.5, row / 4, (row + 1) / 4);
    }
    return {};
}

Status LegacySupplementSprites::drawCirclePair(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                               GridMetrics m) {
    // U+1CE00 takes the left and right edges; any other value passed in takes the upper and lower
    // ones.
    const bool sides = cp == 0x1CE00;
    (void)LegacySprites::strokeEdgeCircle(sides ? CellSide::left : CellSide::upper, m, c);
    (void)LegacySprites::strokeEdgeCircle(sides ? CellSide::right : CellSide::lower, m, c);
    return {};
}

Status LegacySupplementSprites::drawEllipseHalf(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w, std::uint32_t h,
                                                GridMetrics m) {
    // The ellipse is two cells wide and one high. For the left half the centre falls on this
    // cell's right edge, for the right half on its left edge, in both cases at mid-height, where
    // the two quarter arcs meet.
    const bool left = cp == 0x1CE0B;
    const double column = left ? 0 : 1;
    const std::uint32_t t = m.boxThickness;
    if (auto s = strokeQuarterArc(c, w, h, t, left ? QuarterArc::upperLeft : QuarterArc::upperRight, column, 0, 1, 0.5);
        !s)
        return s;
    return strokeQuarterArc(c, w, h, t, left ? QuarterArc::lowerLeft : QuarterArc::lowerRight, column, 0, 1, 0.5);
}

Status LegacySupplementSprites::drawLineWithBar(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w, std::uint32_t h,
                                                GridMetrics m) {
    BoxSprites::lines(m, c, 0x11);
    // With an odd width the bars on the right are one pixel longer: at 9 they cover 4-9 and those
    // on the left 0-4.
    const std::int64_t t = m.boxThickness, W = w, H = h, half = w / 2;
    switch (cp) {
    case 0x1CE16: c.rect(half, 0, W, t); break;
    case 0x1CE17: c.rect(half, H - t, W, H); break;
    case 0x1CE18: c.rect(0, 0, half, t); break;
    case 0x1CE19: c.rect(0, H - t, half, H); break;
    default: break;
    }
    return {};
}

Status LegacySupplementSprites::drawSeparatedSextant(std::uint32_t cp, SpriteCanvas& c, std::uint32_t w,
                                                     std::uint32_t h, GridMetrics) {
    const unsigned pattern = cp - 0x1CE50;
    const SeparatedColumns cols(w);
    const std::int64_t g = cols.g, H = h;
    // A remainder of 2 widens both gaps by one pixel, and a remainder of 1 goes to the middle row
    // instead, so the outer rows stay equal. With g 1, height 20 gives gaps of 3 and rows of 4, 4,
    // 4; height 19 gives gaps of 2 and rows of 4, 5, 4.
    const std::int64_t gy = 2 * g + (H % 3) / 2;
    const std::int64_t room = H - 2 * g - 2 * gy;
    const std::int64_t bh = floorDiv(room, 3), bm = room - 2 * bh;
    // The last row is placed back from the bottom margin, so its end is exact whatever the middle
    // row took.
    const std::int64_t rowStart[3] = {g, g + bh + gy, H - g - bh};
    const std::int64_t rowSize[3] = {bh, bm, bh};
    for (unsigned bit = 0; bit < 6; ++bit)
        if (pattern & (1u << bit))
            block(c, bit % 2 ? cols.right : cols.left, cols.width, rowStart[bit / 2], rowSize[bit / 2]);
    return {};
}

Status LegacySupplementSprites::drawSixteenth(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                              GridMetrics m) {
    if (cp <= 0x1CE9F) {
        // The casts back to integer make `%` and `/` whole-number operations, while `col` and
        // `row` stay doubles for the quarters below. U+1CE96 is i 6, so col 2 and row 1: x
        // 0.5-0.75, y 0.25-0.5.
        const double i = cp - 0x1CE90, col = std::uint32_t(i) % 4, row = std::uint32_t(i) / 4;
        c.fillFraction(m.cellWidth, m.cellHeight, col / 4, (col + 1) / 4, row / 4, (row + 1) / 4);
        return {};
    }
    // Edge strips in quarters: x from, x to, y from, y to.
    static constexpr std::uint8_t kStrips[16][4] = {
        {2, 4, 3, 4}, {1, 4, 3, 4}, {0, 3, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 4}, {0, 1, 1, 4}, {0, 1, 0, 3}, {0, 1, 0, 2},
        {0, 2, 0, 1}, {0, 3, 0, 1}, {1, 4, 0, 1}, {2, 4, 0, 1}, {3, 4, 0, 2}, {3, 4, 0, 3}, {3, 4, 1, 4}, {3, 4, 2, 4},
    };
    // The strips go clockwise round the cell from the right half of the bottom edge. The index is
    // unchecked, so `cp` must not pass U+1CEAF.
    const std::uint8_t* s = kStrips[cp - 0x1CEA0];
    c.fillFraction(m.cellWidth, m.cellHeight, s[0] / 4.0, s[1] / 4.0, s[2] / 4.0, s[3] / 4.0);
    return {};
}

}  // namespace quorrel::font
