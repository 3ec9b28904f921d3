// Controls, ESC and CSI sequences routed into actions, and the warnings of
// the forms that are refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "terminal/parser/Stream.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::literals;

// Records routed actions with the payloads that tell them apart.
struct ActionRecorder {
    // One string per action, in the order in which the stream routed them.
    std::vector<std::string> events;

    // Starts from the tag name and appends the payload, so CSI 5;10 s becomes
    // "left_and_right_margin 5,10". A tag that reaches the default case shows its name alone and
    // any payload it has goes unchecked; it needs a case of its own here before a test can see
    // that data.
    void vt(const StreamAction& a) {
        using T = StreamActionTag;
        std::string s(tagName(a.tag));
        switch (a.tag) {
        case T::print: s = cpText(a.codepoint); break;
        case T::print_slice:
            // The tag name is dropped and the code points are joined into one event, so a slice of
            // two letters does not compare equal to two single prints, which record two events.
            s.clear();
            for (std::uint32_t cp : a.codepoints) s += cpText(cp);
            break;
        case T::cursor_up:
        case T::cursor_down:
        case T::cursor_left:
        case T::cursor_right:
        case T::cursor_col:
        case T::cursor_row:
        case T::cursor_col_relative:
        case T::cursor_row_relative:
        case T::horizontal_tab:
        case T::horizontal_tab_back:
        case T::insert_lines:
        case T::delete_lines:
        case T::insert_blanks:
        case T::delete_chars:
        case T::erase_chars:
        case T::scroll_up:
        case T::scroll_down:
        case T::print_repeat:
        case T::device_status:
        // All the tags above share the count field, shown as it is. For device_status that
        // includes the bit that marks a private request: CSI ? 996 n appears as 33764, which is
        // 996 + 32768.
        case T::kitty_keyboard_pop: s += cat(" ", a.count); break;
        case T::cursor_pos: s += cat(" ", a.cursorPos.row, ",", a.cursorPos.col); break;
        case T::erase_display:
        // The suffix tells the selective form from the plain one: CSI ? 2 J reads "erase_display 2
        // sel", CSI J reads "erase_display 0".
        case T::erase_line: s += cat(" ", int(a.erase.mode), a.erase.selective ? " sel" : ""); break;
        case T::set_mode:
        case T::reset_mode:
        case T::save_mode:
        case T::restore_mode:
        case T::request_mode:
        // Only the low 15 bits are shown as the number, and the kind of mode comes from the ansi
        // flag: CSI 4 l reads "reset_mode 4 ansi", CSI ? 2004 h reads "set_mode 2004".
        case T::request_mode_unknown: s += cat(" ", a.mode.number & 0x7FFF, a.mode.ansi ? " ansi" : ""); break;
        case T::top_and_bottom_margin:
        case T::left_and_right_margin: s += cat(" ", a.margins.first, ",", a.margins.second); break;
        case T::device_attributes:
        case T::size_report:
        case T::cursor_style:
        case T::modify_key_format:
        case T::protected_mode_on:
        case T::active_status_display: s += cat(" ", int(a.byte)); break;
        case T::mouse_shift_escape: s += a.flag ? " true" : " false"; break;
        case T::kitty_keyboard_push:
        case T::kitty_keyboard_set: s += cat(" ", a.kittyKeyboard.value, "/", int(a.kittyKeyboard.setMode)); break;
        case T::configure_charset:
            s += cat(" G", int(a.configureCharset.slot), "=", int(a.configureCharset.charset));
            break;
        case T::invoke_charset:
            // A single shift is marked, because ESC N and ESC n both select G2 into GL and would
            // otherwise give the same string.
            s += cat(a.invokeCharset.bank == action::CharsetBank::GL ? " GL" : " GR", "=G", int(a.invokeCharset.slot),
                     a.invokeCharset.single ? " single" : "");
            break;
        // Only the kind of attribute is recorded. SGR 31 gives "8_fg" without the colour, so these
        // tests do not notice a wrong colour number.
        case T::set_attribute: s += cat(" ", sgrTagName(a.sgr.tag)); break;
        default: break;
        }
        events.push_back(s);
    }
};

