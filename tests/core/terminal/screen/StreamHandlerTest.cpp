// The terminal stream handler's own operations: title, answerback, line
// feeds, full reset and its callbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VtFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using P = std::pair<int, int>;

// The callback gets nothing but its context, so each recorded event shows the title the terminal
// already holds when it is told. That ties the event text to the stored title and not to the bytes
// fed.
TEST(StreamHandler, WindowTitle) {
    testsupport::LogCapture logs(log::destStderr);
    Vt vt(20, 3);
    vt.stream.handler.title_changed = [](void* ctx) {
        vtOf(ctx).event("title " + std::string(vtOf(ctx).t().titleText()));
    };

    // The limit is inclusive: 1024 bytes are kept whole and nothing is logged.
    std::string exact(1024, 'a');
    vt.feed("\x1b]2;" + exact + "\x07");
    EXPECT_EQ(vt.t().titleText(), exact);
    EXPECT_TRUE(logs.stderrLines().empty());

    // 1025 bytes: cut to 1024, at a character boundary.
    std::string over = std::string(1022, 'b') + "\xe2\x82\xac";
    // Cleared so that the size check below counts the cut title alone.
    vt.events.clear();
    // The title is 1022 + 3 = 1025 bytes. A plain cut at 1024 would keep two of the three bytes of
    // the last character, so that character goes as a whole and 1022 bytes stay.
    vt.feed("\x1b]0;" + over + "\x07");
    EXPECT_EQ(vt.t().titleText(), std::string(1022, 'b')) << "the euro sign is not cut in two";
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(stream_terminal): title length 1025 exceeds max length 1024, truncating"));
    ASSERT_EQ(vt.events.size(), 1u);

    vt.events.clear();
    // The byte 0xFF occurs nowhere in UTF-8. Such a title is dropped whole, unlike one that is too
    // long: the earlier title stays and the callback is not called.
    vt.feed("\x1b]2;\xff\x07");
    EXPECT_EQ(vt.t().titleText(), std::string(1022, 'b')) << "invalid UTF-8 leaves the title";
    EXPECT_TRUE(vt.events.empty());

    vt.feed("\x1b]2;\x07");
    EXPECT_EQ(vt.t().titleText(), "");
    EXPECT_EQ(vt.t().title.size(), 0u);
    EXPECT_EQ(vt.events, std::vector<std::string>{"title "}) << "an empty title still tells";
}

// The attributes of one SGR sequence reach the page as one style: no style is registered for
// the sequence's intermediate states, whether it ends on a known attribute or an unknown one.
TEST(StreamHandler, OneSgrSequenceRegistersOneStyle) {
    auto style = [](std::uint16_t flags, Color fg, Color bg) {
        Style s;
        s.flags = flags;
        s.fg_color = fg;
        s.bg_color = bg;
        return s;
    };
    Style underlined;
    underlined.setUnderline(UnderlineStyle::single);
    Style boldUnderlined = underlined;
    boldUnderlined.flags |= Style::bold;
    // An unknown attribute, 99, stands once between two known ones and once at the end, since both
    // places must still lead to one registration. The last case sets a colour and takes it back,
    // so its end state is the default style.
    const struct {
        const char* sgr;
        Style expected;
    } cases[] = {
        {"\x1b[38;5;1;48;2;1;2;3m", style(0, Color::palette(1), Color::rgb(1, 2, 3))},
        {"\x1b[1;99;4m", boldUnderlined},
        {"\x1b[4;99m", underlined},
        {"\x1b[31;39m", Style{}},
    };
    for (const auto& c : cases) {
        Vt vt(20, 3);
        // The printed "x" makes a cell take the cursor's style, so the checks can look at the page
        // as well as at the cursor.
        vt.feed(std::string(c.sgr) + "x");
        Page& page = vt.t().screen().cursorPage();
        const Cell& cell = *page.getCell(0, 0);
        EXPECT_EQ(cell.codepoint(), U'x') << c.sgr;
        EXPECT_TRUE(Style::eql(vt.cur().style, c.expected)) << c.sgr;
        // The default style is id 0 and takes no entry in the page's style set, so a sequence that
        // ends there must leave the set empty.
        if (c.expected.isDefault()) {
            EXPECT_EQ(cell.style_id(), 0) << c.sgr;
            EXPECT_EQ(page.styles.count(), 0u) << c.sgr;
        } else {
            // An assertion, because the lookup on the next line needs a non-zero id.
            ASSERT_NE(cell.style_id(), 0) << c.sgr;
            EXPECT_TRUE(Style::eql(page.styles.get(page.memory, cell.style_id()), c.expected)) << c.sgr;
            // In the first case an entry left behind for the foreground without the background
            // would make this 2.
            EXPECT_EQ(page.styles.count(), 1u) << c.sgr;
        }
    }
}

