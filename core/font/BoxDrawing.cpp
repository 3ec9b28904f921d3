// Box drawing U+2500-U+257F: lines of three weights meeting at the cell centre, dashed
// lines, rounded corners and diagonals, exact for the cell size so neighbours join.

#include <algorithm>

#include "font/SpriteFace.h"

namespace quorrel::font {

using canvas::PathNode;

// Computes the centred bands that strokes run in, as start and exclusive end: h bands are rows, v
// bands are columns, L is one thickness and H two. For a 10×20 cell with t = 2 the light bands are
// rows 9–11 and columns 4–6, the heavy ones rows 8–12 and columns 3–7. The other drawing methods
// take their positions from here, which is what makes strokes of neighbouring cells line up.
BoxBands BoxBands::of(const GridMetrics& m) noexcept {
    BoxBands b;
    const std::uint32_t w = m.cellWidth, h = m.cellHeight, t = m.boxThickness;
    const std::uint32_t t2 = addSat(t, t);
    b.t = t;
    // An odd leftover pixel falls below the stroke: h = 21 and t = 2 leave 9 rows above and 10
    // below.
    b.hL0 = sub0(h, t) / 2;
    b.hL1 = addSat(b.hL0, t);
    b.hH0 = sub0(h, t2) / 2;
    b.hH1 = addSat(b.hH0, t2);
    b.vL0 = sub0(w, t) / 2;
    b.vL1 = addSat(b.vL0, t);
    b.vH0 = sub0(w, t2) / 2;
    b.vH1 = addSat(b.vH0, t2);
    return b;
}

namespace {

// Arm weights, each fitting in two bits, with 0 for no arm: L is one stroke of thickness t, H one
// of twice that, and D two strokes of t with a gap of t between them.
constexpr unsigned L = 1, H = 2, D = 3;

// Line characters by their Unicode names, indexed from U+2500; 0 marks dashes, arcs and diagonals.
constexpr BoxLines kLines[128] = {
    // 2500-250F
    boxLines(0, L, 0, L),
    boxLines(0, H, 0, H),
    boxLines(L, 0, L, 0),
    boxLines(H, 0, H, 0),
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    boxLines(0, L, L, 0),
    boxLines(0, H, L, 0),
    boxLines(0, L, H, 0),
    boxLines(0, H, H, 0),
    // 2510-251F
    boxLines(0, 0, L, L),
    boxLines(0, 0, L, H),
    boxLines(0, 0, H, L),
    boxLines(0, 0, H, H),
    boxLines(L, L, 0, 0),
    boxLines(L, H, 0, 0),
    boxLines(H, L, 0, 0),
    boxLines(H, H, 0, 0),
    boxLines(L, 0, 0, L),
    boxLines(L, 0, 0, H),
    boxLines(H, 0, 0, L),
    boxLines(H, 0, 0, H),
    boxLines(L, L, L, 0),
    boxLines(L, H, L, 0),
    boxLines(H, L, L, 0),
    boxLines(L, L, H, 0),
    // 2520-252F
    boxLines(H, L, H, 0),
    boxLines(H, H, L, 0),
    boxLines(L, H, H, 0),
    boxLines(H, H, H, 0),
    boxLines(L, 0, L, L),
    boxLines(L, 0, L, H),
    boxLines(H, 0, L, L),
    boxLines(L, 0, H, L),
    boxLines(H, 0, H, L),
    boxLines(H, 0, L, H),
    boxLines(L, 0, H, H),
    boxLines(H, 0, H, H),
    boxLines(0, L, L, L),
    boxLines(0, L, L, H),
    boxLines(0, H, L, L),
    boxLines(0, H, L, H),
    // 2530-253F
    boxLines(0, L, H, L),
    boxLines(0, L, H, H),
    boxLines(0, H, H, L),
    boxLines(0, H, H, H),
    boxLines(L, L, 0, L),
    boxLines(L, L, 0, H),
    boxLines(L, H, 0, L),
    boxLines(L, H, 0, H),
    boxLines(H, L, 0, L),
    boxLines(H, L, 0, H),
    boxLines(H, H, 0, L),
    boxLines(H, H, 0, H),
    boxLines(L, L, L, L),
    boxLines(L, L, L, H),
    boxLines(L, H, L, L),
    boxLines(L, H, L, H),
    // 2540-254F
    boxLines(H, L, L, L),
    boxLines(L, L, H, L),
    boxLines(H, L, H, L),
    boxLines(H, L, L, H),
    boxLines(H, H, L, L),
    boxLines(L, L, H, H),
    boxLines(L, H, H, L),
    boxLines(H, H, L, H),
    boxLines(L, H, H, H),
    boxLines(H, L, H, H),
    boxLines(H, H, H, L),
    boxLines(H, H, H, H),
    0,
    0,
    0,
    0,
    // 2550-255F
    boxLines(0, D, 0, D),
    boxLines(D, 0, D, 0),
    boxLines(0, D, L, 0),
    boxLines(0, L, D, 0),
    boxLines(0, D, D, 0),
    boxLines(0, 0, L, D),
    boxLines(0, 0, D, L),
    boxLines(0, 0, D, D),
    boxLines(L, D, 0, 0),
    boxLines(D, L, 0, 0),
    boxLines(D, D, 0, 0),
    boxLines(L, 0, 0, D),
    boxLines(D, 0, 0, L),
    boxLines(D, 0, 0, D),
    boxLines(L, D, L, 0),
    boxLines(D, L, D, 0),
    // 2560-256F
    boxLines(D, D, D, 0),
    boxLines(L, 0, L, D),
    boxLines(D, 0, D, L),
    boxLines(D, 0, D, D),
    boxLines(0, D, L, D),
    boxLines(0, L, D, L),
    boxLines(0, D, D, D),
    boxLines(L, D, 0, D),
    boxLines(D, L, 0, L),
    boxLines(D, D, 0, D),
    boxLines(L, D, L, D),
    boxLines(D, L, D, L),
    boxLines(D, D, D, D),
    0,
    0,
    0,
    // 2570-257F
    0,
    0,
    0,
    0,
    boxLines(0, 0, 0, L),
    boxLines(L, 0, 0, 0),
    boxLines(0, L, 0, 0),
    boxLines(0, 0, L, 0),
    boxLines(0, 0, 0, H),
    boxLines(H, 0, 0, 0),
    boxLines(0, H, 0, 0),
    boxLines(0, 0, H, 0),
    boxLines(0, H, 0, L),
    boxLines(L, 0, H, 0),
    boxLines(0, L, 0, H),
    boxLines(H, 0, L, 0),
};

// A rectangle between two edge values in each direction, whichever is larger.
void span(SpriteCanvas& c, std::int64_t xa, std::int64_t xb, std::int64_t ya, std::int64_t yb) {
    // A cell narrower than the stroke can put a band's edge beyond the cell's, for example vL1
    // past w, so the ends are sorted before rect gets them.
    c.rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
}

}  // namespace

// Characters outside the block give 0 just like the zero entries, and lines() draws nothing for 0.
BoxLines BoxSprites::linesOf(std::uint32_t cp) noexcept {
    return cp >= 0x2500 && cp <= 0x257F ? kLines[cp - 0x2500] : 0;
}

// Draws up to four arms, each from its cell edge towards the centre. The work lies in choosing
// where each arm stops, so that joints have no holes and double lines keep their gap open. The
// numbers below use a 10×20 cell with t = 2.
void BoxSprites::lines(const GridMetrics& m, SpriteCanvas& c, BoxLines lines) noexcept {
    const unsigned up = lines & 3, right = (lines >> 2) & 3, down = (lines >> 4) & 3, left = (lines >> 6) & 3;
    const BoxBands b = BoxBands::of(m);
    const std::int64_t w = m.cellWidth, h = m.cellHeight, t = b.t;
    const std::int64_t hL0 = b.hL0, hL1 = b.hL1, hH0 = b.hH0, hH1 = b.hH1;
    const std::int64_t vL0 = b.vL0, vL1 = b.vL1, vH0 = b.vH0, vH1 = b.vH1;
    // A double line has a stroke on each side of the light band: rows 7–9 and 11–13, with rows
    // 9–11 as the gap.
    const std::int64_t hD0 = sub0(b.hL0, b.t), vD0 = sub0(b.vL0, b.t);  // outer edge of the upper/left double line

    // Where the up arm ends and the down arm begins, which depends mostly on the horizontal arms
    // they meet.
    std::int64_t upEnd, downStart;
    // With a heavy horizontal arm the vertical ones cross its full band, up to row 12 and from row
    // 8, which fills the corner.
    if (left == H || right == H) upEnd = hH1, downStart = hH0;
    else if (left == right && up != down) {
        // With no horizontal arms, both vertical ones cover the light band, so a change of weight
        // as in U+257D has no break.
        if (left == 0) upEnd = hL1, downStart = hL0;
        else upEnd = hL0, downStart = hL1;
    } else if (left == D || right == D) upEnd = hL1 + t, downStart = hD0;
    else upEnd = hL1, downStart = hL0;

    // The same choice with the axes swapped, for the left and right arms.
    std::int64_t leftEnd, rightStart;
    if (up == H || down == H) leftEnd = vH1, rightStart = vH0;
    else if (up == down && left != right) {
        if (up == 0) leftEnd = vL1, rightStart = vL0;
        else leftEnd = vL0, rightStart = vL1;
    } else if (up == D || down == D) leftEnd = vL1 + t, rightStart = vD0;
    else leftEnd = vL1, rightStart = vL0;

    switch (up) {
    case L: span(c, vL0, vL1, 0, upEnd); break;
    case H: span(c, vH0, vH1, 0, upEnd); break;
    case D:
        // Each stroke of a double arm is ended separately. On a side that also has a double arm it
        // stops at the near stroke, leaving the gap open; otherwise it runs to upEnd. In U+255A
        // the left stroke goes down to row 13 as the outer corner, while the right one stops at
        // row 9 as the inner corner.
        span(c, vD0, vL0, 0, left == D ? hL0 : upEnd);
        span(c, vL1, vL1 + t, 0, right == D ? hL0 : upEnd);
        break;
    }
    switch (right) {
    case L: span(c, rightStart, w, hL0, hL1); break;
    case H: span(c, rightStart, w, hH0, hH1); break;
    case D:
        // The upper stroke is the inner one when the up arm is double, and the lower stroke when
        // the down arm is. In U+255A the upper starts at column 6 and the lower at column 2,
        // meeting the ends of the vertical strokes.
        span(c, up == D ? vL1 : rightStart, w, hD0, hL0);
        span(c, down == D ? vL1 : rightStart, w, hL1, hL1 + t);
        break;
    }
    switch (down) {
    case L: span(c, vL0, vL1, downStart, h); break;
    case H: span(c, vH0, vH1, downStart, h); break;
    case D:
        span(c, vD0, vL0, left == D ? hL1 : downStart, h);
        span(c, vL1, vL1 + t, right == D ? hL1 : downStart, h);
        break;
    }
    switch (left) {
    case L: span(c, 0, leftEnd, hL0, hL1); break;
    case H: span(c, 0, leftEnd, hH0, hH1); break;
    case D:
        span(c, 0, up == D ? vL0 : leftEnd, hD0, hL0);
        span(c, 0, down == D ? vL0 : leftEnd, hL1, hL1 + t);
        break;
    }
}

void BoxSprites::dashHorizontal(const GridMetrics& m, SpriteCanvas& c, std::uint8_t count, std::uint32_t thickness,
                                std::uint32_t gap) noexcept {
    const std::uint32_t w = m.cellWidth, h = m.cellHeight;
    // Each dash needs at least one pixel for itself and one for its gap. Narrower cells get a
    // solid light line, whatever thickness was asked for.
    if (count == 0 || w < 2u * count) {
        const BoxBands b = BoxBands::of(m);
        c.rect(0, b.hL0, w, b.hL1);
        return;
    }
    // Caps the gaps at half the width in total. For w = 10, count = 3 and gap = 4 this gives g =
    // 1, total = 7, d = 2 and e = 1, so the dashes are 3, 2 and 2 wide.
    const std::uint32_t g = std::min(gap, w / (2u * count));
    const std::uint32_t total = w - count * g, d = total / count, e = total % count;
    const std::int64_t y0 = sub0(h, thickness) / 2;
    // Half a gap goes before the first dash and the rest after the last, so two adjoining cells
    // have one full gap between them.
    std::int64_t x = g / 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first e dashes take one extra pixel each, making dashes and gaps add up to exactly
        // w.
        const std::int64_t len = d + (i < e ? 1 : 0);
        c.rect(x, y0, x + len, y0 + thickness);
        x += len + g;
    }
}

