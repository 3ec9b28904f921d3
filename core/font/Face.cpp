/*
 * Opens font bytes as a FreeType face and a HarfBuzz font that read one shared buffer at one pixel
 * size. initFromMemory opens the FreeType face, wraps the same bytes for HarfBuzz, then sets the
 * size and detects colour tables. Resizing, copying and setting variations all build a new face
 * through it and hand over the finished result, so a failure midway leaves the old face intact.
 * Opening and closing a FreeType face takes freetypeMutex(). HarfBuzz metrics are in 1/64 pixel
 * and are divided by 64 on the way out.
 */
#include "font/Face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "font/FontLibrary.h"
#include "font/SfntReader.h"

namespace quorrel::font {

// Stores only a view, so the caller's bytes must stay valid as long as a face or HarfBuzz blob
// uses them.
std::shared_ptr<const FontData> FontData::fromStatic(std::span<const std::uint8_t> bytes) {
    auto d = std::make_shared<FontData>();
    d->bytes = bytes;
    return d;
}

std::shared_ptr<const FontData> FontData::fromOwned(std::vector<std::uint8_t> bytes) {
    auto d = std::make_shared<FontData>();
    d->owned = std::move(bytes);
    // The span is taken after the move, so it points into the vector this object owns.
    d->bytes = d->owned;
    return d;
}

FontResult<std::shared_ptr<const FontData>> FontData::fromFile(const std::string& path) {
    // Never destroyed: a detached warm-up thread may still load a font while the process exits.
    static auto& mutex = *new std::mutex;
    // Weak pointers let the bytes go once their last user is gone; the next request then reads the
    // file again and replaces the expired entry.
    static auto& loaded = *new std::map<std::string, std::weak_ptr<const FontData>>;
    // Held during the read as well, so two threads asking for the same path cannot both load it.
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(path); it != loaded.end())
        if (auto live = it->second.lock()) return live;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(FontError::FontInitFailure);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // An empty file counts as a failure. Failures are not stored, so a later call tries the file
    // again.
    if (failed || bytes.empty()) return std::unexpected(FontError::FontInitFailure);
    auto data = fromOwned(std::move(bytes));
    loaded[path] = data;
    return data;
}

// The member initializers leave the handles null, so the reset inside the assignment has nothing
// to release.
Face::Face(Face&& o) noexcept { *this = std::move(o); }

Face& Face::operator=(Face&& o) noexcept {
    if (this == &o) return *this;
    // Must come before data_ is replaced, because the old FreeType face still reads the old bytes
    // until it is closed.
    reset();
    syntheticBold = o.syntheticBold;
    italicShear = o.italicShear;
    disableDefaultFeatures = o.disableDefaultFeatures;
    data_ = std::move(o.data_);
    index_ = o.index_;
    // Nulling the source's handles leaves each with one owner; otherwise both destructors would
    // release them.
    ft_ = std::exchange(o.ft_, nullptr);
    hbFace_ = std::exchange(o.hbFace_, nullptr);
    hb_ = std::exchange(o.hb_, nullptr);
    color_ = std::move(o.color_);
    size_ = o.size_;
    pixelSize_ = o.pixelSize_;
    strike_ = o.strike_;
    variations_ = std::move(o.variations_);
    return *this;
}

Face::~Face() { reset(); }

// Drops this face's references; a HarfBuzz font that the shaper still references lives on. The
// mutex is taken only when there is a FreeType face to close, so an empty or moved-from face does
// not lock.
void Face::reset() noexcept {
    if (hb_) hb_font_destroy(hb_);
    if (hbFace_) hb_face_destroy(hbFace_);
    if (ft_) {
        std::lock_guard lock(freetypeMutex());
        FT_Done_Face(ft_);
    }
    hb_ = nullptr;
    hbFace_ = nullptr;
    ft_ = nullptr;
}

