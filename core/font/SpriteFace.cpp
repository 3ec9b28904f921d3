/*
 * Turns a glyph number into a trimmed coverage bitmap with offsets relative to the cell.
 * SpriteFace::render picks a draw function through getDrawFn, has it draw on a temporary surface
 * with a quarter cell of padding on each side, and passes the result to trim, which cuts away
 * blank edges. SpecialSprites::draw supplies the underlines, strikethrough, overline and cursors
 * from the grid metrics. The padding lets lines and cursors reach past the cell, so offsets can be
 * negative.
 */
#include "font/SpriteFace.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace quorrel::font {

using canvas::CanvasError;

// A null result means that the glyph is not a sprite. Numbers from 0x200000 up, above the Unicode
// range, are the special sprites, and cursorUnderline is the highest one accepted. Inside the two
// large blocks the order of the tests matters, since many check just an upper bound; gaps such as
// 0x1FBB0 to 0x1FBBC fall through to null.
SpriteDrawFn SpriteFace::getDrawFn(std::uint32_t g) noexcept {
    if (g >= 0x200000) return g <= glyphNumber(SpriteIndex::cursorUnderline) ? &SpecialSprites::draw : nullptr;
    if (g >= 0x2500 && g <= 0x257F) return &BoxSprites::draw;
    if (g >= 0x2580 && g <= 0x259F) return &BlockSprites::draw;
    if (g >= 0x25E2 && g <= 0x25E5) return &GeometricSprites::drawFilledCorner;
    if ((g >= 0x25F8 && g <= 0x25FA) || g == 0x25FF) return &GeometricSprites::drawOutlineCorner;
    if (g >= 0x2800 && g <= 0x28FF) return &BrailleSprites::draw;
    if ((g >= 0xE0B0 && g <= 0xE0BF) || g == 0xE0D2 || g == 0xE0D4) return &PowerlineSprites::draw;
    if (g >= 0xF5D0 && g <= 0xF60D) return &BranchSprites::draw;
    if (g >= 0x1CC1B && g <= 0x1CEAF) {
        if (g <= 0x1CC1E) return &LegacySupplementSprites::drawBoxCorner;
        if (g >= 0x1CC21 && g <= 0x1CC2F) return &LegacySupplementSprites::drawSeparatedQuadrant;
        if (g >= 0x1CC30 && g <= 0x1CC3F) return &LegacySupplementSprites::drawCircleArc;
        if (g >= 0x1CD00 && g <= 0x1CDE5) return &LegacySupplementSprites::drawOctant;
        if (g == 0x1CE00 || g == 0x1CE01) return &LegacySupplementSprites::drawCirclePair;
        if (g == 0x1CE0B || g == 0x1CE0C) return &LegacySupplementSprites::drawEllipseHalf;
        if (g >= 0x1CE16 && g <= 0x1CE19) return &LegacySupplementSprites::drawLineWithBar;
        if (g >= 0x1CE51 && g <= 0x1CE8F) return &LegacySupplementSprites::drawSeparatedSextant;
        if (g >= 0x1CE90) return &LegacySupplementSprites::drawSixteenth;
        return nullptr;
    }
    if (g >= 0x1FB00 && g <= 0x1FBEF) {
        if (g <= 0x1FB3B) return &LegacySprites::drawSextant;
        if (g <= 0x1FB67) return &LegacySprites::drawSmoothMosaic;
        if (g <= 0x1FB6F) return &LegacySprites::drawTriangularBlock;
        if (g <= 0x1FB75) return &LegacySprites::drawVerticalEighth;
        if (g <= 0x1FB7B) return &LegacySprites::drawHorizontalEighth;
        if (g <= 0x1FB97) return &LegacySprites::drawBlockAndShade;
        if (g <= 0x1FB99) return &LegacySprites::drawHatch;
        if (g <= 0x1FB9F) return &LegacySprites::drawTriangleShade;
        if (g <= 0x1FBAE) return &LegacySprites::drawDiamondSegments;
        if (g == 0x1FBAF) return &LegacySprites::drawLineWithStroke;
        if (g >= 0x1FBBD && g <= 0x1FBBF) return &LegacySprites::drawNegative;
        if (g == 0x1FBCE || g == 0x1FBCF) return &LegacySprites::drawThirdBlock;
        if (g >= 0x1FBD0 && g <= 0x1FBDF) return &LegacySprites::drawDiagonalSegments;
        if (g >= 0x1FBE0) return &LegacySprites::drawCircleAndQuarter;
    }
    return nullptr;
}

