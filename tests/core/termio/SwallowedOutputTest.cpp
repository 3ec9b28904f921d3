// A tmux control-mode session that the terminal does not follow (a job in
// the background) drops its own protocol and shows the rest (the shell's
// echo, what the user ran meanwhile) at once as ordinary output, in order,
// its replies stamped as when it was read; what is not the session's (a
// block that does not close, an entry that never speaks) shows as well.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "TermioTestSupport.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

const std::string enterControl = "\x1bP1000p";

struct GroupHolds final : PtyOwner {
    pid_t group = 100;
    HolderKind kind = HolderKind::shell;
    std::optional<pid_t> foreground() const noexcept override { return group; }
    TerminalHolder holder() const noexcept override { return {group, kind}; }
    std::optional<bool> canonical() const noexcept override { return std::nullopt; }
};

struct WithClock {
    SteppedClock clock;
};

// A road whose terminal a shell holds: every entry into control mode comes
// from a job and is not followed. Its clock moves only when the test moves it.
struct JobRoad : WithClock, RoadSession {
    std::shared_ptr<GroupHolds> owner = std::make_shared<GroupHolds>();
    explicit JobRoad(std::uint16_t cols = 40, std::uint16_t rows = 6) : RoadSession(cols, rows) {
        termio = parts.makeTermio(writer, clock);
        handler().ptyOwner = owner;
    }
    IoStreamHandler& handler() { return termio->stream.handler; }
    void feed(std::string_view s) { termio->processOutput(bytes(s)); }
    void feed(const std::vector<std::string>& reads) {
        for (const auto& r : reads) feed(r);
    }
    // The screen's rows and where the cursor is.
    std::string screen() {
        std::string text = parts.screenText();
        std::lock_guard lock(parts.state.mutex);
        const Cursor& c = parts.terminal.screen().cursor;
        return text + " @" + std::to_string(c.x) + "," + std::to_string(c.y);
    }
};

// The screen that `plain` leaves as ordinary output.
std::string screenOf(const std::string& plain, std::uint16_t cols = 40, std::uint16_t rows = 6) {
    JobRoad road(cols, rows);
    road.feed(plain);
    return road.screen();
}

std::vector<std::string> typedOneByOne(const std::string& first, const std::string& keys, const std::string& last) {
    std::vector<std::string> reads{first};
    for (char k : keys) reads.emplace_back(1, k);
    reads.push_back(last);
    return reads;
}

// The same bytes cut into reads at random.
std::vector<std::string> cutAtRandom(const std::string& all, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t n = std::min<std::size_t>(all.size() - at, 1 + rng() % 9);
        reads.push_back(all.substr(at, n));
        at += n;
    }
    return reads;
}

std::vector<std::string> byteByByte(const std::string& all) {
    std::vector<std::string> reads;
    for (char c : all) reads.emplace_back(1, c);
    return reads;
}

// One read of a stream, what of it the screen shows by the read's end, and
// how long after the read before it it comes.
struct Read {
    std::string bytes;
    std::optional<std::string> shows;  // none: all but the entries
    std::uint64_t afterNs = 0;
};

constexpr std::uint64_t ms = 1'000'000;

// The reads that come at one time, one after the other.
std::vector<std::pair<std::uint64_t, std::string>> byTime(const std::vector<Read>& reads) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const Read& r : reads) {
        if (out.empty() || r.afterNs > 0) out.emplace_back(r.afterNs, "");
        out.back().second += r.bytes;
    }
    return out;
}

std::string shownOf(const Read& r) {
    if (r.shows) return *r.shows;
    std::string all = r.bytes;
    for (std::size_t at; (at = all.find(enterControl)) != std::string::npos;) all.erase(at, enterControl.size());
    return all;
}

std::vector<Read> asTyped(const std::vector<std::string>& reads) {
    std::vector<Read> out;
    for (const auto& r : reads) out.push_back({r, std::nullopt});
    return out;
}

