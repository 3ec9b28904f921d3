/*
 * Follows text from feature settings to positioned glyphs. FontFeature::parse and Shaper::init are
 * tested on their own; the fixture then builds rows of RunCells, runIterator splits a row into
 * runs that can be shaped together, and shape turns a run into ShapedCells that carry their column
 * in x. The shaper keeps the codepoints of the run that next() returned last, so a test has to
 * shape or inspect a run before it asks for the following one.
 */
#include <gtest/gtest.h>
#include <hb.h>

#include "core/font/FontTestSupport.h"
#include "font/Shaper.h"
#include "font/SharedGridSet.h"
#include "support/core/LogCapture.h"

namespace quorrel::font {
namespace {

TEST(FontFeature, ParsesTheItemGrammar) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> value;  // nothing: not a feature
    };
    // A sign together with a value is refused, as is a tag shorter than four characters.
    // 4294967296 is 2 to the power 32, one more than the value type holds, and must be rejected
    // instead of wrapping round to 0.
    const Case cases[] = {
        {"liga", 1},        {"+liga", 1},   {"-liga", 0},    {"liga=0", 0}, {"liga = 2", 2},         {"\"liga\" 1", 1},
        {"'liga' off", 0},  {"liga on", 1}, {"-liga=0", {}}, {"lig", {}},   {"liga=4294967296", {}}, {"liga=12x", {}},
        {"liga=maybe", {}},
    };
    for (const Case& c : cases) {
        // parse moves the view forward as it reads, so it works on a copy and c.text stays whole
        // for the messages.
        std::string_view text = c.text;
        auto f = FontFeature::parse(text);
        ASSERT_EQ(f.has_value(), c.value.has_value()) << c.text;
        if (f) {
            // The tag is four characters read with an explicit length, so nothing here relies on a
            // terminating zero.
            EXPECT_EQ(std::string_view(f->tag, 4), "liga") << c.text;
            EXPECT_EQ(f->value, *c.value) << c.text;
        }
        // A rejected item is consumed as well, which lets a caller going through a list step over
        // it and carry on with the next one.
        EXPECT_TRUE(text.empty()) << c.text;
    }
}

TEST(Shaper, DefaultFeatureComesFirstAndBadItemsAreLogged) {
    // The capture has to exist before init, because the bad item is reported while the shaper is
    // being built.
    testsupport::LogCapture logs(log::destStderr);
    // One setting may hold several items separated by commas, and an item that does not parse
    // leaves the others in force.
    const std::string_view configured[] = {"calt=0, -liga", "lig"};
    auto s = Shaper::init(configured);
    ASSERT_TRUE(s);
    auto tags = [](const std::vector<FontFeature>& list) {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const auto& f : list) out.emplace_back(std::string(f.tag, 4), f.value);
        return out;
    };
    using V = std::vector<std::pair<std::string, std::uint32_t>>;
    // The order matters: HarfBuzz lets the later of two settings for the same tag win, so the
    // configured liga=0 overrides the default liga=1 in front of it.
    EXPECT_EQ(tags(s->features()), (V{{"liga", 1}, {"calt", 0}, {"liga", 0}}));
    EXPECT_EQ(tags(s->featuresWithoutDefaults()), (V{{"calt", 0}, {"liga", 0}}));
    EXPECT_NE(logs.stderrText().find("failed to parse font feature setting: \"lig\""), std::string::npos);
}

// Builds rows of cells and feeds them through one shaper. The members depend on each other in
// order: the set is made from the fonts, and the grid belongs to the set.
class Shaping : public ::testing::Test {
protected:
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    SharedGridSet set{fonts.builtin};
    // The reference taken here is not given back, so the grid stays in the set for as long as the
    // fixture lives.
    SharedGrid& grid = *set.ref(FontDerivedConfig{}, {12, 96, 96})->grid;
    Shaper shaper = std::move(*Shaper::init({}));

    // One cell per codepoint, or per grapheme when a cell lists extra codepoints.
    struct Spec {
        std::uint32_t cp;
        std::vector<std::uint32_t> extra;
        Wide wide = Wide::narrow;
    };
    // Holds the extra codepoints of the latest row. The next call of row() or text() clears it, so
    // a test should finish with one row before it builds another.
    std::vector<std::vector<std::uint32_t>> graphemes;
    std::vector<RunCell> row(const std::vector<Spec>& specs) {
        graphemes.clear();
        // Room for the whole row is made first, so the entry passed to an earlier cell does not
        // move when later ones are added.
        graphemes.reserve(specs.size());
        std::vector<RunCell> out;
        for (const Spec& s : specs) {
            Cell c = Cell::withCodepoint(s.cp);
            c.setWide(s.wide);
            graphemes.push_back(s.extra);
            // The cell itself stores just the first codepoint; this tag says that more of them
            // belong to it.
            if (!s.extra.empty()) c.setContentTag(ContentTag::codepoint_grapheme);
            out.push_back({c, graphemes.back(), nullptr});
        }
        return out;
    }
    std::vector<RunCell> text(std::u32string_view s) {
        std::vector<Spec> specs;
        for (char32_t c : s) specs.push_back({std::uint32_t(c), {}});
        return row(specs);
    }
    // Lists the runs of a row as pairs of first column and cell count.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> runs(std::span<const RunCell> cells,
                                                              std::optional<std::uint16_t> cursor = {},
                                                              std::optional<RunSelection> selection = {}) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
        auto it = shaper.runIterator(grid, cells, cursor, selection);
        // next() has two ways to stop: an error ends the loop condition, and a successful but
        // empty result marks the end of the row. After an error the list is simply shorter, which
        // the caller's comparison shows.
        while (auto r = it.next()) {
            if (!*r) break;
            out.emplace_back((*r)->offset, (*r)->cells);
        }
        return out;
    }
    // Shapes the first run alone, so callers pass text that forms a single run. The glyphs are
    // copied out into a vector of their own.
    std::vector<ShapedCell> shapeAll(std::span<const RunCell> cells) {
        auto it = shaper.runIterator(grid, cells);
        auto run = it.next();
        EXPECT_TRUE(run && *run);
        auto shaped = shaper.shape(**run);
        EXPECT_TRUE(shaped);
        return {shaped->begin(), shaped->end()};
    }
};