void BoxSprites::dashVertical(const GridMetrics& m, SpriteCanvas& c, std::uint8_t count, std::uint32_t thickness,
                              std::uint32_t gap) noexcept {
    const std::uint32_t w = m.cellWidth, h = m.cellHeight;
    if (count == 0 || h < 2u * count) {
        const BoxBands b = BoxBands::of(m);
        c.rect(b.vL0, 0, b.vL1, h);
        return;
    }
    const std::uint32_t g = std::min(gap, h / (2u * count));
    const std::uint32_t total = h - count * g, d = total / count, e = total % count;
    const std::int64_t x0 = sub0(w, thickness) / 2;
    // Unlike the horizontal version, the whole gap follows the last dash; stacked cells still
    // repeat evenly. For h = 20, count = 4 and gap = 4, g is 2 and the dashes start at 0, 5, 10
    // and 15, each 3 long.
    std::int64_t y = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t len = d + (i < e ? 1 : 0);
        c.rect(x0, y, x0 + thickness, y + len);
        y += len + g;
    }
}

// Strokes one path from the middle of the top or bottom edge, round the bend, to the middle of a
// side edge; sx and sy mirror it for the four corners.
Status BoxSprites::arc(const GridMetrics& m, SpriteCanvas& c, BoxCorner corner) {
    const BoxBands b = BoxBands::of(m);
    const double w = m.cellWidth, h = m.cellHeight, t = b.t;
    // The middle of the light bands, kept fractional so the arc's ends meet straight lines of
    // neighbouring cells: w = 9 and t = 1 give cx = 4.5, the centre of column 4.
    const double cx = t / 2 + b.vL0, cy = t / 2 + b.hL0;
    const double r = std::min(w, h) / 2;
    const bool down = corner == BoxCorner::downRight || corner == BoxCorner::downLeft;
    const bool right = corner == BoxCorner::downRight || corner == BoxCorner::upRight;
    const double sy = down ? 1 : -1, sx = right ? 1 : -1;
    // For downRight at 10×20 with t = 2 the path starts at (5,20), goes straight to (5,15) and
    // curves to (10,10). The straight pieces take up whatever the radius, half the shorter side,
    // doesn't cover.
    const PathNode nodes[] = {
        PathNode::moveTo(cx, down ? h : 0),
        PathNode::lineTo(cx, cy + sy * r),
        PathNode::curveTo({cx, cy + sy * r / 4}, {cx + sx * r / 4, cy}, {cx + sx * r, cy}),
        PathNode::lineTo(right ? w : 0, cy),
    };
    return c.strokePath(nodes, t);
}