std::vector<Read> loneEntryAtDash() {
    std::vector<Read> reads{{"$ " + enterControl, "$ "}};
    for (int i = 0; i < 8; ++i) {
        const std::string line = "echo line " + std::to_string(i) + "\r\nline " + std::to_string(i) + "\r\n$ ";
        reads.push_back({line, line});
    }
    reads.push_back({std::string(80, 'x'), std::string(80, 'x')});
    // Past the probe the string is plain output: this is no protocol.
    reads.push_back({"\r\n%begin 1 1 0\r\n", "\r\n%begin 1 1 0\r\n"});
    return reads;
}

// A job's session that spoke and went quiet, its string left open.
const std::string jobSpoke = enterControl + "%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";

// `cat` of a file whose second line looks like a block's start, as the pty
// shows it; `lines` of it in all.
std::string fileWithABegin(int lines, const std::string& begin = "%begin 1 2 3") {
    std::string out = "line 1 of the file\r\n" + begin + "\r\n";
    for (int i = 3; i <= lines; ++i) out += "line " + std::to_string(i) + " of the file\r\n";
    return out;
}

// What a session that is not followed carries (the shell's echo, what it
// printed meanwhile) is shown as it comes, and nothing of its protocol ever
// is; the screen depends on the bytes alone, however the reads cut them.
TEST(SwallowedOutput, OnlyWhatIsNotProtocolIsShownAndAtOnce) {
    const std::string e = enterControl;
    struct Case {
        const char* name;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"the echo of keys typed meanwhile", asTyped(typedOneByOne("$ " + e, "aaaaaaaaaa", "\x1b\\"))},
        {"tmux drawing through it", asTyped({"$ true", e + "\r\n$ ", "\x1b[?25ht"})},
        {"a string cancelled", asTyped({"$ " + e + "ls\r\n",
                                        "\x18"
                                        "done"})},
        {"the next entry ends it", asTyped({e + "one ", e + "two", "\x1b\\ three"})},
        {"a character split between reads", asTyped({"$ " + e + "\xc3", "\xa9t\xe2\x82", "\xac!", "\x1b\\"})},
        {"a character cut by the end", asTyped({e + "x\xc3", "\x1b\\y"})},
        {"a query after it", asTyped({"$ " + e + "ls", "\r\n\x1b[6n"})},
        {"bash's echo between protocol lines",
         {{"$ " + e, "$ "},
          {"%begin 1 1 0\n%end 1 1 0\n", ""},
          {"l", "l"},
          {"s", "s"},
          {"%session-changed $1 main\n", ""},
          {"\r\n", "\r\n"},
          {"a.txt\r\n$ ", "a.txt\r\n$ "},
          {"%exit\n", ""},
          {"\x1b\\", ""}}},
        // bash's line editor turns bracketed paste off as a line is entered
        // and on at the prompt: the string is cut, the session goes on.
        {"bash's sequences cut the string",
         {{"$ " + e, "$ "},
          {"%begin 1 1 0\n%end 1 1 0\n", ""},
          {"ls", "ls"},
          {"\x1b[?2004l\r\n", "\x1b[?2004l\r\n"},
          {"a.txt\r\n\x1b[?2004h$ ", "a.txt\r\n\x1b[?2004h$ "},
          {"%session-changed $1 main\n", ""},
          {"%ex", ""},
          {"it\n\x1b\\", ""},
          {"%exit\n", "%exit\n"}}},
        {"a bare ST after the cut ends it",
         {{e + "%window-add @1\n\x1b[1mx", "\x1b[1mx"},
          {"%window-add @2\n", ""},
          {"\x1b\\%window-add @3\n", "\x1b\\%window-add @3\n"}}},
        {"a block's output, CR LF lines",
         {{e + "%begin 1700000000 12 1\r\nwin 1\r\n%window-add @1\r\n%end 1700000000 12 1\r\n", ""},
          {"$ ", "$ "},
          {"%output %3 hi\\015\r\n", ""},
          {"\x1b\\", ""}}},
        // tmux with passthrough: the entry and a reply, then tmux draws on.
        {"through tmux",
         {{"$ true", "$ true"},
          {e + "%begin 1 1 0\r\n%end 1 1 0\r\n", ""},
          {"\x1b[?25h\x1b[6;1H[0] status", "\x1b[?25h\x1b[6;1H[0] status"},
          {"\x1b[2;3H%exit\r\n\x1b\\\x1b[6;1H[0] status", "\x1b[2;3H\x1b\\\x1b[6;1H[0] status"}}},
        {"a real tmux -CC, detached blind",
         {{e, ""},
          {"%begin 1 1 0\n%end 1 1 0\n%session-changed $1 main\n%window-add @1\n%output %3 \\033[1mhi\n", ""},
          {"%begin 2 2 1\nunknown command: x\n%error 2 2 1\n", ""},
          {"%layout-change @1 b25d,80x24,0,0,3 b25d,80x24,0,0,3 *\n%client-detached /dev/pts/3\n", ""},
          {"%exit\n\x1b\\", ""},
          {"$ ", "$ "}}},
        {"echo just before a block's end", {{e + "%begin 1 1 0\n", ""}, {"x", ""}, {"%end 1 1 0\n", ""}, {"y", "y"}}},
        {"a % the user typed",
         {{e + "%begin 1 1 0\n%end 1 1 0\n", ""},
          {"printf '%", "printf '"},
          {"s", ""},
          {"'", "%s'"},
          {" %e", " "},
          {"x", ""},
          {"q\r\n", "%exq\r\n"},
          {"%end 5\r\n%beginning\r\n", "%end 5\r\n%beginning\r\n"}}},
        {"%exit ends it", {{e + "%begin 1 1 0\n%end 1 1 0\n%exit\n", ""}, {"%begin 1 1 0\n$ ", "%begin 1 1 0\n$ "}}},
        {"a lone entry at dash", loneEntryAtDash()},
        {"DEL held and given up",
         {{e + "%begin 1 1 0\n%end 1 1 0\n", ""},
          {"a\x7f"
           "b",
           "a\x7f"
           "b"},
          {"%output %1 \x7f\n", ""},
          {"%exit\n", ""},
          {"c\x7f", "c\x7f"}}},
        // What follows a session that spoke shows, though it looks like a
        // block's start: its lines are not the session's.
        {"a file's %begin at dash", {{"$ " + jobSpoke, "$ "}, {"cat f\r\n" + fileWithABegin(32) + "$ ", std::nullopt}}},
        {"a file's %begin in the session's flow at dash",
         {{"$ " + jobSpoke, "$ "}, {"cat f\r\n" + fileWithABegin(32, "%begin 1 2 1") + "$ ", std::nullopt}}},
        {"a short file's %begin at dash shows at the next read",
         {{"$ " + jobSpoke, "$ "},
          {"cat f\r\nline 1\r\n%begin 1 2 1\r\nline 3\r\n$ ", "cat f\r\nline 1\r\n"},
          {"e", "%begin 1 2 1\r\nline 3\r\n$ e", 800 * ms}}},
        {"a file's %begin at bash, cut by its sequences",
         {{"$ " + jobSpoke, "$ "},
          {"\x1b[?2004h$ ", std::nullopt},
          {"cat f", "cat f"},
          {"\x1b[?2004l\r\n", std::nullopt},
          {"line 1\r\n%begin 1 2 1\r\nline 3\r\n", "line 1\r\n"},
          {"\x1b[?2004h$ ", "%begin 1 2 1\r\nline 3\r\n\x1b[?2004h$ "}}},
        // A job at dash leaves a block open: the user's lines give way to it
        // in a short time, or once a few hundred bytes came.
        {"a block left open, lines a while apart",
         {{"$ " + e + "%begin 1 2 1\n", "$ "},
          {"echo a\r\na\r\n$ ", "", 300 * ms},
          {"echo b\r\nb\r\n$ ", "%begin 1 2 1\necho a\r\na\r\n$ echo b\r\nb\r\n$ ", 300 * ms},
          {"echo c\r\nc\r\n$ ", std::nullopt, 300 * ms},
          {"%begin 1 3 1\n%end 1 3 1\n", std::nullopt}}},
        {"a block left open, lines at once",
         {{"$ " + e + "%begin 1 2 1\n", "$ "},
          {std::string(200, 'a'), ""},
          {std::string(56, 'b'), ""},
          {"c", "%begin 1 2 1\n" + std::string(200, 'a') + std::string(56, 'b') + "c"},
          {"%output %1 x\n", std::nullopt}}},
        {"a block that gives way in a session that spoke",
         {{"$ " + jobSpoke + "%begin 1 2 1\n", "$ "},
          {std::string(256, 'a'), ""},
          {"%output %1 x\nb", "%begin 1 2 1\n" + std::string(256, 'a') + "b"}}},
        {"a block out of the session's flow, and an end of none",
         {{e + "%begin 5 5 0\n%end 5 5 0\n", ""},
          {"%begin 4 6 0\nx\n%end 4 6 0\n", std::nullopt},
          {"%begin 5 5 0\ny\n%end 5 5 0\n", std::nullopt},
          {"%end 5 6 0\n%error 1 1 1\n", std::nullopt},
          {"%begin 5 6 1\nz\n%error 5 6 1\n", ""}}},
        {"an end with other numbers closes nothing",
         {{e + "%begin 1 1 0\n%end 1 1 0\n%begin 1 2 0\n%end 1 2 1\n", ""},
          {"%end 1 2 0\n", ""},
          {"%begin 1 3 0\nw\n%end 1 4 0\n", ""},
          {"v", "%begin 1 3 0\nw\n%end 1 4 0\nv", 500 * ms}}},
        // A line comes whole: one that stalls is not the session's.
        {"a line that stalls",
         {{e + "%begin 1 1 0\n%end 1 1 0\n", ""},
          {"%output %1 a", ""},
          {"b", "", 300 * ms},
          {"c", "", 300 * ms},
          {"d", "d", 500 * ms},
          {"\n%exit\n", "\n"},
          {"e", "e"}}},
        // A line cut by a sequence is the session's to its end.
        {"the rest of a line cut by an ESC",
         {{e + "%begin 1 1 0\n%end 1 1 0\n", ""},
          {"%output %1 c \x1b[31m d\n", "\x1b[31m"},
          {"e", "e"},
          {"%output %1 f\x1b[m", "\x1b[m"},
          {"g", "", 400 * ms},
          {"\nh", "h"},
          {"%output %1 i\x1b[m", "\x1b[m"},
          {"j\n", "j\n", 500 * ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain;
        {
            JobRoad road;
            for (const Read& r : c.reads) {
                plain += shownOf(r);
                road.clock.advance(r.afterNs);
                road.feed(r.bytes);
                EXPECT_EQ(road.screen(), screenOf(plain)) << "after " << ::testing::PrintToString(r.bytes);
            }
        }
        // Cut otherwise between the times the reads come.
        const std::string expected = screenOf(plain);
        for (std::uint32_t cut = 0; cut <= 5; ++cut) {
            JobRoad road;
            std::size_t reads = 0;
            for (const auto& [afterNs, all] : byTime(c.reads)) {
                road.clock.advance(afterNs);
                const auto pieces = cut == 0   ? std::vector<std::string>{all}
                                    : cut == 1 ? byteByByte(all)
                                               : cutAtRandom(all, cut);
                road.feed(pieces);
                reads += pieces.size();
            }
            EXPECT_EQ(road.screen(), expected) << reads << " reads";
        }
    }
}

// The user's lines after a job's refused session, counted on a tall screen:
// a file whose second line looks like a block's start, at shells that cut
// the string with their sequences and at one that never does; and the lines
// typed after a job that left a block open, a key every 120 ms.
TEST(SwallowedOutput, TheUsersLinesAfterARefusedSessionAllShow) {
    auto shownOf = [](const std::string& screen, const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return screen.find("|" + l + "|") != std::string::npos; });
    };
    std::vector<std::string> fileLines{"line 1 of the file", "%begin 1 2 3"};
    for (int i = 3; i <= 32; ++i) fileLines.push_back("line " + std::to_string(i) + " of the file");
    struct Shell {
        const char* name;
        std::string before, after;  // around an entered line
    };
    for (const Shell& sh : {Shell{"dash", "", ""}, Shell{"bash", "\x1b[?2004h", "\x1b[?2004l"},
                            Shell{"zsh", "\x1b[1m\x1b[m\x1b[K", "\x1b[?1l\x1b>"}}) {
        SCOPED_TRACE(sh.name);
        JobRoad road(60, 50);
        road.feed("$ printf ... &\r\n" + jobSpoke + sh.before + "$ ");
        for (char k : std::string("cat f")) {
            road.clock.advance(120 * ms);
            road.feed(std::string(1, k));
        }
        road.clock.advance(120 * ms);
        road.feed(sh.after + "\r\n" + fileWithABegin(32) + sh.before + "$ ");
        EXPECT_EQ(shownOf(road.screen(), fileLines), 32);
    }

    JobRoad road(60, 50);
    road.feed("$ printf ... &\r\n$ " + enterControl + "%begin 1 2 1\n");
    std::vector<std::string> outputs;
    for (int i = 1; i <= 8; ++i) {
        const std::string line = "echo out " + std::to_string(i);
        for (char k : line) {
            road.clock.advance(120 * ms);
            road.feed(std::string(1, k));
        }
        road.clock.advance(120 * ms);
        road.feed("\r\nout " + std::to_string(i) + "\r\n$ ");
        outputs.push_back("out " + std::to_string(i));
        EXPECT_EQ(shownOf(road.screen(), outputs), i) << "each line's output shows as it comes";
    }
}

