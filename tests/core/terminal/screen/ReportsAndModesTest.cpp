// Modes, margins, device reports, keyboard settings, SGR and cursor style
// through the terminal stream handler.

#include <gtest/gtest.h>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

using P = std::pair<int, int>;

// Feeds escape sequences to a Vt and compares the replies and the state they leave. Replies
// collect until take() returns and empties them, so each take() covers the feeds since the one
// before, in query order. Handler callbacks start out unset, and several reports stay silent until
// a test installs the callback that supplies their data. Sequences count rows and columns from
// one, while pos() and the region fields count from zero, column first in pos().
TEST(ModeSequences, SetResetAndReport) {
    Vt vt(20, 5);
    vt.feed("\x1b[?1;2004;9999h");
    EXPECT_TRUE(vt.t().modes.get(Mode::cursor_keys));
    EXPECT_TRUE(vt.t().modes.get(Mode::bracketed_paste));
    // The number after the semicolon is the mode's state: 1 set, 2 reset, 0 not recognised, 4
    // permanently reset. Private and ANSI modes are numbered apart, so ?25 answers 1 and plain 25
    // answers 0.
    vt.feed("\x1b[?25$p\x1b[25$p\x1b[?117$p\x1b[?40000$p\x1b[4$p\x1b[?2004$p\x1b[?5522$p");
    EXPECT_EQ(vt.take(), "\x1b[?25;1$y\x1b[25;0$y\x1b[?117;4$y\x1b[?40000;0$y\x1b[4;2$y\x1b[?2004;1$y\x1b[?5522;0$y");
    // A query with a second parameter gets no answer at all.
    vt.feed("\x1b[?25;1$p");
    EXPECT_EQ(vt.take(), "");
}

TEST(ModeSequences, ClipboardModeReportedOnlyWithAReader) {
    Vt vt(20, 5);
    vt.feed("\x1b[?5522h\x1b[?5522$p");
    EXPECT_EQ(vt.take(), "\x1b[?5522;0$y") << "no clipboard reader: not recognised";
    vt.stream.handler.clipboard_read = [](void*, const ClipboardReadRequest&) {};
    // The mode was set before the reader existed and is not set again here, so the first answer of
    // 1 shows that the earlier set was kept, though it was reported as 0.
    vt.feed("\x1b[?5522$p\x1b[?5522l\x1b[?5522$p");
    EXPECT_EQ(vt.take(), "\x1b[?5522;1$y\x1b[?5522;2$y");
}

// Setting mode 2033 and the visibility query answer alike; the writer checks each reply's NUL.
TEST(ModeSequences, VisibilityReports) {
    for (const bool visible : {true, false}) {
        Vt vt(20, 5);
        vt.t().flags.setState2033(visible);
        const std::string want = visible ? "\x1b[?999;1n" : "\x1b[?999;2n";
        vt.feed("\x1b[?2033h");
        EXPECT_EQ(vt.take(), want);
        vt.feed("\x1b[?998n");
        EXPECT_EQ(vt.take(), want);
        vt.feed("\x1b[?2033l");
        EXPECT_EQ(vt.take(), "");
    }
}

TEST(ModeSequences, SaveAndRestore) {
    Vt vt(20, 5);
    // The saved value is "set", so the restore brings it back after the reset in between.
    vt.feed("\x1b[?2004h\x1b[?2004s\x1b[?2004l\x1b[?2004r");
    EXPECT_TRUE(vt.t().modes.get(Mode::bracketed_paste));
    Vt fresh(20, 5);
    fresh.feed("\x1b[?2004h\x1b[?2004r");
    EXPECT_FALSE(fresh.t().modes.get(Mode::bracketed_paste)) << "never saved: the built-in default";
}

