// ICH, DCH, ECH, IL, SU, SD, REP and DECALN driven by bytes.

#include <gtest/gtest.h>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

using P = std::pair<int, int>;

// Feeds escape sequences as bytes to a small terminal, then compares the visible text, the cursor
// position and some row or style state. An expected screen joins its rows with '|' and leaves out
// trailing blanks, so "abcdef|" is two rows with an empty second one. Coordinates in the sequences
// are 1-based row;column, while pos() gives a 0-based column and row. Sequences run in the order
// written, and many cases set margins or a scrolling region first and then place the cursor again.
TEST(EditingSequences, CountsOfZero) {
    // Zero does not mean the same for all of these. ICH, ECH and REP treat it as 1, while DCH, IL,
    // DL, SU and SD do nothing. Had IL inserted one line here, "def" would have left the two-row
    // screen and the DL after it could not bring it back. REP with nothing printed before it
    // prints nothing.
    const struct {
        std::string_view in;
        std::string screen;
    } cases[] = {
        {"abcdef\x1b[1;2H\x1b[0P", "abcdef|"},
        {"abcdef\x1b[1;2H\x1b[0@", "a bcdef|"},
        {"abcdef\x1b[1;2H\x1b[0X", "a cdef|"},
        {"abc\r\ndef\x1b[1;1H\x1b[0L\x1b[0M\x1b[0S\x1b[0T", "abc|def"},
        {"ab\x1b[0b", "abb|"},
        {"\x1b[5b", "|"},
    };
    for (const auto& c : cases) {
        Vt vt(10, 2);
        vt.feed(c.in);
        EXPECT_EQ(vt.term.screenText(), c.screen) << ::testing::PrintToString(c.in);
    }
}

TEST(EditingSequences, EraseCharsAndWideCharacters) {
    Vt vt(10, 2);
    // Mode 69 turns on left and right margins, and 1;4s puts the right one at column 4. Stopping
    // there would leave "efgh" standing; the count of 20 is cut to the 9 cells up to the row's end
    // instead.
    vt.feed("abcdefgh\x1b[?69h\x1b[1;4s\x1b[1;2H\x1b[20X");
    EXPECT_EQ(vt.row(0), "a") << "ECH is not held by the right margin";

    Vt wide(10, 2);
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // escape before it. The wide character fills columns 2 and 3.
    wide.feed(
        "a\xe4\xb8\x80"
        "b\x1b[1;2H\x1b[X");
    EXPECT_EQ(wide.row(0), "a  b") << "ECH 1 on the left half erases both halves";
    Vt tail(10, 2);
    tail.feed(
        "a\xe4\xb8\x80"
        "b\x1b[1;3H\x1b[X");
    EXPECT_EQ(tail.row(0), "a  b") << "ECH on the spacer tail erases the whole character";

    Vt wrapped(4, 3);
    // Six letters on four columns soft-wrap after "abcd". ECH then touches just the second cell,
    // yet the wrap flag of the row goes too.
    wrapped.feed("abcdef\x1b[1;2H\x1b[X");
    EXPECT_EQ(wrapped.row(0), "a cd");
    EXPECT_FALSE(wrapped.term.row(0).wrap()) << "ECH leaves the row unwrapped";
}

TEST(EditingSequences, ProtectionIsoAndDec) {
    // SPA/EPA protect the ISO way: ECH and a plain EL spare the cells.
    Vt iso(10, 2);
    // ESC V and ESC W bracket the protected "bc". ECH 4 covers all four letters and takes only "a"
    // and "d".
    iso.feed("a\x1bVbc\x1bWd\x1b[1;1H\x1b[4X");
    EXPECT_EQ(iso.row(0), " bc");
    iso.feed("\x1b[K");
    EXPECT_EQ(iso.row(0), " bc");
    // DECSCA protects the DEC way: only the selective erase spares them.
    Vt dec(10, 2);
    dec.feed("a\x1b[1\"qbc\x1b[0\"qd\x1b[1;1H\x1b[?K");
    EXPECT_EQ(dec.row(0), " bc");
    // The same cells that outlived the selective erase fall to a plain ECH, since DEC protection
    // does not bind it.
    dec.feed("\x1b[4X");
    EXPECT_EQ(dec.row(0), "");
}

