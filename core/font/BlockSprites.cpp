// Block elements and shades U+2580-U+259F, the corner triangles of the geometric
// shapes and the braille patterns U+2800-U+28FF.

#include <algorithm>

#include "font/SpriteFace.h"

namespace quorrel::font {

using canvas::PathNode;
using canvas::Point;

namespace {

// One bit per quarter, so a shape is the OR of its quarters.
enum Quadrant : unsigned { upperLeft = 1, upperRight = 2, lowerLeft = 4, lowerRight = 8 };

// The fractions are an x range followed by a y range, with y growing downwards.
void quadrants(SpriteCanvas& c, std::uint32_t w, std::uint32_t h, unsigned q) {
    if (q & upperLeft) c.fillFraction(w, h, 0, 0.5, 0, 0.5);
    if (q & upperRight) c.fillFraction(w, h, 0.5, 1, 0, 0.5);
    if (q & lowerLeft) c.fillFraction(w, h, 0, 0.5, 0.5, 1);
    if (q & lowerRight) c.fillFraction(w, h, 0.5, 1, 0.5, 1);
}

// The corners of each corner triangle, in units of the cell size.
struct Corner {
    std::uint32_t cp;
    // x[i] and y[i] together form one vertex, with y = 0 at the top. The outline characters repeat
    // the filled shapes: 0x25FF has the same corners as 0x25E2.
    double x[3], y[3];
};
constexpr Corner kCorners[] = {
    {0x25E2, {0, 1, 1}, {1, 1, 0}}, {0x25E3, {0, 0, 1}, {0, 1, 1}}, {0x25E4, {0, 0, 1}, {0, 1, 0}},
    {0x25E5, {0, 1, 1}, {0, 1, 0}}, {0x25F8, {0, 0, 1}, {0, 1, 0}}, {0x25F9, {0, 1, 1}, {0, 1, 0}},
    {0x25FA, {0, 0, 1}, {0, 1, 1}}, {0x25FF, {0, 1, 1}, {1, 1, 0}},
};

// Returns a pointer into the static table, or null for a character not in it; both callers then
// draw nothing and return an empty Status.
const Corner* cornerOf(std::uint32_t cp) {
    for (const Corner& k : kCorners)
        if (k.cp == cp) return &k;
    return nullptr;
}

}  // namespace

// The two runs of eighths are computed from the code point; the other shapes are picked one by
// one. An unlisted character leaves the canvas untouched.
Status BlockSprites::draw(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    const std::int64_t w = m.cellWidth, h = m.cellHeight;
    auto part = [](std::int64_t size, double f) { return roundAway(double(size) * f); };
    if (cp >= 0x2581 && cp <= 0x2587) {
        // The distance from 0x2580 is the number of eighths, measured up from the bottom. 0x2583
        // in a cell 16 high is 6 rows, from y = 10 to 16.
        c.rect(0, h - part(h, double(cp - 0x2580) / 8), w, h);
        return {};
    }
    if (cp >= 0x2589 && cp <= 0x258F) {
        // This run counts down as the code point rises: in a cell 8 wide, 0x2589 is 7 columns and
        // 0x258F is 1.
        c.rect(0, 0, part(w, double(0x2590 - cp) / 8), h);
        return {};
    }
    switch (cp) {
    case 0x2580: c.rect(0, 0, w, part(h, 0.5)); break;
    case 0x2588: c.rect(0, 0, w, h); break;
    // The width is rounded and then taken from the right edge, so this half is as wide as the left
    // half 0x258C even when the cell width is odd.
    case 0x2590: c.rect(w - part(w, 0.5), 0, w, h); break;
    // The shades cover the whole cell evenly and differ only in the last argument, which rises in
    // steps of 64.
    case 0x2591: c.rect(0, 0, w, h, 64); break;
    case 0x2592: c.rect(0, 0, w, h, 128); break;
    case 0x2593: c.rect(0, 0, w, h, 192); break;
    case 0x2594: c.rect(0, 0, w, part(h, 0.125)); break;
    case 0x2595: c.rect(w - part(w, 0.125), 0, w, h); break;
    case 0x2596: quadrants(c, m.cellWidth, m.cellHeight, lowerLeft); break;
    case 0x2597: quadrants(c, m.cellWidth, m.cellHeight, lowerRight); break;
    case 0x2598: quadrants(c, m.cellWidth, m.cellHeight, upperLeft); break;
    case 0x2599: quadrants(c, m.cellWidth, m.cellHeight, upperLeft | lowerLeft | lowerRight); break;
    case 0x259A: quadrants(c, m.cellWidth, m.cellHeight, upperLeft | lowerRight); break;
    case 0x259B: quadrants(c, m.cellWidth, m.cellHeight, upperLeft | upperRight | lowerLeft); break;
    case 0x259C: quadrants(c, m.cellWidth, m.cellHeight, upperLeft | upperRight | lowerRight); break;
    case 0x259D: quadrants(c, m.cellWidth, m.cellHeight, upperRight); break;
    case 0x259E: quadrants(c, m.cellWidth, m.cellHeight, upperRight | lowerLeft); break;
    case 0x259F: quadrants(c, m.cellWidth, m.cellHeight, upperRight | lowerLeft | lowerRight); break;
    default: break;
    }
    return {};
}

Status GeometricSprites::drawFilledCorner(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                          GridMetrics m) {
    const Corner* k = cornerOf(cp);
    if (!k) return {};
    const double w = m.cellWidth, h = m.cellHeight;
    // Scales the unit corners to the cell: 0x25E2 at 10×20 becomes (0,20), (10,20), (10,0).
    return c.fillPolygon({{k->x[0] * w, k->y[0] * h}, {k->x[1] * w, k->y[1] * h}, {k->x[2] * w, k->y[2] * h}});
}

Status GeometricSprites::drawOutlineCorner(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                           GridMetrics m) {
    const Corner* k = cornerOf(cp);
    if (!k) return {};
    const double w = m.cellWidth, h = m.cellHeight;
    const PathNode nodes[] = {
        PathNode::moveTo(k->x[0] * w, k->y[0] * h), PathNode::lineTo(k->x[1] * w, k->y[1] * h),
        PathNode::lineTo(k->x[2] * w, k->y[2] * h), PathNode::closePath(),
        PathNode::moveTo(k->x[0] * w, k->y[0] * h),
    };
    return c.strokePath(nodes, m.boxThickness);
}

// Splits the canvas into dots of side s, gaps xs and ys, and margins xm and ym, then hands out the
// pixels lost to rounding. At 10×20 it starts with s = 2, gaps 2, margins 1 and leftovers xl = 2,
// yl = 4. Both gaps grow to 3, leaving 1 each way, so the columns start at x = 1 and 6 and the
// rows at y = 1, 6, 11 and 16.
Status BrailleSprites::draw(std::uint32_t cp, SpriteCanvas& c, std::uint32_t W, std::uint32_t H, GridMetrics) {
    std::int64_t xs = W / 4, ys = H / 8, s = std::min(xs, ys), xm = W / 8, ym = H / 16;
    std::int64_t xl = std::int64_t(W) - 2 * xm - xs - 2 * s;
    std::int64_t yl = std::int64_t(H) - 2 * ym - 3 * ys - 4 * s;
    // A visible dot comes before margins and gaps. One more pixel of s costs 2 across and 4 down,
    // for two columns and four rows. In a canvas under 2 wide or 4 high s stays 0 and the rects
    // are empty.
    if (s == 0 && xl > 1 && yl > 3) s = 1, xl -= 2, yl -= 4;
    if (W < 8 && xl > 1) xm = 1, xl -= 2;
    if (H < 16 && yl > 1) ym = 1, yl -= 2;
    // The order sets the priority, as each step spends from what the earlier ones left. The column
    // gap costs 1, the three row gaps 3, and a margin 2 because it has two sides.
    if (xl > 0) xs += 1, xl -= 1;
    if (yl > 2) ys += 1, yl -= 3;
    if (xl > 1) xm += 1, xl -= 2;
    if (yl > 1) ym += 1, yl -= 2;
    if (xl > 1 && yl > 3) s += 1;
    // Dot bit b sits at column kCol[b], row kRow[b].
    static constexpr int kCol[8] = {0, 0, 0, 1, 1, 1, 0, 1};
    static constexpr int kRow[8] = {0, 1, 2, 0, 1, 2, 3, 3};
    for (int bit = 0; bit < 8; ++bit) {
        // Only the low eight bits matter. 0x2841 has bits 0 and 6 set, giving the top and bottom
        // dots of the left column; 0x2800 draws nothing.
        if (!((cp >> bit) & 1)) continue;
        const std::int64_t x = xm + kCol[bit] * (s + xs), y = ym + kRow[bit] * (s + ys);
        c.rect(x, y, x + s, y + s);
    }
    return {};
}

}  // namespace quorrel::font
