// OSC 9, 99, 133, 777, 1337 and 3008 payloads: which command each gives, with its fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "terminal/parser/OscParser.h"

namespace quorrel::testing {
namespace {

// An absent number prints as "-", so "9;4;1;" (no value, "progress 1 -") stays apart from "9;4;1"
// (value 0, "progress 1 0"). to_string takes the byte as an integer, so 50 prints as "50" and not
// as a character.
std::string opt(const std::optional<std::uint8_t>& v) { return v ? std::to_string(*v) : "-"; }
// Three outcomes in one character each; two calls side by side give "11" for two set flags and
// "-0" for an absent first and a false second.
std::string opt(const std::optional<bool>& v) { return v ? (*v ? "1" : "0") : "-"; }

// The command as one line of text; "rejected" or "none" without one.
std::string describe(std::string_view body) {
    // The command is reached through a pointer obtained from p, so it is turned into an owning
    // string while p is still alive.
    OscParser p{std::pmr::new_delete_resource()};
    p.nextSlice(bytesOf(body));
    // 0x07 is BEL, which is why the kitty rows below end in " bel".
    const OscCommand* c = p.end(0x07);
    // A null pointer is the one sign of failure here; the reason for it shows only in the log.
    if (!c) return "none";
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The alternatives have different fields, so if constexpr compiles just the branch
            // that fits T. An alternative without a branch still compiles and prints "other",
            // which then fails the comparison.
            if constexpr (std::is_same_v<T, osc::DesktopNotification>)
                return "notify [" + std::string(v.title) + "] [" + std::string(v.body) + "]";
            else if constexpr (std::is_same_v<T, osc::ConemuProgress>)
                return "progress " + std::to_string(int(v.state)) + " " + opt(v.progress);
            else if constexpr (std::is_same_v<T, osc::ConemuSleep>) return "sleep " + std::to_string(v.duration);
            else if constexpr (std::is_same_v<T, osc::ConemuXtermMode>) return "xterm " + opt(v.first) + opt(v.second);
            else if constexpr (std::is_same_v<T, osc::ConemuTabTitle>)
                return "tab " + (v.title ? std::string(*v.title) : "-");
            else if constexpr (std::is_same_v<T, osc::SemanticPrompt>)
                return "prompt " + std::to_string(int(v.kind)) + " [" + std::string(v.options) + "]";
            else if constexpr (std::is_same_v<T, osc::ReportPwd>) return "pwd " + std::string(v.value);
            else if constexpr (std::is_same_v<T, osc::ClipboardContents>) return "copy " + std::string(v.data);
            else if constexpr (std::is_same_v<T, osc::KittyNotification>)
                return "kitty [" + std::string(v.metadata) + "] " + std::to_string(v.payload.size()) +
                       (v.terminator == OscTerminator::bel ? " bel" : " st");
            else if constexpr (std::is_same_v<T, osc::ContextSignal>)
                return std::string(v.action == ContextSignalAction::start ? "start" : "end") + " [" +
                       std::string(v.id) + "] [" + std::string(v.metadata) + "]";
            else return "other";
        },
        *c);
}