// The handler without its whole-sequence SGR entry: attributes arrive as
// set_attribute actions, one at a time.
struct SgrByActions {
    // Holds the real handler and forwards to it, so both sides of the comparison below apply
    // attributes with the same code and differ in how the attributes are delivered.
    TerminalStreamHandler inner;
    void vt(const StreamAction& a) { inner.vt(a); }
};

// Runs the same bytes through two terminals, one with the full handler and one with SgrByActions,
// and compares cursor, cells and style set after each case. The one-at-a-time side serves as the
// reference, so the cases need no expected styles of their own.
TEST(StreamHandler, WholeSgrSequencesGiveTheStylesOfOneAttributeAtATime) {
    // Guards the comparison itself: if both handlers took whole sequences, or neither did, the
    // test would compare a path with itself and pass without proving anything.
    static_assert(TakesSgr<TerminalStreamHandler> && !TakesSgr<SgrByActions>);
    // Each case starts from a bold red cursor, so resets show too.
    const char* cases[] = {
        "",
        "0",
        "1;3;4",
        "38;5;200;48;2;1;2;3",
        "38:2::10:20:30",
        "38:2:10:20:30",
        "4:3",
        "4:1:2",
        "1:2;3",
        "58:5:9;58;2;4;5;6",
        "1;22;2",
        "99;1;200",
        "38;5",
        "38;2;1;2",
        "48:2:1:2:3:4:5",
        "5;25;7;27;8;28",
        "9;29;53;55;59",
        "90;107;39;49",
        "21;24;23;3",
        "30;47;97;40",
        "38;5;300",
        "0;;1",
        ";",
        ";1;",
        "1;",
        "38;5;65535;48;2;9999;1;0256",
        "38;2;100000;1;2",
        "38:5:1:",
        ":1",
        "38;5;1;48;5;2;38;2;1;2;3",
        "48;2;1;2;3;38;5;9;1;38;5;7",
        "38;5;1;48;2;1:2;3;4;5",
        "38;5:1;7",
        "38;7;1;2;3",
        "48;5;256;38;2;300;2;3;38",
        "38;2;1;2;3;4",
        "1;2;3;4;5;7;8;9;21;22;23;24;25;27;28;29;39;49;53;55;59;90;1",
        "1;2;3;4;5;7;8;9;21;22;23;24;25;27;28;29;39;49;53;55;59;90;1;4",
    };
    // Text after the sequences gives room for the stream's whole-window scan.
    for (const char* params : cases)
        for (const std::string tail : {"", "0123456789;:0123456789;:0123456789;:0123456789"}) {
            // The parameters are applied twice: "x" shows them on the bold red start, "y" shows
            // them on top of their own result. The longer tail is 46 characters, so with "x" and
            // "y" it fills 48 of the 60 columns and the row never wraps.
            const std::string bytes = std::string("\x1b[1;31m\x1b[") + params + "mx\x1b[" + params + "my" + tail;
            Vt whole(60, 3);
            whole.feed(bytes);
            Term term(60, 3);
            Stream<SgrByActions> actions(&term.alloc);
            // The handler works on this terminal through a pointer, so it must be set before any
            // bytes go in. The terminal is declared before the stream and therefore outlives it.
            actions.handler.inner.terminal = &term.t;
            actions.nextBytewise({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});

            EXPECT_TRUE(Style::eql(whole.cur().style, term.cur().style)) << params;
            // Ids are compared only as zero or non-zero. The two pages may number the same style
            // differently, because one side can pass through intermediate styles; the styles
            // themselves are compared by value.
            EXPECT_EQ(whole.cur().style_id != 0, term.cur().style_id != 0) << params;
            // Column 0 holds "x" and column 1 holds "y".
            for (std::uint16_t x : {0, 1}) {
                Page& a = whole.t().screen().cursorPage();
                Page& b = term.t.screen().cursorPage();
                const Cell& ca = *a.getCell(x, 0);
                const Cell& cb = *b.getCell(x, 0);
                EXPECT_EQ(ca.codepoint(), cb.codepoint()) << params;
                ASSERT_EQ(ca.style_id() != 0, cb.style_id() != 0) << params;
                if (ca.style_id() != 0) {
                    EXPECT_TRUE(
                        Style::eql(a.styles.get(a.memory, ca.style_id()), b.styles.get(b.memory, cb.style_id())))
                        << params;
                }
                // Intermediate styles on the one-at-a-time side must be gone by now, or its count
                // would be higher.
                EXPECT_EQ(a.styles.count(), b.styles.count()) << params;
            }
        }
}

