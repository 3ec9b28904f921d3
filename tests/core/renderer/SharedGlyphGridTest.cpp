// The renderer over the real font grid: JetBrains Mono through the shared
// grid and the shaper, cell building without a GPU, a headless frame, cells
// built again after an atlas was emptied, and rows built on helper threads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/renderer/GpuTestSupport.h"
#include "core/renderer/RealGrid.h"
#include "core/renderer/SnapshotBuilder.h"
#include "core/terminal/screen/VtFixture.h"
#include "renderer/TerminalFrameSource.h"

using namespace renderer_test;

namespace {

constexpr std::string_view text = "office fl st {}[]=>";

TEST(SharedGlyphGrid, BuildsCellsOfRealTextThroughTheGridAndShaper) {
    RealGrid g;
    ASSERT_TRUE(g.grid);
    EXPECT_GT(g.grid->metrics().cellWidth, 0u);
    FrameSnapshot s = blankSnapshot(24, 2);
    putText(s, 0, 0, text);
    // A wide character and an emoji, each with its spacer.
    s.rowList[1].cells[0] = Cell::withCodepoint(0x5B57);
    s.rowList[1].cells[0].setWide(Wide::wide);
    s.rowList[1].cells[1].setWide(Wide::spacer_tail);
    s.rowList[1].cells[2] = Cell::withCodepoint(0x1F600);
    s.rowList[1].cells[2].setWide(Wide::wide);
    s.rowList[1].cells[3].setWide(Wide::spacer_tail);
    putText(s, 4, 1, "ab");
    g.build(s);

    // One glyph per visible character at its own column (no ligature takes
    // f+i, f+l or s+t), each pointing at ink in the grayscale atlas; the
    // font's own => arrow is shaped: an empty glyph at "=" (nothing drawn)
    // and the arrow at ">".
    std::vector<std::uint16_t> columns;
    for (const TextCell& t : g.builder.cells.row(0)) {
        columns.push_back(t.grid_pos[0]);
        EXPECT_EQ(t.atlas, 0);
        const auto pixels = g.ink(t);
        EXPECT_TRUE(std::ranges::any_of(pixels, [](std::uint8_t p) { return p != 0; })) << "column " << t.grid_pos[0];
    }
    std::vector<std::uint16_t> expected;
    for (std::uint16_t x = 0; x < text.size(); ++x)
        if (text[x] != ' ' && text[x] != '=') expected.push_back(x);
    EXPECT_EQ(columns, expected);

    const auto& row1 = g.builder.cells.row(1);
    ASSERT_EQ(row1.size(), 4u);
    EXPECT_EQ(row1[0].grid_pos[0], 0);
    EXPECT_EQ(row1[0].atlas, 0);
    EXPECT_GT(row1[0].glyph_size[0], g.grid->metrics().cellWidth);  // drawn across both cells
    EXPECT_EQ(row1[1].grid_pos[0], 2);
    EXPECT_EQ(row1[1].atlas, 1);  // colour glyph
    EXPECT_EQ(row1[2].grid_pos[0], 4);
    EXPECT_EQ(row1[3].grid_pos[0], 5);
}

// A password prompt's cursor: the bundled fonts have the lock, so it is drawn with ink.
TEST(SharedGlyphGrid, ThePasswordCursorsLockIsFoundInTheBundledFonts) {
    RealGrid g;
    ASSERT_TRUE(g.grid);
    FrameSnapshot s = blankSnapshot(4, 1);
    ASSERT_TRUE(g.builder.rebuildCells(s, nullptr, RendererCursorStyle::lock, true, g.links).has_value());
    ASSERT_EQ(g.builder.cells.overText().size(), 1u);
    const auto pixels = g.ink(g.builder.cells.overText()[0]);
    EXPECT_TRUE(std::ranges::any_of(pixels, [](std::uint8_t p) { return p != 0; }));
}

TEST(SharedGlyphGrid, RunsKeepTheirCodepointsForShapingLater) {
    RealGrid g;
    ASSERT_TRUE(g.grid);
    FrameSnapshot s = blankSnapshot(8, 1);
    putText(s, 0, 0, "a");
    s.rowList[0].cells[1] = Cell::withCodepoint(0x1F600);
    s.rowList[0].cells[1].setWide(Wide::wide);
    s.rowList[0].cells[2].setWide(Wide::spacer_tail);
    putText(s, 3, 0, "xy");
    const SnapshotRow& row = s.rowList[0];
    std::vector<TextRun> runs;
    ASSERT_TRUE(g.grid->runs(RunRowInput{row.cells, row.styles, {}, std::nullopt, std::nullopt}, runs).has_value());
    ASSERT_EQ(runs.size(), 3u);  // text, emoji face, text
    EXPECT_EQ(runs[1].codepoints, std::vector<std::uint32_t>{0x1F600});
    EXPECT_EQ(runs[2].codepoints, (std::vector<std::uint32_t>{'x', 'y'}));
    EXPECT_EQ(runs[2].clusters, (std::vector<std::uint32_t>{0, 1}));
    // Shaping the runs after all were cut: each gets its own glyphs back.
    auto emoji = g.grid->shape(runs[1]);
    auto xy = g.grid->shape(runs[2]);
    auto a = g.grid->shape(runs[0]);
    ASSERT_TRUE(emoji && xy && a);
    ASSERT_EQ(xy->size(), 2u);
    EXPECT_EQ((*xy)[1].x, 1);
    const font::Face* face = g.grid->grid().face(font::FontIndex{0});
    EXPECT_EQ((*xy)[0].glyphIndex, *face->glyphIndex('x'));
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ((*a)[0].glyphIndex, *face->glyphIndex('a'));
    EXPECT_EQ(emoji->size(), 1u);
}

TEST(SharedGlyphGrid, ConfiguredFeaturesReachANewShaper) {
    RealGrid g;
    ASSERT_TRUE(g.grid);
    FrameSnapshot s = blankSnapshot(4, 1);
    putText(s, 0, 0, "=>");
    const SnapshotRow& row = s.rowList[0];
    const font::Face* face = g.grid->grid().face(font::FontIndex{0});
    auto arrowGlyphs = [&] {
        std::vector<TextRun> runs;
        EXPECT_TRUE(g.grid->runs(RunRowInput{row.cells, row.styles, {}, std::nullopt, std::nullopt}, runs));
        EXPECT_EQ(runs.size(), 1u);
        auto shaped = g.grid->shape(runs.at(0));
        std::vector<std::uint32_t> glyphs;
        for (const ShapedCell& c : *shaped) glyphs.push_back(c.glyphIndex);
        return glyphs;
    };
    const std::vector<std::uint32_t> plain{*face->glyphIndex('='), *face->glyphIndex('>')};
    EXPECT_NE(arrowGlyphs(), plain);  // contextual alternates draw an arrow
    g.grid->setFontFeatures({"-calt"});
    EXPECT_EQ(arrowGlyphs(), plain);
    g.grid->setFontFeatures({"bogus=x, calt"});  // an unparsable item is skipped
    EXPECT_NE(arrowGlyphs(), plain);
}

TEST(SharedGlyphGrid, AnAtlasEmptiedBetweenFramesRebuildsEveryGlyphCell) {
    RealGrid reference, g;
    ASSERT_TRUE(reference.grid && g.grid);
    FrameSnapshot a = blankSnapshot(24, 2), b = blankSnapshot(24, 2);
    for (auto* s : {&a, &b}) putText(*s, 0, 1, text);
    reference.build(a);
    g.build(b);
    const auto expected = reference.inks(2);
    ASSERT_EQ(g.inks(2), expected);

    g.fill();
    b.redraw = RedrawState::none;  // nothing changed on the screen
    g.build(b);
    EXPECT_EQ(g.inks(2), expected);
}

TEST(SharedGlyphGrid, AnAtlasEmptiedWhileAFrameIsBuiltBuildsItAgain) {
    for (const bool helped : {false, true}) {
        SCOPED_TRACE(helped ? "rows on helper threads" : "rows on one thread");
        RealGrid reference, probe, g;
        ASSERT_TRUE(reference.grid && probe.grid && g.grid);
        if (helped) g.builder.cellsPerHelper = 1;
        else g.builder.helperThreads = 0;
        // Variants of one size fill a fresh atlas after the same count: stop a
        // few short of that, so the frame's own glyphs overflow it.
        const std::uint32_t capacity = probe.fill() - 1;
        ASSERT_GT(capacity, 4u);
        g.fill(capacity - 2);
        ASSERT_EQ(g.grid->atlasResets(), 0u);

        FrameSnapshot a = blankSnapshot(40, 2), b = blankSnapshot(40, 2);
        for (auto* s : {&a, &b}) {
            putText(*s, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
            putText(*s, 0, 1, "abcdefghijklmnopqrstuvwxyz");
        }
        reference.build(a);
        g.build(b);
        EXPECT_EQ(g.grid->atlasResets(), 1u);
        EXPECT_EQ(g.inks(2), reference.inks(2));
    }
}

// A screen of text a terminal drew: wide CJK, clusters, emoji, ligatures and arrows in
// styles and colours, pieces of each row at `shift` further on in every row.
FrameSnapshot terminalScreen(std::uint16_t cols, std::uint16_t rows, int shift) {
    const char* pieces[] = {"漢字かな",
                            "é\u0301ñ\u0303",
                            "😀",
                            "office fl st {}[]=> ",
                            "\x1b[1mbold\x1b[22m ",
                            "\x1b[4;38;5;3munder\x1b[24m ",
                            "\x1b[48;2;9;80;9mback\x1b[49m ",
                            "\x1b[9mx\x1b[29m "};
    quorrel::testing::Vt vt(cols, rows);
    std::string text;
    for (std::uint16_t y = 0; y < rows; ++y) {
        text += "\x1b[" + std::to_string(y + 1) + ";1H\x1b[0m";
        for (int k = 0; k < (y * 5 + shift) % 23 + 2; ++k)
            text += "\x1b[38;5;" + std::to_string((y + k) % 256) + "m" + pieces[(y + k + shift) % 8];
    }
    vt.feed(text + "\x1b[0m\x1b[4;9H");
    FrameSnapshot s;
    std::vector<SnapshotRow> spare;
    const void* last = nullptr;
    TerminalFrameSource::prepareRows(s, spare, cols, rows);
    TerminalFrameSource::update(s, vt.t(), last, {}, &spare);
    s.rowList[2].selection = std::pair<std::uint16_t, std::uint16_t>{3, 17};
    s.redraw = RedrawState::full;
    return s;
}

// The records and backgrounds of two builds, apart from atlas places (each grid fills an
// atlas of its own): the ink a record points at stands for its place.
void expectSameRows(RealGrid& a, RealGrid& b, std::uint16_t rows) {
    ASSERT_EQ(a.builder.cells.bg, b.builder.cells.bg);
    for (std::uint16_t y = 0; y < rows; ++y) {
        const auto &ra = a.builder.cells.row(y), &rb = b.builder.cells.row(y);
        ASSERT_EQ(ra.size(), rb.size()) << "row " << y;
        for (std::size_t i = 0; i < ra.size(); ++i) {
            TextCell ta = ra[i], tb = rb[i];
            EXPECT_EQ(a.ink(ta), b.ink(tb)) << "row " << y << " record " << i;
            ta.glyph_pos = tb.glyph_pos = {};
            EXPECT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0) << "row " << y << " record " << i;
        }
    }
}

// Rows built on helper threads (each with a shaper and caches of its own, after a screen
// whose rows held more runs) come out as rows built on one, in full frames and in frames
// of some rows, whose damage is the same too.
TEST(SharedGlyphGrid, RowsBuiltOnHelperThreadsMatchRowsBuiltOnOne) {
    RealGrid plain, helped;
    ASSERT_TRUE(plain.grid && helped.grid);
    plain.builder.helperThreads = 0;
    helped.builder.cellsPerHelper = 1;
    constexpr std::uint16_t cols = 90, rows = 24;
    FrameSnapshot before = terminalScreen(cols, rows, 11);
    helped.build(before);
    FrameSnapshot a = terminalScreen(cols, rows, 0), b = a;
    plain.build(a);
    helped.build(b);
    expectSameRows(plain, helped, rows);

    const FrameSnapshot next = terminalScreen(cols, rows, 5);
    for (auto* s : {&a, &b}) {
        s->redraw = RedrawState::partial;
        for (std::uint16_t y = 1; y < rows; y += 3) {
            s->rowList[y] = next.rowList[y];
            s->rowList[y].dirty = true;
        }
    }
    plain.builder.damage.clear();
    helped.builder.damage.clear();
    plain.build(a);
    helped.build(b);
    expectSameRows(plain, helped, rows);
    EXPECT_FALSE(helped.builder.damage.full);
    EXPECT_EQ(plain.builder.damage.region, helped.builder.damage.region);
}

class SharedGlyphGridGpu : public GpuTest {};

TEST_F(SharedGlyphGridGpu, DrawsRealGlyphsInTheirCellsAndAgainAfterAnAtlasReset) {
    RealGrid g;
    ASSERT_TRUE(g.grid);
    const std::uint16_t cols = 8, rows = 2;
    const font::GridMetrics m = g.grid->metrics();
    const std::uint32_t width = cols * m.cellWidth, height = rows * m.cellHeight;
    g.uniforms.cell_size = {float(m.cellWidth), float(m.cellHeight)};
    g.uniforms.bg_color = {0, 0, 0, 255};
    setGeometry(g.uniforms, RendererSize{width, height, m.cellWidth, m.cellHeight, 0, 0, 0, 0}, cols, rows);
    backend->resetAtlasUploads();
    FrameSnapshot s = blankSnapshot(cols, rows);
    putText(s, 1, 0, "Hi");
    putText(s, 4, 1, "#");
    g.build(s);

    RendererImages images;
    std::optional<RendererImage> background;
    FrameInputs inputs{&g.uniforms, &g.builder.cells, &images, &background, {}, 0, g.grid.get(), width, height};
    auto first = drawOnce(inputs);
    ASSERT_TRUE(first);
    auto inkIn = [&](const Frame& f, std::uint32_t cx, std::uint32_t cy) {
        int n = 0;
        for (std::uint32_t y = cy * m.cellHeight; y < (cy + 1) * m.cellHeight; ++y)
            for (std::uint32_t x = cx * m.cellWidth; x < (cx + 1) * m.cellWidth; ++x)
                if (f.at(x, y)[0] > 64) ++n;
        return n;
    };
    for (std::uint32_t cy = 0; cy < rows; ++cy)
        for (std::uint32_t cx = 0; cx < cols; ++cx) {
            const bool text = (cy == 0 && (cx == 1 || cx == 2)) || (cy == 1 && cx == 4);
            if (text) EXPECT_GT(inkIn(*first, cx, cy), 4) << "cell " << cx << "," << cy;
            else EXPECT_EQ(inkIn(*first, cx, cy), 0) << "cell " << cx << "," << cy;
        }

    g.fill();
    s.redraw = RedrawState::none;
    g.build(s);
    auto second = drawOnce(inputs);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixels, first->pixels);
}

}  // namespace