using Runs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// A run ends between f and i and between s and t, which keeps those pairs from becoming ligatures.
// "office" splits into "off" and "ice", and "first" into "f", "irs" and "t"; two f in a row stay
// together.
TEST_F(Shaping, RunsBreakAtLigaturePairsCursorAndSelection) {
    EXPECT_EQ(runs(text(U"office")), (Runs{{0, 3}, {3, 3}}));
    EXPECT_EQ(runs(text(U"first")), (Runs{{0, 1}, {1, 3}, {4, 1}}));
    const auto ten = text(U"abcdefghij");
    // The cursor's cell becomes a run of its own, 5 + 1 + 4 cells, so a ligature cannot reach
    // across it.
    EXPECT_EQ(runs(ten, 5), (Runs{{0, 5}, {5, 1}, {6, 4}}));
    // Both ends of a selection are included: 3 to 6 is four cells.
    EXPECT_EQ(runs(ten, {}, RunSelection{3, 6}), (Runs{{0, 3}, {3, 4}, {7, 3}}));
    // Trailing empty cells make no run; an empty cell inside one is a space.
    auto padded = text(U"ab");
    padded.resize(80, RunCell{});
    EXPECT_EQ(runs(padded), (Runs{{0, 2}}));
    auto gap = text(U"a b");
    gap[1] = RunCell{};
    EXPECT_EQ(runs(gap), (Runs{{0, 3}}));
}

TEST_F(Shaping, StyleChangesSplitUnlessOnlyTheBackgroundDiffers) {
    Style red, redOnBlue, green;
    red.fg_color = Color::palette(1);
    redOnBlue = red;
    redOnBlue.bg_color = Color::palette(4);
    green.fg_color = Color::palette(2);
    auto arrow = text(U"->");
    arrow[0].style = &red;
    arrow[1].style = &redOnBlue;
    // The two cells now differ in style id as well as in background. They must still share a run,
    // so comparing ids alone is not enough to decide on a split.
    arrow[1].cell.setStyleId(1);
    EXPECT_EQ(runs(arrow), (Runs{{0, 2}}));
    arrow[1].style = &green;
    EXPECT_EQ(runs(arrow), (Runs{{0, 1}, {1, 1}}));
}

TEST_F(Shaping, MonospaceRunGivesOneGlyphPerColumn) {
    const auto cells = shapeAll(text(U"hello"));
    ASSERT_EQ(cells.size(), 5u);
    for (std::uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cells[i].x, i);
        EXPECT_EQ(cells[i].xOffset, 0);
    }
    EXPECT_EQ(cells[2].glyph, cells[3].glyph) << "the two l";
}

TEST_F(Shaping, CombiningMarksStayInTheirCell) {
    const auto cells = shapeAll(row({{'e', {0x0301}}, {'x', {}}}));
    // The font may merge the letter and its accent into one glyph or keep two, so the count is a
    // lower bound; whatever comes before the last glyph has to be in column 0.
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells.front().x, 0);
    EXPECT_EQ(cells.back().x, 1);
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) EXPECT_EQ(cells[i].x, 0);
}