// A short colour-space form must not pick up a number an earlier sequence left
// behind, however the bytes are split.
TEST(StreamHandler, ShortColourFormReadsNothingLeftOver) {
    // The first sequence leaves seven numbers behind and the second resets the style. The last one
    // asks for an RGB background but leaves its components empty, so any colour seen afterwards
    // could only come from the older numbers.
    const std::string bytes = "\x1b[1;2;3;4;5;6;7m\x1b[0m\x1b[48:2::::mX";
    // The sizes give one uncut feed, one byte at a time, and cuts that fall inside the sequences
    // at differing places.
    for (const std::size_t chunk : {bytes.size(), std::size_t(1), std::size_t(3), std::size_t(7)}) {
        Vt vt(10, 2);
        // The last piece may be shorter than the chunk, since substr stops at the end of the view.
        for (std::size_t i = 0; i < bytes.size(); i += chunk) vt.feed(std::string_view(bytes).substr(i, chunk));
        EXPECT_EQ(vt.cur().style.bg_color, Color{}) << "chunks of " << chunk;
        EXPECT_EQ(vt.cur().style_id, 0) << "chunks of " << chunk;
    }
}

TEST(StreamHandler, Answerback) {
    const struct {
        std::size_t length;
        // 255 bytes is the longest answer sent. One of 256 is dropped whole, not cut, and an empty
        // one writes nothing.
        bool sent;
    } cases[] = {{255, true}, {256, false}, {0, false}};
    for (const auto& c : cases) {
        Vt vt(10, 2);
        // Static because the lambda captures nothing and can reach only static storage. The view
        // it returns points into this string, which has to stay alive and unchanged until the
        // reply is written.
        static std::string answer;
        answer.assign(c.length, 'q');
        vt.stream.handler.enquiry = [](void*) { return std::string_view(answer); };
        vt.feed("\x05");
        EXPECT_EQ(vt.take(), c.sent ? answer : "") << c.length;
    }
    // With no enquiry callback set, the request must pass quietly.
    Vt none(10, 2);
    none.feed("\x05");
    EXPECT_EQ(none.take(), "");
}

