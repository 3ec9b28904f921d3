// Cursor motion and tab stops driven by bytes.

#include <gtest/gtest.h>

#include <string>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

using P = std::pair<int, int>;

TEST(CursorMotion, MovesClampsAndZeroCounts) {
    const struct {
        std::string_view in;
        P expected;  // x, y
    } cases[] = {
        {"\x1b[5;5H\x1b[0A", {4, 3}},
        {"\x1b[5;5H\x1b[0B", {4, 5}},
        {"\x1b[5;5H\x1b[0C", {5, 4}},
        {"\x1b[5;5H\x1b[0D", {3, 4}},
        {"\x1b[5;5H\x1b[0E", {0, 5}},
        {"\x1b[5;5H\x1b[0F", {0, 3}},
        {"\x1b[5;5H\x1b[0G", {0, 4}},
        {"\x1b[5;5H\x1b[0d", {4, 0}},
        {"\x1b[5;5H\x1b[0;0H", {0, 0}},
        {"\x1b[5;5H\x1b[0a\x1b[0e", {4, 4}},
        {"\x1b[5;5H\x1b[3a\x1b[2e", {7, 6}},
        {"\x1b[5;5H\x1b[99999A", {4, 0}},
        {"\x1b[99;99H", {19, 9}},
        {"\x1b[5;5H\x1b[3`", {2, 4}},
        {"\x1b[5;5H\x1b[2j\x1b[k", {2, 3}},
        // Above the top margin CUU goes to row 0; below the bottom CUD to the last row.
        {"\x1b[4;8r\x1b[2;1H\x1b[9A", {0, 0}},
        {"\x1b[4;8r\x1b[10;1H\x1b[9A", {0, 3}},
        {"\x1b[4;8r\x1b[9;1H\x1b[9B", {0, 9}},
        {"\x1b[4;8r\x1b[5;1H\x1b[9B", {0, 7}},
        // Left/right margins: CUB is not held by the left margin, CUF is by the right one.
        {"\x1b[?69h\x1b[5;12s\x1b[1;8H\x1b[30D", {0, 0}},
        {"\x1b[?69h\x1b[5;12s\x1b[1;8H\x1b[30C", {11, 0}},
        {"\x1b[?69h\x1b[5;12s\x1b[1;15H\x1b[30C", {19, 0}},
        // Origin mode: positions count from the region and stop at its edges.
        {"\x1b[5;8r\x1b[?69h\x1b[3;12s\x1b[?6h\x1b[1;1H", {2, 4}},
        {"\x1b[5;8r\x1b[?69h\x1b[3;12s\x1b[?6h\x1b[99;99H", {11, 7}},
        {"\x1b[5;8r\x1b[?69h\x1b[3;12s\x1b[?6h\x1b[2;3H\x1b[20G", {11, 5}},
        {"\x1b[5;8r\x1b[?69h\x1b[3;12s\x1b[?6h\x1b[2;3H\x1b[4G", {5, 5}},
    };
    for (const auto& c : cases) {
        Vt vt(20, 10);
        vt.feed(c.in);
        EXPECT_EQ(vt.pos(), c.expected) << ::testing::PrintToString(c.in);
    }
}