namespace {

// HarfBuzz fonts may outlive the face (the shaper keeps references), so the blob keeps the bytes.
hb_face_t* makeHbFace(const std::shared_ptr<const FontData>& data, std::uint32_t index) {
    // This heap copy is one more owner of the bytes; the callback deletes it when the last
    // reference to the blob goes.
    auto* keep = new std::shared_ptr<const FontData>(data);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->bytes.data()),
                                     static_cast<unsigned>(data->bytes.size()), HB_MEMORY_MODE_READONLY, keep,
                                     [](void* p) { delete static_cast<std::shared_ptr<const FontData>*>(p); });
    hb_face_t* face = hb_face_create(blob, index);
    // Gives up only the local reference, as the HarfBuzz face holds its own.
    hb_blob_destroy(blob);
    return face;
}

}  // namespace

FontResult<Face> Face::initFromMemory(std::shared_ptr<const FontData> data, FontSize size, std::uint32_t index) {
    if (!data || data->bytes.empty()) return std::unexpected(FontError::FontInitFailure);
    Face face;
    face.data_ = std::move(data);
    face.index_ = index;
    face.size_ = size;
    {
        // FreeType needs opening and closing of faces on one library to be serialised. The lock
        // ends with this block, before a failed face is destroyed, so reset can take the mutex
        // itself.
        std::lock_guard lock(freetypeMutex());
        FT_Library lib = freetypeLibrary();
        if (!lib) return std::unexpected(FontError::OutOfMemory);
        if (FT_New_Memory_Face(lib, face.data_->bytes.data(), FT_Long(face.data_->bytes.size()), FT_Long(index),
                               &face.ft_) != 0) {
            face.ft_ = nullptr;
            return std::unexpected(FontError::FontInitFailure);
        }
    }
    face.hbFace_ = makeHbFace(face.data_, index);
    // Needs both ft_ and hbFace_, so it follows their creation.
    if (auto r = face.applyPixelSize(); !r) return std::unexpected(r.error());
    if (auto r = face.detectColor(); !r) return std::unexpected(r.error());
    return face;
}

// Sets the FreeType size and builds a matching HarfBuzz font from size_ and variations_. It runs
// again after variations change, because the HarfBuzz font is immutable and has to be replaced.
FontResult<void> Face::applyPixelSize() {
    pixelSize_ = size_.pixelSize();
    // Zero, negative, infinite and NaN sizes become 1 pixel; larger ones are capped at 4096.
    if (!std::isfinite(pixelSize_) || pixelSize_ <= 0) pixelSize_ = 1;
    if (pixelSize_ > 4096) pixelSize_ = 4096;
    strike_ = 0;
    if (FT_IS_SCALABLE(ft_)) {
        // At 72 dpi a point equals a pixel, so the size passes through in 1/64 units: 12 points at
        // 96 dpi is 16 pixels, passed as 1024.
        if (FT_Set_Char_Size(ft_, 0, FT_F26Dot6(std::lround(pixelSize_ * 64)), 72, 72) != 0)
            return std::unexpected(FontError::SetSizeFailed);
    } else if (ft_->num_fixed_sizes > 0) {
        // A bitmap-only font: pick the smallest strike at least as large, else the largest.
        int best = 0;
        for (int i = 1; i < ft_->num_fixed_sizes; ++i) {
            const double si = ft_->available_sizes[i].y_ppem / 64.0, sb = ft_->available_sizes[best].y_ppem / 64.0;
            const bool iFits = si >= pixelSize_, bFits = sb >= pixelSize_;
            // With strikes 20, 32 and 64 and a wanted size of 24, 32 replaces 20 because it fits,
            // and 64 is refused as larger than 32. For a size of 100 none fits, and the choice
            // climbs to 64.
            if ((iFits && (!bFits || si < sb)) || (!iFits && !bFits && si > sb)) best = i;
        }
        if (FT_Select_Size(ft_, best) != 0) return std::unexpected(FontError::SetSizeFailed);
        strike_ = ft_->available_sizes[best].y_ppem / 64.0;
    } else {
        return std::unexpected(FontError::FontInitFailure);
    }
    if (hb_) hb_font_destroy(hb_);
    hb_ = hb_font_create(hbFace_);
    // The scale is 64 units per pixel, which advance and extents rely on when they divide by 64.
    const int scale = int(std::lround(pixelSize_ * 64));
    hb_font_set_scale(hb_, scale, scale);
    if (!variations_.empty()) {
        std::vector<hb_variation_t> v;
        for (const auto& fv : variations_) v.push_back({hb_tag_t(fv.id), float(fv.value)});
        hb_font_set_variations(hb_, v.data(), unsigned(v.size()));
    }
    hb_font_make_immutable(hb_);
    return {};
}