// Actions and log lines are kept in separate lists, so the order within each is checked but not
// how the two interleave.
struct Routed {
    std::vector<std::string> actions;
    std::vector<std::string> logs;
};

// Each call has its own stream and its own log capture. Warnings that a stream gives only once
// therefore appear again in the next call, and no case depends on those run before it.
Routed route(std::string_view bytes) {
    LogCapture logs;
    Stream<ActionRecorder> stream(nullptr);
    stream.nextSlice(bytesOf(bytes));
    return {stream.handler.events, logs.lines()};
}

// Both input paths make the same decisions.
Routed routeBothWays(std::string_view bytes) {
    // route() returns before the second capture is made, so its capture has already ended and the
    // two sets of log lines cannot mix.
    Routed fast = route(bytes);
    LogCapture logs;
    Stream<ActionRecorder> slow(nullptr);
    slow.nextBytewise(bytesOf(bytes));
    // EXPECT rather than ASSERT: a difference is reported and the caller still gets the result of
    // the slice path to compare with its own expectations.
    EXPECT_EQ(slow.handler.events, fast.actions) << "byte-at-a-time path differs";
    EXPECT_EQ(logs.lines(), fast.logs) << "byte-at-a-time path logs differ";
    return fast;
}

TEST(Dispatch, ControlCharacters) {
    // The sv suffix is needed because the first byte is NUL: a view made from a plain C string
    // would be empty. NUL itself gives neither an action nor a warning. 0x0a, 0x0b and 0x0c all
    // act as linefeed, and the second 0x03 adds no second warning.
    auto r = routeBothWays("\x00\x05\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x03\x03\x1c"sv);
    EXPECT_THAT(r.actions, ElementsAre("enquiry", "bell", "backspace", "horizontal_tab 1", "linefeed", "linefeed",
                                       "linefeed", "carriage_return", "invoke_charset GL=G1", "invoke_charset GL=G0"));
    EXPECT_THAT(r.logs, ElementsAre("warning(stream): invalid C0 character, ignoring: 0x3",
                                    "warning(stream): invalid C0 character, ignoring: 0x1c"));
}

TEST(Dispatch, CancelInsideSequences) {
    // CAN in an escape warns; inside CSI parameters it cancels silently.
    auto esc = route("\x1b(\x18"sv);
    EXPECT_THAT(esc.actions, IsEmpty());
    EXPECT_THAT(esc.logs, ElementsAre("warning(stream): invalid C0 character, ignoring: 0x18"));
    auto csi = route("\x1b[1\x18"sv);
    EXPECT_THAT(csi.actions, IsEmpty());
    EXPECT_THAT(csi.logs, IsEmpty());
}