TEST(StreamHandler, LineFeedModeAndNextLine) {
    Vt vt(10, 3);
    vt.feed("ab\n");
    EXPECT_EQ(vt.pos(), P(2, 1)) << "LF alone keeps the column";
    // The cursor stands at column 2 of row 1, "cd" takes it to column 4, and the line feed then
    // gives column 0 of row 2.
    vt.feed("\x1b[20hcd\n");
    EXPECT_EQ(vt.pos(), P(0, 2)) << "linefeed mode returns the carriage too";
    // Linefeed mode is off again here, so the return to column 0 comes from NEL alone. The literal
    // is split because a hex escape takes every hex digit after it, and "E" is one.
    vt.feed(
        "\x1b[20l\x1b[1;5H\x1b"
        "E");
    EXPECT_EQ(vt.pos(), P(0, 1)) << "NEL always returns the carriage";
    // Starts at column 2 of row 1. VT moves down to row 2, the last row, and FF there leaves the
    // cursor on it; both keep the column as LF does.
    vt.feed("\x1b[2;3H\x0b\x0c");
    EXPECT_EQ(vt.pos(), P(2, 2));
}

TEST(StreamHandler, CallbacksForBellNotificationsAndProgress) {
    Vt vt(10, 2);
    auto& h = vt.stream.handler;
    h.bell = [](void* ctx) { vtOf(ctx).event("bell"); };
    h.desktop_notification = [](void* ctx, std::string_view t, std::string_view b) {
        vtOf(ctx).event("notify " + std::string(t) + "/" + std::string(b));
    };
    h.progress_report = [](void* ctx, ProgressState s, std::optional<std::uint8_t> p) {
        vtOf(ctx).event("progress " + std::to_string(int(s)) + " " + (p ? std::to_string(*p) : "-"));
    };
    vt.feed("\x07");
    // The notification and the progress report are handed to the handler as ready-made actions, so
    // this part does not depend on how OSC strings are parsed.
    StreamAction note(StreamActionTag::show_desktop_notification);
    note.notification = {"T", "B"};
    h.vt(note);
    StreamAction progress(StreamActionTag::progress_report);
    progress.progress = {ProgressState::set, 50};
    h.vt(progress);
    EXPECT_THAT(vt.events, ElementsAre("bell", "notify T/B", "progress 1 50"));
}

// OSC 9, 777 and 9;4 from the program reach the same callbacks.
TEST(StreamHandler, OscNotificationsAndProgressReachTheirCallbacks) {
    Vt vt(10, 2);
    auto& h = vt.stream.handler;
    h.desktop_notification = [](void* ctx, std::string_view t, std::string_view b) {
        vtOf(ctx).event("notify " + std::string(t) + "/" + std::string(b));
    };
    h.progress_report = [](void* ctx, ProgressState s, std::optional<std::uint8_t> p) {
        vtOf(ctx).event("progress " + std::to_string(int(s)) + " " + (p ? std::to_string(*p) : "-"));
    };
    // OSC 9 carries no title, so that part arrives empty, while 777 gives both. The "9;4" form is
    // progress and not a notification reading "4;1;150"; its 150 is limited to 100. States 3 and 0
    // come without a value.
    vt.feed("\x1b]9;built\x07\x1b]777;notify;Tests;all passed\x1b\\\x1b]9;4;1;150\x07\x1b]9;4;3\x07\x1b]9;4;0\x07");
    EXPECT_THAT(vt.events, ElementsAre("notify /built", "notify Tests/all passed", "progress 1 100", "progress 3 -",
                                       "progress 0 -"));
}

