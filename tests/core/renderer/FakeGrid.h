#pragma once
// A small glyph grid for renderer tests: sprites come from the real sprite
// face, every other glyph is a solid box inset one pixel from its cells, and
// rows are cut into runs of one style each.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "font/SpriteFace.h"
#include "renderer/GlyphGrid.h"

namespace renderer_test {

using namespace quorrel;

class FakeGrid final : public GlyphGrid {
public:
    explicit FakeGrid(std::uint32_t cellWidth = 8, std::uint32_t cellHeight = 16);

    font::GridMetrics metrics() const override { return metrics_; }
    std::expected<GlyphRender, RenderError> renderGlyph(std::uint16_t fontIndex, std::uint32_t glyph,
                                                        const RenderOptions& options) override;
    std::expected<std::optional<GlyphRender>, RenderError> renderCodepoint(std::uint32_t codepoint,
                                                                           const RenderOptions& options) override;
    std::expected<std::size_t, RenderError> runs(const RunRowInput& row, std::vector<TextRun>& out) override;
    std::expected<std::vector<ShapedCell>, RenderError> shape(const TextRun& run) override;
    void withAtlases(const std::function<void(const AtlasView&, const AtlasView&)>& read) override;

    std::set<std::uint32_t> missingCodepoints{0xF023};
    std::set<std::uint32_t> failingGlyphs;
    std::set<std::uint32_t> tallGlyphs;          // reach a cell's height up into the row above
    std::vector<RenderOptions> renderedOptions;  // every renderGlyph call's options
    int shapeCalls = 0;
    bool forceEqualHashes = false;

    static constexpr std::uint32_t atlasSize = 256;

private:
    std::expected<GlyphRender, RenderError> pack(std::uint32_t width, std::uint32_t height, std::int32_t offsetX,
                                                 std::int32_t offsetY, const std::vector<std::uint8_t>& pixels);
    font::GridMetrics metrics_;
    std::vector<std::uint8_t> atlas_;
    std::uint64_t modified_ = 1;
    std::uint32_t penX_ = 1, penY_ = 1, shelfHeight_ = 0;
    std::map<std::tuple<std::uint16_t, std::uint32_t, std::uint8_t>, GlyphRender> cache_;
};

}  // namespace renderer_test