TEST(Dispatch, EscSequences) {
    // Some inputs are split into adjacent literals because a hex escape swallows every hex digit
    // behind it: \x1b written directly before 7, 8, c, D or E would be read as one longer escape.
    const struct {
        std::string_view in;
        std::vector<std::string> actions;
        // Bytes in braces are printed in decimal, so "((" appears as { 40, 40 }. The two spaces in
        // "ESC  Q" surround an empty list of intermediates. A raw C1 byte stands for ESC and the
        // byte less 0x40: 0x84 becomes 0x44, the letter D. It also abandons a CSI sequence already
        // begun, as the 0x83 case shows.
        std::vector<std::string> logs;
    } cases[] = {
        {"\x1b(0", {"configure_charset G0=3"}, {}},
        {"\x1b+A\x1b)B", {"configure_charset G3=2", "configure_charset G1=1"}, {}},
        {"\x1b((B", {}, {"warning(stream): invalid charset intermediate: { 40, 40 }"}},
        {"\x1b#B", {}, {"warning(stream): invalid charset intermediate: { 35 }"}},
        {"\x1b#8\x1b"
         "7\x1b"
         "8",
         {"decaln", "save_cursor", "restore_cursor"},
         {}},
        {"\x1b(8", {}, {"warning(stream): unimplemented ESC action: ESC ( 8"}},
        {"\x1b"
         "D\x1b#D",
         {"index"},
         {"warning(stream): invalid index command: ESC # D"}},
        {"\x1b"
         "E\x1bH\x1bM\x1b"
         "c",
         {"next_line", "tab_set", "reverse_index", "full_reset"},
         {}},
        {"\x1bN\x1bO\x1bn\x1bo\x1b|\x1b}\x1b~",
         {"invoke_charset GL=G2 single", "invoke_charset GL=G3 single", "invoke_charset GL=G2", "invoke_charset GL=G3",
          "invoke_charset GR=G3", "invoke_charset GR=G2", "invoke_charset GR=G1"},
         {}},
        {"\x1b=\x1b>", {"set_mode 66", "reset_mode 66"}, {}},
        {"\x1bV\x1bW\x1bZ", {"protected_mode_on 1", "protected_mode_off", "device_attributes 0"}, {}},
        {"\x1b\\", {}, {}},
        // A raw C1 control inside a sequence acts as its ESC form.
        {"\x1b\x84", {"index"}, {"info(stream): executing C1 0x84 as ESC D"}},
        {"\x1b[\x83",
         {},
         {"info(stream): executing C1 0x83 as ESC C", "warning(stream): unimplemented ESC action: ESC  C"}},
        // Reported once per final.
        {"\x1bQ\x1bQ", {}, {"warning(stream): unimplemented ESC action: ESC  Q"}},
    };
    for (const auto& c : cases) {
        auto r = routeBothWays(c.in);
        EXPECT_EQ(r.actions, c.actions) << ::testing::PrintToString(c.in);
        EXPECT_EQ(r.logs, c.logs) << ::testing::PrintToString(c.in);
    }
}

