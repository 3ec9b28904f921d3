// Symbols for Legacy Computing U+1FB00-U+1FBEF: sextants, smooth mosaics, triangular
// blocks, eighth strips and frames, shades, checkerboards, hatches, diamond and diagonal
// segments, negative characters, thirds, and half and quarter circles.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "font/SpriteFace.h"

namespace quorrel::font {

using canvas::PathNode;
using canvas::Point;

namespace {

struct Box {
    std::uint32_t w, h;
};
Box cellBox(const GridMetrics& m) { return {m.cellWidth, m.cellHeight}; }

constexpr double kThird = 0.3333333333333333, kTwoThirds = 0.6666666666666666;

// Smooth mosaics: bit k selects point Pk of the cell outline, visited in point order.
constexpr std::uint16_t mask(std::initializer_list<int> points) {
    // Only membership is recorded, so the order inside a list has no effect. The highest point, 9,
    // fits in the 16 bits.
    std::uint16_t m = 0;
    for (int p : points) m = std::uint16_t(m | (1u << p));
    return m;
}
// Indexed by the offset from U+1FB3C, so the 44 entries reach U+1FB67. The first, {2, 3, 4}, joins
// two points on the left side to the bottom middle and gives a small triangle in the lower left
// corner.
constexpr std::uint16_t kMosaic[44] = {
    mask({2, 3, 4}),       mask({2, 3, 5}),       mask({1, 3, 4}),       mask({1, 3, 5}),       mask({0, 3, 4}),
    mask({1, 3, 5, 8, 9}), mask({1, 3, 5, 8}),    mask({2, 3, 5, 8, 9}), mask({2, 3, 5, 8}),    mask({3, 5, 8, 9}),
    mask({2, 3, 5, 7}),    mask({4, 5, 6}),       mask({3, 5, 6}),       mask({4, 5, 7}),       mask({3, 5, 7}),
    mask({4, 5, 8}),       mask({0, 3, 5, 7, 9}), mask({0, 3, 5, 7}),    mask({0, 3, 5, 6, 9}), mask({0, 3, 5, 6}),
    mask({0, 3, 5, 9}),    mask({1, 3, 5, 6}),    mask({0, 2, 4, 5, 8}), mask({0, 2, 5, 8}),    mask({0, 1, 4, 5, 8}),
    mask({0, 1, 5, 8}),    mask({0, 4, 5, 8}),    mask({0, 1, 9}),       mask({0, 1, 8}),       mask({0, 2, 9}),
    mask({0, 2, 8}),       mask({0, 3, 9}),       mask({0, 2, 7, 8}),    mask({0, 3, 4, 6, 8}), mask({0, 3, 6, 8}),
    mask({0, 3, 4, 7, 8}), mask({0, 3, 7, 8}),    mask({0, 3, 4, 8}),    mask({7, 8, 9}),       mask({0, 7, 8}),
    mask({6, 8, 9}),       mask({0, 6, 8}),       mask({5, 8, 9}),       mask({0, 1, 6, 8}),
};

// Works on what has been drawn so far, so the positive shape has to be on the canvas before this
// call.
void invertAndClip(SpriteCanvas& c) {
    c.invert();
    c.clipToCell();
}

// The four segments of the centre diamond: A, B, C, D.
void diamondSegments(const GridMetrics& m, SpriteCanvas& c, unsigned which) {
    const auto [w, h] = cellBox(m);
    // The divisions are integer ones, which keeps the diamond's tips on whole pixels and rounds
    // odd sizes up: a width of 9 gives 5, a width of 8 gives 4.
    const double cx = (w + 1) / 2, my = (h + 1) / 2, t = m.boxThickness;
    // The row number is the bit in `which`: 1 is the upper left side, 2 the upper right, 4 the
    // lower left and 8 the lower right.
    const Point ends[4][2] = {
        {{cx, 0}, {0, my}}, {{cx, 0}, {double(w), my}}, {{cx, double(h)}, {0, my}}, {{cx, double(h)}, {double(w), my}}};
    // The stroke status is dropped, so a segment that fails is missing from the sprite while the
    // caller still reports success.
    for (int s = 0; s < 4; ++s)
        if (which & (1u << s)) (void)c.strokeSegment(ends[s][0], ends[s][1], t);
}

// A full circle through a vector canvas, filled or stroked; the path is released on every exit.
Status circle(SpriteCanvas& c, double cx, double cy, double r, bool fill, double lineWidth) {
    canvas::Canvas v = c.vectorCanvas();
    // Each later step runs only if the one before it succeeded, so the first error is the one
    // returned, and there is no early return that would skip deinit.
    Status s = canvas::Canvas::arc(v.sink(), v.path.transform, true, cx, cy, r, 0, 6.283185307179586, 0.1);
    if (s) s = v.closePath();
    if (s) {
        v.lineWidth = lineWidth;
        s = fill ? v.fill() : v.stroke();
    }
    v.deinit();
    return s;
}

}  // namespace

Status LegacySprites::drawSextant(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    const auto [w, h] = cellBox(m);
    // p holds one bit per sixth, left to right and top to bottom. The code points leave out
    // patterns 21 (left column) and 42 (right column), which are the half blocks, and i / 20 steps
    // over them: i = 19 gives 20, i = 20 gives 22, i = 40 gives 43. U+1FB14 has i = 20, so p = 22
    // sets bits 1, 2 and 4: top right, middle left and bottom left.
    const std::uint32_t i = cp - 0x1FB00, p = i + i / 20 + 1;
    const double ys[4] = {0, kThird, kTwoThirds, 1};
    for (unsigned k = 0; k < 6; ++k) {
        if (!((p >> k) & 1)) continue;
        const double x0 = (k % 2) ? 0.5 : 0, row = k / 2;
        c.fillFraction(w, h, x0, x0 + 0.5, ys[int(row)], ys[int(row) + 1]);
    }
    return {};
}

Status LegacySprites::drawSmoothMosaic(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    const double w = m.cellWidth, h = m.cellHeight;
    // The points go down the left side, along the bottom, up the right side and back along the
    // top. Bit numbers in kMosaic refer to this order, so the two tables must change together.
    const Point points[10] = {{0, 0}, {0, h * kThird},     {0, h * kTwoThirds}, {0, h}, {w * 0.5, h},
                              {w, h}, {w, h * kTwoThirds}, {w, h * kThird},     {w, 0}, {w * 0.5, 0}};
    Point polygon[10];
    std::size_t n = 0;
    const std::uint16_t sel = kMosaic[cp - 0x1FB3C];
    // Collecting in ascending order follows the outline, which keeps the polygon's sides from
    // crossing. Each point is taken at most once, so ten slots are enough.
    for (int k = 0; k < 10; ++k)
        if (sel & (1u << k)) polygon[n++] = points[k];
    return c.fillPolygon(std::span<const Point>(polygon, n));
}

Status LegacySprites::fillCentreTriangle(CellSide side, std::uint32_t w, std::uint32_t h, SpriteCanvas& c) {
    // Dividing by 2.0 keeps the half for roundAway to settle; a width of 9 passes 4.5, not 4. All
    // four sides use the same centre, so opposite triangles meet in one point.
    const Point centre{double(roundAway(w / 2.0)), double(roundAway(h / 2.0))};
    const double W = w, H = h;
    switch (side) {
    case CellSide::left: return c.fillPolygon({centre, {0, 0}, {0, H}});
    case CellSide::upper: return c.fillPolygon({centre, {W, 0}, {0, 0}});
    case CellSide::right: return c.fillPolygon({centre, {W, H}, {W, 0}});
    case CellSide::lower: return c.fillPolygon({centre, {0, H}, {W, H}});
    }
    return {};
}

Status LegacySprites::drawTriangularBlock(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                          GridMetrics m) {
    const auto [w, h] = cellBox(m);
    const bool negative = cp <= 0x1FB6B;
    // Both runs of four code points go left, upper, right, lower, so the cast relies on CellSide
    // numbering its sides in that order from 0. U+1FB69 and U+1FB6D both give 1, the first as the
    // inverted form.
    const CellSide side = CellSide((cp - 0x1FB68) % 4);
    if (auto s = fillCentreTriangle(side, w, h, c); !s) return s;
    if (negative) invertAndClip(c);
    return {};
}

Status LegacySprites::drawVerticalEighth(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                         GridMetrics m) {
    const auto [w, h] = cellBox(m);
    // Counting starts one code point early because the first strip here is the second eighth:
    // U+1FB70 gives k = 1 and covers 1/8 to 2/8. k is a double so that the divisions keep their
    // fractions.
    const double k = cp - 0x1FB6F;
    c.fillFraction(w, h, k / 8, (k + 1) / 8, 0, 1);
    return {};
}

Status LegacySprites::drawHorizontalEighth(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                           GridMetrics m) {
    const auto [w, h] = cellBox(m);
    // As with the vertical strips, the first code point, U+1FB76, gives k = 1, the second eighth
    // from the top.
    const double k = cp - 0x1FB75;
    c.fillFraction(w, h, 0, 1, k / 8, (k + 1) / 8);
    return {};
}

void LegacySprites::drawCheckerboard(std::uint32_t w, std::uint32_t h, SpriteCanvas& c, unsigned phase) noexcept {
    if (w == 0) return;
    // Four columns are fixed, and the row count is chosen to make the fields nearly square: an 8
    // by 18 cell gets 9 rows of 2 px. A cell far wider than it is high can round to 0 rows and
    // stays empty.
    const std::int64_t rowsOfSquares = roundAway(double(h) / double(w) * 4);
    if (rowsOfSquares <= 0) return;
    const std::int64_t cols[5] = {0, w / 4, w / 2, std::int64_t(3) * w / 4, w};
    for (std::int64_t i = 0; i < rowsOfSquares; ++i) {
        // Multiplying before dividing makes each row start where the previous one ends, so
        // leftover pixels are spread out: height 20 in 9 rows has edges at 0, 2, 4, 6, 8, 11, 13,
        // 15, 17 and 20.
        const std::int64_t y0 = std::int64_t(h) * i / rowsOfSquares, y1 = std::int64_t(h) * (i + 1) / rowsOfSquares;
        for (int j = 0; j < 4; ++j) {
            // Below 4 px, w / 4 is 0 and the first column has no width.
            if (j == 0 && w < 4) continue;
            // The two phases fill complementary fields; phase 0 includes the top left one.
            if ((i + j) % 2 == phase) c.rect(cols[j], y0, cols[j + 1], y1);
        }
    }
}

Status LegacySprites::drawBlockAndShade(std::uint32_t cp, SpriteCanvas& c, std::uint32_t W, std::uint32_t H,
                                        GridMetrics m) {
    const std::int64_t w = m.cellWidth, h = m.cellHeight;
    auto n = [](std::int64_t size, double f) { return roundAway(double(size) * f); };
    auto left = [&](double f, std::uint8_t a = 255) { c.rect(0, 0, n(w, f), h, a); };
    // The size is rounded first and then taken off the far edge, so a right bar is as thick as the
    // left bar of the same fraction: at width 10, 0.125 gives 1 px on either side.
    auto right = [&](double f, std::uint8_t a = 255) { c.rect(w - n(w, f), 0, w, h, a); };
    auto upper = [&](double f, std::uint8_t a = 255) { c.rect(0, 0, w, n(h, f), a); };
    auto lower = [&](double f, std::uint8_t a = 255) { c.rect(0, h - n(h, f), w, h, a); };
    auto whole = [&](std::uint8_t a) { c.rect(0, 0, w, h, a); };
    // 1/8 and 1/2 are absent because those blocks are encoded elsewhere in Unicode. The index is
    // the offset in either run, so U+1FB84 fills the upper 0.625.
    constexpr double kEighths[5] = {0.25, 0.375, 0.625, 0.75, 0.875};
    if (cp >= 0x1FB82 && cp <= 0x1FB86) {
        upper(kEighths[cp - 0x1FB82]);
        return {};
    }
    if (cp >= 0x1FB87 && cp <= 0x1FB8B) {
        right(kEighths[cp - 0x1FB87]);
        return {};
    }
    switch (cp) {
    case 0x1FB7C: left(0.125), lower(0.125); break;
    case 0x1FB7D: left(0.125), upper(0.125); break;
    case 0x1FB7E: right(0.125), upper(0.125); break;
    case 0x1FB7F: right(0.125), lower(0.125); break;
    case 0x1FB80: upper(0.125), lower(0.125); break;
    case 0x1FB81:
        // The strips are eighths 1, 3, 5 and 8, so the last gap is two eighths high and the others
        // one.
        for (auto [y0, y1] : {std::pair{0.0, 0.125}, {0.25, 0.375}, {0.5, 0.625}, {0.875, 1.0}})
            c.fillFraction(m.cellWidth, m.cellHeight, 0, 1, y0, y1);
        break;
    case 0x1FB8C: left(0.5, 128); break;
    case 0x1FB8D: right(0.5, 128); break;
    case 0x1FB8E: upper(0.5, 128); break;
    case 0x1FB8F: lower(0.5, 128); break;
    case 0x1FB90: whole(128); break;
    case 0x1FB91: whole(128), upper(0.5); break;
    case 0x1FB92: whole(128), lower(0.5); break;
    case 0x1FB94: whole(128), right(0.5); break;
    case 0x1FB95: drawCheckerboard(m.cellWidth, m.cellHeight, c, 0); break;
    case 0x1FB96: drawCheckerboard(m.cellWidth, m.cellHeight, c, 1); break;
    case 0x1FB97:
        // This case uses the passed size, unlike the others, which use the metrics. It fills the
        // second and fourth quarters: a height of 18 gives rows 4 to 9 and 13 to 18. The product
        // below is widened to 64 bits before it is divided.
        c.rect(0, H / 4, W, H / 2);
        c.rect(0, std::int64_t(3) * H / 4, W, H);
        break;
    default: break;  // U+1FB93 is empty
    }
    return {};
}

Status LegacySprites::drawHatch(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    const auto [w, h] = cellBox(m);
    const std::uint32_t t = m.boxThickness;
    // The clip is set up before drawing because the strokes start and end up to about a cell width
    // outside the cell.
    c.clipToCell();
    if (t == 0) return {};
    // The number of strokes per cell width, leaving a gap about as wide as the stroke: width 8 and
    // thickness 1 give k = 4 and a spacing of 2. A cell narrower than two strokes gives 0 and is
    // left empty, which also avoids dividing by zero below.
    const std::int64_t k = w / (2 * std::uint64_t(t));
    if (k == 0) return {};
    const double s = double(roundAway(double(w) / double(k)));
    // A slanted stroke spans a full cell width, so starts from about -w to +w are needed to fill
    // both corners: with k = 4 and a spacing of 2, nine strokes start at -8, -6 and so on up to 8.
    for (std::int64_t i = 0; i <= 2 * k; ++i) {
        const double x = s * double(i - k);
        if (cp == 0x1FB98) (void)c.strokeSegment({x, 0}, {x + w, double(h)}, t);
        else (void)c.strokeSegment({x + w, 0}, {x, double(h)}, t);
    }
    return {};
}

Status LegacySprites::drawTriangleShade(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                        GridMetrics m) {
    const auto [w, h] = cellBox(m);
    const double W = w, H = h;
    switch (cp) {
    case 0x1FB9A:
        if (auto s = fillCentreTriangle(CellSide::upper, w, h, c); !s) return s;
        return fillCentreTriangle(CellSide::lower, w, h, c);
    case 0x1FB9B:
        if (auto s = fillCentreTriangle(CellSide::left, w, h, c); !s) return s;
        return fillCentreTriangle(CellSide::right, w, h, c);
    // The four shaded halves go clockwise from the upper left corner and, unlike the solid pairs
    // above, are drawn at an alpha of 128.
    case 0x1FB9C: return c.fillPolygon({{0, 0}, {0, H}, {W, 0}}, 128);
    case 0x1FB9D: return c.fillPolygon({{0, 0}, {W, H}, {W, 0}}, 128);
    case 0x1FB9E: return c.fillPolygon({{0, H}, {W, H}, {W, 0}}, 128);
    case 0x1FB9F: return c.fillPolygon({{0, 0}, {0, H}, {W, H}}, 128);
    default: return {};
    }
}

Status LegacySprites::drawDiamondSegments(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                          GridMetrics m) {
    // These values must match the bit order in diamondSegments. U+1FBA4, for example, selects A |
    // C, the two sides on the left.
    enum : unsigned { A = 1, B = 2, C = 4, D = 8 };
    constexpr unsigned kSets[15] = {A,     B,     C,         D,         A | C,     B | D,     C | D,        A | B,
                                    A | D, B | C, B | C | D, A | C | D, A | B | D, A | B | C, A | B | C | D};
    diamondSegments(m, c, kSets[cp - 0x1FBA0]);
    return {};
}

Status LegacySprites::drawLineWithStroke(std::uint32_t, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    BoxSprites::lines(m, c, 0x66);
    return {};
}

Status LegacySprites::drawNegative(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    switch (cp) {
    case 0x1FBBD:
        BoxSprites::diagonal(m, c, BoxDiagonal::upperRightToLowerLeft);
        BoxSprites::diagonal(m, c, BoxDiagonal::upperLeftToLowerRight);
        break;
    case 0x1FBBE: diamondSegments(m, c, 8); break;
    case 0x1FBBF: diamondSegments(m, c, 15); break;
    // Returning here skips the inversion, so an unexpected code point does not turn an empty
    // canvas into a full one.
    default: return {};
    }
    invertAndClip(c);
    return {};
}

Status LegacySprites::drawThirdBlock(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t, GridMetrics m) {
    // Any code point other than U+1FBCE gets one third: at width 10 the two blocks are 7 and 3 px
    // wide.
    const double f = cp == 0x1FBCE ? kTwoThirds : kThird;
    c.rect(0, 0, roundAway(double(m.cellWidth) * f), m.cellHeight);
    return {};
}

Status LegacySprites::drawDiagonalSegments(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                           GridMetrics m) {
    // The midpoints keep their fractions here, unlike the whole-pixel centre of the diamond: a
    // width of 9 gives 4.5.
    const double w = m.cellWidth, h = m.cellHeight, mx = w / 2, my = h / 2, t = m.boxThickness;
    struct Segments {
        Point p[3];  // a path through two or three points, stroked as separate segments
        int count;
    };
    const Segments table[16] = {
        {{{w, my}, {0, h}}, 2},          {{{w, 0}, {0, my}}, 2},          {{{0, 0}, {w, my}}, 2},
        {{{0, my}, {w, h}}, 2},          {{{0, 0}, {mx, h}}, 2},          {{{mx, 0}, {w, h}}, 2},
        {{{w, 0}, {mx, h}}, 2},          {{{mx, 0}, {0, h}}, 2},          {{{0, 0}, {mx, my}, {w, 0}}, 3},
        {{{w, 0}, {mx, my}, {w, h}}, 3}, {{{0, h}, {mx, my}, {w, h}}, 3}, {{{0, 0}, {mx, my}, {0, h}}, 3},
        {{{0, 0}, {mx, h}, {w, 0}}, 3},  {{{w, 0}, {0, my}, {w, h}}, 3},  {{{0, h}, {mx, 0}, {w, h}}, 3},
        {{{0, 0}, {w, my}, {0, h}}, 3},
    };
    // Indexed from U+1FBD0. Entry 8, U+1FBD8, runs from the top left corner to the centre and on
    // to the top right corner.
    const Segments& s = table[cp - 0x1FBD0];
    // Stopping at count keeps the unused third point of the two-point entries, which is never set,
    // from being drawn.
    for (int i = 0; i + 1 < s.count; ++i) (void)c.strokeSegment(s.p[i], s.p[i + 1], t);
    return {};
}

Status LegacySprites::strokeEdgeCircle(CellSide edge, const GridMetrics& m, SpriteCanvas& c) {
    c.clipToCell();
    const double w = m.cellWidth, h = m.cellHeight, t = m.boxThickness;
    // Half the stroke lies outside the radius, so t / 2 is taken off to keep the outer rim within
    // the shorter side: 8 by 18 with thickness 2 gives r = 3 and a rim at 4. Metrics from calc
    // keep the thickness within the shorter side, so r does not go below 0.
    const double r = std::min(w, h) / 2 - t / 2;
    Point centre;
    switch (edge) {
    case CellSide::left: centre = {0, h / 2}; break;
    case CellSide::upper: centre = {w / 2, 0}; break;
    case CellSide::right: centre = {w, h / 2}; break;
    case CellSide::lower: centre = {w / 2, h}; break;
    }
    return circle(c, centre.x, centre.y, r, false, t);
}

Status LegacySprites::drawCircleAndQuarter(std::uint32_t cp, SpriteCanvas& c, std::uint32_t, std::uint32_t,
                                           GridMetrics m) {
    const std::int64_t w = m.cellWidth, h = m.cellHeight;
    const double fw = double(w), fh = double(h);
    switch (cp) {
    case 0x1FBE0: (void)strokeEdgeCircle(CellSide::upper, m, c); return {};
    case 0x1FBE1: (void)strokeEdgeCircle(CellSide::right, m, c); return {};
    case 0x1FBE2: (void)strokeEdgeCircle(CellSide::lower, m, c); return {};
    case 0x1FBE3: (void)strokeEdgeCircle(CellSide::left, m, c); return {};
    default: break;
    }
    if (cp >= 0x1FBE4 && cp <= 0x1FBE7) {
        const std::int64_t hw = roundAway(fw / 2), hh = roundAway(fh / 2);
        if (hw == 0 || hh == 0) return {};
        // The block is centred along its edge, and an odd leftover pixel goes to the right or
        // bottom: width 10 gives hw = 5 and x0 = 2, leaving 2 px on the left and 3 on the right.
        const std::int64_t x0 = (w - hw) / 2, y0 = (h - hh) / 2;
        switch (cp) {
        case 0x1FBE4: c.rect(x0, 0, x0 + hw, hh); break;
        case 0x1FBE5: c.rect(x0, h - hh, x0 + hw, h); break;
        case 0x1FBE6: c.rect(0, y0, hw, y0 + hh); break;
        case 0x1FBE7: c.rect(w - hw, y0, w, y0 + hh); break;
        }
        return {};
    }
    // The first four centres are edge midpoints, which leave half circles after clipping; the last
    // four are corners, which leave quarter circles.
    const Point centres[8] = {{fw / 2, 0}, {fw, fh / 2}, {fw / 2, fh}, {0, fh / 2}, {fw, 0}, {0, fh}, {fw, fh}, {0, 0}};
    // Guards the index into centres; other code points draw nothing and still report success.
    if (cp < 0x1FBE8 || cp > 0x1FBEF) return {};
    c.clipToCell();
    const Point p = centres[cp - 0x1FBE8];
    (void)circle(c, p.x, p.y, std::min(fw, fh) / 2, true, 0);
    return {};
}

}  // namespace quorrel::font
