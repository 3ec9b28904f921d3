/*
 * Chooses how a codepoint's glyph is scaled and aligned, and computes the rectangle it ends up in.
 * forCodepoint searches the constant tables below, the most specific first, and falls back to
 * symbolFit or plain. apply works on the glyph's whole group: it widens the glyph's box to the
 * group, scales and aligns that, then returns the glyph's share. No function keeps state between
 * calls, so they may run in any order.
 */
#include "font/GlyphConstraint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "terminal/page/Wyhash.h"

namespace quorrel::font {

using S = ConstraintSize;
using A = ConstraintAlign;
using Hb = ConstraintHeight;

GlyphConstraint GlyphConstraint::symbolFit() noexcept {
    GlyphConstraint c;
    c.size = S::fit;
    return c;
}

// Each 0.025 is taken off once for the whole span, not per cell: over two cells of a face 10 wide,
// the target width is 10 * (2 - 0.05) = 19.5.
GlyphConstraint GlyphConstraint::colorGlyph() noexcept {
    GlyphConstraint c;
    c.size = S::cover;
    c.alignVertical = A::center;
    c.alignHorizontal = A::center;
    c.padLeft = 0.025;
    c.padRight = 0.025;
    return c;
}

// Centres on the first cell even when a second is free, and measures height against the icon
// heights of GridMetrics instead of the face height.
GlyphConstraint GlyphConstraint::icon() noexcept {
    GlyphConstraint c;
    c.size = S::fitCover1;
    c.alignVertical = A::center1;
    c.alignHorizontal = A::center1;
    c.heightBasis = Hb::icon;
    return c;
}

namespace {

struct Run {
    std::uint32_t first, last;
};

// Codepoints drawn with the icon constraint.
constexpr Run iconRuns[] = {
    {0x23FB, 0x23FE}, {0x2665, 0x2665}, {0x26A1, 0x26A1}, {0x2B58, 0x2B58}, {0xE000, 0xE00A}, {0xE200, 0xE2A9},
    {0xE300, 0xE3E3}, {0xE5FA, 0xE6B8}, {0xE700, 0xE8EF}, {0xEA60, 0xEA88}, {0xEA8A, 0xEA8C}, {0xEA8F, 0xEAC7},
    {0xEAC9, 0xEAC9}, {0xEACC, 0xEB09}, {0xEB0B, 0xEB4E}, {0xEB50, 0xEC1E}, {0xED00, 0xEDFF}, {0xEE0C, 0xEFCE},
    {0xF000, 0xF0DB}, {0xF0DF, 0xF381}, {0xF400, 0xF533},
};

struct Row {
    std::uint32_t first, last;
    S size;
    A vertical, horizontal;
    std::uint8_t maxCells;
    Hb basis;
    double pads[4];   // top, left, right, bottom
    double maxXy;     // 0: none
    // The glyph's share of its group, with y up from the bottom. 0xF0DE has relativeY 0.571256 and
    // relativeHeight 0.428744, which add up to 1, so it fills the top of its group, while 0xF0DD
    // lies at the bottom.
    double group[4];  // relativeWidth, relativeHeight, relativeX, relativeY
};

constexpr double P1[4] = {-0.005, -0.03, -0.03, -0.005};
constexpr double P2[4] = {-0.005, -0.025, -0.025, -0.005};
constexpr double P3[4] = {-0.005, -0.01, -0.01, -0.005};
constexpr double P4[4] = {0.015, 0.015, 0.015, 0.015};
#define PADS(p) \
    { p[0], p[1], p[2], p[3] }
#define NOPAD \
    { 0, 0, 0, 0 }
#define ONE \
    { 1, 1, 0, 0 }

// The codepoints with constraints of their own, in codepoint order.
constexpr Row constraintRows[] = {
    {0x2630, 0x2630, S::cover, A::center1, A::center1, 1, Hb::icon, {0.05, 0.05, 0.05, 0.05}, 0, ONE},
    {0x276C,
     0x276D,
     S::cover,
     A::center1,
     A::center1,
     1,
     Hb::face,
     {0.15, 0, 0, 0.15},
     0,
     {0.714286, 0.891061, 0.142857, 0.0349162}},
    {0x276E,
     0x276F,
     S::cover,
     A::center1,
     A::center1,
     1,
     Hb::face,
     {0.15, 0, 0, 0.15},
     0,
     {0.988571, 0.891061, 0.00571429, 0.0125698}},
    {0x2770, 0x2771, S::cover, A::center1, A::center1, 1, Hb::face, {0.15, 0, 0, 0.15}, 0, ONE},
    {0xE0A0, 0xE0A3, S::fitCover1, A::center1, A::center1, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0B0, 0xE0B0, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P1), 0.7, ONE},
    {0xE0B1, 0xE0B1, S::stretch, A::center1, A::start, 1, Hb::face, NOPAD, 0.7, ONE},
    {0xE0B2, 0xE0B2, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P1), 0.7, ONE},
    {0xE0B3, 0xE0B3, S::stretch, A::center1, A::end, 1, Hb::face, NOPAD, 0.7, ONE},
    {0xE0B4, 0xE0B4, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P1), 0.59, ONE},
    {0xE0B5, 0xE0B5, S::stretch, A::center1, A::start, 1, Hb::face, NOPAD, 0.5, ONE},
    {0xE0B6, 0xE0B6, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P1), 0.59, ONE},
    {0xE0B7, 0xE0B7, S::stretch, A::center1, A::end, 1, Hb::face, NOPAD, 0.5, ONE},
    {0xE0B8, 0xE0B8, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P2), 0, ONE},
    {0xE0B9, 0xE0B9, S::stretch, A::center1, A::start, 1, Hb::face, NOPAD, 0, ONE},
    {0xE0BA, 0xE0BA, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P2), 0, ONE},
    {0xE0BB, 0xE0BB, S::stretch, A::center1, A::end, 1, Hb::face, NOPAD, 0, ONE},
    {0xE0BC, 0xE0BC, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P2), 0, ONE},
    {0xE0BD, 0xE0BD, S::stretch, A::center1, A::start, 1, Hb::face, NOPAD, 0, ONE},
    {0xE0BE, 0xE0BE, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P2), 0, ONE},
    {0xE0BF, 0xE0BF, S::stretch, A::center1, A::end, 1, Hb::face, NOPAD, 0, ONE},
    {0xE0C0, 0xE0C0, S::stretch, A::center1, A::start, 2, Hb::face, PADS(P2), 0, ONE},
    {0xE0C1, 0xE0C1, S::stretch, A::center1, A::start, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0C2, 0xE0C2, S::stretch, A::center1, A::end, 2, Hb::face, PADS(P2), 0, ONE},
    {0xE0C3, 0xE0C3, S::stretch, A::center1, A::end, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0C4, 0xE0C4, S::stretch, A::center1, A::start, 2, Hb::face, PADS(P4), 0.86, ONE},
    {0xE0C5, 0xE0C5, S::stretch, A::center1, A::end, 2, Hb::face, PADS(P4), 0.86, ONE},
    {0xE0C6, 0xE0C6, S::stretch, A::center1, A::start, 2, Hb::face, PADS(P4), 0.78, ONE},
    {0xE0C7, 0xE0C7, S::stretch, A::center1, A::end, 2, Hb::face, PADS(P4), 0.78, ONE},
    {0xE0C8, 0xE0C8, S::stretch, A::center1, A::start, 2, Hb::face, PADS(P2), 0, ONE},
    {0xE0CA, 0xE0CA, S::stretch, A::center1, A::end, 2, Hb::face, PADS(P2), 0, ONE},
    {0xE0CC, 0xE0CC, S::stretch, A::center1, A::start, 2, Hb::face, PADS(P3), 0.85, ONE},
    {0xE0CD, 0xE0CD, S::stretch, A::center1, A::start, 2, Hb::face, NOPAD, 0.865, ONE},
    {0xE0CE, 0xE0CE, S::fitCover1, A::center1, A::start, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0CF, 0xE0CF, S::fitCover1, A::center1, A::center1, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0D0, 0xE0D1, S::fitCover1, A::center1, A::start, 2, Hb::face, NOPAD, 0, ONE},
    {0xE0D2, 0xE0D2, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P3), 0.7, ONE},
    {0xE0D4, 0xE0D4, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P3), 0.7, ONE},
    {0xE0D6, 0xE0D6, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P2), 0.7, ONE},
    {0xE0D7, 0xE0D7, S::stretch, A::center1, A::end, 1, Hb::face, PADS(P2), 0.7, ONE},
    {0xEE00,
     0xEE00,
     S::stretch,
     A::center1,
     A::end,
     1,
     Hb::face,
     PADS(P2),
     0,
     {0.868117, 0.862669, 0.131439, 0.0686654}},
    {0xEE01,
     0xEE01,
     S::stretch,
     A::center1,
     A::center1,
     1,
     Hb::face,
     {-0.005, -0.05, -0.05, -0.005},
     0,
     {1, 0.862669, 0, 0.0686654}},
    {0xEE02, 0xEE02, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P2), 0, {0.868561, 0.862669, 0, 0.0686654}},
    {0xEE03,
     0xEE03,
     S::stretch,
     A::center1,
     A::end,
     1,
     Hb::face,
     PADS(P2),
     0,
     {0.868117, 0.862669, 0.131439, 0.0686654}},
    {0xEE04,
     0xEE04,
     S::stretch,
     A::center1,
     A::center1,
     1,
     Hb::face,
     {-0.005, -0.05, -0.05, -0.005},
     0,
     {1, 0.862669, 0, 0.0686654}},
    {0xEE05, 0xEE05, S::stretch, A::center1, A::start, 1, Hb::face, PADS(P2), 0, {0.868561, 0.862669, 0, 0.0686654}},
    {0xEE06,
     0xEE06,
     S::cover,
     A::center1,
     A::center1,
     1,
     Hb::face,
     PADS(P4),
     0,
     {0.705942, 0.223452, 0.147029, 0.776548}},
    {0xEE07, 0xEE07, S::cover, A::center1, A::center1, 1, Hb::face, PADS(P4), 0, {0.5, 0.749874, 0.5, 0.250126}},
    {0xEE08, 0xEE08, S::cover, A::center1, A::center1, 1, Hb::face, PADS(P4), 0, {0.629909, 0.853548, 0.370091, 0}},
    {0xEE09, 0xEE09, S::cover, A::center1, A::center1, 1, Hb::face, PADS(P4), 0, {1, 0.499748, 0, 0}},
    {0xEE0A, 0xEE0A, S::cover, A::center1, A::center1, 1, Hb::face, PADS(P4), 0, {0.629909, 0.853548, 0, 0}},
    {0xEE0B, 0xEE0B, S::cover, A::center1, A::center1, 1, Hb::face, PADS(P4), 0, {0.5, 0.749874, 0, 0.250126}},
    {0xF0DC, 0xF0DC, S::fitCover1, A::none, A::center1, 2, Hb::icon, NOPAD, 0, ONE},
    {0xF0DD, 0xF0DD, S::fitCover1, A::none, A::center1, 2, Hb::icon, NOPAD, 0, {1, 0.427536, 0, 0.00120773}},
    {0xF0DE, 0xF0DE, S::fitCover1, A::none, A::center1, 2, Hb::icon, NOPAD, 0, {1, 0.428744, 0, 0.571256}},
};