// A DEL is ordinary output in such a session as out of it: wherever the
// reads cut a stream, and whether it falls before or after the session is
// given up, the screen is one.
TEST(SwallowedOutput, ADelShowsTheSameAtEveryReadBoundary) {
    const std::string all = "$ " + enterControl +
                            "a\x7f"
                            "b" +
                            std::string(250, 'x') +
                            "\x7f"
                            "c\x7f"
                            "d\r\n\x1b\\";
    const std::string expected = screenOf(
        "$ a\x7f"
        "b" +
        std::string(250, 'x') +
        "\x7f"
        "c\x7f"
        "d\r\n");
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        JobRoad road;
        road.feed({all.substr(0, cut), all.substr(cut)});
        ASSERT_EQ(road.screen(), expected) << "cut at " << cut;
    }
}

// After an entry, no protocol line within a short time gives the session
// up too: what comes is plain output from then on.
TEST(SwallowedOutput, AnEntryWithNoProtocolSoonAfterIsGivenUp) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "in time");
        JobRoad road;
        road.feed("$ " + enterControl);
        road.clock.advance(late ? SwallowedOutput::probeNs : SwallowedOutput::probeNs - 1);
        road.feed("%begin 1 1 0\r\n%end 1 1 0\r\n");
        EXPECT_EQ(road.screen(), screenOf(late ? "$ %begin 1 1 0\r\n%end 1 1 0\r\n" : "$ "));
        // Once taken for control mode, time does not end it.
        road.clock.advance(10 * SwallowedOutput::probeNs);
        road.feed("%window-add @1\r\n");
        EXPECT_EQ(road.screen(), screenOf(late ? "$ %begin 1 1 0\r\n%end 1 1 0\r\n%window-add @1\r\n" : "$ "));
    }
    // Cut by a sequence, it goes on while it speaks now and then.
    JobRoad road;
    road.feed("$ " + enterControl + "%begin 1 1 0\r\n%end 1 1 0\r\n\x1b[m");
    road.clock.advance(IoStreamHandler::quietPlainNs - 1);
    road.feed("%window-add @1\r\n");
    road.clock.advance(IoStreamHandler::quietPlainNs - 1);
    road.feed("%window-add @2\r\n");
    EXPECT_EQ(road.screen(), screenOf("$ \x1b[m"));
    road.clock.advance(IoStreamHandler::quietPlainNs);
    road.feed("%window-add @3\r\n");
    EXPECT_EQ(road.screen(), screenOf("$ \x1b[m%window-add @3\r\n"));
}