namespace {

// 2^24 pixels, for example 4096 by 4096, with padding counted.
constexpr std::uint64_t maxSpritePixels = std::uint64_t(1) << 24;

// The underline row: the position, moved up so the line's last row stays on the padded canvas.
std::uint32_t clampedRow(std::uint32_t position, std::uint32_t H, std::uint32_t py, std::uint32_t thickness) {
    // With H = 20, py = 5 and a thickness of 4, position 22 becomes 21, so the line fills rows 21
    // to 24 and 24 is the last row of the canvas. A line thicker than H + py starts at row 0.
    return std::min(position, sub0(addSat(H, py), thickness));
}

void rows(SpriteCanvas& c, std::uint32_t W, std::int64_t y0, std::int64_t y1) { c.rect(0, y0, W, y1); }

Status dotted(SpriteCanvas& c, std::uint32_t W, std::uint32_t H, const GridMetrics& m) {
    const double t = m.underlineThickness;
    if (W == 0 || t == 0) return {};
    const double r = t * 0.7071067811865476;
    const double w = W;
    // The count is the smallest of three limits, the last of which leaves at least one pixel
    // between dots. For w = 10 and t = 1, r is about 0.71 and all three give 4, so the dots sit
    // 2.5 apart with centres at 1.25, 3.75, 6.25 and 8.75. The minimum of one below keeps the
    // division w / n defined.
    double n = std::min({std::ceil(w / (4 * r)), std::floor(w / (3 * r)), std::floor(w / (2 * r + 1))});
    n = std::max(1.0, n);
    // Subtracting the rounded-up radius keeps the bottom of the dots on the padded canvas.
    const double cy = std::min(double(m.underlinePosition) + t / 2, double(H) + double(c.padY) - std::ceil(r));
    const double d = w / n;
    canvas::Canvas v = c.vectorCanvas();
    Status s;
    for (double i = 0; i < n && s; ++i) {
        const double cx = (i + 0.5) * d;
        s = canvas::Canvas::arc(v.sink(), v.path.transform, true, cx, cy, r, 0, 2 * std::numbers::pi, 0.1);
        if (s) s = v.closePath();
    }
    if (s) s = v.fill();
    v.deinit();
    return s;
}

Status curly(SpriteCanvas& c, std::uint32_t W, std::uint32_t H, const GridMetrics& m) {
    const double w = W, t = m.underlineThickness;
    // The wave's height follows the cell width: 10 columns give about 3.2 rows. yTop is then
    // limited so that the trough plus a full line thickness still fits above the canvas bottom.
    const double a = w / 3.141592653589793;
    const double yTop = std::min(double(m.underlinePosition), double(H) + double(c.padY) - a - t);
    const double yBottom = yTop + a;
    const double k = 0.4 * w / 2;
    canvas::Canvas v = c.vectorCanvas();
    v.lineWidth = t;
    v.lineCap = canvas::LineCap::round;
    // One period per sprite, from trough to crest and back. Both ends lie at yBottom and the
    // control points next to them share that height, so the line is level at the cell edges and
    // joins the next cell without a kink. The round caps reach into the padding.
    Status s = v.moveTo(0, yBottom);
    if (s) s = v.curveTo(k, yBottom, w / 2 - k, yTop, w / 2, yTop);
    if (s) s = v.curveTo(w / 2 + k, yTop, w - k, yBottom, w, yBottom);
    if (s) s = v.stroke();
    v.deinit();
    return s;
}

}  // namespace

