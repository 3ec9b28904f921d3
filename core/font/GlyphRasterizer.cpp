#include "font/GlyphRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "font/FontLibrary.h"
#include "font/SpriteFace.h"
#include "os/Log.h"

namespace quorrel::font {

namespace log = quorrel::log;

namespace {

constexpr double shear = 0.267949;

double roundAwayD(double v) noexcept { return v < 0 ? -std::round(-v) : std::round(v); }

// How far hinting moved a glyph's ink past its outline, down at the bottom and up at the top.
struct HintGrowth {
    double below = 0, above = 0;
};

// The bottom of an outline glyph `h` high at `y` (up from the cell's bottom), moved inside its
// cell when it fits there and hangs over the bottom or top edge by no more than the font's
// line box does after rounding into whole-pixel cells, plus what hinting moved it out (at
// least a pixel) and the ink that thickening adds below and above: an underscore or a
// descender the font keeps inside its line would otherwise be drawn over the row below, an
// accent the hinter lifts over the row above. Glyphs the font draws past its line box keep
// their place.
double insideCell(double y, double h, double growBelow, double growAbove, HintGrowth hint,
                  const GridMetrics& m) noexcept {
    const double cell = m.cellHeight, bottom = y - growBelow, top = y + h + growAbove;
    if (top - bottom > cell) return y;
    if (bottom < 0 && bottom >= -(std::max(1.0, hint.below) + growBelow + std::max(0.0, -m.faceY))) return y - bottom;
    if (top > cell &&
        top <= cell + std::max(1.0, hint.above) + growAbove + std::max(0.0, m.faceY + m.faceHeight - cell))
        return y - (top - cell);
    return y;
}

FT_Int32 outlineLoadFlags(std::uint8_t configured) noexcept {
    FT_Int32 flags = FT_LOAD_NO_BITMAP;
    if (!(configured & 1)) flags |= FT_LOAD_NO_HINTING;
    if (configured & 2) flags |= FT_LOAD_FORCE_AUTOHINT;
    if (!(configured & 8)) flags |= FT_LOAD_NO_AUTOHINT;
    if (configured & 4) flags |= FT_LOAD_TARGET_MONO;
    else if (configured & 16) flags |= FT_LOAD_TARGET_LIGHT;
    return flags;
}

struct ColorBitmap {
    std::vector<std::uint8_t> bgra;  // premultiplied, top row first
    std::uint32_t width = 0, height = 0;
    double left = 0, top = 0;  // pixels at the face's size
};

// The glyph as FreeType draws it in colour, at its own strike, scaled to the face's size.
std::optional<ColorBitmap> loadColorBitmap(const Face& face, std::uint32_t glyph) {
    FT_Face ft = face.ftFace();
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
    if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& b = ft->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_BGRA || b.width == 0 || b.rows == 0) return std::nullopt;
    ColorBitmap out;
    out.width = b.width, out.height = b.rows;
    out.bgra.resize(std::size_t(b.width) * b.rows * 4);
    for (unsigned r = 0; r < b.rows; ++r) {
        const std::uint8_t* src = b.pitch >= 0 ? b.buffer + std::size_t(r) * std::size_t(b.pitch)
                                               : b.buffer + std::size_t(b.rows - 1 - r) * std::size_t(-b.pitch);
        std::copy_n(src, std::size_t(b.width) * 4, out.bgra.data() + std::size_t(r) * b.width * 4);
    }
    const double scale = face.bitmapStrikeSize() > 0 ? face.pixelSize() / face.bitmapStrikeSize() : 1.0;
    out.left = ft->glyph->bitmap_left * scale;
    out.top = ft->glyph->bitmap_top * scale;
    return out;
}

// Area-averaged resampling of a premultiplied BGRA bitmap to width × height.
void resample(const ColorBitmap& src, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
    const double sx = double(src.width) / width, sy = double(src.height) / height;
    for (std::uint32_t y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0}, area = 0;
            for (std::uint32_t v = std::uint32_t(y0); v < std::min<double>(std::ceil(y1), src.height); ++v) {
                const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                for (std::uint32_t u = std::uint32_t(x0); u < std::min<double>(std::ceil(x1), src.width); ++u) {
                    const double w = wy * (std::min(x1, u + 1.0) - std::max(x0, double(u)));
                    const std::uint8_t* p = src.bgra.data() + (std::size_t(v) * src.width + u) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
                    area += w;
                }
            }
            for (int c = 0; c < 4; ++c)
                out[(std::size_t(y) * width + x) * 4 + c] = std::uint8_t(area > 0 ? std::lround(acc[c] / area) : 0);
        }
    }
}

FontResult<RenderedGlyph> place(Atlas& atlas, std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint8_t>& pixels, std::int32_t offsetX, std::int32_t offsetY) {
    auto region = atlas.reserve(width, height);
    if (!region) return std::unexpected(region.error());
    atlas.writeRegion(*region, pixels);
    return RenderedGlyph{width, height, offsetX, offsetY, region->x, region->y};
}

