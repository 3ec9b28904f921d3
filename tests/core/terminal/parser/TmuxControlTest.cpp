// tmux control-mode lines, reply blocks and their log renderings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "support/core/LogCapture.h"
#include "terminal/parser/DcsHandler.h"
#include "terminal/parser/TmuxControl.h"

namespace quorrel::tmux {
namespace {

// Gathers what logFormat writes, so a log rendering can be compared as plain text.
struct StringWriter final : log::Writer {
    std::string text;
    void write(std::string_view bytes) noexcept override { text.append(bytes); }
};

template <class T>
std::string show(const T& value) {
    StringWriter w;
    // The unqualified call lets the type of `value` choose the overload, so one helper serves
    // notifications, summaries and DCS hooks.
    logFormat(w, value);
    return w.text;
}

// Feeds `bytes` to a fresh parser and renders every notification it yields.
std::vector<std::string> parse(std::string_view bytes, ControlParser* keep = nullptr) {
    // The first limit bounds a notification line, the second the text of a reply block. A test
    // that needs other limits, or the parser's state afterwards, passes its own parser as `keep`.
    ControlParser local(std::pmr::get_default_resource(), 1 << 20, 1 << 20);
    ControlParser& p = keep ? *keep : local;
    std::vector<std::string> out;
    for (const char c : bytes) {
        // There are three outcomes for a byte: a failure, nothing yet, or a finished notification.
        // Rendered strings are kept rather than notifications, so the result does not depend on
        // the local parser living on.
        auto r = p.put(std::uint8_t(c));
        if (!r) out.push_back("failure");
        else if (*r) out.push_back(show(**r));
    }
    return out;
}

// The shared start of a rendered notification, up to and including the dot before its tag.
constexpr std::string_view N = "terminal.tmux.control.Notification{ .";

struct Case {
    const char* name;
    std::string input;
    // Renderings in the order they come out. An empty list means the input is passed over without
    // even a "failure".
    std::vector<std::string> want;
};

// An %end line needs three readable numbers but not those of its %begin: "1 2 1" is closed by "+1
// 2_0 3", while lines with two or four numbers, or with "x", stay block text. The line break
// before the closing line is not part of the block, but a carriage return inside it is kept. Names
// and data are rendered as decimal byte values, so "vi" shows as 118, 105, whereas block text is
// shown as text.
const Case cases[] = {
    {"Block",
     "%begin 1700000000 12 1\nline1\r\nline2\n%end 1700000000 12 1\n",
     {std::string(N) + "block_end = \"line1\r\nline2\" }"}},
    {"EmptyBlock", "%begin 1 2 1\n%end 1 2 1\n", {std::string(N) + "block_end = \"\" }"}},
    {"NotEndLinesAreOutput",
     "%begin 1 2 1\n%end 1 2\n%end 1 2 3 4\n%end x 2 3\n%output %1 x\n%error 5 6 1\n",
     {std::string(N) + "block_err = \"%end 1 2\n%end 1 2 3 4\n%end x 2 3\n%output %1 x\" }"}},
    {"EndNumbersMayCarryPlusAndUnderscore",
     "%begin 1 2 1\nx\n  %end +1 2_0 3  \n",
     {std::string(N) + "block_end = \"x\" }"}},
    {"Output",
     "%output %3 hello\r\n",
     {std::string(N) + "output = .{ .pane_id = 3, .data = { 104, 101, 108, 108, 111 } } }"}},
    {"OutputIsBytesNotText",
     "%output %1 \xff\xfe\n",
     {std::string(N) + "output = .{ .pane_id = 1, .data = { 255, 254 } } }"}},
    {"OutputWithoutDataFails", "%output %3 \n", {}},
    {"WindowAdd", "%window-add @7\n%window-add @7 x\n", {std::string(N) + "window_add = .{ .id = 7 } }"}},
    {"WindowClose",
     "%window-close @7\n%unlinked-window-close @8\n%window-close @7 x\n",
     {std::string(N) + "window_close = .{ .id = 7 } }", std::string(N) + "window_close = .{ .id = 8 } }"}},
    {"SessionsChanged", "%sessions-changed\n%sessions-changed x\n", {std::string(N) + "sessions_changed = void }"}},
    {"SessionChanged",
     "%session-changed $4 my work\n",
     {std::string(N) + "session_changed = .{ .id = 4, .name = { 109, 121, 32, 119, 111, 114, 107 } } }"}},
    {"LayoutChangeEmptyFlags",
     "%layout-change @2 a b \n",
     {std::string(N) +
      "layout_change = .{ .window_id = 2, .layout = { 97 }, .visible_layout = { 98 }, .raw_flags = {  } } }"}},
    {"LayoutChangeSplitsAtTheLastSpaces",
     "%layout-change @1 L1 L2 F\n",
     {std::string(N) + "layout_change = .{ .window_id = 1, .layout = { 76, 49 }, .visible_layout = { 76, 50 }, "
                       ".raw_flags = { 70 } } }"}},
    {"WindowRenamedAndPaneChanged",
     "%window-renamed @3 vi\n%window-pane-changed @1 %4\n",
     {std::string(N) + "window_renamed = .{ .id = 3, .name = { 118, 105 } } }",
      std::string(N) + "window_pane_changed = .{ .window_id = 1, .pane_id = 4 } }"}},
    {"Clients",
     "%client-detached /dev/pts/1\n%client-session-changed /dev/pts/2 $2 s\n",
     {std::string(N) + "client_detached = .{ .client = { 47, 100, 101, 118, 47, 112, 116, 115, 47, 49 } } }",
      std::string(N) +
          "client_session_changed = .{ .client = { 47, 100, 101, 118, 47, 112, 116, 115, 47, 50 }, .session_id = 2, "
          ".name = { 115 } } }"}},
    {"UnknownWords", "%exit\n%unlinked-window-add @1\n%end 1 2 3\n", {}},
    {"LineNotStartingWithPercentExits", "\n%window-add @1\n", {std::string(N) + "exit = void }"}},
};

class TmuxLines : public ::testing::TestWithParam<Case> {};

// The whole list is compared, so an extra notification or a "failure" fails the case just as a
// missing one does.
TEST_P(TmuxLines, Notifications) { EXPECT_EQ(parse(GetParam().input), GetParam().want); }

// GoogleTest needs these names to be unique and free of spaces and punctuation, so a new case must
// be named accordingly.
INSTANTIATE_TEST_SUITE_P(Tmux, TmuxLines, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(TmuxControlParser, LongNotificationLineBreaksTheParser) {
    ControlParser p(std::pmr::get_default_resource(), 16, 64);
    // The line is 11 + 5 + 10 = 26 bytes against a limit of 16. It fails once, at the byte that
    // goes too far, and the well-formed line after it yields nothing because the parser stays
    // broken.
    const auto out = parse("%output %1 " + std::string(5, 'x') + std::string(10, 'y') + "\n%window-add @1\n", &p);
    EXPECT_EQ(out, std::vector<std::string>{"failure"});
    EXPECT_EQ(p.state(), ControlParser::State::broken);
}

TEST(TmuxControlParser, OversizedBlockKeepsControlModeAlive) {
    ControlParser p(std::pmr::get_default_resource(), 16, 64);
    std::string block = "%begin 1 1 1\n";
    // Ten lines of 7 bytes and ten of 8 make 150 bytes, well over the block limit of 64.
    for (int i = 0; i < 20; ++i) block += "line " + std::to_string(i) + "\n";
    const auto out = parse(block + "%end 1 1 1\n%window-add @9\n", &p);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].starts_with(std::string(N) + "block_end = ")) << out[0];
    // An oversized block loses its beginning rather than its end, and still closes as an ordinary
    // block_end.
    EXPECT_TRUE(out[0].ends_with("line 19\" }")) << "the tail stays: " << out[0];
    EXPECT_EQ(out[1], std::string(N) + "window_add = .{ .id = 9 } }");
}

// Counts what it is asked for beyond a mebibyte at a time.
struct LargeAllocations final : std::pmr::memory_resource {
    int count = 0;
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        // A request of exactly one mebibyte is not counted, only what lies beyond it.
        if (bytes > (1u << 20)) ++count;
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

// A large block takes its room in one step once past a mebibyte, instead of
// copying itself each time it doubles.
TEST(TmuxControlParser, ALargeBlockIsNotCopiedAsItGrows) {
    // Declared before the parser so that it outlives the memory the parser gives back on
    // destruction.
    LargeAllocations room;
    ControlParser p(&room, 1 << 20, 64 << 20);
    std::string block = "%begin 1 1 1\n";
    while (block.size() < (12u << 20)) block += std::string(1000, 'x') + "\n";
    const auto out = parse(block + "%end 1 1 1\n", &p);
    ASSERT_EQ(out.size(), 1u);
    // Plain doubling from one mebibyte to hold 12 would ask for 2, 4, 8 and 16 MiB, four counted
    // requests, and so fail this bound.
    EXPECT_LE(room.count, 2) << "one doubling past a mebibyte, then the whole room";
}

// What a stream says wrong is logged cut, and a burst of it once with a
// count: at another event, or when control mode ends.
TEST(TmuxControlParser, ErrorsAndUnknownLinesAreLoggedCutAndCountedInBursts) {
    testsupport::LogCapture logs(log::destStderr);
    std::string stream = "%begin 1 1 1\n" + std::string(2'000'000, 'e') + "\n%error 1 1 1\n";
    // These errors are empty and the first was not, yet they join its burst: a burst goes by the
    // kind of event, not by its text.
    for (int i = 0; i < 20'000; ++i) stream += "%begin 1 1 1\n%error 1 1 1\n";
    stream += "%" + std::string(300'000, 'y') + "\n";
    for (int i = 0; i < 999; ++i) stream += "%bogus\n";
    {
        // The scope ends the parser before the log is read, because the last count, the 999
        // unknown lines, is written only when the parser goes away.
        ControlParser p(std::pmr::get_default_resource(), 1 << 20, 4 << 20);
        // One long block and 20,000 empty ones; the unknown lines are logged but yield no
        // notification.
        EXPECT_EQ(parse(stream, &p).size(), 20'001u);
    }
    const std::string error = "warning(terminal_tmux): tmux control mode error=";
    const std::string unknown = "warning(terminal_tmux): unknown tmux control mode notification=";
    // A cut keeps 256 bytes, and the percent sign is one of them, which leaves 255 of the y's. The
    // count of errors comes out when the first unknown line arrives, hence its place in the order.
    EXPECT_THAT(logs.stderrLines(), ::testing::ElementsAre(error + std::string(256, 'e') + "... (2000000 bytes)",
                                                           error + "... 20000 more times",
                                                           unknown + "%" + std::string(255, 'y') + "... (300001 bytes)",
                                                           unknown + "... 999 more times"));
}

TEST(TmuxControlParser, NumbersAsTmuxWritesThem) {
    EXPECT_EQ(parseNumber("1_000"), 1000u);
    EXPECT_EQ(parseNumber("+7"), 7u);
    EXPECT_EQ(parseNumber("-0"), 0u);
    // The largest value that fits; one more, in the list of bad inputs below, is refused rather
    // than wrapped.
    EXPECT_EQ(parseNumber("18446744073709551615"), UINT64_MAX);
    // An underscore must stand between two digits, a sign needs a digit after it, and a minus is
    // accepted for zero alone.
    for (const char* bad : {"", "-1", "+", "1_", "_1", "1__0", "x", "18446744073709551616", " 1"})
        EXPECT_FALSE(parseNumber(bad)) << bad;
}

TEST(TmuxFormat, BlockErrorOfOnlyWhitespaceIsEmptyQuotes) {
    // Trimming takes everything here, and the result must be an empty quoted string.
    EXPECT_EQ(show(Notification{BlockErr{" \r\n \t"}}), std::string(N) + "block_err = \"\" }");
    EXPECT_EQ(show(Notification{Enter{}}), std::string(N) + "enter = void }");
}

TEST(TmuxFormat, SummaryLeavesPayloadsOut) {
    // The summary gives the payload's length, six for "secret", and leaves out the pane id as
    // well.
    EXPECT_EQ(show(Summary{Notification{Output{3, "secret"}}}), ".output bytes=6");
    EXPECT_EQ(show(Summary{Notification{WindowAdd{1}}}), ".window_add");
}

TEST(DcsFormat, HooksAndCsiCommands) {
    const std::uint16_t two[] = {2};
    const std::uint8_t dollar[] = {'$'};
    // The final character is rendered as its number, 112 for 'p', and an empty list keeps both of
    // its inner spaces.
    EXPECT_EQ(show(DcsHook{{}, two, 'p'}), ".{ .intermediates = {  }, .params = { 2 }, .final = 112 }");
    EXPECT_EQ(show(DcsHook{dollar, {}, 'x'}), ".{ .intermediates = { 36 }, .params = {  }, .final = 120 }");
}

TEST(DcsHandlerTmux, ControlModeOnlyWhenEnabled) {
    const std::uint16_t params[] = {1000};
    DcsHandler off;
    // A refused hook starts nothing, so the bytes and the end of the string that follow must yield
    // nothing either.
    EXPECT_FALSE(off.hook(std::pmr::get_default_resource(), DcsHook{{}, params, 'p'}));
    EXPECT_FALSE(off.put('%'));
    EXPECT_FALSE(off.unhook());

    DcsHandler on;
    on.tmux_control_mode = true;
    auto enter = on.hook(std::pmr::get_default_resource(), DcsHook{{}, params, 'p'});
    ASSERT_TRUE(enter);
    EXPECT_TRUE(std::holds_alternative<Enter>(std::get<Notification>(*enter)));
    std::optional<DcsCommand> last;
    // Each byte overwrites `last`, so it is set afterwards only if the notification came with the
    // closing newline.
    for (const char c : std::string_view("%window-add @1\n")) last = on.put(std::uint8_t(c));
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<WindowAdd>(std::get<Notification>(*last)).id, 1u);
    // Ending the DCS string also ends control mode, which is reported as an Exit.
    auto exit = on.unhook();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(std::holds_alternative<Exit>(std::get<Notification>(*exit)));
}

TEST(DcsHandlerTmux, OverflowEndsControlModeWithExit) {
    const std::uint16_t params[] = {1000};
    DcsHandler h;
    h.tmux_control_mode = true;
    h.max_bytes = 8;
    ASSERT_TRUE(h.hook(std::pmr::get_default_resource(), DcsHook{{}, params, 'p'}));
    std::vector<std::size_t> exits;
    const std::string line = "%output %1 0123456789\n";
    for (std::size_t i = 0; i < line.size(); ++i)
        if (auto c = h.put(std::uint8_t(line[i])))
            if (std::holds_alternative<Exit>(std::get<Notification>(*c))) exits.push_back(i);
    // Bytes 0 to 7, "%output ", fill the limit of 8, so the percent sign at index 8 is the one
    // that ends control mode. The remaining bytes must not report a second exit.
    EXPECT_EQ(exits, std::vector<std::size_t>{8}) << "one exit, when the line outgrows the limit";
    EXPECT_FALSE(h.unhook()) << "the string was already given up";
}

}  // namespace
}  // namespace quorrel::tmux