Status SpecialSprites::draw(std::uint32_t glyph, SpriteCanvas& c, std::uint32_t W, std::uint32_t H, GridMetrics m) {
    const std::uint32_t p = m.underlinePosition, t = m.underlineThickness;
    switch (SpriteIndex(glyph)) {
    case SpriteIndex::underline:
        if (W == 0 || t == 0) return {};
        {
            const std::uint32_t y = clampedRow(p, H, c.padY, t);
            rows(c, W, y, std::int64_t(y) + t);
        }
        return {};
    case SpriteIndex::underlineDouble:
        if (W == 0 || t == 0) return {};
        {
            // Two lines with a gap of one thickness between them. With p = 18, t = 2 and room
            // below, the upper line takes rows 16 and 17 and the lower one rows 20 and 21.
            // Clamping with twice the thickness keeps the lower line on the canvas; sub0 stops the
            // upper one at row 0.
            const std::uint32_t y = clampedRow(p, H, c.padY, addSat(t, t));
            const std::uint32_t upper = sub0(y, t);
            rows(c, W, upper, std::int64_t(upper) + t);
            rows(c, W, std::int64_t(y) + t, std::int64_t(y) + 2 * std::int64_t(t));
        }
        return {};
    case SpriteIndex::underlineDotted: return dotted(c, W, H, m);
    case SpriteIndex::underlineDashed: {
        if (t == 0) return {};
        const std::uint32_t y = clampedRow(p, H, c.padY, t);
        // The added one keeps the dash length above zero for cells narrower than three pixels, so
        // the division below is defined. W = 8 gives d = 3 and count = 2, with dashes starting at
        // columns 0 and 6.
        const std::int64_t d = W / 3 + 1;
        const std::int64_t count = W / d;
        for (std::int64_t i = 0; i <= count; i += 2) c.rect(i * d, y, i * d + d, std::int64_t(y) + t);
        return {};
    }
    case SpriteIndex::underlineCurly: return curly(c, W, H, m);
    case SpriteIndex::strikethrough:
        if (W == 0 || m.strikethroughThickness == 0) return {};
        rows(c, W, m.strikethroughPosition, std::int64_t(m.strikethroughPosition) + m.strikethroughThickness);
        return {};
    case SpriteIndex::overline: {
        if (W == 0 || m.overlineThickness == 0) return {};
        // An overline may lie above the cell, at a negative row, but no higher than the first
        // padding row.
        const std::int64_t y = std::max<std::int64_t>(m.overlinePosition, -std::int64_t(c.padY));
        rows(c, W, y, y + m.overlineThickness);
        return {};
    }
    case SpriteIndex::cursorRect: rows(c, W, 0, H); return {};
    case SpriteIndex::cursorHollowRect: {
        const std::uint64_t k = m.cursorThickness;
        rows(c, W, 0, H);
        // Clears the inside of the filled block, which works because rect overwrites. A 10 by 20
        // cell with k = 2 keeps a frame around a 6 by 16 hole; a cell with no room for a hole
        // stays solid.
        if (H > 2 * k && W > 2 * k) c.rect(k, k, W - k, H - k, 0);
        return {};
    }
    case SpriteIndex::cursorBar: {
        const std::int64_t k = m.cursorThickness;
        if (H == 0 || k == 0) return {};
        // Places the bar across the boundary with the previous cell, rounding to the left: a
        // thickness of 1 uses column -1, 2 uses -1 and 0, and 3 uses -2 to 0.
        const std::int64_t left = -((k + 1) / 2);
        c.rect(left, 0, left + k, H);
        return {};
    }
    case SpriteIndex::cursorUnderline: {
        const std::uint32_t k = m.cursorThickness;
        if (W == 0 || k == 0) return {};
        const std::uint32_t y = clampedRow(p, H, c.padY, k);
        rows(c, W, y, std::int64_t(y) + k);
        return {};
    }
    }
    return {};
}

