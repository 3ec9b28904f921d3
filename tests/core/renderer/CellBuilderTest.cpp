// Cell building without a GPU: colours, highlights, decorations, glyph
// constraints, the shaping cache, the cursor and the preedit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/renderer/SnapshotBuilder.h"
#include "support/core/LogCapture.h"

using namespace renderer_test;

namespace {

Style withFg(Color c, std::uint16_t flags = 0) {
    Style s;
    s.fg_color = c;
    s.flags = flags;
    return s;
}

// Leaves out alpha, so text colours can be compared without regard to opacity.
std::array<std::uint8_t, 3> rgbOf(const TextCell& t) { return {t.color[0], t.color[1], t.color[2]}; }

}  // namespace

TEST(CellBuilder, BackgroundColoursFollowTheCellRules) {
    struct Case {
        const char* name;
        Cell cell;
        Style style;
        BgCell expected;
    };
    Style explicitBg;
    explicitBg.bg_color = Color::rgb(1, 2, 3);
    Style inverse;
    inverse.flags = Style::inverse;
    Style blockWithBg = explicitBg;
    blockWithBg.fg_color = Color::rgb(9, 9, 9);
    // The fixture's palette entry 4 is {4, 2, 7}. Alpha carries the rule: 0 lets the window
    // background show through and 255 covers it. A full block fills its cell with the foreground,
    // so its background record takes the foreground colour too, but it turns opaque only if the
    // style has a background.
    const Case cases[] = {
        {"no background stays transparent", Cell::withCodepoint('a'), {}, {0, 0, 0, 0}},
        {"style background", Cell::withCodepoint('a'), explicitBg, {1, 2, 3, 255}},
        {"palette content", Cell::withPalette(4), {}, {4, 2, 7, 255}},
        {"rgb content", Cell::withRgb(RGB{5, 6, 7}), {}, {5, 6, 7, 255}},
        {"inverse takes the foreground, opaque", Cell::withCodepoint('a'), inverse, {255, 255, 255, 255}},
        {"full block with a background shows its foreground", Cell::withCodepoint(0x2588), blockWithBg, {9, 9, 9, 255}},
        {"full block without a background stays transparent", Cell::withCodepoint(0x2588), {}, {255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        // A new fixture per case, because a builder keeps its rows and caches between builds.
        BuilderFixture f;
        auto s = blankSnapshot(2, 1);
        s.rowList[0].cells[0] = c.cell;
        s.rowList[0].styles[0] = c.style;
        f.build(s);
        EXPECT_EQ(f.bg(0, 0), c.expected) << c.name;
    }
}

TEST(CellBuilder, ForegroundUsesTheBoldColourRules) {
    struct Case {
        const char* name;
        Style style;
        std::optional<BoldColor> bold;
        std::array<std::uint8_t, 3> expected;
    };
    const RGB boldRgb{200, 100, 50};
    // As soon as a bold colour is configured, in either mode, a bold palette colour moves up by 8:
    // entry 3 becomes 11, here {11, 5, 7}. The configured colour itself replaces only the default
    // foreground, or an rgb value equal to it, and only outside bright mode.
    const Case cases[] = {
        {"bold palette 3 with a bold colour uses entry 11",
         withFg(Color::palette(3), Style::bold),
         BoldColor{boldRgb, false},
         {11, 5, 7}},
        {"bright mode brightens too", withFg(Color::palette(3), Style::bold), BoldColor{boldRgb, true}, {11, 5, 7}},
        {"without a bold colour entry 3 stays", withFg(Color::palette(3), Style::bold), std::nullopt, {3, 1, 7}},
        {"bold default foreground takes the bold colour",
         withFg(Color{}, Style::bold),
         BoldColor{boldRgb, false},
         {200, 100, 50}},
        {"bright mode keeps the default foreground",
         withFg(Color{}, Style::bold),
         BoldColor{boldRgb, true},
         {255, 255, 255}},
        {"rgb equal to the default foreground becomes the bold colour",
         withFg(Color::rgb(255, 255, 255), Style::bold),
         BoldColor{boldRgb, false},
         {200, 100, 50}},
    };
    for (const Case& c : cases) {
        BuilderFixture f;
        f.config.boldColor = c.bold;
        auto s = blankSnapshot(2, 1);
        putText(s, 0, 0, "x", c.style);
        f.build(s);
        // Fatal on a mismatch, since the next line reads the first record.
        ASSERT_EQ(f.row(0).size(), 1u) << c.name;
        EXPECT_EQ(rgbOf(f.row(0)[0]), c.expected) << c.name;
    }
}

TEST(CellBuilder, SelectionAndSearchHighlightsColourCells) {
    BuilderFixture f;
    auto s = blankSnapshot(6, 1);
    Style red;
    red.bg_color = Color::rgb(255, 0, 0);
    putText(s, 0, 0, "abcdef", red);
    // Columns 3 and 4 become one wide character and its tail.
    s.rowList[0].cells[3].setWide(Wide::wide);
    s.rowList[0].cells[4] = Cell{};
    s.rowList[0].cells[4].setWide(Wide::spacer_tail);
    // The selection covers column 3 alone, so any colour on the tail in column 4 must come from
    // its wide character.
    s.rowList[0].selection = ColumnRange{3, 3};
    // Ranges are first column, last column and kind, with 1 for the selected match and 0 for an
    // ordinary one. Column 1 lies in both, so the order of the list decides its colour.
    s.rowList[0].highlights = {{0, 1, 1}, {1, 2, 0}};
    f.build(s);
    EXPECT_EQ(f.bg(0, 0), (BgCell{0xF2, 0xA5, 0x7E, 255})) << "selected match";
    EXPECT_EQ(f.bg(1, 0), (BgCell{0xF2, 0xA5, 0x7E, 255})) << "the first range that contains the cell wins";
    EXPECT_EQ(f.bg(2, 0), (BgCell{0xFF, 0xE0, 0x82, 255})) << "search match";
    EXPECT_EQ(f.bg(3, 0), (BgCell{255, 255, 255, 255})) << "selection: default foreground behind";
    EXPECT_EQ(f.bg(4, 0), (BgCell{255, 255, 255, 255})) << "a spacer tail follows its wide character";
    EXPECT_EQ(f.bg(5, 0), (BgCell{255, 0, 0, 255}));
    // Selected text is drawn in the default background colour.
    auto glyphAt = [&](std::uint16_t x) {
        for (const auto& t : f.row(0))
            if (t.grid_pos[0] == x) return rgbOf(t);
        // No glyph was found in that column. The value differs from the expected black, so a
        // missing glyph fails the check.
        return std::array<std::uint8_t, 3>{1, 1, 1};
    };
    EXPECT_EQ(glyphAt(3), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(CellBuilder, DecorationsComeInOrderAndInvisibleCellsDrawNone) {
    BuilderFixture f;
    auto s = blankSnapshot(3, 1);
    Style all;
    all.flags = Style::overline | Style::strikethrough;
    all.setUnderline(UnderlineStyle::curly);
    all.underline_color = Color::rgb(1, 2, 3);
    // Copies the decorations as well, so that the empty result for column 1 is due to the
    // invisible flag and not to a lack of anything to draw.
    Style invisible = all;
    invisible.flags |= Style::invisible;
    invisible.bg_color = Color::rgb(9, 8, 7);
    putText(s, 0, 0, "a", all);
    putText(s, 1, 0, "b", invisible);
    f.build(s);
    // underline, overline, glyph, strikethrough for column 0; nothing for column 1.
    ASSERT_EQ(f.row(0).size(), 4u);
    EXPECT_EQ(rgbOf(f.row(0)[0]), (std::array<std::uint8_t, 3>{1, 2, 3})) << "underline colour";
    for (const auto& t : f.row(0)) EXPECT_EQ(t.grid_pos[0], 0);
    EXPECT_EQ(f.bg(1, 0), (BgCell{9, 8, 7, 255})) << "an invisible cell still writes its background";
}

TEST(CellBuilder, HoveredLinksGetAnUnderlineOrADoubleOne) {
    BuilderFixture f;
    auto s = blankSnapshot(3, 1);
    Style single;
    single.setUnderline(UnderlineStyle::single);
    putText(s, 0, 0, "a");
    putText(s, 1, 0, "b", single);
    f.links.add(GridPoint{0, 0});
    f.links.add(GridPoint{1, 0});
    f.grid.renderedOptions.clear();
    f.build(s);
    // Column 0: single underline + glyph; column 1: double underline + glyph.
    ASSERT_EQ(f.row(0).size(), 4u);
    // Text records hold no codepoint, only a position in the atlas. Asking the same grid for the
    // expected underline sprite gives the position to compare with.
    auto single0 = f.grid.renderGlyph(spriteFontIndex, 0x200000, RenderOptions{f.grid.metrics(), 1});
    auto double1 = f.grid.renderGlyph(spriteFontIndex, 0x200001, RenderOptions{f.grid.metrics(), 1});
    ASSERT_TRUE(single0 && double1);
    EXPECT_EQ(f.row(0)[0].glyph_pos[1], single0->glyph.atlasY);
    EXPECT_EQ(f.row(0)[0].glyph_pos[0], single0->glyph.atlasX);
    // Column 0 fills records 0 and 1, so record 2 is the underline of column 1. That cell already
    // had a single underline, and the link turns it into a double one.
    EXPECT_EQ(f.row(0)[2].glyph_pos[0], double1->glyph.atlasX);
}

TEST(CellBuilder, IconsSpreadOverTwoCellsOnlyWithRoomAfterThem) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> row;
        std::uint16_t column;
        std::uint8_t expected;
    };
    // An icon gets two cells only if the next cell is blank and the one before it is not another
    // icon. Powerline separators and flames before it do not count as icons, but the branch symbol
    // 0xF5D0 does. In the last column there is no next cell, so the width stays 1. The arrow and
    // dingbat rows test the ends of a symbol range: 0x2190 and 0x27BF are inside, 0x27C0 is
    // outside.
    const Case cases[] = {
        {"icon after a letter, before a space", {'a', 0xF001, ' ', 'b'}, 1, 2},
        {"icon before a letter", {'a', 0xF001, 'b', 'c'}, 1, 1},
        {"icon in the last column", {'a', 'b', 'c', 0xF001}, 3, 1},
        {"icon right after another icon", {0xF002, 0xF001, ' ', ' '}, 1, 1},
        {"icon after a powerline separator", {0xE0B0, 0xF001, ' ', ' '}, 1, 2},
        {"icon after a powerline flame", {0xE0C0, 0xF001, ' ', ' '}, 1, 2},
        {"icon after a branch symbol, an icon the sprite face draws", {0xF5D0, 0xF001, ' ', ' '}, 1, 1},
        {"first arrow", {'a', 0x2190, ' ', 'b'}, 1, 2},
        {"last dingbat", {'a', 0x27BF, ' ', 'b'}, 1, 2},
        {"past the dingbats", {'a', 0x27C0, ' ', 'b'}, 1, 1},
        {"power icon outside the symbol ranges", {'a', 0x23FB, ' ', 'b'}, 1, 1},
        {"circle icon outside the symbol ranges", {'a', 0x2B58, ' ', 'b'}, 1, 1},
        {"a letter", {'a', 'b', ' ', ' '}, 1, 1},
    };
    for (const Case& c : cases) {
        BuilderFixture f;
        auto s = blankSnapshot(4, 1);
        for (std::size_t x = 0; x < c.row.size(); ++x) s.rowList[0].cells[x] = Cell::withCodepoint(c.row[x]);
        f.build(s);
        bool found = false;
        // The width is not visible in the finished records, so the test reads it from the options
        // the fixture noted for each glyph request.
        for (const auto& o : f.grid.renderedOptions)
            if (o.constraintCodepoint == c.row[c.column]) {
                EXPECT_EQ(o.constraintWidth, c.expected) << c.name;
                found = true;
            }
        // Without this, a glyph that was never requested would pass, as the loop would compare
        // nothing.
        EXPECT_TRUE(found) << c.name;
    }
}

TEST(CellBuilder, OnlyBoxPowerlineAndLegacyGlyphsSkipMinimumContrast) {
    struct Case {
        std::uint32_t codepoint;
        bool skips;
    };
    // Most values sit on either side of a range edge: 0x24FF is out and 0x2500 in, 0x259F in and
    // 0x25A0 out. A range that is one too long or too short fails here.
    const Case cases[] = {
        {0x24FF, false},  {0x2500, true},  {0x259F, true},   {0x25A0, false},  {0x25E2, false}, {0x2801, false},
        {0xE0AF, false},  {0xE0B0, true},  {0xE0C0, true},   {0xE0D1, true},   {0xE0D7, true},  {0xE0D8, false},
        {0xF5D0, false},  {0xF60D, false}, {0x1CBFF, false}, {0x1CC00, true},  {0x1CEBF, true}, {0x1CEC0, false},
        {0x1FAFF, false}, {0x1FB00, true}, {0x1FBFF, true},  {0x1FC00, false},
    };
    for (const Case& c : cases) {
        // Names the codepoint in hexadecimal for whichever check fails in this round.
        SCOPED_TRACE(::testing::Message() << std::hex << "U+" << c.codepoint);
        BuilderFixture f;
        auto s = blankSnapshot(2, 1);
        s.rowList[0].cells[0] = Cell::withCodepoint(c.codepoint);
        f.build(s);
        ASSERT_EQ(f.row(0).size(), 1u);
        // Tests one bit only, so other flags in the same field do not matter.
        EXPECT_EQ((f.row(0)[0].bools & textNoMinContrast) != 0, c.skips);
    }
}

TEST(CellBuilder, ShapedRunsAreCachedAndCollisionsAreNotConfused) {
    BuilderFixture f;
    auto s = blankSnapshot(4, 2);
    putText(s, 0, 0, "ab");
    putText(s, 0, 1, "ab");
    f.build(s);
    const int afterFirst = f.grid.shapeCalls;
    // Asks for both rows to be built again although their text is the same, so an unchanged call
    // count means that the cache answered.
    s.redraw = RedrawState::full;
    f.build(s);
    EXPECT_EQ(f.grid.shapeCalls, afterFirst) << "unchanged text is not shaped again";

    // Two different runs with one hash: each still gets its own glyphs.
    BuilderFixture g;
    // With equal hashes, a cache that compared the hash alone would give "pq" the shaped glyphs of
    // "xy".
    g.grid.forceEqualHashes = true;
    auto t = blankSnapshot(2, 2);
    putText(t, 0, 0, "xy");
    putText(t, 0, 1, "pq");
    g.build(t);
    ASSERT_EQ(g.row(0).size(), 2u);
    ASSERT_EQ(g.row(1).size(), 2u);
    EXPECT_NE(g.row(0)[0].glyph_pos, g.row(1)[0].glyph_pos);
}

TEST(CellBuilder, ACacheBucketDropsItsLeastRecentlyUsedRun) {
    RunShapeCache cache;
    auto run = [](std::uint64_t hash) { return TextRun{hash, 0, 1, 0, {std::uint32_t(hash)}}; };
    // Shifting by 8 leaves the low byte zero, so these hashes all fall into bucket 0 and eight of
    // them fill it.
    for (std::uint64_t i = 0; i < 8; ++i) cache.insert(run(i << 8), {});
    // A lookup counts as use, so the oldest entry is now the one with hash 1 << 8.
    ASSERT_NE(cache.find(run(0)), nullptr);  // now the newest
    // The ninth run for a full bucket pushes out that oldest entry, and the length stays at 8.
    cache.insert(run(8 << 8), {});
    EXPECT_EQ(cache.bucketLen(0), 8u);
    EXPECT_NE(cache.find(run(0)), nullptr);
    EXPECT_EQ(cache.find(run(1 << 8)), nullptr) << "the oldest entry went";
}

TEST(CellBuilder, OnlyDirtyRowsAreRebuiltAndAResizeRebuildsAll) {
    BuilderFixture f;
    f.config.windowPaddingColor = 2;  // extend-always
    auto s = blankSnapshot(3, 2);
    putText(s, 0, 0, "a");
    putText(s, 0, 1, "b");
    f.build(s);
    EXPECT_EQ(f.uniforms.padding_extend, 15);
    s.redraw = RedrawState::partial;
    putText(s, 0, 1, "c");  // changed but not marked dirty
    s.rowList[0].dirty = false;
    s.rowList[1].dirty = false;
    f.build(s);
    ASSERT_EQ(f.row(1).size(), 1u);
    // Fetches the atlas position of the old letter, to show that the record was not rebuilt for
    // 'c'.
    auto b = f.grid.renderGlyph(0, 'b', RenderOptions{f.grid.metrics(), 1});
    EXPECT_EQ(f.row(1)[0].glyph_pos[0], b->glyph.atlasX) << "a clean row keeps its records";
    // Cleared by hand, so the 15 expected below must have been written again by the next build.
    f.uniforms.padding_extend = 0;
    // Asks for a partial redraw with no dirty rows, which leaves the new width as the only cause
    // for a rebuild.
    auto bigger = blankSnapshot(4, 2);
    bigger.redraw = RedrawState::partial;
    for (auto& r : bigger.rowList) r.dirty = false;
    f.build(bigger);
    EXPECT_EQ(f.builder.cells.cols, 4);
    EXPECT_EQ(f.uniforms.grid_size[0], 4);
    EXPECT_EQ(f.uniforms.padding_extend, 15) << "a resize is a full rebuild";
}

TEST(CellBuilder, PaddingExtendsOnlyBelowFullyColouredEdgeRows) {
    struct Case {
        const char* name;
        std::function<void(FrameSnapshot&)> change;
        bool extends;
    };
    const auto colourAll = [](FrameSnapshot& s) {
        // Content that is itself a colour, so the cell counts as having a background without
        // needing a style.
        for (auto& c : s.rowList[0].cells) c = Cell::withRgb(RGB{1, 1, 1});
    };
    const Case cases[] = {
        {"every cell coloured", [&](FrameSnapshot& s) { colourAll(s); }, true},
        {"one default cell", [&](FrameSnapshot& s) { colourAll(s), s.rowList[0].cells[1] = Cell{}; }, false},
        {"a powerline glyph",
         [&](FrameSnapshot& s) {
             colourAll(s);
             s.rowList[0].cells[1] = Cell::withCodepoint(0xE0B0);
             // The cell keeps a background of the same colour, so the glyph is the only thing that
             // can stop the extension. The U+E0C9 case is built the same way and shows an
             // exception among these glyphs.
             s.rowList[0].styles[1].bg_color = Color::rgb(1, 1, 1);
         },
         false},
        {"U+E0C9 does not block",
         [&](FrameSnapshot& s) {
             colourAll(s);
             s.rowList[0].cells[1] = Cell::withCodepoint(0xE0C9);
             s.rowList[0].styles[1].bg_color = Color::rgb(1, 1, 1);
         },
         true},
        {"a prompt row",
         [&](FrameSnapshot& s) { colourAll(s), s.rowList[0].row.setSemanticPrompt(SemanticPrompt::prompt); }, false},
    };
    for (const Case& c : cases) {
        BuilderFixture f;
        f.config.windowPaddingColor = 1;
        // Only the first of the two rows is changed. The second stays blank, which is why the
        // downward bit must be off in each case.
        auto s = blankSnapshot(3, 2);
        c.change(s);
        f.build(s);
        EXPECT_EQ((f.uniforms.padding_extend & padExtendUp) != 0, c.extends) << c.name;
        EXPECT_EQ(f.uniforms.padding_extend & padExtendDown, 0) << c.name;
    }
}

TEST(CellBuilder, CursorStylesGoToTheirLists) {
    struct Case {
        RendererCursorStyle style;
        bool under;
    };
    for (const Case c : {Case{RendererCursorStyle::block, true}, Case{RendererCursorStyle::bar, false},
                         Case{RendererCursorStyle::underline, false}, Case{RendererCursorStyle::block_hollow, false}}) {
        BuilderFixture f;
        auto s = blankSnapshot(4, 2);
        s.cursor.viewportX = 2;
        s.cursor.viewportY = 1;
        f.build(s, c.style, true);
        // The block goes into the list under the text, so the character stays readable on top of
        // it; the other styles go over the text.
        auto& list = c.under ? f.builder.cells.underText() : f.builder.cells.overText();
        ASSERT_EQ(list.size(), 1u) << int(c.style);
        EXPECT_EQ(list[0].bools, textIsCursor);
        EXPECT_EQ(list[0].grid_pos, (std::array<std::uint16_t, 2>{2, 1}));
        const bool block = c.style == RendererCursorStyle::block;
        // Only a block changes the colour of the character beneath it, so only then is its
        // position published. For the others 0xFFFF in both fields matches no cell.
        EXPECT_EQ(f.uniforms.cursor_pos,
                  (block ? std::array<std::uint16_t, 2>{2, 1} : std::array<std::uint16_t, 2>{0xFFFF, 0xFFFF}));
    }
}

TEST(CellBuilder, CursorColourOpacityAndWideCells) {
    BuilderFixture f;
    f.config.cursorOpacity = 0.5;
    f.config.cursorText = ColorChoice{ColorChoice::Tag::cell_foreground};
    auto s = blankSnapshot(4, 1);
    s.rowList[0].cells[1] = Cell::withCodepoint(0x4E00);
    s.rowList[0].cells[1].setWide(Wide::wide);
    // The cursor stands in column 2, the right half of the wide character in column 1, so it has
    // to move back by one.
    s.cursor.viewportX = 2;
    s.cursor.onSpacerTail = true;
    s.cursor.style = withFg(Color::palette(3), Style::bold);
    // The configured {1, 1, 1} must not appear: palette entry 3 moves up to entry 11 instead,
    // which gives the {11, 5, 7} below.
    f.config.boldColor = BoldColor{RGB{1, 1, 1}, false};
    f.build(s, RendererCursorStyle::block, true);
    ASSERT_EQ(f.builder.cells.underText().size(), 1u);
    EXPECT_EQ(f.builder.cells.underText()[0].grid_pos[0], 1) << "drawn over the wide character's left half";
    EXPECT_EQ(f.builder.cells.underText()[0].color[3], 128) << "0.5 × 255 rounded up";
    EXPECT_TRUE(f.uniforms.cursor_wide);
    EXPECT_EQ(f.uniforms.cursor_color, (std::array<std::uint8_t, 4>{11, 5, 7, 255}))
        << "cell-foreground follows the bold rules";
    // The opacity setting is still 0.5, so the 255 expected next comes from the lost focus alone.
    f.builder.focused = false;
    f.build(s, RendererCursorStyle::block, true);
    EXPECT_EQ(f.builder.cells.underText()[0].color[3], 255) << "unfocused cursors are opaque";
}

TEST(CellBuilder, LockCursorNeedsAFontWithTheSymbol) {
    testsupport::LogCapture logs;
    BuilderFixture f;
    auto s = blankSnapshot(2, 1);
    // The fixture starts with the lock symbol listed as missing, so the builder leaves the cursor
    // out and logs a warning.
    f.build(s, RendererCursorStyle::lock, true);
    EXPECT_TRUE(f.builder.cells.overText().empty());
    EXPECT_THAT(logs.stderrLines(),
                testing::Contains("warning(generic_renderer): failed to find lock symbol for cursor codepoint=0xF023"));
    // With the list empty the same builder finds the symbol, so the earlier miss must not have
    // been remembered.
    f.grid.missingCodepoints.clear();
    f.build(s, RendererCursorStyle::lock, true);
    EXPECT_EQ(f.builder.cells.overText().size(), 1u);
}

TEST(CellBuilder, PreeditShiftsLeftAtTheEdgeAndReplacesTheCursor) {
    EXPECT_EQ(CellBuilder::preeditRange(std::vector<PreeditCell>(5, PreeditCell{'a', false}), 78, 0, 80)->first, 77);
    struct Case {
        const char* name;
        std::vector<PreeditCell> preedit;
        std::uint16_t cursor;
        std::size_t start;
        std::uint16_t first, last;
    };
    // The range ends at column 79 at the latest. Five narrow entries at column 78 move left to 77
    // and lose their first two, so entries 2 to 4 fill columns 77 to 79. In the last case one
    // narrow and one wide entry need three columns, which fit after moving left by one.
    const Case cases[] = {
        {"five entries at column 78 of 80", std::vector<PreeditCell>(5, PreeditCell{'a', false}), 78, 2, 77, 79},
        {"fits from the cursor", std::vector<PreeditCell>(2, PreeditCell{'a', false}), 10, 0, 10, 11},
        {"a wide last entry at the edge", {{'a', false}, {0x4E00, true}}, 78, 0, 77, 79},
    };
    for (const Case& c : cases) {
        auto r = CellBuilder::preeditRange(c.preedit, c.cursor, 0, 80);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->startIndex, c.start) << c.name;
        EXPECT_EQ(r->first, c.first) << c.name;
        EXPECT_EQ(r->last, c.last) << c.name;
    }

    BuilderFixture f;
    auto s = blankSnapshot(4, 1);
    putText(s, 0, 0, "abcd");
    s.cursor.viewportX = 2;
    // One narrow entry at the cursor in column 2, where it hides the 'c' of the row.
    const std::vector<PreeditCell> preedit{{'x', false}};
    f.build(s, RendererCursorStyle::block, true, &preedit);
    EXPECT_TRUE(f.builder.cells.underText().empty()) << "no cursor while a preedit is shown";
    EXPECT_EQ(f.uniforms.cursor_pos, (std::array<std::uint16_t, 2>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(f.bg(2, 0), (BgCell{})) << "the preedit's columns stay empty";
    // Glyphs a, b, d, then the preedit glyph and its underline at column 2.
    ASSERT_EQ(f.row(0).size(), 5u);
    // Preedit records are added after the row's own, so they stand at indices 3 and 4 although
    // their column lies before that of 'd'.
    EXPECT_EQ(f.row(0)[3].grid_pos[0], 2);
    EXPECT_EQ(f.row(0)[4].grid_pos[0], 2);
}

TEST(CellBuilder, AFailingGlyphIsLoggedAndTheRowGoesOn) {
    testsupport::LogCapture logs;
    BuilderFixture f;
    // Makes the middle glyph fail, so the test can tell skipping one cell from giving up on the
    // rest of the row.
    f.grid.failingGlyphs = {'b'};
    auto s = blankSnapshot(3, 1);
    putText(s, 0, 0, "abc");
    f.build(s);
    // The glyphs of 'a' and 'c' remain.
    EXPECT_EQ(f.row(0).size(), 2u);
    EXPECT_THAT(logs.stderrLines(),
                testing::Contains("warning(generic_renderer): error adding glyph to cell, will be invalid x=1 y=0, "
                                  "err=error.GlyphNotFound"));
}