// The user's own session is followed as ever: nothing of its text shows.
TEST(SwallowedOutput, AFollowedSessionShowsNoneOfItsText) {
    JobRoad road;
    road.owner->kind = HolderKind::tmuxControl;
    road.handler().tmuxCommandsHandedOver = ~std::uint64_t(0);
    road.feed("$ " + enterControl + "%begin 1 1 0\n%end 1 1 0\n");
    EXPECT_NE(road.handler().tmuxViewer, nullptr);
    road.feed("%exit\n\x1b\\");
    EXPECT_EQ(road.parts.screenText(), "$|||||");
}

// A query among what such a session carries is answered in its read, with
// that read's start, group (asked of the kernel, when the reader did not
// tell it) and line mode, so the io thread drops it by the same rules. An
// open session answers it the same whatever the reads: it holds nothing.
TEST(SwallowedOutput, RepliesToWhatASessionCarriesCarryTheStampOfTheirRead) {
    JobRoad road;
    TermioConfig config;
    config.enquiryResponse = "ok";
    road.handler().applyConfig(config);
    using Stamp = std::tuple<std::uint64_t, pid_t, bool>;
    auto stamps = [&] {
        std::vector<Stamp> out;
        while (auto m = road.parts.queue.pop()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->writeBytes().data()), m->writeBytes().size()), "ok");
            out.emplace_back(m->outputAt, m->group, m->askedCanonical);
            m->free();
        }
        return out;
    };
    const std::string first = "\x05" + enterControl + "%begin 1 1 0\n%end 1 1 0\n\x05", second = "\x05",
                      third = "%exit\n\x1b\\\x05";
    road.handler().outputGroup = 100;
    road.handler().outputCanonical = true;
    road.feed(first);
    EXPECT_THAT(stamps(), ::testing::ElementsAre(Stamp{0, 100, true}, Stamp{0, 100, true}));
    road.handler().outputGroup = 0;  // not told: the kernel says 300
    road.handler().outputCanonical = false;
    road.owner->group = 300;
    road.feed(second);
    EXPECT_THAT(stamps(), ::testing::ElementsAre(Stamp{first.size(), 300, false}));
    road.handler().outputGroup = 200;
    road.owner->group = 400;
    road.feed(third);
    EXPECT_THAT(stamps(), ::testing::ElementsAre(Stamp{first.size() + second.size(), 200, false}));

    // Still open at the end, in reads of one byte or in one.
    for (const bool oneByOne : {false, true}) {
        JobRoad open;
        open.handler().applyConfig(config);
        const std::string all = enterControl + "%begin 1 1 0\n%end 1 1 0\n" + std::string(3000, 'x') + "\x05";
        if (oneByOne) open.feed(byteByByte(all));
        else open.feed(all);
        EXPECT_EQ(open.replies(), std::vector<std::string>{"ok"}) << oneByOne;
        EXPECT_EQ(open.screen(), screenOf(std::string(3000, 'x')));
    }
}