// Many rows come in pairs around a boundary: "9;4;1;150" is cut to 100, while "9;4;5" has no known
// state and falls back to a notification whose body is "4;5". In the same way "9;10x" stays plain
// text, but "9;12xyz" still counts as a prompt mark.
TEST(OscAnnounce, PayloadsBecomeCommands) {
    LogCapture capture;
    // The body is an owning string because some rows are built by concatenation, while the
    // expected text can be a view of a literal. Literals are split after \x1b and \x9b since a
    // following "b" would otherwise be read as another hex digit.
    const std::pair<std::string, std::string_view> cases[] = {
        {"9;hello", "notify [] [hello]"},
        {"9;", "notify [] []"},
        {"9;4;1", "progress 1 0"},
        {"9;4;1;50", "progress 1 50"},
        {"9;4;1;150", "progress 1 100"},
        {"9;4;1;", "progress 1 -"},
        {"9;4;2;x", "progress 2 -"},
        {"9;4;0;77", "progress 0 -"},
        {"9;4;3", "progress 3 -"},
        {"9;4;5", "notify [] [4;5]"},
        {"9;1;250", "sleep 250"},
        {"9;1;99999", "sleep 100"},
        {"9;1;20000", "sleep 10000"},
        {"9;1;", "sleep 100"},
        {"9;10", "xterm 11"},
        {"9;10;2", "xterm -0"},
        {"9;10;7", "notify [] [10;7]"},
        {"9;10x", "notify [] [10x]"},
        {"9;3;", "tab -"},
        {"9;3;abc", "tab abc"},
        {"9;9;/tmp", "pwd /tmp"},
        {"9;12", "prompt 1 []"},
        {"9;12xyz", "prompt 1 []"},
        {"777;notify;T;B", "notify [T] [B]"},
        {"777;notify;B", "rejected"},
        {"777;foo;x", "rejected"},
        {"777;x", "rejected"},
        {"133;A", "prompt 1 []"},
        {"133;A;k=v", "prompt 1 [k=v]"},
        {"133;D;0", "prompt 7 [0]"},
        {"133;L", "prompt 0 []"},
        {"133;C", "prompt 6 []"},
        {"133;L;x", "rejected"},
        {"133;AB", "rejected"},
        {"133;X", "rejected"},
        {"1337;currentdir=/home", "pwd /home"},
        {"1337;Copy=:SGk=", "copy SGk="},
        {"1337;Copy=:", "none"},
        {"1337;Copy=:?", "none"},
        {"1337;SetMark", "none"},
        {"99;i=1:d=0;Hello", "kitty [i=1:d=0] 5 bel"},
        {"99;i=1;", "kitty [i=1] 0 bel"},
        {"99;nothing", "rejected"},
        {"99;;" + std::string(3000, 'x'), "rejected"},
        {"99;x=1: e = 1 ;" + std::string(3000, 'x'), "kitty [x=1: e = 1 ] 3000 bel"},
        {"99;e=1;" + std::string(4097, 'x'), "rejected"},
        {"99;e=\x01:e=1;" + std::string(3000, 'x'), "kitty [e=\x01:e=1] 3000 bel"},
        {"99;e=0:e=1;" + std::string(3000, 'x'), "rejected"},
        {"99;;a\x1b"
         "b",
         "rejected"},
        {"99;;a\xc2\x9b"
         "b",
         "rejected"},
        {"3008;start=abc;x=1", "start [abc] [x=1]"},
        {"3008;end=abc", "end [abc] []"},
        {"3008;end=", "rejected"},
        {"3008;start=;x", "rejected"},
        {"3008;start=" + std::string(65, 'a'), "rejected"},
        {"3008;start=a\tb", "rejected"},
        {"3008;begin=x", "rejected"},
    };
    // "rejected" and "none" are kept apart in the table for the reader only; describe cannot tell
    // them apart, so both are compared as "none".
    for (const auto& [body, expected] : cases) {
        // Rejected and quietly dropped strings both end without a command.
        const std::string_view want = expected == "rejected" ? "none" : expected;
        // EXPECT lets the remaining rows run after a mismatch, and the streamed body names the row
        // that failed.
        EXPECT_EQ(describe(body), want) << body;
    }
}

// Pins the wording for refusals that look alike from outside. The size row sends 2049 bytes
// against a limit of 2048, and the prefix row shows that only the first ten bytes of
// "begin=xxxxxxxxxxxx" are quoted, giving "begin=xxxx".
TEST(OscAnnounce, RefusalsSayWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {"99;abc", "warning(kitty_desktop_notification): missing semicolon before payload"},
        {"99;;" + std::string(2049, 'x'),
         "warning(kitty_desktop_notification): payload is too large: size=2049 max=2048"},
        {"99;;\x07", "warning(kitty_desktop_notification): payload is not escape code safe UTF-8"},
        {"3008;end=", "warning(osc_context_signal): OSC 3008: missing context ID"},
        {"3008;start=;x", "warning(osc_context_signal): OSC 3008: context ID length 0 out of range (1-64)"},
        {"3008;start=a\tb", "warning(osc_context_signal): OSC 3008: invalid character 0x09 in context ID"},
        {"3008;begin=xxxxxxxxxxxx",
         "warning(osc_context_signal): OSC 3008: expected 'start=' or 'end=' prefix, got: begin=xxxx"},
    };
    for (const auto& [body, line] : cases) {
        // A new capture for each row starts with an empty file, so a line logged by an earlier row
        // cannot satisfy this one.
        LogCapture capture;
        // This call does the parsing and so must come before the lines are read.
        EXPECT_EQ(describe(body), "none") << body;
        // Contains accepts further lines beside the expected one; the test fixes the reason, not
        // the whole log.
        EXPECT_THAT(capture.lines(), ::testing::Contains(line)) << body;
    }
}

}  // namespace
}  // namespace quorrel::testing