TEST(Margins, TopBottomLeftRightAndCsiS) {
    Vt vt(20, 24);
    // Top 5 lies below bottom 3, so the request is ignored and the cursor is not homed either.
    vt.feed("\x1b[5;5H\x1b[5;3r");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 23, 0, 19}));
    EXPECT_EQ(vt.pos(), P(4, 4)) << "an empty region changes nothing";
    // Row 200 is clamped to the last row: 2;200 becomes rows 1-23 counted from zero.
    vt.feed("\x1b[2;200r");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{1, 23, 0, 19}));
    EXPECT_EQ(vt.pos(), P(0, 0));
    vt.feed("\x1b[?6h\x1b[5;10r");
    EXPECT_EQ(vt.pos(), P(0, 4)) << "origin mode homes into the region";
    vt.feed("\x1b[0;0r\x1b[?6l");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 23, 0, 19}));

    // With 69 reset, CSI s saves the cursor and DECSLRM does nothing.
    vt.feed("\x1b[3;7H\x1b[5;10s\x1b[s\x1b[H\x1b[u");
    EXPECT_EQ(vt.t().scrolling_region.left, 0);
    // Row 3, column 7 was saved; the cursor then went home and CSI u brought it back.
    EXPECT_EQ(vt.pos(), P(6, 2));
    // With 69 set, CSI s restores full-width margins and homes.
    vt.feed("\x1b[?69h\x1b[5;10s");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 23, 4, 9}));
    vt.feed("\x1b[3;7H\x1b[s");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 23, 0, 19}));
    EXPECT_EQ(vt.pos(), P(0, 0));
}

TEST(DeviceReports, AttributesStatusAndVersion) {
    Vt vt(80, 24);
    vt.feed("\x1b[c\x1b[6n\x1b[>q");
    EXPECT_EQ(vt.take(), "\x1b[1;1R\x1bP>|libquorrel\x1b\\") << "no device_attributes callback: no DA reply";

    // Static, so that the lambda below can use the array without a capture.
    static const std::uint16_t features[] = {22, 52};
    vt.stream.handler.device_attributes = [](void*) {
        TerminalStreamHandler::DeviceAttributes da;
        da.features = features;
        da.unit_id = 0xABC;
        return da;
    };
    // An empty version string falls back to the built-in name.
    vt.stream.handler.xtversion = [](void*) { return std::string_view(); };
    vt.feed(
        "\x1b[c\x1b[0c\x1b[>c\x1b[=c\x1b"
        "Z\x1b[>q");
    // ESC Z is answered like a primary attributes query, and the unit id 0xABC is padded to eight
    // hex digits.
    EXPECT_EQ(vt.take(),
              "\x1b[?62;22;52c\x1b[?62;22;52c\x1b[>1;10;0c\x1bP!|00000ABC\x1b\\\x1b[?62;22;52c"
              "\x1bP>|libquorrel\x1b\\");
    vt.stream.handler.device_attributes = [](void*) {
        TerminalStreamHandler::DeviceAttributes da;
        da.unit_id = 0xFFFFFFFF;
        return da;
    };
    vt.feed("\x1b[c\x1b[=c");
    EXPECT_EQ(vt.take(), "\x1b[?62c\x1bP!|FFFFFFFF\x1b\\");

    vt.feed("\x1b[5n\x1b[12;34H\x1b[6n\x1b[?998n\x1b[?996n");
    EXPECT_EQ(vt.take(), "\x1b[0n\x1b[12;34R\x1b[?999;1n") << "no color_scheme callback: no ?996 reply";
    vt.t().flags.setState2033(false);
    vt.feed("\x1b[?998n");
    EXPECT_EQ(vt.take(), "\x1b[?999;2n");
    vt.stream.handler.color_scheme = [](void*) { return std::optional<std::uint8_t>(1); };
    vt.feed("\x1b[?996n");
    EXPECT_EQ(vt.take(), "\x1b[?997;1n");

    // Origin mode reports relative to the region, never below 1.
    vt.feed("\x1b[5;10r\x1b[?6h\x1b[3;4H\x1b[6n");
    EXPECT_EQ(vt.take(), "\x1b[3;4R");
    // Puts the cursor on row 1, above the region that starts at row 4, which bypasses origin mode.
    // The relative row would be negative and is reported as 1.
    vt.t().screen().cursorAbsolute(0, 1);
    vt.feed("\x1b[6n");
    EXPECT_EQ(vt.take(), "\x1b[1;1R");
}