TEST_F(Shaping, EveryGlyphOfAClusterInksItsOwnCell) {
    // Two marks on a letter, the second on a letter the font has no anchor for (DejaVu Sans
    // Mono lays it after the letter, as its marks are drawn for overstriking), and two
    // spacing overlays; each followed by a letter.
    FontDerivedConfig dejaVu;
    dejaVu.family[0] = {"DejaVu Sans Mono"};
    SharedGrid& dejaVuGrid = *set.ref(dejaVu, {12, 96, 96})->grid;
    const std::vector<std::vector<std::uint32_t>> clusters{
        {'e', 0x302, 0x301}, {'e', 0x302, 0x303}, {'a', 0x301, 0x323}, {'Z', 0x335, 0x321}};
    for (SharedGrid* g : {&grid, &dejaVuGrid})
        for (const auto& c : clusters) {
            SCOPED_TRACE(::testing::Message() << g->face(FontIndex{0})->name() << " U+" << std::hex << c[1]);
            const auto cells = row({{c[0], {c[1], c[2]}}, {'n', {}}});
            auto it = shaper.runIterator(*g, cells);
            auto run = it.next();
            ASSERT_TRUE(run && *run);
            auto shaped = shaper.shape(**run);
            ASSERT_TRUE(shaped);
            const double cell = g->metrics().cellWidth;
            int inCluster = 0;
            for (const ShapedCell& glyph : *shaped) {
                // The n in column 1 is there as a neighbour that ink could wrongly slide onto; its
                // own glyph is not measured.
                if (glyph.x != 0) continue;
                ++inCluster;
                hb_glyph_extents_t ink;
                ASSERT_TRUE(hb_font_get_glyph_extents(g->face((*run)->fontIndex)->hbFont(), glyph.glyph, &ink));
                // The extents are in 1/64 pixel and xOffset is in whole pixels. With a bearing of
                // 128 and a width of 256, the middle is (128 + 128) / 64 = 4 pixels right of the
                // offset. The middle is tested and not the edges, since a mark may overhang its
                // cell a little.
                const double middle = glyph.xOffset + (ink.x_bearing + ink.width / 2.0) / 64.0;
                EXPECT_GE(middle, 0);
                EXPECT_LT(middle, cell);
            }
            // Without this, a cluster that lost all its glyphs would pass, as the loop would have
            // checked nothing.
            EXPECT_GE(inCluster, 1);
        }
}

TEST_F(Shaping, EmojiZwjSequenceIsOneGlyph) {
    // Man, ZWJ, woman, ZWJ, girl: one wide cell and its spacer.
    auto cells = row({{0x1F468, {0x200D, 0x1F469, 0x200D, 0x1F467}, Wide::wide}, {0, {}, Wide::spacer_tail}});
    auto it = shaper.runIterator(grid, cells);
    auto run = it.next();
    ASSERT_TRUE(run && *run);
    // The spacer belongs to the run although it adds no codepoint.
    EXPECT_EQ((*run)->cells, 2);
    EXPECT_EQ(grid.face((*run)->fontIndex)->name(), "Noto Color Emoji");
    // U+200D goes to the shaper; surrogate pairs carry a filler entry.
    EXPECT_EQ(shaper.codepoints().size(), 8u);
    EXPECT_EQ(shaper.codepoints()[1].codepoint, 0u);
    auto shaped = shaper.shape(**run);
    ASSERT_TRUE(shaped);
    ASSERT_EQ(shaped->size(), 1u);
    EXPECT_EQ((*shaped)[0].x, 0);
}

TEST_F(Shaping, VariationSelectorsPickThePresentation) {
    // The cell is left narrow, so the selector and not the width has to lead to the colour font.
    auto heart = row({{0x2764, {0xFE0F}}});
    auto it = shaper.runIterator(grid, heart);
    auto run = it.next();
    ASSERT_TRUE(run && *run);
    EXPECT_EQ(grid.face((*run)->fontIndex)->name(), "Noto Color Emoji");
    EXPECT_EQ(shaper.codepoints().size(), 1u) << "U+FE0F is not shaped";
}

TEST_F(Shaping, RightToLeftTextComesBackByColumn) {
    const auto cells = shapeAll(text(U"\u05E9\u05DC\u05D5\u05DD"));  // shalom
    ASSERT_EQ(cells.size(), 4u);
    // HarfBuzz returns right-to-left glyphs with falling clusters, while the renderer's order here
    // is by rising column. Equal columns are allowed because one cell may hold several glyphs.
    for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_LE(cells[i - 1].x, cells[i].x);
}

TEST_F(Shaping, UncoveredCodepointIsDrawnAsReplacement) {
    auto cells = text(U"a\U000E0100");
    cells[1].cell.setCodepoint(0xE0080);  // unassigned, no font has it
    auto it = shaper.runIterator(grid, cells);
    while (auto r = it.next()) {
        if (!*r) break;
        // The uncovered cell is looked at inside the loop, while codepoints() still describes its
        // run.
        if ((*r)->offset == 1) {
            ASSERT_EQ(shaper.codepoints().size(), 1u);
            EXPECT_EQ(shaper.codepoints()[0].codepoint, 0xFFFDu);
        }
    }
}

TEST_F(Shaping, SpriteRunsPassCodepointsThrough) {
    const auto cells = text(U"\u2500\u2502");
    auto it = shaper.runIterator(grid, cells);
    auto run = it.next();
    ASSERT_TRUE(run && *run);
    EXPECT_EQ((*run)->fontIndex, FontIndex::sprite());
    auto shaped = shaper.shape(**run);
    ASSERT_TRUE(shaped);
    // A sprite has no glyph table, so the codepoint itself serves as the glyph index, in its own
    // column and with no offsets.
    EXPECT_EQ(std::vector<ShapedCell>(shaped->begin(), shaped->end()),
              (std::vector<ShapedCell>{{0x2500, 0, 0, 0}, {0x2502, 1, 0, 0}}));
}

}  // namespace
}  // namespace quorrel::font
