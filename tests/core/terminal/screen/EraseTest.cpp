// Erase in display and in line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

// Calls the line and display erases directly, without escape bytes, and compares what is left. A
// test types some cells, sets the cursor, flags or style by hand, runs an erase, and then looks at
// text, row flags, cell words or the row total. Coordinates here are 0-based, column first. Text
// alone cannot show a stale wrap flag or a leaked style reference, so several tests check those
// separately.
void fillRowsWithLetters(Term& t) {
    // A letter of its own for each row makes a 4 by 3 screen read "aaaa|bbbb|cccc", so an erase
    // that hits the wrong row shows up in the text.
    for (std::uint16_t y = 0; y < t.t.rows; ++y) t.typeAt(0, y, std::string(t.t.cols, char('a' + y)));
}

// The line field picks the erase function, and mode is the raw number cast to that function's
// enum. The same number therefore means different things: 0 is "right" for a line and "below" for
// the display.
struct EraseCase {
    const char* name;
    bool line;
    std::uint8_t mode;
    std::uint16_t x, y;
    const char* screen;
};

class Erase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(Erase, ClearsTheRequestedPart) {
    const EraseCase& c = GetParam();
    Term t(4, 3);
    fillRowsWithLetters(t);
    t.s().cursorAbsolute(c.x, c.y);
    // Set by hand, although the cursor is not in the last column, so that the check below proves
    // the erase itself cleared it.
    t.cur().pending_wrap = true;
    if (c.line) t.t.eraseLine(EraseLine(c.mode), false);
    else t.t.eraseDisplay(EraseDisplay(c.mode), false);
    EXPECT_EQ(t.screenText(), c.screen);
    EXPECT_FALSE(t.cur().pending_wrap);
    t.expectRefCountsConsistent();
}