FontResult<RenderedGlyph> renderSprite(Atlas& atlas, std::uint32_t glyph, const RenderOptions& options) {
    if (!SpriteFace::getDrawFn(glyph)) return RenderedGlyph{};
    if (atlas.format() != AtlasFormat::grayscale) {
        log::emit(log::Scope::font_face, log::Level::warning,
                  "font atlas color depth doesn't equal font color depth atlas=", atlas.depth(), " font=", 1);
        return std::unexpected(FontError::InvalidAtlasFormat);
    }
    auto sprite = SpriteFace::render(glyph, options.gridMetrics, options.cellWidth.value_or(1));
    if (!sprite)
        return std::unexpected(sprite.error() == canvas::CanvasError::OutOfMemory ? FontError::OutOfMemory
                                                                                  : FontError::SpriteDrawFailed);
    return place(atlas, sprite->glyph.width, sprite->glyph.height, sprite->pixels, sprite->glyph.offsetX,
                 sprite->glyph.offsetY);
}

}  // namespace

FontResult<RenderedGlyph> GlyphRasterizer::render(FontCollection& collection, Atlas& atlas, FontIndex fontIndex,
                                                  std::uint32_t glyph, const RenderOptions& options) {
    if (fontIndex.special()) return renderSprite(atlas, glyph, options);
    FontCollection::Entry* entry = collection.getEntry(fontIndex);
    if (!entry) return std::unexpected(FontError::IndexOutOfBounds);
    auto loaded = collection.load(*entry);
    if (!loaded) return std::unexpected(loaded.error());
    const Face& face = **loaded;
    FT_Face ft = face.ftFace();
    const GridMetrics& m = options.gridMetrics;
    const std::uint8_t loadFlags =
        collection.loadOptions() ? collection.loadOptions()->freetypeLoadFlags : std::uint8_t(0b11001);

    const bool color = face.isColorGlyph(glyph);
    const bool bitmap = color && face.color() && face.color()->allColor();

    // Step 2: the glyph's box in pixels, y up from the baseline.
    double x = 0, y = 0, w = 0, h = 0, growBelow = 0, growAbove = 0;
    HintGrowth hinted;
    std::optional<ColorBitmap> colorBitmap;
    if (color) {
        colorBitmap = loadColorBitmap(face, glyph);
        if (!colorBitmap) return RenderedGlyph{};
        const double scale = face.bitmapStrikeSize() > 0 ? face.pixelSize() / face.bitmapStrikeSize() : 1.0;
        w = colorBitmap->width * scale, h = colorBitmap->height * scale;
        x = colorBitmap->left, y = colorBitmap->top - h;
    } else {
        // The outline as the font draws it, before hinting moves it to the pixel grid.
        std::optional<FT_BBox> plain;
        if ((loadFlags & 1) && FT_Load_Glyph(ft, glyph, outlineLoadFlags(loadFlags) | FT_LOAD_NO_HINTING) == 0 &&
            ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points > 0) {
            FT_BBox b;
            if (FT_Outline_Get_BBox(&ft->glyph->outline, &b) == 0) plain = b;
        }
        const auto load = [&]() -> FT_Outline* {
            if (FT_Load_Glyph(ft, glyph, outlineLoadFlags(loadFlags)) != 0 ||
                ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return nullptr;
            FT_Outline* o = &ft->glyph->outline;
            if (face.italicShear) {
                FT_Matrix m16{0x10000, FT_Fixed(std::lround(shear * 65536)), 0, 0x10000};
                FT_Outline_Transform(o, &m16);
            }
            return o;
        };
        const auto embolden = [&](FT_Outline* o) {
            if (face.syntheticBold) FT_Outline_Embolden(o, FT_Pos(std::lround(*face.syntheticBold * 64)));
        };
        FT_Outline* outline = load();
        if (!outline) return RenderedGlyph{};
        FT_BBox box;
        if (outline->n_points == 0 || FT_Outline_Get_BBox(outline, &box) != 0) return RenderedGlyph{};
        x = box.xMin / 64.0, y = box.yMin / 64.0, w = (box.xMax - box.xMin) / 64.0, h = (box.yMax - box.yMin) / 64.0;
        if (plain)
            hinted = {std::max(0.0, (plain->yMin - box.yMin) / 64.0), std::max(0.0, (box.yMax - plain->yMax) / 64.0)};
        if (face.syntheticBold) {
            const double s = *face.syntheticBold;
            x -= s / 2, y -= s / 2, w += s, h += s;
            embolden(outline);
        }
        if (options.thicken) {
            // Thickening reaches past the box, the most at sharp corners.
            const FT_Pos strength = FT_Pos(std::lround(32.0 * options.thickenStrength / 255.0));
            FT_Outline_Embolden(outline, strength);
            FT_BBox inked;
            if (FT_Outline_Get_BBox(outline, &inked) == 0)
                growBelow = std::max(0.0, y - inked.yMin / 64.0),
                growAbove = std::max(0.0, inked.yMax / 64.0 - (y + h));
            // A glyph that fills its cell's height (a letter with marks over and under it at
            // a small size) is thickened across only: thickened up and down it would reach
            // into the rows above or below.
            if (h <= m.cellHeight && h + growBelow + growAbove > m.cellHeight) {
                outline = load();
                if (!outline) return RenderedGlyph{};
                embolden(outline);
                FT_Outline_EmboldenXY(outline, strength, 0);
                growBelow = growAbove = 0;
            }
        }
    }
    if (w < 0.25 || h < 0.25) return RenderedGlyph{};
    const double ux = x, uy = y, uw = w, uh = h;

    // Steps 6 to 9: into cell coordinates, constrained, centred, bitmaps snapped.
    y += m.cellBaseline;
    bool centre = true;
    if (!options.constraint.doesNothing()) {
        GlyphConstraint::Rect r{w, h, x, y};
        if (options.constraint.size == ConstraintSize::stretch) {
            GlyphConstraint c = options.constraint;
            c.padTop = std::max(c.padTop, 0.0), c.padLeft = std::max(c.padLeft, 0.0);
            c.padRight = std::max(c.padRight, 0.0), c.padBottom = std::max(c.padBottom, 0.0);
            GridMetrics cell = m;
            cell.faceWidth = m.cellWidth, cell.faceHeight = m.cellHeight, cell.faceY = 0;
            r = c.apply(r, cell, options.constraintWidth);
            centre = false;
        } else {
            r = options.constraint.apply(r, m, options.constraintWidth);
        }
        w = r.width, h = r.height, x = r.x, y = r.y;
    }
    if (centre) {
        const double d = (double(m.cellWidth) - m.faceWidth) / 2;
        x += d >= 0 ? d : d - std::trunc(d);
    }
    if (bitmap) {
        const double gapX = roundAwayD(m.cellWidth - w - x), gapY = roundAwayD(m.cellHeight - h - y);
        x = roundAwayD(x), y = roundAwayD(y);
        w = (m.cellWidth - gapX) - x, h = (m.cellHeight - gapY) - y;
    }
    const int p = options.thicken && !bitmap ? 1 : 0;
    if (!bitmap && uh > 0) {
        // The padding holds what thickening adds; the rest is cut off.
        const double scaleY = h / uh;
        y = insideCell(y, h, std::min(growBelow * scaleY, double(p)), std::min(growAbove * scaleY, double(p)),
                       {hinted.below * scaleY, hinted.above * scaleY}, m);
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 ||
        w > 8192 || h > 8192 || std::abs(x) > 1e6 || std::abs(y) > 1e6)
        return RenderedGlyph{};

    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const std::uint32_t bw = std::uint32_t(std::ceil(w + fx)) + 2 * p;
    const std::uint32_t bh = std::uint32_t(std::ceil(h + fy)) + 2 * p;

    const std::uint32_t depth = color ? 4 : 1;
    if (depth != atlas.depth()) {
        log::emit(log::Scope::font_face, log::Level::warning,
                  "font atlas color depth doesn't equal font color depth atlas=", atlas.depth(), " font=", depth);
        return std::unexpected(FontError::InvalidAtlasFormat);
    }

    std::vector<std::uint8_t> pixels;
    try {
        pixels.assign(std::size_t(bw) * bh * depth, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FontError::OutOfMemory);
    }
    if (color) {
        resample(*colorBitmap, bw, bh, pixels.data());
    } else {
        FT_Outline* outline = &ft->glyph->outline;  // emboldened above
        // Lower-left corner of the unconstrained box to the origin, scale to the constrained
        // size, then move in by the fractional position and the padding.
        FT_Outline_Translate(outline, -FT_Pos(std::lround(ux * 64)), -FT_Pos(std::lround(uy * 64)));
        FT_Matrix scale{FT_Fixed(std::lround(w / uw * 65536)), 0, 0, FT_Fixed(std::lround(h / uh * 65536))};
        FT_Outline_Transform(outline, &scale);
        FT_Outline_Translate(outline, FT_Pos(std::lround((fx + p) * 64)), FT_Pos(std::lround((fy + p) * 64)));
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.rows = bh;
        target.width = bw;
        target.pitch = int(bw);
        target.buffer = pixels.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Outline_Get_Bitmap(freetypeLibrary(), outline, &target) != 0)
            return std::unexpected(FontError::RasterizeFailed);
    }
    return place(atlas, bw, bh, pixels, std::int32_t(std::floor(x)) - p,
                 std::int32_t(std::floor(y)) - p + std::int32_t(bh));
}

}  // namespace quorrel::font