// Covers what a missing or zero parameter turns into, which differs by command. CSI A counts 1 but
// CSI 0 A keeps 0, while CSI 0 @ is raised to 1 and CSI 0 P stays 0. In CSI 5;H the empty column
// becomes 1. CSI r gives the margins 0,0. Treating these alike in the parser would break several
// rows.
TEST(Dispatch, CsiRoutes) {
    const struct {
        std::string_view in;
        // Input that is recognised but leads to nothing has no entry: the unknown mode 9999 is
        // left out between its neighbours, and CSI 22;0 t and CSI 23;2;5 t add nothing after the
        // four size reports. One sequence can also give two actions, as CSI 2 E does with
        // cursor_down and carriage_return.
        std::vector<std::string> actions;
    } cases[] = {
        {"\x1b[A\x1b[0A\x1b[5k", {"cursor_up 1", "cursor_up 0", "cursor_up 5"}},
        {"\x1b[2E", {"cursor_down 2", "carriage_return"}},
        {"\x1b[F", {"cursor_up 1", "carriage_return"}},
        {"\x1b[3G\x1b[4`\x1b[d\x1b[a\x1b[0e",
         {"cursor_col 3", "cursor_col 4", "cursor_row 1", "cursor_col_relative 1", "cursor_row_relative 0"}},
        {"\x1b[H\x1b[5;H\x1b[2;3f", {"cursor_pos 1,1", "cursor_pos 5,1", "cursor_pos 2,3"}},
        {"\x1b[0I\x1b[Z", {"horizontal_tab 0", "horizontal_tab_back 1"}},
        {"\x1b[0@\x1b[0P\x1b[X\x1b[0b", {"insert_blanks 1", "delete_chars 0", "erase_chars 1", "print_repeat 0"}},
        {"\x1b[J\x1b[?2J\x1b[22J\x1b[1K",
         {"erase_display 0", "erase_display 2 sel", "erase_display 22", "erase_line 1"}},
        {"\x1b[W\x1b[2W\x1b[5W\x1b[?5W\x1b[0g\x1b[3g",
         {"tab_set", "tab_clear_current", "tab_clear_all", "tab_reset", "tab_clear_current", "tab_clear_all"}},
        {"\x1b[?1;2004;9999h\x1b[4l\x1b[h\x1b[?l", {"set_mode 1", "set_mode 2004", "reset_mode 4 ansi"}},
        {"\x1b[?2004s\x1b[?2004r\x1b[?25$p\x1b[25$p\x1b[?117$p",
         {"save_mode 2004", "restore_mode 2004", "request_mode 25", "request_mode_unknown 25 ansi",
          "request_mode_unknown 117"}},
        {"\x1b[r\x1b[2;200r\x1b[s\x1b[5;10s\x1b[u",
         {"top_and_bottom_margin 0,0", "top_and_bottom_margin 2,200", "left_and_right_margin_ambiguous",
          "left_and_right_margin 5,10", "restore_cursor"}},
        {"\x1b[c\x1b[5c\x1b[>c\x1b[=c",
         {"device_attributes 0", "device_attributes 0", "device_attributes 1", "device_attributes 2"}},
        {"\x1b[5n\x1b[6n\x1b[?996n\x1b[?998n\x1b[>n",
         {"device_status 5", "device_status 6", "device_status 33764", "device_status 33766", "modify_key_format 0"}},
        {"\x1b[14t\x1b[16t\x1b[18t\x1b[21t\x1b[22;0t\x1b[23;2;5t",
         {"size_report 0", "size_report 1", "size_report 2", "size_report 3"}},
        {"\x1b[>q\x1b[ q\x1b[5 q\x1b[1\"q\x1b[\"q",
         {"xtversion", "cursor_style 0", "cursor_style 5", "protected_mode_on 2", "protected_mode_off"}},
        {"\x1b[>4;2m\x1b[>4m\x1b[>m\x1b[>s\x1b[>1s",
         {"modify_key_format 4", "modify_key_format 3", "modify_key_format 0", "mouse_shift_escape false",
          "mouse_shift_escape true"}},
        {"\x1b[?u\x1b[>1u\x1b[>3;4u\x1b[<u\x1b[<8u\x1b[=5;2u\x1b[=u",
         {"kitty_keyboard_query", "kitty_keyboard_push 1/0", "kitty_keyboard_push 0/0", "kitty_keyboard_pop 1",
          "kitty_keyboard_pop 8", "kitty_keyboard_set 5/2", "kitty_keyboard_set 0/1"}},
        {"\x1b[1$}\x1b[0$}", {"active_status_display 1", "active_status_display 0"}},
        {"\x1b[1;31m", {"set_attribute bold", "set_attribute 8_fg"}},
        {"\x1b[>4:2m", {"modify_key_format 4"}},
    };
    // Only the actions are compared. Some rows contain refused parts, and a log line from them
    // does not fail the test.
    for (const auto& c : cases) EXPECT_EQ(route(c.in).actions, c.actions) << ::testing::PrintToString(c.in);
}

TEST(Dispatch, CsiParameterCountLimits) {
    std::string p24 = "\x1b[";
    // The first number has no separator before it, so the text holds exactly 24 parameters and 23
    // separators.
    for (int i = 0; i < 24; ++i) p24 += i ? ";1" : "1";
    // 24 parameters reach CUP and are too many for it.
    auto r = route(p24 + "H");
    EXPECT_THAT(r.actions, IsEmpty());
    ASSERT_EQ(r.logs.size(), 1u);
    // The message goes on to list the parameters, so only its beginning is compared.
    EXPECT_TRUE(r.logs[0].starts_with("warning(stream): invalid CUP command: ESC [  { 1, 1"));
    // 25, or 24 and a trailing separator: dropped without a word.
    for (std::string in : {p24 + ";1H", p24 + ";H"}) {
        auto d = route(in);
        EXPECT_THAT(d.actions, IsEmpty());
        EXPECT_THAT(d.logs, IsEmpty());
    }
}