// A block that does not close within a few hundred bytes gives way: all it
// held shows, its `%begin` line with it, and what follows as ever (plain
// output when the session never spoke). A notification line of any length
// is dropped whole, and the session goes on to its `%exit`; a session of
// many small lines goes on.
TEST(SwallowedOutput, AnOpenBlockGivesWayAndALongLineIsDroppedWhole) {
    testsupport::LogCapture logs(log::destStderr);
    for (const bool spoke : {false, true}) {
        SCOPED_TRACE(spoke ? "the session spoke" : "a lone block");
        JobRoad road;
        road.feed("$ " + enterControl + (spoke ? "%begin 1 1 0\n%end 1 1 0\n" : "") + "%begin 1 2 0\n");
        std::string lines;
        int shownAt = -1;
        for (int i = 0; i < 60; ++i) {
            const std::string line = "line " + std::to_string(i) + "\r\n";
            road.feed(line);
            lines += line;
            if (shownAt < 0 && road.screen() != screenOf("$ ")) shownAt = i;
        }
        EXPECT_EQ(shownAt, 29) << "given way past 256 bytes";
        road.feed("%window-add @1\n%exit\n\x1b\\end");
        EXPECT_EQ(road.screen(), screenOf("$ %begin 1 2 0\n" + lines + (spoke ? "end" : "%window-add @1\n%exit\nend")));
    }
    const auto logged = logs.stderrLines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "info(io_handler): tmux control mode entry not followed by control mode, showing what "
                         "follows as output"),
              1);

    // A line past the string's limit, however the reads cut it: nothing of
    // it shows, nor the `%exit` after it.
    const std::string longLine = "$ " + enterControl + "%begin 1 1 0\n%end 1 1 0\n%output %1 " +
                                 std::string((1u << 20) + 1000, 'y') + "\r\n%exit\nafter\r\n";
    std::vector<std::string> pages, odd;
    for (std::size_t at = 0; at < longLine.size(); at += 4096) pages.push_back(longLine.substr(at, 4096));
    for (std::size_t at = 0, n = 1; at < longLine.size(); at += n, n = n * 7 % 8191 + 1)
        odd.push_back(longLine.substr(at, n));
    for (const auto& reads : {std::vector<std::string>{longLine}, pages, odd}) {
        JobRoad cut;
        cut.feed(reads);
        EXPECT_EQ(cut.screen(), screenOf("$ after\r\n")) << reads.size();
    }

    JobRoad many;
    many.feed("$ " + enterControl);
    for (int i = 0; i < 500; ++i) many.feed("%output %1 line " + std::to_string(i) + "\n");
    many.feed("%exit\n\x1b\\");
    EXPECT_EQ(many.screen(), screenOf("$ "));
}

