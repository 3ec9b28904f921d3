// Line feed at the bottom margin, region scrolling and SU.

#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"

namespace quorrel::testing {
namespace {

// The tests put one recognisable text in each row, set a scrolling region, scroll with index or
// scrollUp, and compare the resulting rows, the number of history rows and the cursor. History is
// counted as the total rows in the page list minus the visible ones. Since fill types its letters
// and so moves the cursor, a test that depends on the position sets it afterwards. Regions are
// written as top, bottom, left, right, counted from zero with both ends included.
std::uint64_t history(Term& t) { return t.s().pages.total_rows - t.s().pages.rows; }

void fill(Term& t) {
    for (std::uint16_t y = 0; y < t.t.rows; ++y) t.typeAt(0, y, std::string(1, char('A' + y)));
}

// One line feed: the set-up comes first (x and y place the cursor), then the expected rows joined
// by "|", the history rows and the cursor row. An empty scrollback means no limit is passed.
struct LfCase {
    const char* name;
    std::optional<std::uint64_t> scrollback;
    ScrollingRegion region;
    std::uint16_t x, y;
    const char* screen;
    std::uint64_t history;
    std::uint16_t cursorY;
};

class LineFeed : public ::testing::TestWithParam<LfCase> {};

TEST_P(LineFeed, AtTheBottomMargin) {
    const LfCase& c = GetParam();
    Term t(4, 5, c.scrollback);
    fill(t);
    t.t.scrolling_region = c.region;
    t.s().cursorAbsolute(c.x, c.y);
    ASSERT_TRUE(t.t.index());
    EXPECT_EQ(t.screenText(), c.screen);
    EXPECT_EQ(history(t), c.history);
    EXPECT_EQ(t.cur().y, c.cursorY);
    // Scrolling can move rows under a cursor that keeps its position, so the cached cell pointer
    // is checked against a fresh lookup.
    EXPECT_EQ(t.cur().page_cell, &t.cell(t.cur().x, t.cur().y));
    t.expectRefCountsConsistent();
}

// With region 0 to 2 and scrollback, A goes to history, B and C move up, row 2 is blank and D and
// E stay: "B|C||D|E". A region starting at row 1 or narrower than the screen adds no history even
// when scrollback is available. A cursor left of the left margin scrolls nothing, and one below
// the region moves down until the last row stops it.
INSTANTIATE_TEST_SUITE_P(
    Table, LineFeed,
    ::testing::Values(LfCase{"full_screen_scrollback", std::nullopt, {0, 4, 0, 3}, 0, 4, "B|C|D|E|", 1, 4},
                      LfCase{"region_from_top_scrollback", std::nullopt, {0, 2, 0, 3}, 0, 2, "B|C||D|E", 1, 2},
                      LfCase{"region_from_top_alternate", 0, {0, 2, 0, 3}, 0, 2, "B|C||D|E", 0, 2},
                      LfCase{"inner_region", std::nullopt, {1, 3, 0, 3}, 0, 3, "A|C|D||E", 0, 3},
                      LfCase{"full_screen_alternate", 0, {0, 4, 0, 3}, 0, 4, "B|C|D|E|", 0, 4},
                      LfCase{"top_row_region_alternate", 0, {0, 0, 0, 3}, 0, 0, "|B|C|D|E", 1, 0},
                      LfCase{"outside_side_margins", std::nullopt, {0, 4, 1, 3}, 0, 4, "A|B|C|D|E", 0, 4},
                      LfCase{"side_margins", std::nullopt, {0, 4, 0, 2}, 1, 4, "B|C|D|E|", 0, 4},
                      LfCase{"below_region_last_row", std::nullopt, {0, 2, 0, 3}, 0, 4, "A|B|C|D|E", 0, 4},
                      LfCase{"below_region_moves", std::nullopt, {0, 1, 0, 3}, 0, 2, "A|B|C|D|E", 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineFeed, NewRowTakesTheCursorBackground) {
    Term t(4, 3);
    fill(t);
    t.s().cursor.style = bgStyle(4);
    ASSERT_TRUE(t.s().syncCursorStyle());
    t.s().cursorAbsolute(0, 2);
    ASSERT_TRUE(t.t.index());
    // The whole new row is checked, not just the cursor's cell. Blank cells with a palette
    // background keep the colour index in the cell's own content.
    for (std::uint16_t x = 0; x < 4; ++x) {
        EXPECT_EQ(t.cell(x, 2).content_tag(), ContentTag::bg_color_palette);
        EXPECT_EQ(t.cell(x, 2).paletteIndex(), 4);
    }
}

TEST(LineFeed, OneRowScreenWithoutScrollbackClearsTheRow) {
    Term t(4, 1, 0);
    t.type("ab");
    // The only row is both top and bottom margin, so no row below can move up and the text has to
    // be blanked.
    ASSERT_TRUE(t.t.index());
    EXPECT_EQ(t.text(0), "");
}

TEST(LineFeed, PromptContentMarksTheNewRowOrEndsWithTheLine) {
    Term t(4, 3);
    t.cur().semantic_content = SemanticContent::prompt;
    // A line feed inside a prompt moves to row 1 and marks it as a continuation of that prompt.
    ASSERT_TRUE(t.t.index());
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt_continuation);
    t.cur().semantic_content = SemanticContent::input;
    t.cur().semantic_content_clear_eol = true;
    // With the clear flag set, the line feed ends the input: content turns back to output, the
    // flag is used up and row 2 gets no prompt mark.
    ASSERT_TRUE(t.t.index());
    EXPECT_EQ(t.cur().semantic_content, SemanticContent::output);
    EXPECT_FALSE(t.cur().semantic_content_clear_eol);
    EXPECT_EQ(t.row(2).semantic_prompt(), SemanticPrompt::none);
}

TEST(LineFeed, ManyScrollsKeepEveryRowAndTheCursorConsistent) {
    // 1000 columns: 47 rows a page, so the scrollback grows page by page.
    Term t(1000, 10);
    // A styled cursor holds a reference that has to move along each time scrolling takes it to a
    // new page.
    t.s().cursor.style = fgRgb(3);
    ASSERT_TRUE(t.s().syncCursorStyle());
    for (int i = 0; i < 120; ++i) t.type(std::to_string(i) + "\n");
    // The first 9 of 120 line feeds only walk down to row 9, and the other 111 each scroll one
    // row. The last number is therefore in row 8, above the empty cursor row.
    EXPECT_EQ(history(t), 111u);
    EXPECT_EQ(t.text(8), "119");
    EXPECT_EQ(t.text(0, PointTag::screen), "0");
    // Screen coordinates start at the oldest row, so row 60 still holds "60", in the second page.
    EXPECT_EQ(t.text(60, PointTag::screen), "60");
    EXPECT_EQ(t.cur().page_cell, &t.cell(0, 9));
    t.expectRefCountsConsistent();
}

TEST(RegionScroll, AcrossPagesOnTheAlternateScreen) {
    Term t(1000, 60, 0);
    for (std::uint16_t y = 0; y < 60; ++y) t.typeAt(0, y, std::to_string(y));
    // At 47 rows a page the boundary lies between rows 46 and 47, inside this region, so the text
    // of row 47 has to cross into the page before it.
    t.t.scrolling_region = {40, 55, 0, 999};
    t.s().cursorAbsolute(0, 55);
    ASSERT_TRUE(t.t.index());
    for (std::uint16_t y = 0; y < 60; ++y) {
        // Rows outside 40 to 55 keep their number, row 55 is blank, and the others show the number
        // from one row below.
        const std::string want = y < 40 || y > 55 ? std::to_string(y) : y == 55 ? "" : std::to_string(y + 1);
        EXPECT_EQ(t.text(y), want) << y;
    }
    EXPECT_EQ(t.cur().page_cell, &t.cell(0, 55));
}

TEST(ScrollUp, RestoresCursorAndPendingWrap) {
    Term t(4, 8);
    fill(t);
    t.s().cursorAbsolute(3, 2);
    t.cur().pending_wrap = true;
    // A to E go to history, while the cursor stays at column 3 of row 2 with its pending wrap
    // instead of following its text.
    ASSERT_TRUE(t.t.scrollUp(5));
    EXPECT_EQ(t.screenText(), "F|G|H|||||");
    EXPECT_EQ(history(t), 5u);
    EXPECT_EQ(t.cur().x, 3);
    EXPECT_EQ(t.cur().y, 2);
    EXPECT_TRUE(t.cur().pending_wrap);
}

TEST(ScrollUp, MoreThanTheRegionScrollsItsHeightOnly) {
    Term t(4, 6, 0);
    fill(t);
    t.t.scrolling_region = {1, 3, 0, 3};
    // The region is three rows high, so a count of 10 clears B, C and D and leaves A, E and F
    // alone.
    ASSERT_TRUE(t.t.scrollUp(10));
    EXPECT_EQ(t.screenText(), "A||||E|F");
}

TEST(ScrollUp, WithSideMarginsDeletesLinesInsideThem) {
    Term t(4, 4);
    for (std::uint16_t y = 0; y < 4; ++y) t.typeAt(0, y, std::string(4, char('A' + y)));
    t.t.scrolling_region = {0, 3, 1, 2};
    t.s().cursorAbsolute(0, 3);
    ASSERT_TRUE(t.t.scrollUp(1));
    // Only columns 1 and 2 move up: row 0 keeps its outer A's and takes "BB" from row 1. No whole
    // row leaves the screen, so history stays empty.
    EXPECT_EQ(t.screenText(), "ABBA|BCCB|CDDC|D  D");
    EXPECT_EQ(history(t), 0u);
    EXPECT_EQ(t.cur().y, 3);
}

}  // namespace
}  // namespace quorrel::testing
