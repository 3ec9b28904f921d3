// Inserting blanks and deleting lines inside the scrolling region.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

// Tests two edits that shift cells within the scrolling region: insertBlanks pushes the rest of a
// row to the right, and deleteLines pulls the rows below upwards. Both table tests print text
// first, then set the region and the cursor directly, run the edit once, and compare the rows, the
// cursor and the pending wrap. Further tests cover what a plain text comparison can miss: links
// and graphemes, halves of wide characters, rows that move between pages, and a failed allocation.
struct IchCase {
    const char* name;
    std::u32string text;
    // Columns count from zero and both margins are inclusive, so 0 and 7 cover the full width of
    // the eight-column terminal.
    std::uint16_t left, right, x;
    // May exceed the space left; 100 from column 2 simply blanks the row up to the right margin.
    std::uint64_t n;
    const char* expected;
};

class InsertBlanks : public ::testing::TestWithParam<IchCase> {};

// The cursor column must not change, and the pending wrap must be cleared even when nothing
// shifts, as with a count of zero or a cursor left of the margin. deleteLines differs here: it
// keeps the pending wrap when it does nothing.
TEST_P(InsertBlanks, ShiftsInsideTheMargins) {
    const IchCase& c = GetParam();
    Term t(8, 2);
    for (char32_t ch : c.text) ASSERT_TRUE(t.t.print(ch));
    // The margins are set after printing, so they affect the insertion but not how the text was
    // laid out.
    t.t.scrolling_region.left = c.left;
    t.t.scrolling_region.right = c.right;
    t.s().cursorAbsolute(c.x, 0);
    // Set after the cursor is placed, so insertBlanks is sure to start with a wrap pending.
    t.cur().pending_wrap = true;
    t.t.insertBlanks(c.n);
    EXPECT_EQ(t.text(0), c.expected);
    EXPECT_EQ(t.cur().x, c.x);
    EXPECT_FALSE(t.cur().pending_wrap);
    EXPECT_TRUE(t.row(0).dirty());
    t.expectRefCountsConsistent();
}