// CUP taken whole from a slice goes to the terminal without an action; it
// must land where the byte-at-a-time path puts it, with and without origin
// mode, for every way of leaving parameters out.
TEST(CursorMotion, CupInOnePassLandsWhereTheStateMachinePutsIt) {
    const std::string_view setups[] = {"", "\x1b[5;8r\x1b[?69h\x1b[3;12s\x1b[?6h", "\x1b[3;4H\x1b[?6l"};
    const std::string_view cups[] = {"\x1b[H",
                                     "\x1b[f",
                                     "\x1b[;H",
                                     "\x1b[0;0H",
                                     "\x1b[7H",
                                     "\x1b[7;H",
                                     "\x1b[;7H",
                                     "\x1b[3;4f",
                                     "\x1b[3;4;5H",
                                     "\x1b[3:4H",
                                     "\x1b[99;99H",
                                     "\x1b[65535;65535H",
                                     "\x1b[123456789;2H",
                                     "\x1b[00002;0003H"};
    for (std::string_view setup : setups)
        for (std::string_view cup : cups)
            for (std::string_view tail : {"", "ab", "0123456789"}) {
                const std::string input = std::string(setup) + "\x1b[2;2H" + std::string(cup) + std::string(tail);
                Vt whole(20, 10), bytewise(20, 10);
                whole.feed(input);
                bytewise.stream.nextBytewise({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
                EXPECT_EQ(whole.pos(), bytewise.pos()) << ::testing::PrintToString(input);
                EXPECT_EQ(whole.row(whole.cur().y), bytewise.row(bytewise.cur().y)) << ::testing::PrintToString(input);
            }
}

// The cursor keeps its row and cell from the last move; they must be the
// ones the page list finds, also when the rows shown lie in two pages.
TEST(CursorMotion, PositionedCursorHoldsTheRowAndCellThePageListFinds) {
    Vt vt(20, 10);
    for (int line = 0; line < 5000; ++line) {
        if (vt.term.pinAt(0, 0).node != vt.term.pinAt(0, 9).node) break;
        vt.feed("x\r\n");
    }
    ASSERT_NE(vt.term.pinAt(0, 0).node, vt.term.pinAt(0, 9).node) << "the rows shown never spanned two pages";
    const P moves[] = {{3, 0}, {7, 9}, {7, 9}, {0, 9}, {18, 0}, {5, 4}, {6, 5}, {2, 1}, {0, 0}, {11, 8}};
    for (const auto& [x, y] : moves) {
        vt.feed("\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H");
        const Pin want = vt.term.pinAt(std::uint16_t(x), std::uint32_t(y));
        ASSERT_TRUE(vt.cur().page_pin->eql(want)) << x << "," << y;
        EXPECT_EQ(vt.cur().page_row, want.rowPtr());
        EXPECT_EQ(vt.cur().page_cell, want.cellPtr());
        EXPECT_TRUE(want.rowPtr()->dirty());
        vt.feed("ab");
        EXPECT_EQ(vt.row(std::uint32_t(y)).substr(std::size_t(x), 2), "ab");
    }
}

TEST(CursorMotion, PendingWrapIsClearedByMovesButNotByTabs) {
    Vt vt(10, 3);
    vt.feed("0123456789");
    ASSERT_TRUE(vt.cur().pending_wrap);
    vt.feed("\t");
    EXPECT_TRUE(vt.cur().pending_wrap);
    EXPECT_EQ(vt.pos(), P(9, 0));
    vt.feed("\x1b[0a");
    EXPECT_FALSE(vt.cur().pending_wrap);
    EXPECT_EQ(vt.pos(), P(9, 0));
}

TEST(CursorMotion, CarriageReturnAndReverseIndexAtMargins) {
    Vt vt(20, 6);
    vt.feed("\x1b[?69h\x1b[5;15s\x1b[1;3H\r");
    EXPECT_EQ(vt.pos(), P(0, 0)) << "left of the left margin CR goes to column 0";
    vt.feed("\x1b[1;8H\r");
    EXPECT_EQ(vt.pos(), P(4, 0));
    vt.feed("\x1b[?6h\x1b[1;1H\x1b[2C\r");
    EXPECT_EQ(vt.pos(), P(4, 0)) << "origin mode always returns to the left margin";

    Vt ri(10, 4);
    ri.feed("aaa\r\nbbb\r\nccc\x1b[1;1H\x1bM");
    EXPECT_EQ(ri.term.screenText(), "|aaa|bbb|ccc") << "RI at the top margin inserts a line";
    Vt side(10, 4);
    side.feed(
        "\x1b[?69h\x1b[3;8s\x1b[2;4r\x1b[2;1H"
        "X\x1b[2;2H\x1bM");
    EXPECT_EQ(side.pos(), P(1, 1)) << "left of the left margin RI is a cursor-up, held by the top margin";
    EXPECT_EQ(side.row(1), "X");
}

TEST(CursorMotion, ReverseWrap) {
    // DEC 45: back into a soft-wrapped previous row, not past a hard break.
    Vt vt(5, 4);
    vt.feed(
        "\x1b[?45h"
        "abcdefg\x1b[2;1H\b");
    EXPECT_EQ(vt.pos(), P(4, 0));
    vt.feed("\x1b[3;1H\b");
    EXPECT_EQ(vt.pos(), P(0, 2)) << "the previous row is not soft-wrapped";
    vt.feed("\x1b[1;1H\b");
    EXPECT_EQ(vt.pos(), P(0, 0));
    // A BS right after printing into the last column only cancels the wrap.
    vt.feed("\x1b[4;1Hvwxyz");
    ASSERT_TRUE(vt.cur().pending_wrap);
    vt.feed("\b");
    EXPECT_EQ(vt.pos(), P(4, 3));
    EXPECT_FALSE(vt.cur().pending_wrap);

    // DEC 1045 wraps from the top margin to the bottom-right corner.
    Vt ext(5, 4);
    ext.feed("\x1b[?1045h\x1b[1;1H\b");
    EXPECT_EQ(ext.pos(), P(4, 3));
    Vt top(5, 4);
    top.feed("\x1b[?1045h\x1b[2;4r\x1b[1;1H\b");
    EXPECT_EQ(top.pos(), P(0, 0)) << "row 0 above the region stays";

    // Without wraparound neither mode has an effect.
    Vt off(5, 4);
    off.feed("\x1b[?7l\x1b[?45h\x1b[?1045h\x1b[2;1H\b");
    EXPECT_EQ(off.pos(), P(0, 1));
}

TEST(TabStops, DefaultsAndEditing) {
    Vt narrow(9, 2);
    narrow.feed("\t");
    EXPECT_EQ(narrow.pos(), P(8, 0)) << "no stops below 10 columns";

    Vt vt(80, 2);
    vt.feed("\t");
    EXPECT_EQ(vt.pos(), P(8, 0));
    vt.feed("\x1b[3I");
    EXPECT_EQ(vt.pos(), P(32, 0));
    vt.feed("\x1b[0I\x1b[0Z");
    EXPECT_EQ(vt.pos(), P(32, 0));
    vt.feed("\x1b[Z");
    EXPECT_EQ(vt.pos(), P(24, 0));
    vt.feed("\x1b[20I");
    EXPECT_EQ(vt.pos(), P(79, 0)) << "the last stop is followed by the right margin";

    vt.feed("\x1b[1;4H\x1b[W\x1b[1;1H\t");
    EXPECT_EQ(vt.pos(), P(3, 0)) << "CTC sets a stop";
    vt.feed("\x1b[0g\x1b[1;1H\t");
    EXPECT_EQ(vt.pos(), P(8, 0)) << "TBC 0 clears it";
    vt.feed("\x1b[3g\x1b[1;1H\t");
    EXPECT_EQ(vt.pos(), P(79, 0)) << "TBC 3 clears every stop";
    vt.feed("\x1b[?5W\x1b[1;1H\t");
    EXPECT_EQ(vt.pos(), P(8, 0)) << "DECST8C restores the defaults";
    vt.feed("\x1b[1;20H\x1b[0W\x1b[1;17H\x1b[2W\x1b[1;1H\t\t");
    EXPECT_EQ(vt.pos(), P(19, 0)) << "CTC 2 clears the current stop only";

    Vt wide(600, 2);
    wide.feed("\x1b[1;550H\x1bH\x1b[1;545H\t");
    EXPECT_EQ(wide.pos(), P(549, 0)) << "stops beyond column 511 work as well";
    wide.feed("\x1b[Z");
    EXPECT_EQ(wide.pos(), P(544, 0));
}

}  // namespace
}  // namespace quorrel::testing