TEST(EditingSequences, DeleteCharsWithinMargins) {
    Vt vt(10, 2);
    // The margins enclose the digits 2 to 6. Deleting 3 and 4 pulls 5 and 6 left, and two blanks
    // fill the gap before the right margin.
    vt.feed("0123456789\x1b[?69h\x1b[3;7s\x1b[1;4H\x1b[2P");
    EXPECT_EQ(vt.row(0), "01256  789") << "cells right of the right margin never move";
    // The count is cut to the 4 cells from the cursor to the right margin, so 789 stays.
    vt.feed("\x1b[1;4H\x1b[1000P");
    EXPECT_EQ(vt.row(0), "012    789");
    vt.feed("\x1b[1;2H\x1b[P");
    EXPECT_EQ(vt.row(0), "012    789") << "left of the left margin nothing changes";

    Vt styled(8, 2);
    styled.feed(
        "\x1b[41mabcd\x1b[m"
        "efgh\x1b[1;1H\x1b[3P");
    EXPECT_EQ(styled.row(0), "defgh");
    styled.term.expectRefCountsConsistent();
}

TEST(EditingSequences, InsertLinesAndScrollDown) {
    Vt vt(6, 5);
    // The region is rows 2 to 4. IL on row 3 pushes "c" down to row 4 and "d" out of the region,
    // while "e" below it stays.
    vt.feed("a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[3;3H\x1b[L");
    EXPECT_EQ(vt.term.screenText(), "a|b||c|e");
    EXPECT_EQ(vt.pos(), P(0, 2)) << "IL ends at the left margin of the row";
    vt.feed("\x1b[5;2H\x1b[L");
    EXPECT_EQ(vt.term.screenText(), "a|b||c|e") << "outside the region IL changes nothing";
    EXPECT_EQ(vt.pos(), P(1, 4));

    vt.feed("\x1b[3;4H\x1b[2T");
    EXPECT_EQ(vt.term.screenText(), "a|||b|e") << "SD inserts at the top margin";
    EXPECT_EQ(vt.pos(), P(3, 2)) << "and the cursor stays";

    Vt side(6, 3);
    // With margins at columns 2 to 4 only that strip moves down: "bcd" lands between "g" and "kl",
    // and "nop" is lost at the bottom.
    side.feed("abcdef\r\nghijkl\r\nmnopqr\x1b[?69h\x1b[2;4s\x1b[1;2H\x1b[L");
    EXPECT_EQ(side.term.screenText(), "a   ef|gbcdkl|mhijqr");
}

TEST(EditingSequences, ScrollUpKeepsTheCursor) {
    Vt vt(4, 3);
    vt.feed("a\r\nb\r\nc\x1b[2;2H\x1b[S");
    EXPECT_EQ(vt.term.screenText(), "b|c|");
    EXPECT_EQ(vt.pos(), P(1, 1));
}

TEST(EditingSequences, RepeatPrevious) {
    Vt vt(20, 4);
    vt.feed("\xe4\xb8\x80\x1b[2b");
    EXPECT_EQ(vt.row(0), "\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80") << "a wide character repeats as wide";
    // ED leaves the cursor where it is, hence the explicit home. The second REP still finds "x",
    // so repeating does not use up the remembered character.
    vt.feed(
        "\x1b[2J\x1b[H"
        "ab\x1b[Kx\x1b[b\x1b[b");
    EXPECT_EQ(vt.row(0), "abxxx");

    // 65535 copies go out in batches and fill the screen from the wrap on.
    Vt big(100, 10);
    // 65,536 = 655 * 100 + 36, so 655 rows fill up and scroll before the last 36 characters.
    big.feed("z\x1b[65535b");
    EXPECT_EQ(big.row(9), std::string(36, 'z')) << "65536 characters end 36 into the last row";
}

