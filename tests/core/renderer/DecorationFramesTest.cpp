// Cursor styles, underline kinds and selection drawn end to end: cells built
// from a snapshot with the real sprite face, drawn on the GPU, read back.

#include <gtest/gtest.h>

#include "core/renderer/GpuTestSupport.h"
#include "core/renderer/SnapshotBuilder.h"

using namespace renderer_test;

namespace {

// One row of cells drawn through the cell builder; white on black.
struct DrawnRow {
    BuilderFixture f;
    FrameSnapshot s;
    RendererImages images;
    std::optional<RendererImage> background;

    // Cells are 8 by 16 pixels with no padding, and draw passes the same size for its frame, so
    // column c covers x from c * 8 to c * 8 + 7. The helpers and pixel positions below rely on
    // this.
    explicit DrawnRow(std::uint16_t cols) : s(blankSnapshot(cols, 1)) {
        f.uniforms.bg_color = {0, 0, 0, 255};
        setGeometry(f.uniforms, RendererSize{cols * 8u, 16, 8, 16, 0, 0, 0, 0}, cols, 1);
    }
    FrameRef draw(GpuBackend& gpu, RendererCursorStyle cursor, bool cursorVisible) {
        f.build(s, cursor, cursorVisible);
        FrameInputs in{&f.uniforms, &f.builder.cells,           &images, &background, {}, 0,
                       &f.grid,     std::uint32_t(s.cols) * 8u, 16};
        FrameRef last;
        gpu.resetAtlasUploads();  // each row has a grid of its own, as after a font change
        // The frame comes back through present, not through the result of draw. If none arrives,
        // last keeps its empty state, so the tests assert it before they read pixels.
        gpu.present = [&](FrameRef frame) { last = std::move(frame); };
        EXPECT_TRUE(gpu.draw(in, true).has_value());
        return last;
    }
};

bool lit(const Frame& frame, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = frame.at(x, y);
    // The channels are summed, so grey 64 gives 192 and counts as dark, while grey 65 gives 195
    // and counts as lit.
    return int(p[0]) + p[1] + p[2] > 192;
}

int litInRow(const Frame& frame, std::uint32_t cell, std::uint32_t y) {
    int n = 0;
    for (std::uint32_t x = cell * 8; x < cell * 8 + 8; ++x) n += lit(frame, x, y);
    return n;
}

int litRows(const Frame& frame, std::uint32_t cell) {
    int n = 0;
    // A row counts once however many of its pixels are lit, so a solid line and a dotted one both
    // add 1; litInRow tells them apart.
    for (std::uint32_t y = 0; y < frame.height; ++y) n += litInRow(frame, cell, y) > 0;
    return n;
}

}  // namespace

TEST_F(GpuTest, CursorStylesCoverTheirPartOfTheCell) {
    struct Case {
        const char* name;
        RendererCursorStyle style;
        std::function<void(const Frame&)> check;
    };
    const Case cases[] = {
        {"block fills the cell", RendererCursorStyle::block,
         [](const Frame& f) {
             // Both checks are needed: a thin vertical bar would also touch 16 rows, and the 8
             // pixels of row 8 show that the width is filled.
             EXPECT_EQ(litRows(f, 0), 16);
             EXPECT_EQ(litInRow(f, 0, 8), 8);
         }},
        {"hollow block: border only", RendererCursorStyle::block_hollow,
         [](const Frame& f) {
             EXPECT_TRUE(lit(f, 0, 8));
             EXPECT_FALSE(lit(f, 4, 8));
             EXPECT_EQ(litInRow(f, 0, 0), 8);
         }},
        {"bar: the left edge", RendererCursorStyle::bar,
         [](const Frame& f) {
             EXPECT_TRUE(lit(f, 0, 8));
             EXPECT_FALSE(lit(f, 6, 8));
         }},
        {"underline: the bottom rows", RendererCursorStyle::underline,
         [](const Frame& f) {
             EXPECT_FALSE(lit(f, 4, 4));
             // The two bottom rows are summed, so the line may sit in either.
             EXPECT_GT(litInRow(f, 0, 14) + litInRow(f, 0, 15), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor is checked in column 0; column 1 is there to catch anything that spills to
        // the right.
        DrawnRow row(2);
        auto frame = row.draw(*backend, c.style, true);
        ASSERT_TRUE(frame);
        c.check(*frame);
        EXPECT_EQ(litRows(*frame, 1), 0) << "the next cell stays empty";
    }
}

TEST_F(GpuTest, UnderlineKindsDrawTheirOwnShapes) {
    DrawnRow row(5);
    const UnderlineStyle kinds[] = {UnderlineStyle::single, UnderlineStyle::double_, UnderlineStyle::dotted,
                                    UnderlineStyle::dashed, UnderlineStyle::curly};
    for (std::uint16_t x = 0; x < 5; ++x) {
        row.s.rowList[0].cells[x] = Cell::withCodepoint(' ');
        row.s.rowList[0].styles[x].setUnderline(kinds[x]);
    }
    // The cursor is hidden because its block would add lit pixels, and the cells hold spaces, so
    // what is lit comes from the underlines.
    auto frame = row.draw(*backend, RendererCursorStyle::block, false);
    ASSERT_TRUE(frame);
    EXPECT_EQ(litRows(*frame, 0), 1) << "single: one full row";
    EXPECT_EQ(litRows(*frame, 1), 2) << "double: two rows";
    for (std::uint32_t cell : {2u, 3u}) {
        int fullRows = 0;
        // Eight lit pixels make an unbroken line across the cell, which would pass the litRows
        // check but is not a dotted or dashed shape.
        for (std::uint32_t y = 0; y < 16; ++y) fullRows += litInRow(*frame, cell, y) == 8;
        EXPECT_GT(litRows(*frame, cell), 0) << "dotted and dashed are drawn";
        EXPECT_EQ(fullRows, 0) << "dotted and dashed have gaps";
    }
    EXPECT_GE(litRows(*frame, 4), 2) << "curly spans several rows";
    for (std::uint32_t cell = 0; cell < 5; ++cell) EXPECT_FALSE(lit(*frame, cell * 8 + 4, 2)) << "nothing up top";
}

TEST_F(GpuTest, SelectionDrawsInvertedDefaultColours) {
    DrawnRow row(3);
    putText(row.s, 0, 0, "abc");
    // Both ends are inclusive, so {1, 1} selects just the b and leaves a and c as unselected
    // neighbours.
    row.s.rowList[0].selection = ColumnRange{1, 1};
    auto frame = row.draw(*backend, RendererCursorStyle::block, false);
    ASSERT_TRUE(frame);
    // x 8 is the first pixel of column 1, near the cell's corner and clear of the letter; x 12 is
    // in the middle of the same cell, on it.
    expectPixel(*frame, 8, 1, {255, 255, 255, 255}, "selected cell: default foreground behind");
    expectPixel(*frame, 12, 8, {0, 0, 0, 255}, "selected text: default background");
    expectPixel(*frame, 4, 8, {255, 255, 255, 255}, "unselected text");
    expectPixel(*frame, 0, 1, {0, 0, 0, 255}, "unselected background");
}
