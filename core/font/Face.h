#pragma once
// One font opened at one pixel size: a FreeType face for rasterising (used only
// under the owning grid's exclusive lock) and an immutable HarfBuzz font for
// cmap, advances, extents and shaping, which any thread may read at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/FontDescriptor.h"
#include "font/FontError.h"

struct FT_FaceRec_;
struct hb_font_t;
struct hb_face_t;

namespace quorrel::font {

struct FontSize {
    float points = 12;
    std::uint16_t xdpi = 72;
    std::uint16_t ydpi = 72;

    // points × ydpi / 72 in single precision, widened; xdpi does not enter it.
    double pixelSize() const noexcept { return double(points * float(ydpi) / 72.0f); }
    friend bool operator==(const FontSize&, const FontSize&) = default;
};

// The glyph range of an `SVG ` table: records of 12 bytes, sorted by glyph.
struct SvgGlyphRange {
    std::size_t recordsOffset = 0;  // into FaceColorState::svgData
    std::uint16_t count = 0;
    std::uint16_t firstGlyph = 0;
    std::uint16_t lastGlyph = 0;
};

// Reads the document list of an `SVG ` table. A bad version, an offset past the end or a
// missing count is InvalidSVGTable; an empty list, or records running past the table, is no range.
FontResult<std::optional<SvgGlyphRange>> parseSvgGlyphRange(std::span<const std::uint8_t> table);

struct FaceColorState {
    std::optional<SvgGlyphRange> svg;
    std::vector<std::uint8_t> svgData;  // the `SVG ` table while `svg` is present
    bool sbix = false;                  // an `sbix` table of non-zero length
    bool cbdt = false;                  // a `CBDT` table of non-zero length: like sbix, every glyph is colour

    // Every glyph of the font is a colour bitmap.
    bool allColor() const noexcept { return sbix || cbdt; }
};

// The font file bytes a face reads; shared by every face made from them.
struct FontData {
    std::vector<std::uint8_t> owned;  // empty when `bytes` points at static data
    std::span<const std::uint8_t> bytes;
    static std::shared_ptr<const FontData> fromStatic(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<const FontData> fromOwned(std::vector<std::uint8_t> bytes);
    // Reads a font file into memory; one copy per path for the whole process.
    static FontResult<std::shared_ptr<const FontData>> fromFile(const std::string& path);
};

class Face {
public:
    Face() = default;
    Face(Face&&) noexcept;
    Face& operator=(Face&&) noexcept;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face();

    // Opens face `index` of the font bytes at the pixel size of `size`.
    static FontResult<Face> initFromMemory(std::shared_ptr<const FontData> data, FontSize size,
                                           std::uint32_t index = 0);

    // Applies axis settings in order (an empty list changes nothing). On error the face is unchanged.
    FontResult<void> setVariations(std::span<const FontVariation> variations);
    // Re-opens the face at a new size; the copy has no synthetic bold and no shear.
    FontResult<void> setSize(FontSize size);
    // A copy of this face at the same size with the synthetic italic shear (x += 0.267949·y).
    FontResult<Face> copyWithShear() const;
    // A plain copy at the same size (no shear, no synthetic bold).
    FontResult<Face> copy() const;

    // The family name, or empty.
    std::string name() const;
    bool isColorGlyph(std::uint32_t glyph) const noexcept;
    // The nominal glyph of a codepoint through the cmap, or nothing. Safe from any thread.
    std::optional<std::uint32_t> glyphIndex(std::uint32_t codepoint) const noexcept;
    // Horizontal advance in pixels. Safe from any thread.
    double advance(std::uint32_t glyph) const noexcept;
    struct Box {
        double x = 0, y = 0, width = 0, height = 0;  // y upward from the baseline
    };
    // The glyph's ink box in pixels from the font tables (no shear or emboldening).
    std::optional<Box> extents(std::uint32_t glyph) const noexcept;
    // A copy of an sfnt table, or empty when the font has none.
    std::vector<std::uint8_t> table(std::uint32_t tag) const;

    FT_FaceRec_* ftFace() const noexcept { return ft_; }
    hb_font_t* hbFont() const noexcept { return hb_; }
    const std::optional<FaceColorState>& color() const noexcept { return color_; }
    const FontSize& size() const noexcept { return size_; }
    double pixelSize() const noexcept { return pixelSize_; }
    std::optional<double> syntheticBold;  // outline stroke width of a synthetic bold face
    bool italicShear = false;             // outlines get the synthetic italic shear
    bool disableDefaultFeatures = false;
    // The strike picked for a bitmap-only font (its glyphs are scaled from it), else 0.
    double bitmapStrikeSize() const noexcept { return strike_; }

private:
    void reset() noexcept;
    FontResult<void> applyPixelSize();
    FontResult<void> detectColor();

    std::shared_ptr<const FontData> data_;
    std::uint32_t index_ = 0;
    FT_FaceRec_* ft_ = nullptr;
    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hb_ = nullptr;
    std::optional<FaceColorState> color_;
    FontSize size_{};
    double pixelSize_ = 0;
    double strike_ = 0;
    std::vector<FontVariation> variations_;
};

constexpr std::uint32_t tableTag(const char (&t)[5]) noexcept { return axisTag(t); }

}  // namespace quorrel::font