void BoxSprites::diagonal(const GridMetrics& m, SpriteCanvas& c, BoxDiagonal direction) {
    const double w = m.cellWidth, h = m.cellHeight;
    // Overshoot that carries the stroke past the corners along its own slope, so diagonal
    // neighbours join without a notch. At 10×20 sx is 0.5 and sy is 1, so the line runs from
    // (-0.25,-0.5) to (10.25,20.5).
    const double sx = std::min(w / h, 1.0), sy = std::min(h / w, 1.0);
    PathNode nodes[2];
    if (direction == BoxDiagonal::upperLeftToLowerRight) {
        nodes[0] = PathNode::moveTo(-sx / 2, -sy / 2);
        nodes[1] = PathNode::lineTo(w + sx / 2, h + sy / 2);
    } else {
        nodes[0] = PathNode::moveTo(w + sx / 2, -sy / 2);
        nodes[1] = PathNode::lineTo(-sx / 2, h + sy / 2);
    }
    (void)c.strokePath(nodes, m.boxThickness);
}

Status BoxSprites::draw(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    // The triple and quadruple dashes ask for a gap of at least 4 pixels even when the stroke is
    // thin; the dash methods reduce it if the cell is too small.
    const std::uint32_t t = m.boxThickness, t2 = addSat(t, t), g4 = std::max(t, 4u);
    switch (cp) {
    case 0x2504: dashHorizontal(m, c, 3, t, g4); return {};
    case 0x2505: dashHorizontal(m, c, 3, t2, g4); return {};
    case 0x2506: dashVertical(m, c, 3, t, g4); return {};
    case 0x2507: dashVertical(m, c, 3, t2, g4); return {};
    case 0x2508: dashHorizontal(m, c, 4, t, g4); return {};
    case 0x2509: dashHorizontal(m, c, 4, t2, g4); return {};
    case 0x250A: dashVertical(m, c, 4, t, g4); return {};
    case 0x250B: dashVertical(m, c, 4, t2, g4); return {};
    case 0x254C: dashHorizontal(m, c, 2, t, t); return {};
    case 0x254D: dashHorizontal(m, c, 2, t2, t2); return {};
    case 0x254E: dashVertical(m, c, 2, t, t2); return {};
    case 0x254F: dashVertical(m, c, 2, t2, t2); return {};
    case 0x256D: return arc(m, c, BoxCorner::downRight);
    case 0x256E: return arc(m, c, BoxCorner::downLeft);
    case 0x256F: return arc(m, c, BoxCorner::upLeft);
    case 0x2570: return arc(m, c, BoxCorner::upRight);
    case 0x2571: diagonal(m, c, BoxDiagonal::upperRightToLowerLeft); return {};
    case 0x2572: diagonal(m, c, BoxDiagonal::upperLeftToLowerRight); return {};
    case 0x2573:
        diagonal(m, c, BoxDiagonal::upperRightToLowerLeft);
        diagonal(m, c, BoxDiagonal::upperLeftToLowerRight);
        return {};
    // Everything made of plain arms comes from the table. A character outside the block draws
    // nothing and still returns an empty Status.
    default: lines(m, c, linesOf(cp)); return {};
    }
}

}  // namespace quorrel::font