TEST(EditingSequences, AlignmentPattern) {
    Vt vt(4, 3);
    // Everything DECALN has to undo is set first: bold and underline, a region of rows 2 to 3,
    // origin mode and a moved cursor. The two colours are set as well, and those outlast it.
    vt.feed("\x1b[1;41;4;38;5;2mxy\x1b[2;3r\x1b[?6h\x1b[2;3H\x1b#8");
    EXPECT_EQ(vt.term.screenText(), "EEEE|EEEE|EEEE");
    EXPECT_EQ(vt.pos(), P(0, 0));
    EXPECT_FALSE(vt.t().modes.get(Mode::origin));
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 2, 0, 3}));
    const Style& st = vt.cur().style;
    EXPECT_EQ(st.flags, 0) << "attributes cleared";
    EXPECT_EQ(st.bg_color, Color::palette(1));
    EXPECT_EQ(st.fg_color, Color::palette(2));
    // The pattern is written with the style left after the attributes are cleared, so even the
    // bottom right cell shares the cursor's style id.
    EXPECT_EQ(vt.term.cell(3, 2).style_id(), vt.cur().style_id);
    vt.term.expectRefCountsConsistent();
}

// Text printed right after a row move lands where the cursor says, however the
// bytes arrive: the cursor must not keep pointing at cells that moved away.
TEST(EditingSequences, PrintAfterRowMovesLandsOnTheCursorRow) {
    // In the second case DL on row 2 pulls "ghi" up, and ">5" overwrites its first two letters,
    // giving ">5i". The last two cases repeat this inside columns 3 to 8, where the outer columns
    // must keep their text.
    const struct {
        std::uint16_t cols, rows;
        std::string_view in;
        std::string screen;
    } cases[] = {
        {10, 4, "abc\r\x1b[M>5", ">5|||"},
        {10, 4, "abc\r\ndef\r\nghi\x1b[2;1H\x1b[M>5", "abc|>5i||"},
        {10, 4, "abc\r\ndef\r\nghi\x1b[1;1H\x1b[2M>5", ">5i|||"},
        {10, 4, "\x1b[2;3r\x1b[3;1Hq\x1b[2;1H\x1b[S>5", "|>5||"},
        {10, 4, "\x1b[2;3r\x1b[2;1Hq\x1b[3;1Hw\x1b[2;1H\x1b[S>", "|>||"},
        {10, 4, "abc\r\ndef\x1b[1;1H\x1b[S>5", ">5f|||"},
        {10, 4, "abc\r\ndef\x1b[1;1H\x1b[L>5", ">5|abc|def|"},
        {10, 4, "abc\r\ndef\x1b[1;1H\x1b[T>5", ">5|abc|def|"},
        {10, 4, "\x1b[2;3r\x1b[2;1Hq\x1b[2;1H\x1b[T>", "|>|q|"},
        {10, 3, "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\x1b[?69h\x1b[3;8s\x1b[1;3H\x1b[M>5",
         "aa>5bbbbaa|bbccccccbb|cc      cc"},
        {10, 3, "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\x1b[?69h\x1b[3;8s\x1b[1;3H\x1b[S>5",
         "aa>5bbbbaa|bbccccccbb|cc      cc"},
    };
    for (const auto& c : cases) {
        Vt whole(c.cols, c.rows);
        whole.feed(c.in);
        EXPECT_EQ(whole.term.screenText(), c.screen) << "whole: " << ::testing::PrintToString(c.in);
        whole.term.expectRefCountsConsistent();

        // Feeding single bytes cuts the escape sequences apart, so parser state has to carry over
        // between calls, and the printed text arrives one character at a time instead of as a run.
        Vt bytes(c.cols, c.rows);
        for (const char ch : c.in) bytes.feed(std::string_view(&ch, 1));
        EXPECT_EQ(bytes.term.screenText(), c.screen) << "byte by byte: " << ::testing::PrintToString(c.in);
        EXPECT_EQ(bytes.pos(), whole.pos());
    }
}

}  // namespace
}  // namespace quorrel::testing