// The offset at byte 2 leads to a 16-bit count followed by the records. With offset 10 and 3
// records, they start at 12 and need 48 bytes; the last glyph is read at 12 + 24 + 2 = 38.
FontResult<std::optional<SvgGlyphRange>> parseSvgGlyphRange(std::span<const std::uint8_t> svg) {
    SfntReader r(svg);
    auto version = r.u16(0);
    auto offset = r.u32(2);
    if (!version || *version != 0 || !offset || *offset > svg.size())
        return std::unexpected(FontError::InvalidSVGTable);
    auto count = r.u16(*offset);
    if (!count) return std::unexpected(FontError::InvalidSVGTable);
    const std::size_t recordsAt = std::size_t(*offset) + 2;
    if (*count == 0 || recordsAt + std::size_t(*count) * 12 > svg.size()) return std::optional<SvgGlyphRange>{};
    SvgGlyphRange range;
    range.recordsOffset = recordsAt;
    range.count = *count;
    // The size check above covers both reads, so the optionals can be dereferenced directly.
    range.firstGlyph = *r.u16(recordsAt);
    range.lastGlyph = *r.u16(recordsAt + (std::size_t(*count) - 1) * 12 + 2);
    return std::optional<SvgGlyphRange>{range};
}

// A font with colour but none of these three tables still gets a state, and isColorGlyph then
// answers false for its glyphs. A malformed SVG table makes opening the face fail.
FontResult<void> Face::detectColor() {
    color_.reset();
    if (!FT_HAS_COLOR(ft_)) return {};
    FaceColorState state;
    auto tableLength = [&](std::uint32_t tag) {
        FT_ULong len = 0;
        // With a null buffer and zero length, FreeType reports the table's size without loading
        // it.
        return FT_Load_Sfnt_Table(ft_, tag, 0, nullptr, &len) == 0 ? len : 0;
    };
    state.sbix = tableLength(tableTag("sbix")) != 0;
    state.cbdt = tableLength(tableTag("CBDT")) != 0;
    std::vector<std::uint8_t> svg = table(tableTag("SVG "));
    if (!svg.empty()) {
        auto range = parseSvgGlyphRange(svg);
        if (!range) return std::unexpected(range.error());
        if (*range) {
            state.svg = *range;
            // The bytes are kept because isColorGlyph searches the records later.
            state.svgData = std::move(svg);
        }
    }
    color_ = std::move(state);
    return {};
}

// New settings are appended to the earlier ones, so the list grows and a later value for the same
// axis wins.
FontResult<void> Face::setVariations(std::span<const FontVariation> variations) {
    if (variations.empty()) return {};
    auto next = Face::initFromMemory(data_, size_, index_);
    if (!next) return std::unexpected(next.error());
    next->variations_ = variations_;
    next->variations_.insert(next->variations_.end(), variations.begin(), variations.end());
    FT_MM_Var* mm = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(next->ft_) && FT_Get_MM_Var(next->ft_, &mm) == 0) {
        std::vector<FT_Fixed> coords(mm->num_axis);
        for (FT_UInt i = 0; i < mm->num_axis; ++i) {
            // Axes without a setting get the font's default. Values are 16.16 fixed point, so 650
            // becomes 42598400.
            coords[i] = mm->axis[i].def;
            for (const auto& v : next->variations_)
                if (mm->axis[i].tag == v.id) coords[i] = FT_Fixed(std::lround(v.value * 65536.0));
        }
        FT_Set_Var_Design_Coordinates(next->ft_, mm->num_axis, coords.data());
        FT_Done_MM_Var(freetypeLibrary(), mm);
    }
    // The HarfBuzz font from initFromMemory was made before the variations were known, so it is
    // rebuilt with them here.
    if (auto r = next->applyPixelSize(); !r) return std::unexpected(r.error());
    *this = std::move(*next);
    return {};
}