// Prompt marks written by a shell drive jumps between prompts and the
// selection of one command's output.
TEST(StreamHandler, PromptMarksDriveJumpsAndOutputSelection) {
    Vt vt(12, 3);
    // Plays one shell round: mark A, the prompt, mark B, the typed command, mark C and a new line,
    // the output, then mark D with the exit status. The output must end in a new line so that the
    // next prompt starts a row.
    auto command = [&](std::string_view cmd, std::string_view output) {
        vt.feed("\x1b]133;A\x07$ \x1b]133;B\x07");
        vt.feed(cmd);
        vt.feed("\x1b]133;C\x07\r\n");
        vt.feed(output);
        vt.feed("\x1b]133;D;0\x07");
    };
    command("ls", "one\r\ntwo\r\n");
    command("pwd", "/tmp\r\n");
    // The screen rows are now 0 "$ ls", 1 "one", 2 "two", 3 "$ pwd", 4 "/tmp" and 5 "$ ". The
    // window shows three of them, so its top is row 3.
    vt.feed("\x1b]133;A\x07$ ");
    PageList& pages = vt.t().screen().pages;
    // Gives the window's first row counted from the top of the scrollback, so the number shows how
    // far a jump went.
    auto top = [&] { return pages.pointFromPin(PointTag::screen, pages.getTopLeft(PointTag::viewport))->y; };
    EXPECT_EQ(top(), 3u) << "at the bottom the viewport starts at the second prompt";
    pages.moveViewport(Scroll::byPrompts(-1));
    EXPECT_EQ(top(), 0u) << "one prompt up";
    pages.moveViewport(Scroll::byPrompts(-1));
    EXPECT_EQ(top(), 0u) << "no prompt above the first";
    pages.moveViewport(Scroll::byPrompts(1));
    EXPECT_EQ(top(), 3u);

    // The output of "ls": rows 1 and 2 from the top of the screen.
    auto pin = pages.pin(Point{PointTag::screen, 0, 2});
    ASSERT_TRUE(pin);
    // The pin is on the last output row, so the selection has to reach back to row 1 and stop
    // short of the prompts on rows 0 and 3.
    const auto sel = vt.t().screen().selectOutput(*pin);
    ASSERT_TRUE(sel);
    EXPECT_EQ(pages.pointFromPin(PointTag::screen, sel->start())->y, 1u);
    EXPECT_EQ(pages.pointFromPin(PointTag::screen, sel->end())->y, 2u);
}

TEST(StreamHandler, HyperlinkOfACell) {
    Vt vt(10, 2);
    // An OSC 8 with an address opens the link and one with an empty address closes it, so "cd" is
    // plain text. The space in the address must come back unchanged.
    vt.feed("\x1b]8;;https://example.com/a b\x1b\\ab\x1b]8;;\x1b\\cd");
    PageList& pages = vt.t().screen().pages;
    auto at = [&](std::uint16_t x) { return pages.pin(Point{PointTag::active, x, 0})->hyperlinkUri(); };
    EXPECT_EQ(at(0), "https://example.com/a b");
    EXPECT_EQ(at(1), "https://example.com/a b");
    EXPECT_EQ(at(2), std::nullopt);
    // Covers a page that has never held a link, next to the unlinked cell of a page that has.
    Vt plain(10, 2);
    plain.feed("ab");
    EXPECT_EQ(plain.t().screen().pages.pin(Point{PointTag::active, 0, 0})->hyperlinkUri(), std::nullopt);
}

// A page holds so many links; each one opened after is refused. A stream that opens a link a cell
// is told so once per run of refusals (a log line costs far more than the link), and once more
// after a link was taken again.
TEST(StreamHandler, LinksAPageHasNoRoomForAreLoggedOncePerRun) {
    Vt vt(200, 10);
    auto open = [&](int from, int to) {
        std::string s;
        // Each address is distinct, so no link can share the entry of an earlier one, and each is
        // followed by one cell that uses it.
        for (int i = from; i < to; ++i) s += "\x1b]8;;https://example.com/" + std::to_string(i) + "\x1b\\x";
        vt.feed(s);
    };
    testsupport::LogCapture logs(log::destStderr);
    // 1900 cells fit in the 200 by 10 = 2000 on screen, so nothing scrolls and the refusals come
    // from links alone.
    open(0, 1900);
    auto refusals = [&] {
        std::size_t n = 0;
        for (const std::string& line : logs.stderrLines()) n += line.find("start_hyperlink") != std::string::npos;
        return n;
    };
    // The cursor holds no link after the last attempt, which shows that the run really ended in
    // refusals; the count below means nothing otherwise.
    ASSERT_FALSE(vt.t().screen().cursor.hyperlink) << "the page took every link: no refusal to log";
    EXPECT_EQ(refusals(), 1u);
    // A link taken on a fresh page (the screen scrolled a page away), then refusals again.
    vt.feed("\x1b[2J\x1b[3J\x1b[H");
    open(1900, 1901);
    ASSERT_TRUE(vt.t().screen().cursor.hyperlink);
    // The accepted link above ended the first run. These 1899 links fill the page again, and the
    // log now holds one line for each run.
    open(1901, 3800);
    EXPECT_EQ(refusals(), 2u);
}

