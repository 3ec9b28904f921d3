// Powerline separators (U+E0B0-U+E0BF, U+E0D2, U+E0D4) and the branch symbols
// U+F5D0-U+F60D that draw commit graphs: lines, fades, rounded corners and nodes.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "font/SpriteFace.h"

namespace quorrel::font {

using canvas::PathNode;
using canvas::Point;

namespace {

constexpr double kCircle = 0.5522847498307935;  // control-point distance of a cubic quarter circle

// Fills a shape with a flat left side and a rounded right one. The radius is limited by both
// sizes: 8 by 20 gives r 8 and a straight piece from y 8 to 12, while 12 by 20 gives r 10, so the
// shape stops at x 10.
Status halfDisc(SpriteCanvas& c, double W, double H) {
    const double r = std::min(W, H / 2), k = r * kCircle;
    const PathNode nodes[] = {
        PathNode::moveTo(0, 0),     PathNode::curveTo({k, 0}, {r, r - k}, {r, r}),
        PathNode::lineTo(r, H - r), PathNode::curveTo({r, H - r + k}, {k, H}, {0, H}),
        PathNode::closePath(),      PathNode::moveTo(0, 0),
    };
    return c.fillPath(nodes);
}

// Uses the same radius rule as `halfDisc`, but the path is left open, so the flat left side gets
// no line. A straight pixel at the top and bottom leads into the curves.
Status halfDiscOutline(SpriteCanvas& c, double W, double H, double t) {
    const double r = std::min(W, H / 2), k = r * kCircle;
    const PathNode nodes[] = {
        PathNode::moveTo(0, 0),
        PathNode::lineTo(1, 0),
        PathNode::curveTo({k, 0}, {r, r - k}, {r, r}),
        PathNode::lineTo(r, H - r),
        PathNode::curveTo({r, H - r + k}, {k, H}, {1, H}),
        PathNode::lineTo(0, H),
    };
    return c.strokePath(nodes, t);
}

// The path is not closed, so just the two slopes are stroked, meeting at mid-height on the right
// edge.
Status chevron(SpriteCanvas& c, double W, double H, double t) {
    const PathNode nodes[] = {PathNode::moveTo(0, 0), PathNode::lineTo(W, H / 2), PathNode::lineTo(0, H)};
    return c.strokePath(nodes, t);
}

// Fills two trapezoids, one from the top and one from the bottom, that leave a gap `t` high
// between them. At 10 by 20 with t 2 they stop at y 9 and 11; right of x 5 the gap widens until it
// takes the full height at x 10.
Status slit(SpriteCanvas& c, double W, double H, double t) {
    if (auto s = c.fillPolygon({{0, 0}, {W, 0}, {W / 2, H / 2 - t / 2}, {0, H / 2 - t / 2}}); !s) return s;
    return c.fillPolygon({{0, H}, {W, H}, {W / 2, H / 2 + t / 2}, {0, H / 2 + t / 2}});
}

// Lets right-hand symbols reuse the left-hand drawing. The flip is applied to the canvas after the
// draw, so it mirrors what is already there; a failed draw is returned without a flip.
template <typename F>
Status thenFlip(SpriteCanvas& c, F&& draw) {
    if (auto s = draw(); !s) return s;
    return c.flipHorizontal();
}

}  // namespace

Status PowerlineSprites::fillTriangle(SpriteCanvas& c, Point p0, Point p1, Point p2) {
    return c.fillPolygon({p0, p1, p2});
}

Status PowerlineSprites::draw(std::uint32_t cp, SpriteCanvas& c, std::uint32_t Wi, std::uint32_t Hi, GridMetrics m) {
    // Sizes become doubles so that halves are kept: an odd height of 19 puts a tip at 9.5.
    const double W = Wi, H = Hi, t = m.boxThickness;
    switch (cp) {
    case 0xE0B0: return fillTriangle(c, {0, 0}, {W, H / 2}, {0, H});
    case 0xE0B1: return chevron(c, W, H, t);
    case 0xE0B2: return fillTriangle(c, {W, 0}, {0, H / 2}, {W, H});
    case 0xE0B3: return thenFlip(c, [&] { return chevron(c, W, H, t); });
    case 0xE0B4: return halfDisc(c, W, H);
    case 0xE0B5: return halfDiscOutline(c, W, H, t);
    case 0xE0B6: return thenFlip(c, [&] { return halfDisc(c, W, H); });
    case 0xE0B7: return thenFlip(c, [&] { return halfDiscOutline(c, W, H, t); });
    // Each corner triangle is named here by its right angle: U+E0B8 lower left, U+E0BA lower
    // right, U+E0BC upper left, U+E0BE upper right. The diagonals beside them follow the long
    // sides of these triangles.
    case 0xE0B8: return fillTriangle(c, {0, 0}, {W, H}, {0, H});
    case 0xE0B9:
    case 0xE0BF: BoxSprites::diagonal(m, c, BoxDiagonal::upperLeftToLowerRight); return {};
    case 0xE0BA: return fillTriangle(c, {W, 0}, {W, H}, {0, H});
    case 0xE0BB:
    case 0xE0BD: BoxSprites::diagonal(m, c, BoxDiagonal::upperRightToLowerLeft); return {};
    case 0xE0BC: return fillTriangle(c, {0, 0}, {W, 0}, {0, H});
    case 0xE0BE: return fillTriangle(c, {0, 0}, {W, 0}, {W, H});
    case 0xE0D2: return slit(c, W, H, t);
    case 0xE0D4: return thenFlip(c, [&] { return slit(c, W, H, t); });
    // An unhandled code point draws nothing and still counts as success.
    default: return {};
    }
}

// The band runs the full length of the cell, edge to edge, so that lines in neighbouring cells
// join up.
void BranchSprites::lightLine(const GridMetrics& m, SpriteCanvas& c, BranchDirection direction) noexcept {
    const BoxBands b = BoxBands::of(m);
    if (direction == BranchDirection::horizontal) c.rect(0, b.hL0, m.cellWidth, b.hL1);
    else c.rect(b.vL0, 0, b.vL1, m.cellHeight);
}

// Draws the light line one pixel at a time along its length, changing the alpha by an equal step
// each time.
void BranchSprites::fade(const GridMetrics& m, SpriteCanvas& c, BranchDirection direction, FadeSense sense) noexcept {
    const BoxBands b = BoxBands::of(m);
    const bool horizontal = direction == BranchDirection::horizontal;
    const std::uint32_t size = horizontal ? m.cellWidth : m.cellHeight;
    // Guards the division by `size` below.
    if (size == 0) return;
    // The step divides by `size`, not `size - 1`, so the far end is not reached inside the cell.
    // With size 10, fading out goes from 255 down to 25.5 on the last pixel, and fading in from 0
    // up to 229.5.
    const double step = (sense == FadeSense::out ? -255.0 : 255.0) / size;
    double value = sense == FadeSense::out ? 255.0 : 0.0;
    for (std::uint32_t i = 0; i < size; ++i, value += step) {
        // The clamp has to come before the narrowing cast, which would wrap a value outside 0-255.
        const auto alpha = std::uint8_t(std::clamp<std::int64_t>(roundAway(value), 0, 255));
        if (horizontal) c.rect(i, b.hL0, std::int64_t(i) + 1, b.hL1, alpha);
        else c.rect(b.vL0, i, b.vL1, std::int64_t(i) + 1, alpha);
    }
}

// Draws a commit node: straight arms from the cell's edges first, then a disc or ring over their
// inner ends.
Status BranchSprites::node(const GridMetrics& m, SpriteCanvas& c, std::uint8_t bits) {
    const BoxBands b = BoxBands::of(m);
    const double w = m.cellWidth, h = m.cellHeight, t = b.t;
    // The centre is the middle of the light line bands, not of the cell, so the arms and the lines
    // of neighbouring cells line up with the circle.
    const double cx = t / 2 + b.vL0, cy = t / 2 + b.hL0;
    // The largest radius that stays inside the cell on all four sides.
    const double r = std::min({cx, cy, w - cx, h - cy});
    auto ceilI = [](double v) { return std::int64_t(std::ceil(v)); };
    auto floorI = [](double v) { return std::int64_t(std::floor(v)); };
    // Each arm runs half a thickness into the circle, and `ceilI` and `floorI` round towards the
    // centre, so no gap shows at the join. With cy 10, r 5 and t 2 the upper arm ends at y 6, in
    // the middle of the ring's stroke.
    if (bits & branchUp) c.rect(b.vL0, 0, b.vL1, ceilI(cy - r + t / 2));
    if (bits & branchRight) c.rect(floorI(cx + r - t / 2), b.hL0, m.cellWidth, b.hL1);
    if (bits & branchDown) c.rect(b.vL0, floorI(cy + r - t / 2), b.vL1, m.cellHeight);
    if (bits & branchLeft) c.rect(0, b.hL0, ceilI(cx - r + t / 2), b.hL1);

    canvas::Canvas v = c.vectorCanvas();
    const bool filled = bits & branchFilled;
    // A stroke spreads half its thickness to either side, so the ring's path is drawn in by `t /
    // 2` to give it the same outer edge as the disc.
    const double radius = filled ? r : r - t / 2;
    Status s = canvas::Canvas::arc(v.sink(), v.path.transform, true, cx, cy, radius, 0, 2 * std::numbers::pi, 0.1);
    if (s) s = v.closePath();
    // Errors are carried in `s` instead of returned at once, so that `deinit` below runs on every
    // path.
    if (s) {
        if (filled) s = v.fill();
        else {
            v.lineWidth = t;
            s = v.stroke();
        }
    }
    v.deinit();
    return s;
}

namespace {

// The parts of U+F5D6-U+F5ED, drawn in order: a line ('h', 'v') or an arc by its box-drawing corner.
struct BranchParts {
    char line;  // 'h', 'v' or 0, drawn before the arcs unless `lineLast`
    bool lineLast;
    // Code points U+256D-U+2570, with 0 for an unused slot.
    std::uint32_t arcs[2];
};
// Indexed by `cp - 0xF5D6`; the 24 entries must stay in code point order.
constexpr BranchParts kBranch[] = {
    {0, false, {0x256D, 0}},        {0, false, {0x256E, 0}},        {0, false, {0x2570, 0}},
    {0, false, {0x256F, 0}},        {'v', false, {0x2570, 0}},      {'v', false, {0x256D, 0}},
    {0, false, {0x2570, 0x256D}},   {'v', false, {0x256F, 0}},      {'v', false, {0x256E, 0}},
    {0, false, {0x256F, 0x256E}},   {'h', true, {0x256E, 0}},       {'h', true, {0x256D, 0}},
    {0, false, {0x256D, 0x256E}},   {'h', true, {0x256F, 0}},       {'h', true, {0x2570, 0}},
    {0, false, {0x2570, 0x256F}},   {'v', false, {0x256F, 0x2570}}, {'v', false, {0x256E, 0x256D}},
    {'h', false, {0x256E, 0x256F}}, {'h', false, {0x2570, 0x256D}}, {'v', false, {0x256F, 0x256D}},
    {'v', false, {0x2570, 0x256E}}, {'h', false, {0x256F, 0x256D}}, {'h', false, {0x2570, 0x256E}},
};

// Each entry serves two code points in a row, the filled node and then the outlined one, so 16
// entries cover 32 symbols.
constexpr std::uint8_t kNodeArms[16] = {
    0,
    branchRight,
    branchLeft,
    branchRight | branchLeft,
    branchDown,
    branchUp,
    branchUp | branchDown,
    branchRight | branchDown,
    branchDown | branchLeft,
    branchUp | branchRight,
    branchUp | branchLeft,
    branchUp | branchRight | branchDown,
    branchUp | branchDown | branchLeft,
    branchRight | branchDown | branchLeft,
    branchUp | branchRight | branchLeft,
    branchUp | branchRight | branchDown | branchLeft,
};

}  // namespace

Status BranchSprites::draw(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    using enum BranchDirection;
    switch (cp) {
    case 0xF5D0: lightLine(m, c, horizontal); return {};
    case 0xF5D1: lightLine(m, c, vertical); return {};
    case 0xF5D2: fade(m, c, horizontal, FadeSense::out); return {};
    case 0xF5D3: fade(m, c, horizontal, FadeSense::in); return {};
    case 0xF5D4: fade(m, c, vertical, FadeSense::out); return {};
    case 0xF5D5: fade(m, c, vertical, FadeSense::in); return {};
    default: break;
    }
    if (cp >= 0xF5D6 && cp <= 0xF5ED) {
        // U+F5E0, for example, is entry 10: the arc of U+256E, then a horizontal line over it.
        const BranchParts& p = kBranch[cp - 0xF5D6];
        auto line = [&] {
            if (p.line) lightLine(m, c, p.line == 'h' ? horizontal : vertical);
        };
        if (!p.lineLast) line();
        for (std::uint32_t corner : p.arcs) {
            if (!corner) continue;
            // The subtraction gives 0-3, so `BoxCorner` must list its values in the order of
            // U+256D-U+2570.
            if (auto s = BoxSprites::arc(m, c, BoxCorner(corner - 0x256D)); !s) return s;
        }
        if (p.lineLast) line();
        return {};
    }
    if (cp >= 0xF5EE && cp <= 0xF60D) {
        const std::uint32_t i = cp - 0xF5EE;
        // U+F5F4 gives i 6: entry 3, right and left arms, and filled because 6 is even. U+F5F5 has
        // the same arms with a ring.
        return node(m, c, std::uint8_t(kNodeArms[i / 2] | ((i % 2) == 0 ? branchFilled : 0)));
    }
    return {};
}

}  // namespace quorrel::font