TEST(DeviceReports, SizeAndTitleReports) {
    Vt vt(80, 24);
    vt.feed("\x1b[18t\x1b[21t");
    EXPECT_EQ(vt.take(), "") << "without size callback or title switch nothing is said";
    vt.stream.handler.size = [](void*) { return std::optional<TerminalStreamHandler::SizeReport>({8, 17, 24, 80}); };
    // The pixel size is computed from the cells: 17 x 24 rows = 408 high and 8 x 80 columns = 640
    // wide. The 14;1 form gets no reply.
    vt.feed("\x1b[18t\x1b[14t\x1b[16t\x1b[14;1t");
    EXPECT_EQ(vt.take(), "\x1b[8;24;80t\x1b[4;408;640t\x1b[6;17;8t");

    vt.stream.handler.title_report = true;
    vt.feed("\x1b[21t");
    EXPECT_EQ(vt.take(), "\x1b]l\x1b\\");
    // C1 controls and DEL in a title are not echoed back to the program.
    vt.feed(
        "\x1b]2;a\xc2\x9b"
        "6n\x7f"
        "b\x07\x1b[21t");
    // U+009B is the one-character form of CSI, so echoing it would send the program a control
    // sequence. Only the control itself is removed; "6n" stays as ordinary text.
    EXPECT_EQ(vt.take(), "\x1b]la6nb\x1b\\");
}

TEST(KeyboardSettings, KittyStackModifyKeysShiftEscape) {
    Vt vt(20, 5);
    vt.feed("\x1b[>1u\x1b[?u\x1b[<u\x1b[?u");
    EXPECT_EQ(vt.take(), "\x1b[?1u\x1b[?0u");
    // The second parameter picks how flags combine: none replaces, 2 adds (1 with 4 gives 5), 3
    // removes (back to 1). Operation 4 and flag value 32 leave the 1 in place, and an empty
    // parameter sets 0.
    vt.feed("\x1b[=1u\x1b[=4;2u\x1b[?u\x1b[=4;3u\x1b[?u\x1b[=1;4u\x1b[=32u\x1b[?u\x1b[=u\x1b[?u");
    EXPECT_EQ(vt.take(), "\x1b[?5u\x1b[?1u\x1b[?1u\x1b[?0u");
    // Popping more entries than were pushed ends at 0, and a pop count of 0 removes nothing, so
    // the 2 stays.
    vt.feed("\x1b[>3u\x1b[>5u\x1b[<8u\x1b[?u\x1b[>2u\x1b[<0u\x1b[?u");
    EXPECT_EQ(vt.take(), "\x1b[?0u\x1b[?2u");
    // Nine pushes wrap the ring of eight.
    vt.feed("\x1b[<8u\x1b[>1u\x1b[>2u\x1b[>3u\x1b[>4u\x1b[>5u\x1b[>6u\x1b[>7u\x1b[>8u\x1b[>9u\x1b[<7u\x1b[?u");
    // Pushes 1-7 fill slots 1-7, 8 goes to slot 0 and 9 to slot 1. Seven steps back from slot 1
    // pass 0, 7, 6, 5, 4 and 3 and end on 2.
    EXPECT_EQ(vt.take(), "\x1b[?2u") << "the ninth push wrapped onto slot 1; seven pops leave slot 2";

    vt.feed("\x1b[>4;2m");
    EXPECT_TRUE(vt.t().flags.modify_other_keys_2());
    vt.feed("\x1b[>3m");
    EXPECT_TRUE(vt.t().flags.modify_other_keys_2()) << "an invalid XTMODKEYS leaves it";
    vt.feed("\x1b[>1n");
    EXPECT_FALSE(vt.t().flags.modify_other_keys_2());

    const std::uint32_t before = vt.t().flags.word;
    vt.feed("\x1b[>1s");
    EXPECT_EQ(vt.t().flags.mouse_shift_capture(), 2);
    vt.feed("\x1b[>s");
    EXPECT_EQ(vt.t().flags.mouse_shift_capture(), 1);
    // The shift capture setting is a two-bit field at bit 9, so both sides mask those bits out
    // before comparing.
    EXPECT_EQ(vt.t().flags.word & ~(3u << 9), before & ~(3u << 9)) << "other flag bits untouched";
}

