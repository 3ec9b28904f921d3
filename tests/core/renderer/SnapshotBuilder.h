#pragma once
// Frame snapshots written by hand for cell-building tests.

#include <gtest/gtest.h>

#include <string_view>

#include "core/renderer/FakeGrid.h"
#include "renderer/CellBuilder.h"

namespace renderer_test {

// A snapshot of `rows` rows of `cols` blank cells, default colours
// white on black, a palette of distinct values, the cursor at (0, 0).
inline FrameSnapshot blankSnapshot(std::uint16_t cols, std::uint16_t rows) {
    FrameSnapshot s;
    s.cols = cols;
    s.rows = rows;
    s.background = RGB{0, 0, 0};
    s.foreground = RGB{255, 255, 255};
    for (int i = 0; i < 256; ++i) s.palette[std::size_t(i)] = RGB{std::uint8_t(i), std::uint8_t(i / 2), 7};
    s.rowList.resize(rows);
    for (auto& r : s.rowList) {
        r.cells.assign(cols, Cell{});
        r.styles.assign(cols, Style{});
    }
    s.cursor.inViewport = true;
    return s;
}

inline void putText(FrameSnapshot& s, std::uint16_t x, std::uint16_t y, std::string_view text, Style style = {}) {
    for (char c : text) {
        s.rowList[y].cells[x] = Cell::withCodepoint(std::uint32_t(static_cast<unsigned char>(c)));
        s.rowList[y].styles[x] = style;
        ++x;
    }
}

// A cell builder over a fake grid and a default configuration.
struct BuilderFixture {
    FakeGrid grid{8, 16};
    RendererConfig config;
    Uniforms uniforms;
    CellBuilder builder;
    LinkCellSet links;

    BuilderFixture() {
        builder.uniforms = &uniforms;
        builder.grid = &grid;
        builder.config = &config;
        builder.metrics = grid.metrics();
        uniforms.cell_size = {8, 16};
    }

    void build(FrameSnapshot& s, RendererCursorStyle style = RendererCursorStyle::block, bool visible = false,
               const std::vector<PreeditCell>* preedit = nullptr) {
        ASSERT_TRUE(builder.rebuildCells(s, preedit, style, visible, links).has_value());
    }
    BgCell bg(std::uint16_t x, std::uint16_t y) { return builder.cells.bgAt(x, y); }
    const std::vector<TextCell>& row(std::uint16_t y) { return builder.cells.row(y); }
};

}  // namespace renderer_test
