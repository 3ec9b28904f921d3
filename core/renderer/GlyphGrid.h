#pragma once
// What the renderer needs of a font grid: its cell metrics, glyphs rendered
// into its atlases, the runs of a row and their shaped glyphs, and a look at
// the two atlases for upload. The shared grid of the font system stands
// behind it; tests use a small fake.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "font/Atlas.h"
#include "font/GridMetrics.h"
#include "font/RenderedGlyph.h"
#include "renderer/RenderError.h"
#include "terminal/page/Cell.h"

namespace quorrel {

inline constexpr std::uint16_t spriteFontIndex = 0xFFF8;

struct RenderOptions {
    font::GridMetrics gridMetrics;
    std::uint8_t cellWidth = 0;  // cells the glyph is drawn for; 0: not given
    std::uint8_t constraintWidth = 1;
    bool thicken = false;
    std::uint8_t thickenStrength = 255;
    std::uint32_t constraintCodepoint = 0;  // the codepoint whose constraint applies; 0: the plain one
};

struct GlyphRender {
    font::RenderedGlyph glyph;
    bool color = false;  // in the colour atlas
};

// One run of a row: columns [offset, offset + cells) shaped together with
// one font. The codepoints let a cache tell runs with equal hashes apart.
struct TextRun {
    std::uint64_t hash = 0;
    std::uint16_t offset = 0;
    std::uint16_t cells = 0;
    std::uint16_t fontIndex = 0;
    std::vector<std::uint32_t> codepoints;
    std::vector<std::uint32_t> clusters;  // per codepoint, its column from `offset` (when the grid needs them)
};

struct ShapedCell {
    std::uint16_t x = 0;  // column inside the run
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::uint32_t glyphIndex = 0;
};

// A row as the run iterator sees it.
struct RunRowInput {
    std::span<const Cell> cells;
    std::span<const Style> styles;
    std::span<const std::span<const std::uint32_t>> graphemes;  // extra codepoints per cell
    std::optional<std::pair<std::uint16_t, std::uint16_t>> selection;
    std::optional<std::uint16_t> cursorColumn;
};

enum class AtlasFormat : std::uint8_t { grayscale, bgra };

struct AtlasView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t size = 0;  // square, pixels
    std::uint64_t modified = 0;
    AtlasFormat format = AtlasFormat::grayscale;
    // The atlas, which tells what it wrote since a copy was made; null: copied whole.
    const font::Atlas* atlas = nullptr;
};

class GlyphGrid {
public:
    virtual ~GlyphGrid() = default;
    virtual font::GridMetrics metrics() const = 0;
    // Renders a glyph of a font (or a sprite index of the sprite font) into
    // the atlas and says where it is.
    virtual std::expected<GlyphRender, RenderError> renderGlyph(std::uint16_t fontIndex, std::uint32_t glyph,
                                                                const RenderOptions& options) = 0;
    // Renders a codepoint from a real font; nothing when no font has it.
    virtual std::expected<std::optional<GlyphRender>, RenderError> renderCodepoint(std::uint32_t codepoint,
                                                                                   const RenderOptions& options) = 0;
    // Cuts a row into runs, written over the entries of `out` from its first (their storage
    // reused from row to row), entries added when there are more runs; says how many. The
    // entries past them are left over from an earlier row.
    virtual std::expected<std::size_t, RenderError> runs(const RunRowInput& row, std::vector<TextRun>& out) = 0;
    virtual std::expected<std::vector<ShapedCell>, RenderError> shape(const TextRun& run) = 0;
    // Calls `read` with both atlases while no glyph is written into them.
    virtual void withAtlases(const std::function<void(const AtlasView& grayscale, const AtlasView& color)>& read) = 0;
    // The end of a frame update (the shaper's per-frame clean-up).
    virtual void endFrame() {}
    // The largest texture the GPU takes: atlases must not grow past it.
    virtual void setMaxAtlasSize(std::uint32_t size) { (void)size; }
    // Counts the times an atlas was emptied: glyph places handed out before are gone.
    virtual std::uint64_t atlasResets() const { return 0; }
    // The configured OpenType features for shaping.
    virtual void setFontFeatures(const std::vector<std::string>& features) { (void)features; }
    // A grid over the same glyphs and atlases with a shaper of its own, for another thread to
    // build rows with while this one does; null when there is none. It lives no longer than this.
    virtual std::shared_ptr<GlyphGrid> worker() { return nullptr; }
};

}  // namespace quorrel