TEST(SgrSequences, StyleOfPrintedText) {
    Vt vt(20, 3);
    vt.feed("\x1b[1;3;4:3;38;2;255;128;0;48;5;17;58;5;9mA");
    // A reference to the live cursor style, not a copy: the checks on it must come before the next
    // feed.
    const Style& st = vt.cur().style;
    EXPECT_EQ(st.flags & (Style::bold | Style::italic), Style::bold | Style::italic);
    EXPECT_EQ(st.underline(), UnderlineStyle::curly);
    EXPECT_EQ(st.fg_color, Color::rgb(255, 128, 0));
    EXPECT_EQ(st.bg_color, Color::palette(17));
    EXPECT_EQ(st.underline_color, Color::palette(9));
    EXPECT_NE(vt.term.cell(0, 0).style_id(), 0);

    // Undoes each attribute with its own code instead of a full reset, so one code that failed to
    // work would leave the style non-default.
    vt.feed("\x1b[22;23;24;39;49;59m");
    EXPECT_TRUE(vt.cur().style.isDefault());
    vt.feed("\x1b[2;1m\x1b[22m");
    EXPECT_EQ(vt.cur().style.flags, 0) << "22 clears bold and faint";
    vt.feed("\x1b[1:2m");
    EXPECT_EQ(vt.cur().style.flags, 0) << "an unknown colon group sets nothing";

    // Repeating the current attribute does no style-set work.
    vt.feed("\x1b[m\x1b[1;1mB");
    Page& page = vt.term.s().cursorPage();
    const std::uint16_t id = vt.cur().style_id;
    // "A" holds another style, so this one belongs to the cursor and "B" only; a reference leaked
    // by the repeated 1 would make it 3.
    EXPECT_EQ(page.styles.refCount(page.memory, id), 2u) << "the cursor and one cell";
    vt.term.expectRefCountsConsistent();
}

TEST(CursorStyle, ShapesBlinkingAndDefaults) {
    Vt vt(20, 3);
    const struct {
        std::string_view in;
        CursorStyle shape;
        bool blink;
    } cases[] = {
        {"\x1b[1 q", CursorStyle::block, true},     {"\x1b[2 q", CursorStyle::block, false},
        {"\x1b[3 q", CursorStyle::underline, true}, {"\x1b[4 q", CursorStyle::underline, false},
        {"\x1b[5 q", CursorStyle::bar, true},       {"\x1b[6 q", CursorStyle::bar, false},
        {"\x1b[ q", CursorStyle::block, true},
    };
    for (const auto& c : cases) {
        vt.feed(c.in);
        EXPECT_EQ(vt.cur().cursor_style, c.shape) << ::testing::PrintToString(c.in);
        EXPECT_EQ(vt.t().modes.get(Mode::cursor_blinking), c.blink) << ::testing::PrintToString(c.in);
        // Only the form without a parameter marks the style as default; an explicit 1 gives the
        // same blinking block but not the mark.
        EXPECT_EQ(vt.t().cursor_style_is_default, c.in == "\x1b[ q");
    }
    // Shape 7 is unknown and leaves the steady bar's blink mode reset, so both queries answer 2.
    vt.feed("\x1b[6 q\x1b[?12$p\x1b[7 q\x1b[?12$p");
    EXPECT_EQ(vt.take(), "\x1b[?12;2$y\x1b[?12;2$y");

    vt.t().default_cursor_style = CursorStyle::underline;
    vt.t().default_cursor_blink = false;
    // Parameter 0 takes the configured defaults, here a steady underline, not a fixed blinking
    // block.
    vt.feed("\x1b[0 q");
    EXPECT_EQ(vt.cur().cursor_style, CursorStyle::underline);
    EXPECT_FALSE(vt.t().modes.get(Mode::cursor_blinking));
}

TEST(StatusDisplay, StatusLineDiscardsText) {
    Vt vt(20, 3);
    // "bc" is sent to the status line and dropped without moving the main cursor, so "d" lands
    // right after "a".
    vt.feed("a\x1b[1$}bc\x1b[0$}d");
    EXPECT_EQ(vt.row(0), "ad");
}

}  // namespace
}  // namespace quorrel::testing