// What the sorter holds between reads is a word not decided yet, at most,
// and what is due comes out a read's run at a time.
TEST(SwallowedOutput, WhatIsDueComesOutByReadAndLittleWaits) {
    SwallowedOutput held;
    held.begin(0);
    const std::string stream = "%begin 1 1 0\n%end 1 1 0\nab%output %1 x\ncd%sessionsX";
    std::size_t most = 0;
    std::string out;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        held.take(bytes(stream.substr(i, 1)), {i, 1, false}, 0);
        while (held.waiting() > 0) {
            const auto run = held.next();
            out.append(run.bytes.begin(), run.bytes.end());
            held.shown(run.bytes.size());
        }
        most = std::max(most, held.waiting());
    }
    EXPECT_EQ(out, "abcd%sessionsX");
    EXPECT_EQ(held.givenUp(), SwallowedOutput::GivenUp::no);

    SwallowedOutput runs;
    runs.begin(0);
    runs.take(bytes("%begin 1 1 0\n%end 1 1 0\nab"), {7, 1, true}, 0);
    runs.take(bytes("cd"), {7, 1, true}, 0);
    runs.take(bytes("e%ex"), {9, 2, false}, 0);
    auto run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "abcd");
    EXPECT_EQ(run.stamp.readAt, 7u);
    runs.shown(1);
    run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "bcd");
    runs.shown(3);
    run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "e");
    EXPECT_EQ(run.stamp.group, 2);
    runs.shown(1);
    EXPECT_FALSE(runs.due());
    // The session ends on a word that is no notification's: it is shown.
    runs.release();
    EXPECT_TRUE(runs.due());
    run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "%ex");
    runs.shown(3);
    EXPECT_FALSE(runs.due());
}

// Showing a large read of such a session costs what parsing it live would:
// line feeds at the bottom of a region with margins, over several holds with
// the mutex let go between them, and the screen ends as without the session.
TEST(SwallowedOutput, ALargeReadIsShownOverSeveralHolds) {
    const std::string setup = "\x1b[?69h\x1b[2;99s\x1b[50;2H";
    std::string text;
    for (int i = 0; i < 8000; ++i) text += "line " + std::to_string(i) + "\n";
    JobRoad road(100, 50);
    road.feed(setup + enterControl + "%begin 1 1 0\n%end 1 1 0\n");
    const int before = road.parts.rendererWakeup.count;
    road.feed(text);
    EXPECT_GE(road.parts.rendererWakeup.count - before, 4) << "shown in one or two holds";
    road.feed("\x1b\\end");
    EXPECT_EQ(road.screen(), screenOf(setup + text + "end", 100, 50));
}

}  // namespace
}  // namespace quorrel::testing
