// DECRQSS and XTGETTCAP: requests collected from DCS strings and answered.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "VtFixture.h"
#include "terminal/parser/DcsHandler.h"
#include "terminal/screen/DcsReplies.h"

namespace quorrel::testing {
namespace {

// Checks the path from a device control string to its answer at two levels. The table tests feed
// whole escape sequences to a terminal and compare the bytes it sends back, while the DcsHandler
// tests drive hook, put or putSlice, and unhook by hand and look at the command that comes out. A
// command can appear at the hook, in the middle of the data or at the unhook, so the run
// comparison records where each one came. The handler's byte limits are set before the hook in
// these tests.
#define DCS "\x1bP"
// DCS and ST are macros so that the compiler joins them with the neighbouring literals into one
// string, which named constants would not allow.
#define ST "\x1b\\"

struct ReplyCase {
    const char* name;
    std::string_view setup;
    std::string_view request;
    std::string_view reply;
};

class DcsReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// The first take() throws away whatever the setup made the terminal send, so the second one
// returns only the answer to the request. A request that gets no answer must still leave
// action_failed false.
TEST_P(DcsReplyTest, AnswersExactly) {
    const auto& c = GetParam();
    Vt vt(80, 24);
    vt.feed(c.setup);
    vt.take();
    vt.feed(c.request);
    EXPECT_EQ(vt.take(), c.reply);
    EXPECT_FALSE(vt.stream.handler.action_failed);
}

// An empty reply means silence, which differs from the refusal 0$r: the unknown setting x is
// refused, but the three-byte xyz is dropped without a word. SGR answers start with 0 and use the
// shortest colour form, so indexed foreground 12 becomes 94 (90 + 12 - 8) while background 200
// stays 48:5:200. An RGB colour keeps an empty field after the 2. Capability names come back in
// upper-case hex whatever the case of the request, and each known name gets a reply string of its
// own.
const ReplyCase replyCases[] = {
    {"SgrDefault", "", DCS "$qm" ST, DCS "1$r0m" ST},
    {"SgrFaintBlink", "\x1b[2;5m", DCS "$qm" ST, DCS "1$r0;2;5m" ST},
    {"SgrBrightForeground", "\x1b[38;5;12m", DCS "$qm" ST, DCS "1$r0;94m" ST},
    {"SgrIndexedBackground", "\x1b[48;5;200m", DCS "$qm" ST, DCS "1$r0;48:5:200m" ST},
    {"SgrMixed", "\x1b[1;4:3;31;48;2;10;20;30m", DCS "$qm" ST, DCS "1$r0;1;4:3;31;48:2::10:20:30m" ST},
    {"SgrUnderlineColourLeftOut", "\x1b[4;58;5;3m", DCS "$qm" ST, DCS "1$r0;4m" ST},
    {"SteadyBar", "\x1b[6 q", DCS "$q q" ST, DCS "1$r6 q" ST},
    {"BlinkingUnderline", "\x1b[3 q", DCS "$q q" ST, DCS "1$r3 q" ST},
    {"ScrollRegionFull", "", DCS "$qr" ST, DCS "1$r1;24r" ST},
    {"ScrollRegionParamsIgnored", "\x1b[3;10r", DCS "1$qr" ST, DCS "1$r3;10r" ST},
    {"MarginsOff", "", DCS "$qs" ST, DCS "0$r" ST},
    {"MarginsOn", "\x1b[?69h\x1b[5;40s", DCS "$qs" ST, DCS "1$r5;40s" ST},
    {"UnknownSetting", "", DCS "$qx" ST, DCS "0$r" ST},
    {"UnknownPair", "", DCS "$q$}" ST, DCS "0$r" ST},
    {"EmptySetting", "", DCS "$q" ST, DCS "0$r" ST},
    {"TooLongIsDropped", "", DCS "$qxyz" ST, ""},
    {"CapabilityNumber", "", DCS "+q436F;7463" ST, DCS "1+r436F=323536" ST},
    {"CapabilityBoolean", "", DCS "+q5463" ST, DCS "1+r5463" ST},
    {"LowerCaseRequest", "", DCS "+q636f6c6f7273" ST, DCS "1+r636F6C6F7273=323536" ST},
    {"TwoAnswers", "", DCS "+q436F;;524742;" ST, DCS "1+r436F=323536" ST DCS "1+r524742=38" ST},
    {"OneCharacterName", "", DCS "+q41" ST, ""},
    {"InvalidHex", "", DCS "+q5G63" ST, ""},
    {"EscapeAsByte", "", DCS "+q656C" ST, DCS "1+r656C=1B5B4B" ST},
    {"EscapeAsText", "", DCS "+q696C" ST, DCS "1+r696C=5C455B25703125644C" ST},
    {"CarriageReturnAsText", "", DCS "+q6372" ST, DCS "1+r6372=5C72" ST},
    {"ControlByte", "", DCS "+q63756431" ST, DCS "1+r63756431=0A" ST},
    {"Sync", "", DCS "+q53796E63" ST, DCS "1+r53796E63=5C455B3F32303236253F257031257B317D252D25746C256568253B" ST},
    {"SetRgbForeground", "", DCS "+q73657472676266" ST,
     DCS "1+r73657472676266=5C455B33383A323A25703125643A25703225643A25703325646D" ST},
    {"FunctionKey1", "", DCS "+q6B6631" ST, DCS "1+r6B6631=1B4F50" ST},               // kf1: ESC O P
    {"FunctionKey17", "", DCS "+q6B663137" ST, DCS "1+r6B663137=1B5B31353B327E" ST},  // kf17: ESC [15;2~
    {"FunctionKey25", "", DCS "+q6B663235" ST, DCS "1+r6B663235=1B5B313B3550" ST},    // kf25: ESC [1;5P
    {"FunctionKey64Unknown", "", DCS "+q6B663634" ST, ""},
    {"ShiftUp", "", DCS "+q6B5550" ST, DCS "1+r6B5550=1B5B313B3241" ST},         // kUP
    {"CtrlUp", "", DCS "+q6B555035" ST, DCS "1+r6B555035=1B5B313B3541" ST},      // kUP5
    {"CtrlDelete", "", DCS "+q6B444335" ST, DCS "1+r6B444335=1B5B333B357E" ST},  // kDC5
    // Without a terminal name this handler leaves TN unanswered.
    {"NoTerminalName", "", DCS "+q544E" ST, ""},
    {"UnknownHookIgnored", "", DCS "!|abc" ST DCS "$+qm" ST DCS "1000;1p" ST, ""},
};

// GoogleTest builds the test name from this string, so a new row needs a unique name made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Dcs, DcsReplyTest, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The name goes out as two hex digits per byte, so the four letters of "pane" become 70616E65. A
// name of 129 bytes is too long to answer and yields silence, not a shortened name.
TEST(DcsReply, TerminalNameAnswersTn) {
    Vt vt(80, 24);
    vt.stream.handler.terminal_name = "pane";
    vt.feed(DCS "+q544e" ST);
    EXPECT_EQ(vt.take(), DCS "1+r544E=70616E65" ST);
    const std::string tooLong(129, 'x');
    vt.stream.handler.terminal_name = tooLong;
    vt.feed(DCS "+q544E" ST);
    EXPECT_EQ(vt.take(), "");
}

// Asked directly, the table has a terminal name of its own. The silence in the NoTerminalName case
// therefore comes from the handler and not from a missing entry.
TEST(DcsReply, TableNamesTheTerminal) {
    std::array<char, xtgettcap::replyCapacity> buf;
    EXPECT_EQ(xtgettcap::answer("544E", buf), DCS "1+r544E=787465726D2D71756F7272656C" ST);
}

// The limit is inclusive: with max_bytes at 8, eight bytes give a request and a ninth makes the
// unhook return nothing instead of a cut-off request.
TEST(DcsHandler, RequestIsBoundedAndTheStringEnds) {
    // Declared before the handler and the command, so it is destroyed after both of them.
    std::pmr::monotonic_buffer_resource pool;
    DcsHandler h;
    h.max_bytes = 8;
    const std::uint8_t plus = '+';
    const DcsHook hook{{&plus, 1}, {}, 'q'};
    auto fill = [&](std::size_t n) {
        h.hook(&pool, hook);
        for (std::size_t i = 0; i < n; ++i) h.put('a');
        return h.unhook();
    };
    // The same handler is filled twice, so an unhook has to leave it ready for the next hook.
    const auto full = fill(8);
    ASSERT_TRUE(full);
    EXPECT_EQ(std::get<XtgettcapRequest>(*full).data.size(), 8u);
    EXPECT_FALSE(fill(9));
    EXPECT_FALSE(h.unhook()) << "an unhook with nothing hooked";
}

// Collects what logFormat writes, so that notifications can be compared as plain strings.
struct TextWriter final : log::Writer {
    std::string text;
    void write(std::string_view bytes) noexcept override { text.append(bytes); }
};

// A command as text, read at once: its views last only until the next byte.
std::string shown(const DcsCommand& c) {
    if (const auto* x = std::get_if<XtgettcapRequest>(&c))
        return "xtgettcap " + std::string(x->data.begin(), x->data.end());
    if (const auto* d = std::get_if<DecrqssSetting>(&c)) return "decrqss " + std::to_string(int(*d));
    // std::get throws for any other alternative, so a new kind of command needs its own branch
    // above this line.
    const auto& n = std::get<tmux::Notification>(c);
    TextWriter w;
    logFormat(w, n);
    // The block's output is added by hand so that two runs with different block contents cannot
    // compare equal, whatever logFormat prints.
    if (const auto* b = std::get_if<tmux::BlockEnd>(&n)) w.text += " " + std::string(b->output);
    if (const auto* b = std::get_if<tmux::BlockErr>(&n)) w.text += " " + std::string(b->output);
    return w.text;
}

// Data handed over in runs ends as it does byte by byte, at the limits too:
// the same commands at the same bytes.
TEST(DcsHandler, DataInRunsEndsAsByteByByte) {
    // The hooks in the table refer to these locals by address, so they have to outlive it.
    const std::uint16_t tmuxParams[] = {1000};
    const std::uint8_t plus = '+', dollar = '$';
    // The line "end" without a percent sign is a near miss placed just before the real %end line.
    const std::string block = "%begin 1 2 1\n" + std::string(300, 'b') + "\nend\n%end 1 2 1\n";
    const struct {
        const char* name;
        DcsHook hook;
        std::string data;
    } cases[] = {
        {"names", {{&plus, 1}, {}, 'q'}, "544e;436f;"},
        {"names at the limit", {{&plus, 1}, {}, 'q'}, std::string(64, 'a')},
        {"names past the limit", {{&plus, 1}, {}, 'q'}, std::string(65, 'a')},
        {"decrqss", {{&dollar, 1}, {}, 'q'}, " q"},
        {"decrqss too long", {{&dollar, 1}, {}, 'q'}, "abc"},
        {"unknown", {{}, {}, 'z'}, std::string(500, 'x')},
        {"tmux lines", {{}, tmuxParams, 'p'}, "%window-add @1\n%output %1 abc\r\n%session-changed $1 s\n"},
        {"tmux block within its limit", {{}, tmuxParams, 'p'}, "%window-add @2\n" + block},
        {"tmux block past its limit", {{}, tmuxParams, 'p'}, block + block},
        {"tmux line past its limit", {{}, tmuxParams, 'p'}, "%output %1 " + std::string(80, 'o') + "\n"},
        {"not tmux", {{}, tmuxParams, 'p'}, "window-add\n"},
    };
    for (const auto& c : cases) {
        // A piece of 0 selects put, one byte at a time, as the reference; any other value is the
        // largest run given to putSlice. Each call builds a fresh handler, so no state passes from
        // one run to the next.
        auto run = [&](std::size_t piece) {
            DcsHandler h;
            h.tmux_control_mode = true;
            h.max_bytes = 64;
            h.max_block_bytes = 256;
            std::vector<std::string> got;
            // The hook itself may yield a command, which is noted without a position because no
            // data has been read yet.
            if (auto command = h.hook(std::pmr::get_default_resource(), c.hook)) got.push_back(shown(*command));
            const auto data = std::span(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size());
            for (std::size_t at = 0; at < data.size();) {
                if (piece == 0) {
                    // The index has already moved on when the text is built, so the number is the
                    // count of bytes consumed, including the one that completed the command.
                    if (auto command = h.put(data[at++])) got.push_back(std::to_string(at) + " " + shown(*command));
                    continue;
                }
                std::optional<DcsCommand> command;
                const auto n = std::min(piece, data.size() - at);
                // putSlice may take less than it is offered, but only when it hands back a
                // command; the rest is offered again on the next pass. The line "%window-add @1"
                // and its newline are 15 bytes: runs of 7 reach 14, so if the newline completes a
                // command the third slice must stop after one byte to report 15. The loop ends
                // only if each call takes at least one byte.
                const std::size_t taken = h.putSlice(data.subspan(at, n), command);
                EXPECT_GT(taken, 0u) << c.name;
                at += taken;
                // Turned into text before the next call, since the command's views do not survive
                // further data.
                if (command) got.push_back(std::to_string(at) + " " + shown(*command));
                else EXPECT_EQ(taken, n) << c.name << ": a run ended early with no command";
            }
            if (auto command = h.unhook()) got.push_back("end " + shown(*command));
            return got;
        };
        const auto byteByByte = run(0);
        // Runs of 1 send single bytes through the slice path, 7 cuts lines at uneven places, and
        // 4096 is longer than any data in the table, so the handler is offered everything at once.
        for (const std::size_t piece : {1, 7, 4096})
            EXPECT_EQ(run(piece), byteByByte) << c.name << ", runs of " << piece;
    }
}

// Empty names are kept, both between two separators and after the last one, so "A;;B;" gives four
// names. Skipping the empty ones is left to the code that answers.
TEST(DcsHandler, SplitsNames) {
    XtgettcapRequest r{{'A', ';', ';', 'B', ';'}, 0};
    std::vector<std::string> names;
    while (auto n = r.next()) names.emplace_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "", "B", ""}));
}

}  // namespace
}  // namespace quorrel::testing