// With margins 1 to 5 and one blank at column 2, c, d and e move to columns 3 to 5, f falls off,
// and g and h stay, giving "ab cdegh". A wide character is never left as one half: if the cursor
// stands on its second cell, or a margin would cut it, both cells become blank. In on_spacer_tail
// that clears columns 1 and 2, the inserted blank leaves column 3 empty, and b lands in column 4.
INSTANTIATE_TEST_SUITE_P(Table, InsertBlanks,
                         ::testing::Values(IchCase{"three_on_c", U"abcdef", 0, 7, 2, 3, "ab   cde"},
                                           IchCase{"more_than_fits", U"abcdefgh", 0, 7, 2, 100, "ab"},
                                           IchCase{"inside_margins", U"abcdefgh", 1, 5, 2, 1, "ab cdegh"},
                                           IchCase{"left_of_margin", U"abcdefgh", 3, 7, 1, 2, "abcdefgh"},
                                           IchCase{"on_spacer_tail", U"a\u4E2Db", 0, 7, 2, 1, "a   b"},
                                           IchCase{"wide_pushed_across_margin", U"abcd\u4E2D", 0, 7, 0, 3, "   abcd"},
                                           IchCase{"wide_on_right_margin", U"abc\u4E2D", 0, 3, 0, 1, " abc"},
                                           IchCase{"none", U"abcdefgh", 0, 7, 2, 0, "abcdefgh"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertBlanks, CarriesGraphemesAndLinks) {
    Term t(8, 2);
    ASSERT_TRUE(t.s().startHyperlink("http://x", std::nullopt));
    ASSERT_TRUE(t.t.print('e'));
    t.s().endHyperlink();
    // The combining accent joins the cell of the e, although the link has already ended, so one
    // cell carries both a link and a grapheme.
    ASSERT_TRUE(t.t.print(0x301));
    ASSERT_TRUE(t.t.print('z'));
    t.s().cursorAbsolute(0, 0);
    t.t.insertBlanks(2);
    EXPECT_EQ(t.text(0), "  e\u0301z");
    Page& page = t.s().cursorPage();
    // The page finds links and graphemes by cell, so the shift has to move those entries from
    // column 0 to column 2 along with the letter. The blank left in column 0 must not keep the old
    // link.
    EXPECT_TRUE(page.lookupHyperlink(&t.cell(2, 0)).has_value());
    EXPECT_FALSE(page.lookupHyperlink(&t.cell(0, 0)).has_value());
    EXPECT_TRUE(page.lookupGrapheme(&t.cell(2, 0)).has_value());
}

// Rows "A", "B", ... filled across the width.
void fillRows(Term& t) {
    // The letters repeat after 26 rows, so taller terminals would get rows that look alike.
    for (std::uint16_t y = 0; y < t.t.rows; ++y) t.typeAt(0, y, std::string(t.t.cols, char('A' + y % 26)));
}

// The region lists top, bottom, left and right, counted from zero and inclusive. The expected rows
// leave out trailing blanks, so a fully cleared row is an empty string.
struct DlCase {
    const char* name;
    ScrollingRegion region;
    std::uint16_t x, y;
    std::uint64_t n;
    std::vector<std::string> rows;
    // True if the cursor is inside the region and the count is not zero, the condition for
    // deleteLines to change anything.
    bool acts;
};

class DeleteLines : public ::testing::TestWithParam<DlCase> {};

// When lines are deleted the cursor goes to the left margin, its row stays and the pending wrap is
// cleared; otherwise the column and the wrap remain as they were. In the margins case the cursor
// moves from column 3 to column 2.
TEST_P(DeleteLines, MovesRowsUpInsideTheRegion) {
    const DlCase& c = GetParam();
    Term t(6, 8);
    fillRows(t);
    t.t.scrolling_region = c.region;
    t.s().cursorAbsolute(c.x, c.y);
    t.cur().pending_wrap = true;
    t.t.deleteLines(c.n);
    for (std::uint16_t y = 0; y < 8; ++y) EXPECT_EQ(t.text(y), c.rows[y]) << "row " << y;
    EXPECT_EQ(t.cur().y, c.y);
    EXPECT_EQ(t.cur().x, c.acts ? c.region.left : c.x);
    EXPECT_EQ(t.cur().pending_wrap, !c.acts);
    t.expectRefCountsConsistent();
}

// In the first case rows 1 to 5 scroll and two lines go at row 2: E and F move up to rows 2 and 3,
// rows 4 and 5 become blank, and G and H below the region stay. In the margins case only columns 2
// to 4 move, so row 1 becomes "BBCCCB" and row 3 "DD   D".
INSTANTIATE_TEST_SUITE_P(
    Table, DeleteLines,
    ::testing::Values(DlCase{"two_in_five_row_region",
                             {1, 5, 0, 5},
                             3,
                             2,
                             2,
                             {"AAAAAA", "BBBBBB", "EEEEEE", "FFFFFF", "", "", "GGGGGG", "HHHHHH"},
                             true},
                      DlCase{"more_than_region",
                             {1, 5, 0, 5},
                             0,
                             4,
                             9,
                             {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "", "", "GGGGGG", "HHHHHH"},
                             true},
                      DlCase{"margins",
                             {0, 3, 2, 4},
                             3,
                             1,
                             1,
                             {"AAAAAA", "BBCCCB", "CCDDDC", "DD   D", "EEEEEE", "FFFFFF", "GGGGGG", "HHHHHH"},
                             true},
                      DlCase{"zero",
                             {0, 7, 0, 5},
                             0,
                             1,
                             0,
                             {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE", "FFFFFF", "GGGGGG", "HHHHHH"},
                             false},
                      DlCase{"below_region",
                             {0, 3, 0, 5},
                             0,
                             5,
                             1,
                             {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE", "FFFFFF", "GGGGGG", "HHHHHH"},
                             false},
                      DlCase{"outside_margins",
                             {0, 7, 2, 4},
                             5,
                             1,
                             1,
                             {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE", "FFFFFF", "GGGGGG", "HHHHHH"},
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 0 takes columns 2 to 4 from row 1. Both wide characters cover columns 1 and 2, so the left
// margin splits them, and each must be blanked as a whole: row 0 keeps its a, gets two blanks and
// then y and z.
TEST(DeleteLines, WideCharacterStraddlingAMarginIsClearedOnBothRows) {
    Term t(6, 3);
    for (char32_t ch : std::u32string_view(U"a\u4E2Dbc")) ASSERT_TRUE(t.t.print(ch));  // wide at 1-2
    t.s().cursorAbsolute(0, 1);
    for (char32_t ch : std::u32string_view(U"x\u4E2Dyz")) ASSERT_TRUE(t.t.print(ch));
    // Margins 2..4 cut both wide characters in half.
    t.t.scrolling_region = {0, 2, 2, 4};
    t.s().cursorAbsolute(2, 0);
    t.t.deleteLines(1);
    EXPECT_EQ(t.text(0), "a  yz");
    EXPECT_EQ(t.text(1), "x");
    // Blank text alone would not show a leftover half, so the cell widths are checked as well.
    EXPECT_EQ(t.cell(1, 0).wide(), Wide::narrow);
    EXPECT_EQ(t.cell(2, 0).wide(), Wide::narrow);
}

// Row 44 takes its text from row 49, which lies in the next page, so cells have to be copied
// between pages rather than moved within one. The second region repeats this with side margins.
TEST(DeleteLines, AcrossTwoPagesGivesTheSameRowsAsWithinOne) {
    // 1000 columns: the first page ends after row 46.
    for (const ScrollingRegion region : {ScrollingRegion{40, 55, 0, 999}, ScrollingRegion{40, 55, 3, 600}}) {
        Term t(1000, 60);
        // Guards the premise: if a page came to hold more rows, the region would fit in one page
        // and the test would prove nothing about crossing.
        ASSERT_NE(t.pinAt(0, 40).node, t.pinAt(0, 55).node);
        Style styled = fgRgb(7);
        // The typed cells carry a style, so the copy also has to keep the style reference counts
        // right in both pages.
        t.s().cursor.style = styled;
        ASSERT_TRUE(t.s().syncCursorStyle());
        for (std::uint16_t y = 0; y < 60; ++y) t.typeAt(0, y, std::to_string(y) + std::string(700, 'x'));
        std::vector<std::string> before;
        for (std::uint16_t y = 0; y < 60; ++y) before.push_back(t.text(y));

        t.t.scrolling_region = region;
        t.s().cursorAbsolute(region.left, 44);
        t.t.deleteLines(5);
        for (std::uint16_t y = 0; y < 60; ++y) {
            std::string want = before[y];
            // Builds the expected row from the text before the edit: both rows are padded to full
            // width, the columns between the margins are replaced, and trailing blanks are cut to
            // match text(). Rows 51 to 55 have no source within the region and get blanks there.
            // With margins 3 to 600, row 51 keeps "51x" and its x's from column 601 on.
            if (y >= 44 && y <= 55) {
                std::string src = y + 5 <= 55 ? before[y + 5] : std::string();
                src.resize(1000, ' ');
                want.resize(1000, ' ');
                for (std::size_t x = region.left; x <= region.right; ++x) want[x] = src[x];
                while (!want.empty() && want.back() == ' ') want.pop_back();
            }
            EXPECT_EQ(t.text(y), want) << "row " << y << " region left " << region.left;
        }
        t.expectRefCountsConsistent();
    }
}

// deleteLines must obtain its tracked pin before it touches a row, so that a failed allocation
// leaves the screen whole. Had it gone on, row 2 would show E instead of C.
TEST(DeleteLines, GivesUpBeforeAnyRowMovesWhenThePinCannotBeTracked) {
    Term t(6, 8);
    fillRows(t);
    t.s().cursorAbsolute(0, 2);
    testsupport::LogCapture logs;
    // Switched on only around the one call, so the setup and the checks run with a working
    // allocator.
    t.alloc.failing = true;
    t.t.deleteLines(2);
    t.alloc.failing = false;
    for (std::uint16_t y = 0; y < 8; ++y) EXPECT_EQ(t.text(y), std::string(6, char('A' + y))) << y;
    // The whole log line is matched, so rewording the message means changing this text too.
    EXPECT_THAT(logs.stderrLines(),
                ::testing::Contains("error(terminal): deleteLines trackPin error err=error.OutOfMemory"));
}

}  // namespace
}  // namespace quorrel::testing