// Each refused form has to give no action and exactly one warning. The message can name a
// different final from the one sent, because some finals share a handler: CSI ? 1 k is reported as
// CSI A and CSI ? 1 f as CSI H.
TEST(Dispatch, CsiRefusals) {
    const struct {
        std::string_view in;
        // The text after the "warning(stream): " prefix, which the loop adds. Some messages print
        // the intermediate as its decimal byte, so "=" appears as 61. The values sit just outside
        // what is accepted: 32 is refused for the kitty keyboard, whose five flag bits add up to
        // 31 at most.
        std::string_view log;
    } cases[] = {
        {"\x1b[?5A", "ignoring unimplemented CSI A with intermediates: ?"},
        {"\x1b[>2C", "ignoring unimplemented CSI C with intermediates: >"},
        {"\x1b[?1k", "ignoring unimplemented CSI A with intermediates: ?"},
        {"\x1b[?1f", "ignoring unimplemented CSI H with intermediates: ?"},
        {"\x1b[>@", "ignoring unimplemented CSI @: ESC [ > {  } @"},
        {"\x1b[1;2A", "invalid cursor up command: ESC [  { 1, 2 } A"},
        {"\x1b[1;2;3H", "invalid CUP command: ESC [  { 1, 2, 3 } H"},
        {"\x1b[1;2X", "invalid erase characters command: ESC [  { 1, 2 } X"},
        {"\x1b[>X", "ignoring unimplemented CSI X with intermediates: >"},
        {"\x1b[>2J", "invalid erase display command: ESC [ > { 2 } J"},
        {"\x1b[4J", "invalid erase display command: ESC [  { 4 } J"},
        {"\x1b[3K", "invalid erase line command: ESC [  { 3 } K"},
        {"\x1b[g", "invalid tab clear command: ESC [  {  } g"},
        {"\x1b[2g", "unknown tab clear mode: @enumFromInt(2)"},
        {"\x1b[300g", "invalid tab clear mode: 300"},
        {"\x1b[?W", "invalid cursor tabulation control: ESC [ ? {  } W"},
        {"\x1b[?5;1W", "invalid cursor tabulation control: ESC [ ? { 5, 1 } W"},
        {"\x1b[1:2H", "CSI colon or mixed separators only allowed for 'm' command, got: ESC [  { 1, 2 } H"},
        {"\x1b[!p", "ignoring unimplemented CSI p with intermediates: !"},
        {"\x1b[?25;1$p", "invalid DECRQM command: ESC [ ?$ { 25, 1 } p"},
        {"\x1b[~", "unimplemented CSI action: ESC [  {  } ~"},
        {"\x1b[x", "unimplemented CSI action: ESC [  {  } x"},
        {"\x1b[2$}", "unimplemented CSI callback: ESC [ $ { 2 } }"},
        {"\x1b[$}", "unimplemented CSI callback: ESC [ $ {  } }"},
        {"\x1b[>h", "invalid set mode command: ESC [ > {  } h"},
        {"\x1b[?9999s", "unimplemented save mode: 9999"},
        {"\x1b[?9999r", "unimplemented restore mode: 9999"},
        {"\x1b[1;2;3r", "invalid DECSTBM command: ESC [  { 1, 2, 3 } r"},
        {"\x1b[1;2;3s", "invalid DECSLRM command: ESC [  { 1, 2, 3 } s"},
        {"\x1b[=s", "unknown CSI s with intermediate: ESC [ = {  } s"},
        {"\x1b[q", "ignoring unimplemented CSI q with intermediates: "},
        {"\x1b[1q", "ignoring unimplemented CSI q with intermediates: "},
        {"\x1b[!q", "ignoring unimplemented CSI q with intermediates: !"},
        {"\x1b[7 q", "invalid cursor style value: 7"},
        {"\x1b[1;2 q", "invalid set cursor style command: ESC [   { 1, 2 } q"},
        {"\x1b[3\"q", "invalid set protected mode command: ESC [ \" { 3 } q"},
        {"\x1b[?c", "invalid device attributes command: ESC [ ? {  } c"},
        {"\x1b[5;5n", "invalid device status report command: ESC [  { 5, 5 } n"},
        {"\x1b[7n", "invalid device status report command: ESC [  { 7 } n"},
        {"\x1b[?997n", "invalid device status report command: ESC [ ? { 997 } n"},
        {"\x1b[=n", "unknown CSI n with intermediate: 61"},
        {"\x1b[>3m", "invalid setModifyKeyFormat: ESC [ > { 3 } m"},
        {"\x1b[>4;2;1m", "invalid setModifyKeyFormat: ESC [ > { 4, 2, 1 } m"},
        {"\x1b[=m", "unknown CSI m with intermediate: 61"},
        {"\x1b[>2s", "invalid XTSHIFTESCAPE command: ESC [ > { 2 } s"},
        {"\x1b[>0;1s", "invalid XTSHIFTESCAPE command: ESC [ > { 0, 1 } s"},
        {"\x1b[14;1t", "ignoring CSI 14 t with extra parameters: ESC [  { 14, 1 } t"},
        {"\x1b[22t", "ignoring CSI 22/23 t with extra parameters: ESC [  { 22 } t"},
        {"\x1b[99t", "ignoring CSI t with unimplemented parameter: ESC [  { 99 } t"},
        {"\x1b[>t", "ignoring unimplemented CSI t with intermediates: ESC [ > {  } t"},
        {"\x1b[>32u", "invalid pushKittyKeyboard command: ESC [ > { 32 } u"},
        {"\x1b[=1;4u", "invalid setKittyKeyboard command: ESC [ = { 1, 4 } u"},
        {"\x1b[=32u", "invalid setKittyKeyboard command: ESC [ = { 32 } u"},
    };
    for (const auto& c : cases) {
        auto r = route(c.in);
        EXPECT_THAT(r.actions, IsEmpty()) << ::testing::PrintToString(c.in);
        // ElementsAre with one matcher also fails on a second line, so a form that warns twice is
        // caught.
        EXPECT_THAT(r.logs, ElementsAre(cat("warning(stream): ", c.log))) << ::testing::PrintToString(c.in);
    }
    // Kept out of the table because it is logged as an error, and the loop expects the warning
    // prefix.
    EXPECT_THAT(route("\x1b[t").logs, ElementsAre("error(stream): ignoring CSI t with no parameters: ESC [  {  } t"));
}

// Uses one stream throughout, since the memory of reported modes has to last from one sequence to
// the next. 9999 comes up three times, private and ANSI, set and reset, and is reported once, so
// the number alone decides.
TEST(Dispatch, OnceOnlyWarnings) {
    LogCapture logs;
    Stream<ActionRecorder> stream(nullptr);
    stream.nextSlice(bytesOf("\x1b[?9999h\x1b[9999l\x1b[?9999h\x1b[?1;9998h"));
    // Mode 1 is still set although 9998 follows it in the same sequence: an unknown mode is passed
    // over without refusing the rest.
    EXPECT_THAT(stream.handler.events, ElementsAre("set_mode 1"));
    EXPECT_THAT(logs.lines(),
                ElementsAre("warning(stream): unimplemented mode: 9999", "warning(stream): unimplemented mode: 9998"));
}

}  // namespace
}  // namespace quorrel::testing