// Icon glyphs whose group placement is known here; the rest of the grouped icons are placed
// as whole icons until their font is available.
struct Group {
    std::uint32_t codepoint;
    double group[4];
};
constexpr Group iconGroups[] = {
    {0xE300, {1, 0.898438, 0, 0.0986328}},
    {0xE302, {1, 0.764648, 0, 0.231445}},
    {0xEA61, {0.751302, 0.929157, 0.0846354, 0.0708427}},
};

bool inRuns(std::uint32_t cp, std::span<const Run> runs) noexcept {
    for (const Run& r : runs)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

}  // namespace

bool isSymbol(std::uint32_t cp) noexcept {
    constexpr Run symbols[] = {{0x2190, 0x21FF},   {0x2460, 0x24FF},   {0x2600, 0x27BF},
                               {0xE000, 0xF8FF},   {0x1F100, 0x1F1FF}, {0x1F300, 0x1F64F},
                               {0x1F680, 0x1F6FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}};
    return inRuns(cp, symbols);
}

bool isSpriteDrawn(std::uint32_t cp) noexcept {
    constexpr Run sprites[] = {{0x2500, 0x259F}, {0xE0B0, 0xE0D7}, {0x1CC00, 0x1CEBF}, {0x1FB00, 0x1FBFF}};
    return inRuns(cp, sprites);
}