FontResult<void> Face::setSize(FontSize size) {
    auto next = Face::initFromMemory(data_, size, index_);
    if (!next) return std::unexpected(next.error());
    // The reopened face starts at default axes, so the stored settings are applied again.
    if (auto r = next->setVariations(variations_); !r) return std::unexpected(r.error());
    *this = std::move(*next);
    return {};
}

FontResult<Face> Face::copy() const {
    auto next = Face::initFromMemory(data_, size_, index_);
    if (!next) return std::unexpected(next.error());
    if (auto r = next->setVariations(variations_); !r) return std::unexpected(r.error());
    return next;
}

// Only sets the flag for outlines; HarfBuzz advances and extents stay those of the upright face.
FontResult<Face> Face::copyWithShear() const {
    auto next = copy();
    if (next) next->italicShear = true;
    return next;
}

std::string Face::name() const { return ft_ && ft_->family_name ? std::string(ft_->family_name) : std::string(); }

// Bitmap colour tables answer for the whole font. For SVG, the range ends are checked first, and
// glyphs between them need a search since there may be gaps between records.
bool Face::isColorGlyph(std::uint32_t glyph) const noexcept {
    if (!color_) return false;
    if (color_->allColor()) return true;
    if (!color_->svg) return false;
    const SvgGlyphRange& r = *color_->svg;
    if (glyph < r.firstGlyph || glyph > r.lastGlyph) return false;
    if (glyph == r.firstGlyph || glyph == r.lastGlyph) return true;
    SfntReader reader(color_->svgData);
    std::size_t lo = 0, hi = r.count;
    // Binary search over [lo, hi). With records 5–9, 20–20 and 30–40, glyph 12 is below the middle
    // record, so hi becomes 1; it is above the first, so lo becomes 1 and the search ends without
    // a match.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::size_t at = r.recordsOffset + mid * 12;
        const std::uint16_t start = reader.u16(at).value_or(0), end = reader.u16(at + 2).value_or(0);
        if (glyph < start) hi = mid;
        else if (glyph > end) lo = mid + 1;
        else return true;
    }
    return false;
}

std::optional<std::uint32_t> Face::glyphIndex(std::uint32_t codepoint) const noexcept {
    hb_codepoint_t g = 0;
    // Glyph 0 is the font's missing-glyph shape, so it counts as not found.
    if (!hb_ || !hb_font_get_nominal_glyph(hb_, codepoint, &g) || g == 0) return std::nullopt;
    return g;
}

double Face::advance(std::uint32_t glyph) const noexcept {
    return hb_ ? hb_font_get_glyph_h_advance(hb_, glyph) / 64.0 : 0;
}

std::optional<Face::Box> Face::extents(std::uint32_t glyph) const noexcept {
    hb_glyph_extents_t e;
    if (!hb_ || !hb_font_get_glyph_extents(hb_, glyph, &e)) return std::nullopt;
    // HarfBuzz measures height downward from the top, so it is normally negative. A y_bearing of
    // 640 and height of -768 give a bottom of -2 pixels and a height of 12.
    return Box{e.x_bearing / 64.0, (e.y_bearing + e.height) / 64.0, e.width / 64.0, -e.height / 64.0};
}

// Asks for the length first, then loads into a buffer of that size. A failed load also gives an
// empty result, so callers cannot tell it from an absent table.
std::vector<std::uint8_t> Face::table(std::uint32_t tag) const {
    FT_ULong len = 0;
    if (!ft_ || FT_Load_Sfnt_Table(ft_, tag, 0, nullptr, &len) != 0 || len == 0) return {};
    std::vector<std::uint8_t> bytes(len);
    if (FT_Load_Sfnt_Table(ft_, tag, 0, bytes.data(), &len) != 0) return {};
    return bytes;
}

}  // namespace quorrel::font
