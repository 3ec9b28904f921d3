#pragma once
// The renderer's glyph grid over a shared font grid: glyphs and atlases come
// from the grid, runs and shaping from a shaper of the renderer's own (built
// from the configured font features). One per renderer; the shared grid
// behind it may serve other surfaces too.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/Shaper.h"
#include "font/SharedGrid.h"
#include "font/SharedGridSet.h"
#include "renderer/GlyphGrid.h"
#include "renderer/GlyphMemo.h"

namespace quorrel {

class SharedGlyphGrid final : public GlyphGrid {
public:
    // `release` runs when the adapter goes (giving the grid back to its set).
    SharedGlyphGrid(font::SharedGrid& grid, font::Shaper shaper, std::function<void()> release = {});
    ~SharedGlyphGrid() override;
    SharedGlyphGrid(const SharedGlyphGrid&) = delete;
    SharedGlyphGrid& operator=(const SharedGlyphGrid&) = delete;

    // A shaper with `features`, over `grid`.
    static std::expected<std::shared_ptr<SharedGlyphGrid>, font::FontError> make(
        font::SharedGrid& grid, const std::vector<std::string>& features);
    // Takes a reference to the set's grid for `config` and `size`; the adapter
    // gives it back when it goes. The set must outlive the adapter.
    static std::expected<std::shared_ptr<SharedGlyphGrid>, font::FontError> fromSet(
        font::SharedGridSet& set, const font::FontDerivedConfig& config, font::FontSize size,
        const std::vector<std::string>& features);

    font::GridMetrics metrics() const override { return grid_->metrics(); }
    std::expected<GlyphRender, RenderError> renderGlyph(std::uint16_t fontIndex, std::uint32_t glyph,
                                                        const RenderOptions& options) override;
    std::expected<std::optional<GlyphRender>, RenderError> renderCodepoint(std::uint32_t codepoint,
                                                                           const RenderOptions& options) override;
    std::expected<std::size_t, RenderError> runs(const RunRowInput& row, std::vector<TextRun>& out) override;
    std::expected<std::vector<ShapedCell>, RenderError> shape(const TextRun& run) override;
    void withAtlases(const std::function<void(const AtlasView& grayscale, const AtlasView& color)>& read) override;
    void endFrame() override { shaper_.endFrame(); }
    void setMaxAtlasSize(std::uint32_t size) override { grid_->setMaxAtlasSize(size); }
    std::uint64_t atlasResets() const override;
    void setFontFeatures(const std::vector<std::string>& features) override;
    std::shared_ptr<GlyphGrid> worker() override;

    font::SharedGrid& grid() noexcept { return *grid_; }

private:
    font::SharedGrid* grid_;
    font::Shaper shaper_;
    std::vector<std::string> features_;
    std::function<void()> release_;
    std::vector<font::RunCell> rowCells_;
    GlyphMemo glyphs_;
};

}  // namespace quorrel