GlyphConstraint GlyphConstraint::forCodepoint(std::uint32_t cp) noexcept {
    if (cp <= 0xFFFF) {
        // Finds the first row that starts after cp, so only the row before it can contain cp; this
        // relies on rows sorted by first that do not overlap. 0xE0A2 stops at 0xE0B0 and matches
        // the row 0xE0A0 to 0xE0A3. 0xE0C9 lands on the row 0xE0C8, whose last is smaller, and
        // ends up with symbolFit.
        auto row = std::upper_bound(std::begin(constraintRows), std::end(constraintRows), cp,
                                    [](std::uint32_t v, const Row& r) { return v < r.first; });
        if (row != std::begin(constraintRows) && cp <= std::prev(row)->last) {
            const Row& r = *std::prev(row);
            GlyphConstraint c;
            c.size = r.size;
            c.alignVertical = r.vertical;
            c.alignHorizontal = r.horizontal;
            c.maxConstraintWidth = r.maxCells;
            c.heightBasis = r.basis;
            c.padTop = r.pads[0], c.padLeft = r.pads[1], c.padRight = r.pads[2], c.padBottom = r.pads[3];
            // Zero means no limit, so the optional stays empty and apply skips the aspect check.
            if (r.maxXy > 0) c.maxXyRatio = r.maxXy;
            c.relativeWidth = r.group[0], c.relativeHeight = r.group[1];
            c.relativeX = r.group[2], c.relativeY = r.group[3];
            return c;
        }
        // Searched before isSymbol is asked, because many of these codepoints are symbols too:
        // 0x2665 must get the icon constraint, not symbolFit.
        for (const Run& run : iconRuns)
            if (cp >= run.first && cp <= run.last) {
                GlyphConstraint c = icon();
                for (const Group& g : iconGroups)
                    if (g.codepoint == cp) {
                        c.relativeWidth = g.group[0], c.relativeHeight = g.group[1];
                        c.relativeX = g.group[2], c.relativeY = g.group[3];
                    }
                return c;
            }
    }
    return isSymbol(cp) ? symbolFit() : plain();
}

