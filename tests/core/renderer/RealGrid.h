#pragma once
// The renderer over the real font grid for tests: the private fonts (JetBrains Mono at 12
// points unless a family and size are named) through the shared grid and the shaper, a cell builder over it, the
// atlas pixels of its records, and a way to fill the grayscale atlas until it is emptied.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/font/FontTestSupport.h"
#include "core/renderer/FakeGrid.h"
#include "renderer/CellBuilder.h"
#include "renderer/SharedGlyphGrid.h"

namespace renderer_test {

struct RealGrid {
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    font::SharedGridSet set{fonts.builtin};
    std::shared_ptr<SharedGlyphGrid> grid;
    RendererConfig config;
    Uniforms uniforms;
    CellBuilder builder;
    LinkCellSet links;

    explicit RealGrid(const std::string& family = {}, float points = 12) {
        font::FontDerivedConfig selection;
        if (!family.empty()) selection.family[0] = {family};
        auto g = SharedGlyphGrid::fromSet(set, selection, font::FontSize{points, 96, 96}, {});
        EXPECT_TRUE(g.has_value());
        if (!g) return;
        grid = *g;
        grid->setMaxAtlasSize(512);  // full atlases are emptied, not grown
        builder.uniforms = &uniforms;
        builder.grid = grid.get();
        builder.config = &config;
        builder.metrics = grid->metrics();
    }

    void build(FrameSnapshot& s) {
        ASSERT_TRUE(builder.rebuildCells(s, nullptr, RendererCursorStyle::block, false, links).has_value());
    }

    // The atlas pixels a record points at.
    std::vector<std::uint8_t> ink(const TextCell& t) {
        std::vector<std::uint8_t> out;
        grid->withAtlases([&](const AtlasView& gray, const AtlasView& color) {
            const AtlasView& a = t.atlas == 1 ? color : gray;
            const std::uint32_t depth = a.format == AtlasFormat::bgra ? 4 : 1;
            for (std::uint32_t y = 0; y < t.glyph_size[1]; ++y) {
                const std::uint8_t* p = a.pixels + ((t.glyph_pos[1] + y) * a.size + t.glyph_pos[0]) * depth;
                out.insert(out.end(), p, p + t.glyph_size[0] * depth);
            }
        });
        return out;
    }
    std::vector<std::vector<std::uint8_t>> inks(std::uint16_t rows) {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::uint16_t y = 0; y < rows; ++y)
            for (const TextCell& t : builder.cells.row(y)) out.push_back(ink(t));
        return out;
    }

    // Renders variants of one glyph until the grayscale atlas is emptied
    // (another surface sharing the grid could do this), or until `limit`
    // variants are in. Returns the variants rendered.
    std::uint32_t fill(std::uint32_t limit = 20000) {
        const std::uint64_t before = grid->atlasResets();
        const std::uint32_t glyph = *grid->grid().face(font::FontIndex{0})->glyphIndex('M');
        for (std::uint32_t n = 0; n < limit; ++n) {
            RenderOptions o{grid->metrics()};
            o.thicken = true;
            o.thickenStrength = std::uint8_t(n & 0xFF);
            o.cellWidth = std::uint8_t((n >> 8) & 3);
            o.constraintWidth = std::uint8_t(1 + (n >> 10) % 3);
            EXPECT_TRUE(grid->renderGlyph(0, glyph, o).has_value());
            if (grid->atlasResets() != before) return n + 1;
        }
        return limit;
    }
};

}  // namespace renderer_test