// A glyph without a draw function gives an empty SpriteGlyph, not an error. Any cell count other
// than 2 or 3 is treated as 1. Once the surface exists, each way out releases it exactly once.
std::expected<SpriteGlyph, CanvasError> SpriteFace::render(std::uint32_t glyph, const GridMetrics& metrics,
                                                           std::uint32_t cells, std::pmr::memory_resource* allocator) {
    const SpriteDrawFn draw = getDrawFn(glyph);
    if (!draw) return SpriteGlyph{};
    const std::uint32_t n = (cells == 2 || cells == 3) ? cells : 1;
    // Sizes are computed in 64 bits and checked before they are narrowed. The surface takes signed
    // 32-bit sides, and two sides within that limit cannot overflow the product tested below.
    const std::uint64_t W64 = std::uint64_t(metrics.cellWidth) * n;
    const std::uint32_t H = drawsAtCursorHeight(glyph) ? metrics.cursorHeight : metrics.cellHeight;
    const std::uint64_t px = W64 / 4, py = H / 4;
    const std::uint64_t sw = W64 + 2 * px, sh = std::uint64_t(H) + 2 * py;
    if (sw == 0 || sw > 0x7FFFFFFF) return std::unexpected(CanvasError::InvalidWidth);
    if (sh == 0 || sh > 0x7FFFFFFF) return std::unexpected(CanvasError::InvalidHeight);
    // Far beyond any cell a screen shows; bigger ones would cost memory and time without end.
    if (sw * sh > maxSpritePixels) return std::unexpected(CanvasError::OutOfMemory);
    auto surface = canvas::CanvasSurface::initPixel(allocator, std::int32_t(sw), std::int32_t(sh),
                                                    canvas::Pixel{0, canvas::PixelFormat::alpha8});
    if (!surface) return std::unexpected(surface.error());
    SpriteCanvas c{*surface, allocator, std::uint32_t(px), std::uint32_t(py)};
    const Status drawn = draw(glyph, c, std::uint32_t(W64), H, metrics);
    if (!drawn) {
        c.surface.deinit(allocator);
        return std::unexpected(drawn.error());
    }

    // A cursor whose height differs from the cell's is centred: height 16 in a cell of 20 raises
    // the glyph by 2.
    auto out = trim(c, std::int32_t((std::int64_t(metrics.cellHeight) - std::int64_t(H)) / 2));
    c.surface.deinit(allocator);
    return out;
}

// Starts from the clip margins and moves each edge inwards past blank rows and columns. The
// margins are first limited to the surface, so the unsigned subtractions cannot wrap.
std::expected<SpriteGlyph, CanvasError> SpriteFace::trim(const SpriteCanvas& c, std::int32_t centring) {
    SpriteGlyph out;
    const std::uint8_t* px8 = c.surface.buffer;
    const std::uint32_t width = std::uint32_t(c.surface.width), height = std::uint32_t(c.surface.height);
    std::uint32_t top = std::min(c.clipTop, height), bottom = std::min(c.clipBottom, height - top);
    std::uint32_t left = std::min(c.clipLeft, width), right = std::min(c.clipRight, width - left);
    auto rowEmpty = [&](std::uint32_t r) {
        for (std::uint32_t x = left; x < width - right; ++x)
            if (px8[std::size_t(r) * width + x]) return false;
        return true;
    };
    // Runs after the rows are trimmed and looks at the remaining ones. On a blank canvas none
    // remain, so every column counts as empty and the glyph ends up 0 by 0.
    auto columnEmpty = [&](std::uint32_t x) {
        for (std::uint32_t r = top; r < height - bottom; ++r)
            if (px8[std::size_t(r) * width + x]) return false;
        return true;
    };
    while (top < height - bottom && rowEmpty(top)) ++top;
    while (height - bottom > top && rowEmpty(height - bottom - 1)) ++bottom;
    while (left < width - right && columnEmpty(left)) ++left;
    while (width - right > left && columnEmpty(width - right - 1)) ++right;

    const std::uint32_t tw = width - right - left, th = height - bottom - top;
    try {
        out.pixels.resize(std::size_t(tw) * th);
    } catch (const std::bad_alloc&) {
        return std::unexpected(CanvasError::OutOfMemory);
    }
    for (std::uint32_t r = 0; r < th; ++r)
        std::copy_n(px8 + std::size_t(top + r) * width + left, tw, out.pixels.data() + std::size_t(r) * tw);
    out.glyph.width = tw;
    out.glyph.height = th;
    out.glyph.offsetX = std::int32_t(std::int64_t(left) - std::int64_t(c.padX));
    // Measures from the bottom of the cell up to the top edge of the bitmap. With a padding of 5,
    // a two-row line at the foot of the cell has th = 2 and bottom = 5, giving 2; a full block 20
    // rows high gives 20.
    out.glyph.offsetY = std::int32_t(std::int64_t(th) + bottom - std::int64_t(c.padY) + centring);
    return out;
}

}  // namespace quorrel::font