// APC strings of no known protocol reach their callback only when ended with ST.
TEST(StreamHandler, OtherApcStrings) {
    Vt vt(10, 2);
    auto& h = vt.stream.handler;
    // The limit is set low so that 70 bytes are enough to go over it.
    h.apc = kitty::ApcHandler({.max_other_bytes = 64});
    h.apc_other = [](void* ctx, const kitty::OtherApc& c) {
        vtOf(ctx).event(std::string(c.bytes.begin(), c.bytes.end()) + (c.truncated ? " (cut)" : ""));
    };
    // The first string ends with ST and is delivered. The second is broken off by CAN (0x18) and
    // never reported. The third keeps 64 of its 70 bytes and is marked as cut.
    vt.feed("\x1b_hello\x1b\\\x1b_cancelled\x18\x1b_" + std::string(70, 'x') + "\x1b\\");
    EXPECT_THAT(vt.events, ElementsAre("hello", std::string(64, 'x') + " (cut)"));
}

TEST(StreamHandler, FullReset) {
    Vt vt(10, 3);
    auto& h = vt.stream.handler;
    h.synchronized_output = [](void* ctx, bool v) { vtOf(ctx).event(v ? "sync on" : "sync off"); };
    h.progress_report = [](void* ctx, ProgressState s, std::optional<std::uint8_t> p) {
        vtOf(ctx).event("progress " + std::to_string(int(s)) + (p ? "" : " -"));
    };
    h.title_changed = [](void* ctx) { vtOf(ctx).event("title"); };
    vt.feed("\x1b[?2026h\x1b[?2026h");
    EXPECT_THAT(vt.events, ElementsAre("sync on")) << "set twice, told once";
    // Changes title, text, margins and style before the reset, so each check below has something
    // to see undone. The literal is split before "c" because that is a hex digit and would join
    // the escape.
    vt.feed(
        "\x1b]2;t\x07"
        "abc\x1b[3;5r\x1b[?69h\x1b[1m\x1b"
        "c");
    // The title event comes from setting "t"; the reset empties the title without telling.
    // Synchronized output ends before progress is cleared.
    EXPECT_THAT(vt.events, ElementsAre("sync on", "title", "sync off", "progress 0 -"));
    EXPECT_EQ(vt.term.screenText(), "||");
    EXPECT_EQ(vt.t().titleText(), "");
    EXPECT_EQ(vt.t().scrolling_region, (ScrollingRegion{0, 2, 0, 9}));
    EXPECT_TRUE(vt.cur().style.isDefault());
    EXPECT_FALSE(vt.t().modes.get(Mode::synchronized_output));

    vt.events.clear();
    // Progress is cleared on every reset, even when none was shown, while synchronized output is
    // reported only when it changes.
    vt.feed(
        "\x1b"
        "c");
    EXPECT_THAT(vt.events, ElementsAre("progress 0 -")) << "2026 was reset: no synchronized-output call";
    EXPECT_EQ(vt.take(), "") << "RIS writes nothing to the program";
}

TEST(StreamHandler, RepliesNeedWrite) {
    Vt vt(10, 2);
    // Without a write callback the queries below, device attributes and cursor position among
    // them, have nowhere to send an answer. They must be dropped without a crash or a log line.
    vt.stream.handler.write = nullptr;
    testsupport::LogCapture logs(log::destStderr);
    vt.feed("\x1b[c\x1b[5n\x1b[6n\x1b[>q\x1b[?u\x1b[?25$p\x1b[?998n");
    EXPECT_TRUE(logs.stderrLines().empty());
}

}  // namespace
}  // namespace quorrel::testing
