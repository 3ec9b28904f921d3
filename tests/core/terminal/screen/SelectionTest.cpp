// Selections: containment, adjustment by keys and the builders that make a
// selection from a position.

#include <gtest/gtest.h>

#include <string>

#include "core/terminal/screen/TerminalFixture.h"

namespace quorrel::testing {
namespace {

// The tests make selections either from two pins or through the Screen builders (line, word,
// output, everything) and turn the resulting pins back into coordinates for comparison. Those
// coordinates count rows from the top of the whole screen, history included, and the builder tests
// compare them as text such as "1,0-2,4", or "none" when nothing was selected. Which cells were
// written matters throughout, because the key adjustments and several builders skip cells that
// never received text.
struct At {
    std::uint16_t x;
    std::uint32_t y;
};

// A pin that no longer resolves fails the test but yields 0,0, so the caller can go on without
// reading an empty optional.
At at(Term& t, const Pin& p) {
    auto pt = t.s().pages.pointFromPin(PointTag::screen, p);
    EXPECT_TRUE(pt.has_value());
    return pt ? At{pt->x, pt->y} : At{0, 0};
}

// Both ends are printed as the selection returns them, without sorting, and both are inclusive.
std::string range(Term& t, const std::optional<Selection>& s) {
    if (!s) return "none";
    const At a = at(t, s->start()), b = at(t, s->end());
    return std::to_string(a.x) + "," + std::to_string(a.y) + "-" + std::to_string(b.x) + "," + std::to_string(b.y);
}

TEST(Selection, ContainsPlainAndRectangular) {
    Term t(10, 6);
    // The corners are given right to left. As a rectangle this covers columns 1 to 5 in each of
    // rows 2 to 4, so column 6 is outside.
    const Selection rect = Selection::init(t.pinAt(5, 2), t.pinAt(1, 4), true);
    EXPECT_TRUE(rect.contains(t.s(), t.pinAt(3, 3)));
    EXPECT_FALSE(rect.contains(t.s(), t.pinAt(6, 3)));
    // The same corners as running text cover row 2 from column 5, all of row 3 and row 4 up to
    // column 1, so column 6 of row 3 is now inside.
    const Selection plain = Selection::init(t.pinAt(5, 2), t.pinAt(1, 4));
    EXPECT_TRUE(plain.contains(t.s(), t.pinAt(6, 3)));
    EXPECT_FALSE(plain.contains(t.s(), t.pinAt(4, 2)));
    EXPECT_FALSE(plain.contains(t.s(), t.pinAt(2, 4)));
    const Selection one = Selection::init(t.pinAt(2, 1), t.pinAt(4, 1));
    EXPECT_TRUE(one.contains(t.s(), t.pinAt(4, 1)));
    EXPECT_FALSE(one.contains(t.s(), t.pinAt(3, 2)));
}

// Only the end is adjusted, so a case gives where it starts and where it should land. The start is
// fixed at 0,0.
struct AdjustCase {
    const char* name;
    Selection::Adjustment how;
    At from;
    const char* to;  // "x,y"
};

class Adjust : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(Adjust, MovesTheEnd) {
    const AdjustCase& c = GetParam();
    Term t(6, 4);
    // Text exists only at columns 0 and 1 of row 0 and column 0 of row 1. Rows 2 and 3 stay empty,
    // which the cases rely on.
    t.typeAt(0, 0, "ab");
    t.typeAt(0, 1, "c");
    Selection s = Selection::init(t.pinAt(0, 0), t.pinAt(c.from.x, c.from.y));
    s.adjust(t.s(), c.how);
    const At e = at(t, s.end());
    EXPECT_EQ(std::to_string(e.x) + "," + std::to_string(e.y), c.to);
    EXPECT_EQ(at(t, s.start()).x, 0);
}

using A = Selection::Adjustment;
// Left from 0,1 passes the unwritten end of row 0 and stops on "b" at 1,0. Down keeps the column
// while a lower row has text, so 4,0 gives 4,1, but from the last text row it goes to that row's
// end, 5,1. Up from the first row goes to 0,0. End of line ignores text, so the empty row 2 still
// gives 5,2.
INSTANTIATE_TEST_SUITE_P(Table, Adjust,
                         ::testing::Values(AdjustCase{"LeftSkipsBlankRowEnd", A::left, {0, 1}, "1,0"},
                                           AdjustCase{"LeftWithoutTextStays", A::left, {0, 0}, "0,0"},
                                           AdjustCase{"RightToNextText", A::right, {1, 0}, "0,1"},
                                           AdjustCase{"UpFromFirstRow", A::up, {3, 0}, "0,0"},
                                           AdjustCase{"DownFromLastTextRow", A::down, {2, 1}, "5,1"},
                                           AdjustCase{"DownSkipsRowsWithoutText", A::down, {4, 0}, "4,1"},
                                           AdjustCase{"PageDownShort", A::page_down, {2, 0}, "5,1"},
                                           AdjustCase{"PageUpShortIsHome", A::page_up, {2, 3}, "0,0"},
                                           AdjustCase{"End", A::end, {0, 3}, "5,1"},
                                           AdjustCase{"EndOfLine", A::end_of_line, {2, 2}, "5,2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, EndOnAnEmptyScreenStays) {
    Term t(6, 4);
    Selection s = Selection::init(t.pinAt(0, 0), t.pinAt(2, 2));
    // Without any text there is no last row to go to, so the end stays at 2,2.
    s.adjust(t.s(), Selection::Adjustment::end);
    EXPECT_EQ(at(t, s.end()).x, 2);
    EXPECT_EQ(at(t, s.end()).y, 2u);
}

TEST(ScreenSelection, SelectAll) {
    Term t(6, 6);
    EXPECT_EQ(range(t, t.s().selectAll()), "none");
    t.typeAt(1, 0, "a b");
    t.typeAt(2, 4, "c");
    // The selection runs from the first written cell to the last, leaving out the blank cells
    // before "a" and everything after "c".
    EXPECT_EQ(range(t, t.s().selectAll()), "1,0-2,4");
}

TEST(ScreenSelection, SelectLineOverSoftWrapsAndTrimsWhitespace) {
    Term t(4, 5);
    t.typeAt(0, 1, "  abcdefg  ");  // three rows, soft-wrapped
    const std::uint32_t ws[] = {0, 0x20, 0x09};
    // The eleven characters fill rows 1 and 2 and three cells of row 3. Without a whitespace list
    // the full rows are taken, including the unwritten last cell.
    EXPECT_EQ(range(t, t.s().selectLine(t.pinAt(1, 2), std::nullopt)), "0,1-3,3");
    // With trimming, the line starts at "a" in column 2 of row 1 and ends at "g" in column 0 of
    // row 3.
    EXPECT_EQ(range(t, t.s().selectLine(t.pinAt(1, 2), std::span<const std::uint32_t>(ws))), "2,1-0,3");
    t.typeAt(0, 4, "   ");
    // A line of nothing but whitespace trims away completely and gives no selection, not an empty
    // one.
    EXPECT_EQ(range(t, t.s().selectLine(t.pinAt(1, 4), std::span<const std::uint32_t>(ws))), "none");
}

TEST(ScreenSelection, SelectLineStopsAtThePrompt) {
    Term t(12, 3);
    t.cur().semantic_content = SemanticContent::prompt;
    t.type("$ ");
    t.cur().semantic_content = SemanticContent::input;
    t.type("ls -l");
    // The prompt takes columns 0 and 1 and the input columns 2 to 6. The change of semantic
    // content bounds the line although all of it is in one row.
    EXPECT_EQ(range(t, t.s().selectLine(t.pinAt(3, 0), std::nullopt)), "2,0-6,0");
}

// The line around a cell walked a bounded number of rows: the same line when it fits,
// else cut at the rows walked with the cut sides named.
TEST(ScreenSelection, LineAroundWalksAtMostTheRowsAskedForEachSide) {
    Term t(4, 8);
    t.typeAt(0, 1, "abcdefghijklmnopqrstuvwx");  // rows 1 to 6, soft-wrapped
    // The row asked about, the limit for each side, the expected range, and whether the line goes
    // on before or after it.
    struct Case {
        std::uint32_t y, rows;
        const char* range;
        bool before, after;
    };
    // From row 3 with a limit of 2, walking up reaches the line's first row 1, so nothing is cut
    // before. Walking down stops at row 5 while row 6 still belongs to the line, so it is cut
    // after.
    const Case cases[] = {
        {3, 10, "0,1-3,6", false, false}, {3, 2, "0,1-3,5", false, true}, {3, 1, "0,2-3,4", true, true},
        {3, 0, "0,3-3,3", true, true},    {1, 0, "0,1-3,1", false, true}, {6, 2, "0,4-3,6", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.y << ", " << c.rows << " rows");
        Screen::LineCut cut;
        EXPECT_EQ(range(t, t.s().lineAround(t.pinAt(1, c.y), c.rows, &cut)), c.range);
        EXPECT_EQ(cut.before, c.before);
        EXPECT_EQ(cut.after, c.after);
    }
}

TEST(ScreenSelection, SelectWordBetween) {
    Term t(12, 2);
    t.typeAt(3, 0, "word");  // the cells around it were never written
    const std::uint32_t boundary[] = {0x20};
    // The search starts on unwritten cells and finds the word at column 3. The result runs to the
    // word's end at column 6, beyond the second pin at column 5.
    EXPECT_EQ(range(t, t.s().selectWordBetween(t.pinAt(1, 0), t.pinAt(5, 0), boundary)), "3,0-6,0");
    // No word lies between columns 9 and 11, and the one to the left of them is not picked up.
    EXPECT_EQ(range(t, t.s().selectWordBetween(t.pinAt(9, 0), t.pinAt(11, 0), boundary)), "none");
}

TEST(ScreenSelection, SelectOutput) {
    Term t(10, 8);
    // An ASSERT that fails in here leaves only the lambda, and the test itself carries on.
    auto prompt = [&](std::string_view cmd) {
        ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::prompt_start, {}}));
        t.type("$ ");
        ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::input_start, {}}));
        t.type(cmd);
        // Output is marked before the line feed, so the tail of the command's row already follows
        // the mark, yet the selected output begins on the next row.
        ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::output_start, {}}));
        t.type("\n");
    };
    t.type("early\n");
    prompt("ls");
    t.type("one\ntwo\n");
    // Row 0 holds "early", row 1 the prompt and command, and rows 2 and 3 the output. A position
    // in the prompt row selects nothing, while output written before the first prompt can be
    // selected too.
    EXPECT_EQ(range(t, t.s().selectOutput(t.pinAt(1, 3))), "0,2-2,3");
    EXPECT_EQ(range(t, t.s().selectOutput(t.pinAt(0, 1))), "none");
    EXPECT_EQ(range(t, t.s().selectOutput(t.pinAt(1, 0))), "0,0-4,0");
}

TEST(ScreenSelection, StoredSelectionIsTrackedAndDroppedOnSwitch) {
    Term t(6, 3);
    t.type("abc");
    ASSERT_TRUE(t.s().select(t.s().selectAll()));
    ASSERT_TRUE(t.s().selection);
    // The stored selection must be tracked, so that its pins follow their cells when rows move.
    EXPECT_TRUE(t.s().selection->tracked);
    // t.s() returns the screen in use, so the checks after switching there and back look at the
    // screen that held the selection.
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen, true));
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen, false));
    // The screen switched to drops its selection.
    EXPECT_FALSE(t.s().selection);
    EXPECT_TRUE(t.s().dirty & Screen::dirtySelection);
}

}  // namespace
}  // namespace quorrel::testing