// Derives scale factors from the space that k cells offer, aligns the scaled group, then cuts the
// glyph's part out of it. The box's width and height and the relative sizes must not be zero,
// since they end up as divisors.
GlyphConstraint::Rect GlyphConstraint::apply(Rect rect, const GridMetrics& m,
                                             std::uint8_t availableCells) const noexcept {
    const double fw = m.faceWidth, fh = m.faceHeight, fy = m.faceY, cw = m.cellWidth;
    // Recovers the group from the glyph: a glyph 5 wide at x 7 with relativeWidth 0.5 and
    // relativeX 0.5 belongs to a group 10 wide that starts at 7 - 0.5 * 10 = 2.
    const double gw = rect.width / relativeWidth, gh = rect.height / relativeHeight;
    const double gx = rect.x - relativeX * gw, gy = rect.y - relativeY * gh;

    unsigned k = std::min<unsigned>(maxConstraintWidth, availableCells);
    // A stretched glyph stays in one cell when the face is nearly as wide as it is high: 19 by 20
    // gives 19 > 18.
    if (size == S::stretch && fw > 0.9 * fh) k = 1;
    // Zero available cells still leave one cell to work with.
    k = std::max(k, 1u);
    const double hk = heightBasis == Hb::icon ? (k >= 2 ? m.iconHeight : m.iconHeightSingle) : fh;
    const double h1Basis = heightBasis == Hb::icon ? m.iconHeightSingle : fh;

    const double wk = fw * (k - padLeft - padRight) / gw;
    const double hkScale = hk * (1 - padTop - padBottom) / gh;
    const double fitK = std::min(wk, hkScale);
    // The same fit for a single cell, which only fitCover1 uses.
    const double w1 = fw * (1 - padLeft - padRight) / gw;
    const double h1 = h1Basis * (1 - padTop - padBottom) / gh;
    const double fit1 = std::min(w1, h1);

    double sx = 1, sy = 1;
    switch (size) {
    case S::none: break;
    case S::fit: sx = sy = std::min(fitK, 1.0); break;
    case S::cover: sx = sy = fitK; break;
    // Shrinks to fit the k cells when needed, but with two cells it grows only as far as one cell
    // allows. On a 10 by 20 face with two cells and no padding, an 8 by 8 glyph has fitK 2.5 and
    // fit1 1.25 and becomes 10 wide; a 16 by 10 glyph has fitK 1.25 and fit1 0.625 and keeps scale
    // 1.
    case S::fitCover1: sx = sy = (k < 2 || fitK <= 1) ? fitK : std::max(fit1, 1.0); break;
    case S::stretch: sx = wk, sy = hkScale; break;
    }
    // Narrows only the width, so the height still fills its target: with a limit of 0.7 and a
    // height of 20, a width of 18 is cut to 14.
    if (size != S::none && maxXyRatio && gw * sx > *maxXyRatio * gh * sy) sx = *maxXyRatio * gh * sy / gw;

    const double GW = gw * sx, GH = gh * sy;
    // Scaling is about the group's centre, so without alignment the glyph stays close to where the
    // font put it.
    const double X0 = gx + gw / 2 - GW / 2, Y0 = gy + gh / 2 - GH / 2;

    double Y = Y0;
    if (size != S::none || alignVertical != A::none) {
        // Both bottom and top are positions of the group's lower edge; at top, the upper edge
        // meets the padding. Paddings are fractions of the face height here, even when the icon
        // basis set the scale.
        const double bottom = fy + padBottom * fh, top = fy + fh - GH - padTop * fh, middle = (bottom + top) / 2;
        switch (alignVertical) {
        // Without alignment the group moves only as far as needed to lie inside; if it is taller
        // than the space, top falls below bottom and the group is centred.
        case A::none: Y = top < bottom ? middle : std::max(bottom, std::min(Y0, top)); break;
        case A::start: Y = bottom; break;
        case A::end: Y = top; break;
        // Vertically center and center1 mean the same, since there is only one row.
        default: Y = middle;
        }
    }
    double X = X0;
    if (size != S::none || alignHorizontal != A::none) {
        // The span ends at the face box of the last cell, so extra cells add the cell width, not
        // the face width.
        const double left = padLeft * fw, span = fw + (k - 1) * cw, right = span - GW - padRight * fw;
        switch (alignHorizontal) {
        case A::none: X = std::max(left, std::min(X0, right)); break;
        case A::start: X = left; break;
        case A::end: X = std::max(left, right); break;
        case A::center: X = std::max(left, (left + right) / 2); break;
        // Centres in the first cell; a group wider than that starts at the left padding and spills
        // to the right. With a face 10 wide and a group of 16, (10 - 16) / 2 = -3 becomes 0.
        case A::center1: X = std::max(left, (left + fw - GW - padRight * fw) / 2); break;
        }
    }
    return {rect.width * sx, rect.height * sy, relativeX * GW + X, relativeY * GH + Y};
}

std::uint64_t GlyphConstraint::hash() const noexcept {
    Wyhash h(0);
    // Feeds in the fields one by one, because padding bytes inside the struct have no fixed value.
    // A new field has to be added here too, or constraints that differ only in it would share a
    // hash.
    for (double v : {padTop, padLeft, padRight, padBottom, relativeWidth, relativeHeight, relativeX, relativeY,
                     maxXyRatio.value_or(-1.0)})
        h.update(&v, sizeof v);
    // The has_value byte tells an empty ratio from a stored -1.
    const std::uint8_t small[] = {
        std::uint8_t(size), std::uint8_t(alignVertical), std::uint8_t(alignHorizontal),
        maxConstraintWidth, std::uint8_t(heightBasis),   std::uint8_t(maxXyRatio.has_value())};
    h.update(small, sizeof small);
    return h.final();
}

}  // namespace quorrel::font