// The cell under the cursor belongs to the erased part in both directions: at x = 1 on "bbbb",
// el_right leaves "b" and el_left leaves "  bb". The name also becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Erase,
                         ::testing::Values(EraseCase{"el_right", true, 0, 1, 1, "aaaa|b|cccc"},
                                           EraseCase{"el_left", true, 1, 1, 1, "aaaa|  bb|cccc"},
                                           EraseCase{"el_complete", true, 2, 1, 1, "aaaa||cccc"},
                                           EraseCase{"ed_below", false, 0, 2, 0, "aa||"},
                                           EraseCase{"ed_below_last_row", false, 0, 2, 2, "aaaa|bbbb|cc"},
                                           EraseCase{"ed_above", false, 1, 2, 2, "||   c"},
                                           EraseCase{"ed_above_first_row", false, 1, 1, 0, "  aa|bbbb|cccc"},
                                           EraseCase{"ed_complete", false, 2, 1, 1, "||"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Erase, WideCharactersGoWhole) {
    Term t(6, 1);
    for (char32_t ch : std::u32string_view(U"a\u4E2D\u4E2D")) ASSERT_TRUE(t.t.print(ch));  // wide at 1-2 and 3-4
    t.s().cursorAbsolute(2, 0);                                                            // tail of the first
    // The erase starts on the tail at column 2, but the head at column 1 has to go with it, or
    // half a character would stay behind.
    t.t.eraseLine(EraseLine::right, false);
    EXPECT_EQ(t.text(0), "a");
    EXPECT_EQ(t.cell(1, 0).wide(), Wide::narrow);

    Term u(6, 1);
    for (char32_t ch : std::u32string_view(U"a\u4E2Db")) ASSERT_TRUE(u.t.print(ch));
    u.s().cursorAbsolute(1, 0);  // head of the wide character
    // The mirrored case: the erase ends on the head at column 1 and must reach one cell further to
    // take the tail.
    u.t.eraseLine(EraseLine::left, false);
    EXPECT_EQ(u.text(0), "   b");
    EXPECT_EQ(u.cell(2, 0).wide(), Wide::narrow);
}

TEST(Erase, ProtectedCellsStayUnderIsoOrSelective) {
    struct Case {
        ProtectedMode mode;
        bool selective;
        const char* row;
    };
    for (const Case c : {Case{ProtectedMode::iso, false, "aPc"}, Case{ProtectedMode::dec, false, ""},
                         Case{ProtectedMode::dec, true, " P"}}) {
        Term t(3, 2);
        t.type("a");
        t.cur().protected_ = true;
        t.type("P");
        t.cur().protected_ = false;
        t.type("c");
        // The mark sits on the cell, while this mode decides which erases respect it. It is set
        // after typing, so the same kind of cell is tested under both readings.
        t.s().protected_mode = c.mode;
        if (c.selective || c.mode == ProtectedMode::iso) {
            t.t.eraseLine(EraseLine::complete, c.selective);
            EXPECT_EQ(t.text(0), c.mode == ProtectedMode::iso ? " P" : c.row);
        }
        t.typeAt(0, 0, "aPc");
        // The cursor now types unprotected cells, so the mark on "P" is put back by hand before
        // the display erase.
        t.cell(1, 0).setProtected(true);
        t.t.eraseDisplay(EraseDisplay::complete, c.selective);
        EXPECT_EQ(t.text(0), c.mode == ProtectedMode::iso ? " P" : c.row) << int(c.mode) << c.selective;
    }
}

// Rows the erase finds blank already are only read: every row still ends as a
// fresh blank row marked dirty, whatever it held, whichever blank the cursor
// asks for, and a blank row whose flags say more is renewed.
TEST(Erase, CompleteLeavesFreshRowsOverRowsBlankAlready) {
    for (const std::uint8_t eraseBg : {0, 4}) {
        SCOPED_TRACE(int(eraseBg));
        Term t(40, 9);
        // The style and the id that cells refer to are kept apart, so a changed style must be
        // synced before anything is typed or erased with it. A failed ASSERT leaves just this
        // lambda, not the test.
        auto setStyle = [&](Style st) {
            t.s().cursor.style = st;
            ASSERT_TRUE(t.s().syncCursorStyle());
        };
        // Row 0 is never written.
        setStyle(bgStyle(4));
        t.s().cursorAbsolute(0, 1);
        // With an erase background of 4 this row already holds the blank asked for; with 0 it
        // looks empty but its cells must be rewritten.
        t.t.eraseLine(EraseLine::complete, false);  // background cells as an erase in colour 4 leaves them
        setStyle(Style{});
        // Rows 2 to 5 have blank cells and differ from a fresh row in one flag each, so a check of
        // the cells alone would wrongly pass them over.
        t.row(2).setWrap(true);
        t.row(3).setStyled(true);  // a row may stay marked styled with no styled cell left
        t.row(4).setSemanticPrompt(SemanticPrompt::prompt);
        t.row(5).setKittyVirtualPlaceholder(true);
        t.typeAt(5, 6, "x");   // in the first run of cells looked at together
        t.typeAt(39, 7, "y");  // in the tail after them
        setStyle(fgRgb(9));
        t.typeAt(20, 8, " ");  // a styled blank
        setStyle(eraseBg ? bgStyle(eraseBg) : Style{});
        // Cleared so that a dirty flag found later can come only from the erase, including on rows
        // whose cells did not need writing.
        for (std::uint32_t y = 0; y < t.t.rows; ++y) t.row(y).setDirty(false);  // as a frame leaves them

        t.t.eraseDisplay(EraseDisplay::complete, false);

        const Cell blank = t.s().blank();
        for (std::uint32_t y = 0; y < t.t.rows; ++y) {
            // Takes over just the cell location and the dirty flag. Comparing the whole word then
            // catches any other flag left over.
            Row fresh;
            fresh.setCells(t.row(y).cells());
            fresh.setDirty(true);
            EXPECT_EQ(t.row(y).word, fresh.word) << "row " << y;
            for (std::uint16_t x = 0; x < t.t.cols; ++x) ASSERT_EQ(t.cell(x, y).word, blank.word) << x << "," << y;
        }
        t.expectRefCountsConsistent();
    }
}

TEST(Erase, CompleteLineEndsASoftWrap) {
    Term t(3, 3);
    t.type("abcde");  // "abc" wraps into "de"
    ASSERT_TRUE(t.row(0).wrap());
    ASSERT_TRUE(t.row(1).wrap_continuation());
    t.s().cursorAbsolute(0, 0);
    // Row 0 carries the wrap flag and row 1 the matching continuation flag. Both must go together,
    // while the text of row 1 stays.
    t.t.eraseLine(EraseLine::complete, false);
    EXPECT_FALSE(t.row(0).wrap());
    EXPECT_FALSE(t.row(1).wrap_continuation());
    EXPECT_EQ(t.text(1), "de");
}

TEST(Erase, CompleteWithAPromptOnTheLastRowKeepsTheScreenInScrollback) {
    Term t(4, 3);
    t.typeAt(0, 0, "out");
    t.typeAt(0, 2, "$ ");
    t.row(2).setSemanticPrompt(SemanticPrompt::prompt);
    t.t.eraseDisplay(EraseDisplay::complete, false);
    EXPECT_EQ(t.screenText(), "||");
    // The total counts history and screen together: 6 rows less the 3 on screen leaves 3 scrolled
    // out.
    EXPECT_EQ(t.s().pages.total_rows - 3, 3u);
    // The screen tag counts from the oldest row in history, so row 0 is the old top row rather
    // than the blank one now visible.
    EXPECT_EQ(t.text(0, PointTag::screen), "out");
    EXPECT_EQ(t.text(2, PointTag::screen), "$");
    EXPECT_EQ(t.cur().y, 0);
    EXPECT_TRUE(t.t.flags.dirty_clear());

    // Without a prompt mark nothing moves.
    Term u(4, 3);
    u.typeAt(0, 0, "out");
    u.t.eraseDisplay(EraseDisplay::complete, false);
    EXPECT_EQ(u.s().pages.total_rows, 3u);
}

TEST(Erase, ScrollCompleteOfABlankScreenAddsNoRows) {
    Term t(4, 3);
    t.t.eraseDisplay(EraseDisplay::scroll_complete, false);
    EXPECT_EQ(t.s().pages.total_rows, 3u);
    t.typeAt(0, 1, "x");
    t.t.eraseDisplay(EraseDisplay::scroll_complete, false);
    // "x" stands on row 1, so rows 0 and 1 move into history and the blank row 2 does not: 3 + 2 =
    // 5.
    EXPECT_EQ(t.s().pages.total_rows, 5u);  // rows down to the last with content
    EXPECT_EQ(t.screenText(), "||");
}

TEST(Erase, ScrollbackErasesHistoryOnly) {
    Term t(4, 2);
    // Four lines on two rows leave "1" and "2" in history, which makes 4 rows in total before the
    // erase.
    t.type("1\n2\n3\n4");
    t.t.eraseDisplay(EraseDisplay::scrollback, false);
    EXPECT_EQ(t.s().pages.total_rows, 2u);
    EXPECT_EQ(t.screenText(), "3|4");
}

TEST(Erase, UnknownLineModeIsLoggedAndChangesNothing) {
    Term t(4, 1);
    t.type("ab");
    // The capture has to exist before the erase, or the message would be missed.
    testsupport::LogCapture logs;
    t.t.eraseLine(EraseLine::right_unless_pending_wrap, false);
    EXPECT_EQ(t.text(0), "ab");
    EXPECT_THAT(logs.stderrLines(),
                ::testing::Contains("error(terminal): unimplemented erase line mode: .right_unless_pending_wrap"));
}

}  // namespace
}  // namespace quorrel::testing
