// The tmux viewer driven notification by notification: startup, the command
// queue, replies, pane terminals and failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TmuxTestSupport.h"
#include "apprt/SurfaceLimits.h"
#include "core/terminal/screen/TerminalFixture.h"
#include "support/core/LogCapture.h"
#include "terminal/parser/Stream.h"
#include "terminal/tmux/TmuxLayout.h"
#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
namespace {

using namespace quorrel::tmux::testing;

using quorrel::testing::rowText;
using A = TmuxViewer::Action::Tag;

constexpr std::string_view versionCmd = "display-message -p '#{version}'\n";
constexpr std::string_view listWindowsCmd =
    "list-windows -F '#{session_id} #{window_id} #{window_width} #{window_height} #{window_layout}'\n";

// "command:<text>", "windows:<count>" or "exit" for each action.
std::vector<std::string> acts(std::span<const TmuxViewer::Action> actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        if (a.tag == A::exit) out.push_back("exit");
        else if (a.tag == A::command) out.push_back("command:" + std::string(a.text));
        else out.push_back("windows:" + std::to_string(a.windows.size()));
    }
    return out;
}

struct Viewer {
    TmuxViewer v{TerminalHandle{}, std::pmr::get_default_resource()};
    std::vector<std::string> next(const Notification& n) { return acts(v.next(n)); }
    std::vector<std::string> reply(std::string_view block) { return next(BlockEnd{block}); }

    // Startup to a running viewer that knows one window with `layout`.
    void start(std::string_view layout) {
        EXPECT_TRUE(next(BlockEnd{""}).empty());
        EXPECT_EQ(next(SessionChanged{1, "main"}), std::vector<std::string>{"command:" + std::string(versionCmd)});
        EXPECT_EQ(reply("3.3a\n"), std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
        reply("$1 @0 80 24 " + std::string(layout) + "\n");
    }
    // Answers every queued command with an empty block, each its own read.
    void drain() {
        while (!v.queue().empty() && v.state() == TmuxViewer::State::running) {
            v.newRead();
            reply("");
        }
    }
};

TEST(TmuxViewer, StartupBuildsWindowsAndPanes) {
    Viewer t;
    EXPECT_TRUE(t.next(SessionChanged{9, "early"}).empty()) << "a session before the first block is ignored";
    EXPECT_EQ(t.v.state(), TmuxViewer::State::awaiting_first_block);
    EXPECT_TRUE(t.next(BlockEnd{""}).empty());
    EXPECT_EQ(t.next(SessionChanged{1, "main"}), std::vector<std::string>{"command:" + std::string(versionCmd)});
    EXPECT_EQ(t.v.state(), TmuxViewer::State::running);
    EXPECT_EQ(t.reply("  3.3a\n"), std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
    EXPECT_EQ(t.v.version(), "3.3a");
    const auto after = t.reply("$1 @0 80 24 " + std::string(nestedLayout) + "\n");
    EXPECT_EQ(after, (std::vector<std::string>{"windows:1", "command:capture-pane -p -e -C -q -S - -E -1 -t %0\n"}));
    ASSERT_EQ(t.v.panes().size(), 3u);
    EXPECT_EQ(t.v.panes()[1].cols, 39);
    EXPECT_EQ(t.v.panes()[1].rows, 12);
    EXPECT_EQ(t.v.pane(1), nullptr) << "no terminal before anything is written into the pane";
    // Four captures per new pane, then one list-panes; one in flight at a time.
    std::vector<std::string> sent;
    while (!t.v.queue().empty())
        for (const auto& a : t.reply(""))
            if (a.starts_with("command:")) sent.push_back(a.substr(8));
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(t.v.pane(1)->cols, 39) << "the captures made the terminals, at the layout's size";
    EXPECT_EQ(t.v.pane(1)->rows, 12);
    EXPECT_EQ(sent[0], "capture-pane -p -e -C -q -t %0\n");
    EXPECT_EQ(sent[1], "capture-pane -p -e -C -q -a -S - -E -1 -t %0\n");
    EXPECT_EQ(sent[2], "capture-pane -p -e -C -q -a -t %0\n");
    EXPECT_EQ(sent[3], "capture-pane -p -e -C -q -S - -E -1 -t %1\n");
    EXPECT_TRUE(sent[11].starts_with("list-panes -s -F '#{pane_id};")) << sent[11];
    EXPECT_EQ(sent[11].size(), 468u);
}

TEST(TmuxViewer, OneCommandInFlight) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    EXPECT_EQ(t.next(WindowAdd{1}), std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
    EXPECT_TRUE(t.next(WindowAdd{2}).empty()) << "the second waits for the first reply";
    EXPECT_EQ(t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n"),
              (std::vector<std::string>{"windows:1", "command:" + std::string(listWindowsCmd)}));
    EXPECT_EQ(t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n"), std::vector<std::string>{"windows:1"});
    EXPECT_TRUE(t.v.queue().empty());
}

TEST(TmuxViewer, PanesFollowTheLayouts) {
    Viewer t;
    // Panes 2 and 3 exist; the next layout names 1 and 2.
    t.start(withChecksum("80x24,0,0{40x24,0,0,2,39x24,41,0,3}"));
    t.drain();
    t.v.handleOutput(2, "kept");
    EXPECT_EQ(t.next(WindowAdd{1}).size(), 1u);
    const auto acts = t.reply("$1 @0 80 24 " + withChecksum("80x24,0,0{40x24,0,0,1,39x24,41,0,2}") + "\n");
    EXPECT_EQ(acts[0], "windows:1");
    EXPECT_EQ(t.v.pane(3), nullptr);
    ASSERT_NE(t.v.pane(2), nullptr);
    EXPECT_EQ(rowText(*t.v.pane(2), 0), "kept");
    t.v.handleOutput(2, "!");
    EXPECT_EQ(t.v.pane(2)->cols, 39) << "a pane that moved in the layout takes its new size when written into";
    EXPECT_EQ(rowText(*t.v.pane(2), 0), "kept!");
    EXPECT_EQ(t.v.queue().size(), 5u) << "pane 1's four captures and a list-panes, the first in flight";
}

// A window killed while the session is followed takes its panes with it:
// its close lists the windows again, and the reply leaves only the others.
TEST(TmuxViewer, AClosedWindowTakesItsPanesAway) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    EXPECT_EQ(t.next(WindowAdd{1}).size(), 1u);
    t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n$1 @1 80 24 " + withChecksum("80x24,0,0,1") + "\n");
    t.drain();
    ASSERT_NE(t.v.pane(1), nullptr);
    EXPECT_EQ(t.next(WindowClose{1}), std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
    EXPECT_EQ(t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n"), std::vector<std::string>{"windows:1"});
    EXPECT_EQ(t.v.pane(1), nullptr);
    EXPECT_NE(t.v.pane(0), nullptr);
}

TEST(TmuxViewer, LayoutChangesAndSessionChanges) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    EXPECT_TRUE(t.next(LayoutChange{7, "b25d,80x24,0,0,0", "b25d,80x24,0,0,0", ""}).empty());
    EXPECT_EQ(t.v.state(), TmuxViewer::State::running) << "an unknown window is ignored";
    const std::string split = withChecksum("80x24,0,0[80x12,0,0,0,80x11,0,13,5]");
    const auto changed = t.next(LayoutChange{0, split, split, "*"});
    EXPECT_EQ(changed, (std::vector<std::string>{"windows:1", "command:capture-pane -p -e -C -q -S - -E -1 -t %5\n"}));
    t.v.handleOutput(0, "");
    EXPECT_EQ(t.v.pane(0)->rows, 12);
    t.drain();
    EXPECT_EQ(t.next(SessionChanged{2, "other"}),
              (std::vector<std::string>{"windows:0", "command:" + std::string(listWindowsCmd)}));
    EXPECT_TRUE(t.v.panes().empty());
    EXPECT_EQ(t.v.sessionId(), 2u);
    EXPECT_EQ(t.v.version(), "3.3a") << "the version is kept across sessions";
}

// Session changes while a command is in flight: its reply is dropped, and
// one list-windows of the latest session follows it, however many changes
// came meanwhile.
TEST(TmuxViewer, SessionChangesWhileACommandIsInFlightListTheWindowsOnce) {
    Viewer t;
    t.start(withChecksum("80x24,0,0{40x24,0,0,1,39x24,41,0,2}"));  // a capture in flight
    for (std::uint64_t id = 2; id < 100; ++id)
        EXPECT_EQ(t.next(SessionChanged{id, "other"}), std::vector<std::string>{"windows:0"});
    EXPECT_EQ(t.v.sessionId(), 99u);
    EXPECT_EQ(t.reply("a capture, not a window list\n"),
              std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
    EXPECT_EQ(t.v.state(), TmuxViewer::State::running);
    EXPECT_EQ(t.reply("$99 @5 80 24 b25d,80x24,0,0,0\n"),
              (std::vector<std::string>{"windows:1", "command:capture-pane -p -e -C -q -S - -E -1 -t %0\n"}));
    EXPECT_EQ(t.v.windows()[0].id, 5u);
}

TEST(TmuxViewer, FailuresMakeItDefunct) {
    const struct {
        const char* name;
        std::vector<std::string> replies;  // after startup's version reply
        Notification last;
    } cases[] = {
        {"VersionWithSpace", {}, BlockEnd{"3.3 a"}},
        {"FourFields", {}, BlockEnd{"$1 @0 80 24\n"}},
        {"LayoutWithSpace", {}, BlockEnd{"$1 @0 80 24 b25d,80x24,0,0,0 x\n"}},
        {"BadWindowId", {}, BlockEnd{"$1 0 80 24 b25d,80x24,0,0,0\n"}},
        {"BadChecksum", {}, BlockEnd{"$1 @0 80 24 b25e,80x24,0,0,0\n"}},
        {"BadLayoutChange", {"$1 @0 80 24 b25d,80x24,0,0,0\n"}, LayoutChange{0, "junk", "junk", ""}},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.next(BlockEnd{""});
        t.next(SessionChanged{1, "s"});
        if (c.replies.empty()) {
            t.reply("3.3a\n");
        } else {
            t.reply("3.3a");
            for (const auto& r : c.replies) t.reply(r);
            t.drain();
        }
        EXPECT_EQ(t.next(c.last), std::vector<std::string>{"exit"}) << c.name;
        EXPECT_EQ(t.v.state(), TmuxViewer::State::defunct) << c.name;
        testsupport::LogCapture logs(log::destStderr);
        EXPECT_TRUE(t.next(WindowAdd{1}).empty()) << c.name;
        EXPECT_THAT(logs.stderrText(), ::testing::HasSubstr("received notification in defunct state, ignoring"));
    }
}

// A layout with its checksum in front.
std::string checkedLayout(const std::string& body) {
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04x", layoutChecksum(body));
    return std::string(sum) + "," + body;
}

TEST(TmuxViewer, LayoutsBeyondWhatTheViewerKeepsAreRefused) {
    std::string many = "600x1,0,0{";
    for (int i = 0; i < 300; ++i)
        many += (i ? "," : "") + std::string("1x1,") + std::to_string(i) + ",0," + std::to_string(i);
    many += "}";
    std::string longLayout = "80x24,0,0{";
    for (int i = 0; i < 24000; ++i) longLayout += (i ? "," : "") + std::string("80x24,0,0,7");
    longLayout += "}";
    // Many cells naming the same few panes, in windows each within the byte bound.
    std::string repeated = "80x24,0,0{";
    for (int i = 0; i < 3000; ++i) repeated += (i ? "," : "") + std::string("80x24,0,0,7");
    repeated += "}";
    std::string manyCells;
    for (int w = 0; w < 6; ++w) manyCells += "$1 @" + std::to_string(w) + " 80 24 " + checkedLayout(repeated) + "\n";
    std::string manyWindows;
    for (int i = 0; i <= 256; ++i) manyWindows += "$1 @" + std::to_string(i) + " 80 24 b25d,80x24,0,0,0\n";
    const struct {
        const char* name;
        std::string windows;
    } cases[] = {
        {"300 panes", "$1 @0 80 24 " + checkedLayout(many) + "\n"},
        {"one pane over a million cells", "$1 @0 80 24 " + checkedLayout("2048x1024,0,0,1") + "\n"},
        // Four panes of a million cells fit one screen each, not with their alternate screens.
        {"alternate screens", "$1 @0 80 24 " +
                                  checkedLayout("4099x2048,0,0{1024x1024,0,0,1,1024x1024,1025,0,2,1024x1024,2050,0,3,"
                                                "1024x1024,3075,0,4}") +
                                  "\n"},
        {"a layout over 256 KiB", "$1 @0 80 24 " + checkedLayout(longLayout) + "\n"},
        {"18,000 layout cells", manyCells},
        {"257 windows", manyWindows},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.next(BlockEnd{""});
        t.next(SessionChanged{1, "s"});
        t.reply("3.3a\n");
        EXPECT_EQ(t.reply(c.windows), std::vector<std::string>{"exit"}) << c.name;
        EXPECT_TRUE(t.v.panes().empty()) << c.name;
    }
    // Within the bounds, the same shapes work.
    Viewer ok;
    ok.start(checkedLayout("2049x1024,0,0{1024x1024,0,0,1,1024x1024,1025,0,2}"));
    EXPECT_EQ(ok.v.panes().size(), 2u);
    // The same panes resized beyond them by a layout change.
    const std::string larger = checkedLayout("3073x1024,0,0{2048x1024,0,0,1,1024x1024,2049,0,2}");
    EXPECT_EQ(ok.next(LayoutChange{0, larger, larger, "*"}), std::vector<std::string>{"exit"});
}

TEST(TmuxViewer, TheCommandQueueStaysSmallWhateverTheStreamAsks) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    // Window adds while a list-windows is in flight: one more waits, no others.
    EXPECT_EQ(t.next(WindowAdd{1}).size(), 1u);
    for (std::uint64_t id = 2; id < 2000; ++id) t.next(WindowAdd{id});
    EXPECT_EQ(t.v.queue().size(), 2u);
    t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n");
    t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n");
    ASSERT_TRUE(t.v.queue().empty());
    // Layout changes naming a new pane each: captures for panes already gone are dropped.
    for (int n = 1; n <= 1000; ++n) {
        const std::string l = withChecksum("80x24,0,0," + std::to_string(n));
        t.next(LayoutChange{0, l, l, "*"});
    }
    EXPECT_EQ(t.v.panes().size(), 1u);
    std::vector<std::string> sent;
    while (!t.v.queue().empty())
        for (const auto& a : t.reply(""))
            if (a.starts_with("command:")) sent.push_back(a.substr(8));
    ASSERT_EQ(sent.size(), 5u) << "the last pane's four captures and one list-panes";
    EXPECT_EQ(sent[0], "capture-pane -p -e -C -q -S - -E -1 -t %1000\n");
    EXPECT_TRUE(sent[4].starts_with("list-panes"));
}

TEST(TmuxViewer, ALoggedWindowListIsCut) {
    std::vector<TmuxViewer::Window> windows(1000);
    for (std::size_t i = 0; i < windows.size(); ++i) windows[i].id = i;
    struct Text final : log::Writer {
        std::string s;
        void write(std::string_view b) noexcept override { s += b; }
    } out;
    logFormat(out, TmuxViewer::Action{A::windows, {}, windows});
    EXPECT_LT(out.s.size(), 4200u);
    EXPECT_TRUE(out.s.starts_with("terminal.tmux.viewer.Viewer.Action{ .windows = { .{ .id = 0, .width = 0,"));
    EXPECT_TRUE(out.s.ends_with(" ... (1000 windows) } }")) << out.s.substr(out.s.size() - 40);
}

TEST(TmuxViewer, ExitBeforeOrWhileRunning) {
    Viewer early;
    EXPECT_EQ(early.next(Exit{}), std::vector<std::string>{"exit"});
    Viewer running;
    running.start("b25d,80x24,0,0,0");
    EXPECT_EQ(running.next(Exit{}), std::vector<std::string>{"exit"});
}

TEST(TmuxViewer, UnexpectedBlockIsDropped) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    EXPECT_TRUE(t.reply("stray").empty());
    EXPECT_EQ(t.v.state(), TmuxViewer::State::running);
}

// Notifications fed as the reads of at most 64 KiB they would arrive in,
// each counted by the bytes of its line.
struct Reads {
    Viewer& t;
    std::size_t left = 0;
    int reads = 0;
    void line(std::size_t bytes, const Notification& n) {
        if (bytes > left) {
            t.v.newRead();
            left = 65536;
            ++reads;
        }
        left -= bytes;
        t.next(n);
    }
    void output(std::uint64_t pane, const std::string& data) {
        line(12 + std::to_string(pane).size() + data.size(), Output{pane, data});
    }
    void layout(std::uint64_t window, const std::string& l) {
        line(22 + 2 * l.size(), LayoutChange{window, l, l, "*"});
    }
    // Every queued command answered empty, in the current read.
    void answerAll() {
        while (!t.v.queue().empty() && t.v.state() == TmuxViewer::State::running) line(60, BlockEnd{""});
    }
};

// A screen of text for `cols` columns and `rows` rows, escaped as tmux sends it.
std::string screenText(std::size_t cols, std::size_t rows) {
    std::string out = "\\033[H\\033[2J";
    for (std::size_t r = 0; r < rows; ++r) out += std::string(cols - 1, char('a' + r % 26)) + "\\015\\012";
    return out;
}

TEST(TmuxViewer, AReadThatAsksForTooMuchPaneWorkStopsTheViewer) {
    const std::string small = withChecksum("2x2,0,0,0"), big = withChecksum("1024x1024,0,0,0");
    std::string pairs, clears, reverse;
    for (int i = 0; i < 40; ++i) pairs += "\\033[?1049h\\033[?1049l", clears += "\\033[2J", reverse += "\\033M";
    const struct {
        const char* name;
        std::string window;  // the layout list-windows reports
        std::function<void(Reads&, int)> line;
    } cases[] = {
        {"a new large pane each, written into", "b25d,80x24,0,0,0",
         [](Reads& r, int n) {
             r.layout(0, withChecksum("1024x1024,0,0," + std::to_string(n + 1)));
             r.answerAll();  // the history capture makes the pane's terminal
             if (r.t.v.state() == TmuxViewer::State::running) r.output(std::uint64_t(n + 1), "x");
         }},
        {"alternate screen pairs into a large pane", big, [&](Reads& r, int) { r.output(0, pairs); }},
        {"erasing a large pane", big, [&](Reads& r, int) { r.output(0, clears); }},
        {"scrolling a large pane back", big, [&](Reads& r, int) { r.output(0, reverse); }},
        {"line feeds in margins of a large pane", big,
         [&](Reads& r, int n) {
             r.output(0, n ? "\\012\\012\\012\\012" : "\\033[?69h\\033[2;1000s\\033[1;1000r\\033[1000;2H");
         }},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.start(c.window);
        t.drain();
        t.v.handleOutput(0, "x");
        testsupport::LogCapture logs(log::destStderr);
        Reads reads{t};
        for (int n = 0; reads.reads <= 3 && t.v.state() == TmuxViewer::State::running; ++n) c.line(reads, n);
        EXPECT_EQ(t.v.state(), TmuxViewer::State::defunct) << c.name;
        EXPECT_EQ(reads.reads, 1) << c.name << ": within the first read";
        const auto text = logs.stderrText();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ":\n" << text;
        EXPECT_THAT(text, ::testing::HasSubstr("pane work of one read over its budget cells=")) << c.name;
        EXPECT_THAT(text, ::testing::HasSubstr(", becoming defunct")) << c.name;
    }
}

// zlib of `bytes` zero bytes, in base64.
std::string zerosPacked(std::size_t bytes) {
    const std::vector<unsigned char> zeros(bytes, 0);
    uLongf size = compressBound(uLong(bytes));
    std::vector<unsigned char> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, zeros.data(), uLong(bytes)), Z_OK);
    return apprt::base64Encode({reinterpret_cast<const char*>(packed.data()), size});
}

// Work no count by kind sees: each line (or capture) asks for many times a
// read's budget. It is fed in pieces and stops as soon as the budget is
// spent, inside a line and inside a repeated action, with one log line.
TEST(TmuxViewer, ALineOrBlockIsFedOnlyAsFarAsTheReadsWorkAllows) {
    const auto times = [](std::string_view unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    std::string graphemeRows;
    for (int row = 0; row < 8; ++row) graphemeRows += "\\015" + times("e\xcc\x81", 4096) + times("\\033[1G\\033[P", 50);
    const std::string image = "\\033_Ga=t,f=32,s=4000,v=4000,o=z,q=2,i=1;" + zerosPacked(64'000'000) + "\\033\\134";
    // Enough of an action that does next to nothing for its bytes alone to spend the budget.
    const std::string cheap = times("\\033[m", 2 * TmuxViewer::readWorkCells / (6 * WorkMeter::byte));
    const struct {
        const char* name;
        const char* size;
        std::string setup;  // an output line before the read
        std::string line;   // the read's one line
        bool capture = false;
    } cases[] = {
        {"wrapping in narrow left and right margins", "1024x1024", "\\033[?69h\\033[2;3s\\033[1024;2H",
         std::string(200'000, 'x')},
        {"the same in a capture reply", "1024x1024", "",
         "\\033[?69h\\033[2;3s\\033[1024;2H" + std::string(200'000, 'x'), true},
        {"deleting characters of a wide row", "4096x256", "", times("\\033[P", 20'000)},
        {"inserting characters into a wide row", "4096x256", "", times("\\033[@", 20'000)},
        // Each letter with a mark after it: a run shifts the row once, each mark makes a map entry.
        {"printing in insert mode", "4096x256", "\\033[4h", times("x\xcc\x81", 20'000)},
        {"a capture in insert mode", "4096x256", "", "\\033[4h" + times("x\xcc\x81", 100'000), true},
        {"graphemes moved by deleting characters", "4096x256", "", graphemeRows},
        {"reverse index at the top of a tall region", "1x4096", "\\033[2;4095r\\033[2;1H", times("\\033M", 20'000)},
        {"wrapping at the bottom of a tall region", "1x4096", "\\033[2;4095r\\033[4095;1H", std::string(20'000, 'x')},
        {"one repeat at the bottom of a tall region", "1x4096", "\\033[2;4095r\\033[4095;1H", "a\\033[65535b"},
        {"scroll ups on the alternate screen of a tall pane", "1x4096", "\\033[?1049h", times("\\033[65535S", 100)},
        // Each scroll hands one row of one cell to the history: its cost is the row's, not its cells'.
        {"scroll ups on the main screen of a tall pane", "1x4096", "", times("\\033[65535S", 100)},
        {"a large compressed image", "80x24", "", image},
        {"printing over a row of graphemes", "4096x256", times("e\xcc\x81", 4096), "\\033[H" + std::string(4096, 'x')},
        {"tabs across a wide row and back", "4096x256", "", times("\\033[4096I\\033[4096Z", 400)},
        {"actions that do next to nothing", "80x24", "", cheap},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.start(withChecksum(std::string(c.size) + ",0,0,0"));
        t.v.newRead();
        const bool captured = c.capture;
        // The primary screen's visible capture carries the line when `capture`.
        while (!t.v.queue().empty() && t.v.state() == TmuxViewer::State::running) {
            const auto& cmd = t.v.queue().front();
            if (captured && cmd.kind == TmuxViewer::Command::Kind::pane_visible && !cmd.alternate) break;
            t.v.newRead();
            t.reply("");
        }
        if (!captured) t.v.handleOutput(0, "\\033[?1049l" + c.setup);
        testsupport::LogCapture logs(log::destStderr);
        t.v.newRead();
        if (captured) t.reply(c.line);
        else t.next(Output{0, c.line});
        // A capture goes on over later reads until it has done what its bytes may ask.
        for (int reads = 0; t.v.carrying() && reads < 1000; ++reads) {
            EXPECT_LT(t.v.work().used, TmuxViewer::readWorkCells) << c.name;
            t.v.newRead();
            EXPECT_TRUE(acts(t.v.resume()).empty() || !t.v.carrying()) << c.name;
        }
        EXPECT_EQ(t.v.state(), TmuxViewer::State::defunct) << c.name;
        // The step that found the budget spent is charged too: at most a
        // row of 4096 clusters shifted, beside the cell-map slots walked.
        EXPECT_LT(t.v.work().used, 2 * TmuxViewer::readWorkCells + 4096 * WorkMeter::grapheme)
            << c.name << ": stopped within a step of the budget being spent";
        // One line from the viewer (the pane's own terminal may log its own).
        const auto text = logs.stderrText();
        std::size_t viewerLines = 0;
        for (std::size_t at = text.find("(terminal_tmux_viewer)"); at != std::string::npos;
             at = text.find("(terminal_tmux_viewer)", at + 1))
            ++viewerLines;
        EXPECT_EQ(viewerLines, 1u) << c.name << ":\n" << text;
        EXPECT_THAT(text, ::testing::HasSubstr("pane work of one read over its budget cells=")) << c.name;
    }
}

// A capture reply larger than a read may feed is tmux's normal answer for a
// long history: it goes in over the following reads, each within its
// budget, and the next command waits for its end. A caller that hands over
// the next notification meanwhile gets the rest fed first, as far as that
// read allows.
TEST(TmuxViewer, ACaptureLargerThanAReadIsFedOverTheFollowingReads) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "next notification before the rest" : "fed by resume");
        const int lines = interrupted ? 8'000 : 20'000;
        std::string history;
        for (int n = 1; n <= lines; ++n) {
            const std::string number = std::to_string(n);
            history += "\\033[3" + std::to_string(n % 8) + "m" + number + std::string(60 - number.size(), '.') + "\n";
        }
        Viewer t;
        t.start(withChecksum("120x40,0,0,0"));
        ASSERT_EQ(t.v.queue().front().kind, TmuxViewer::Command::Kind::pane_history);
        t.v.newRead();
        EXPECT_TRUE(t.reply(history).empty()) << "no command while the reply is being fed";
        EXPECT_TRUE(t.v.carrying());
        int reads = 1;
        std::vector<std::string> sent;
        if (interrupted) {
            t.v.newRead();
            sent = t.next(Output{0, "live"});
        } else {
            while (t.v.carrying()) {
                EXPECT_LT(t.v.work().used, TmuxViewer::readWorkCells);
                t.v.newRead();
                sent = acts(t.v.resume());
                EXPECT_TRUE(sent.empty() || !t.v.carrying());
                ++reads;
            }
            EXPECT_GT(reads, 2);
        }
        ASSERT_EQ(t.v.state(), TmuxViewer::State::running);
        EXPECT_FALSE(t.v.carrying());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_THAT(sent[0], ::testing::HasSubstr("capture-pane -p -e -C -q -t %0")) << "the visible capture next";
        Terminal& pane = *t.v.pane(0);
        // The scrollback ends with the history's last line and the blank row
        // the cursor was on; the screen is clear.
        const auto historyRows = std::uint32_t(pane.screen().pages.total_rows - pane.rows);
        ASSERT_GE(historyRows, 2u);
        const std::string last = std::to_string(lines);
        EXPECT_EQ(rowText(pane, historyRows - 2, PointTag::history), last + std::string(60 - last.size(), '.'));
        EXPECT_EQ(rowText(pane, historyRows - 1, PointTag::history), "");
        EXPECT_EQ(rowText(pane, 0), interrupted ? "live" : "");
    }
}

TEST(TmuxViewer, OrdinarySessionsStayWithinTheReadBudget) {
    // Fifty windows of 300x80, captured full, then all resized and cleared in one read.
    Viewer many;
    many.next(BlockEnd{""});
    many.next(SessionChanged{1, "s"});
    many.reply("3.3a\n");
    std::string windows;
    for (int w = 0; w < 50; ++w)
        windows += "$1 @" + std::to_string(w) + " 300 80 " + withChecksum("300x80,0,0," + std::to_string(w)) + "\n";
    many.reply(windows);
    while (!many.v.queue().empty()) {
        many.v.newRead();
        const auto& c = many.v.queue().front();
        many.reply(c.kind == TmuxViewer::Command::Kind::pane_visible ? screenText(300, 80) : "");
    }
    Reads reads{many};
    for (int w = 0; w < 50; ++w) reads.layout(std::uint64_t(w), withChecksum("296x78,0,0," + std::to_string(w)));
    for (int w = 0; w < 50; ++w) reads.output(std::uint64_t(w), "\\033[H\\033[2J$ ");
    EXPECT_EQ(reads.reads, 1);
    EXPECT_EQ(many.v.pane(0)->cols, 296);
    EXPECT_EQ(many.v.pane(49)->cols, 300) << "past the read's resizes a pane keeps its size for now";
    for (int w = 0; w < 50; ++w) reads.output(std::uint64_t(w), screenText(296, 78));
    EXPECT_EQ(many.v.state(), TmuxViewer::State::running);
    EXPECT_EQ(many.v.pane(49)->cols, 296);

    // `less` in a 500x200 pane: far more work over all its reads than one read may do.
    Viewer less;
    less.start(withChecksum("500x200,0,0,0"));
    less.drain();
    Reads lessReads{less};
    lessReads.output(0, "\\033[?1049h\\033[?1h\\033=");
    for (int page = 0; page < 400; ++page) {
        lessReads.output(0, screenText(120, 199) + ":\\033[K");
        lessReads.output(0, "\\033[H\\033M" + std::string(120, 'b') + "\\033[200;1H\\015\\033[K:");
    }
    lessReads.output(0, "\\015\\033[K\\033[?1l\\033>\\033[?1049l");
    EXPECT_EQ(less.v.state(), TmuxViewer::State::running);
    EXPECT_GT(lessReads.reads, 20);
}

// A written pane takes each layout's size in the read that brings it, as far
// as the read's resizes go: a size larger than a read may resize waits, and
// the pane ends at tmux's size even if it prints nothing more.
TEST(TmuxViewer, APaneTakesItsLayoutSizeWithinTheReadsResizes) {
    Viewer t;
    t.start("b25d,80x24,0,0,0");
    t.drain();
    t.v.handleOutput(0, "x");
    t.v.newRead();
    for (int n = 0; n < 1000; ++n)
        t.next(LayoutChange{0, withChecksum(n % 2 ? "1024x1024,0,0,0" : "2x2,0,0,0"),
                            withChecksum(n % 2 ? "1024x1024,0,0,0" : "2x2,0,0,0"), "*"});
    t.next(LayoutChange{0, withChecksum("30x10,0,0,0"), withChecksum("30x10,0,0,0"), "*"});
    EXPECT_EQ(t.v.work().used, 0u) << "layouts alone build nothing";
    EXPECT_EQ(t.v.pane(0)->cols, 30);
    EXPECT_EQ(t.v.pane(0)->rows, 10);
    EXPECT_EQ(t.v.work().resized, 2u * 80 * 24 + 2u * 30 * 10) << "to 2x2 and to 30x10, both screens, once each";
    t.v.handleOutput(0, "y");
    EXPECT_EQ(rowText(*t.v.pane(0), 0), "xy");
    EXPECT_EQ(t.v.state(), TmuxViewer::State::running);
    // Written into after every change: a pane larger than a read may resize stops the viewer.
    testsupport::LogCapture logs(log::destStderr);
    Reads reads{t};
    for (int n = 0; n < 2000 && t.v.state() == TmuxViewer::State::running; ++n) {
        reads.layout(0, withChecksum(n % 2 ? "1024x1024,0,0,0" : "2x2,0,0,0"));
        reads.output(0, "x");
    }
    EXPECT_EQ(t.v.state(), TmuxViewer::State::defunct);
    EXPECT_EQ(reads.reads, 1);
    EXPECT_EQ(t.v.pane(0)->cols, 2) << "not resized to the large size";
    EXPECT_THAT(logs.stderrText(), ::testing::HasSubstr("pane work of one read over its budget"));
}

TEST(TmuxViewer, OutsideTextInTheLogIsCut) {
    const std::string huge(2'000'000, 'x');
    const struct {
        const char* name;
        std::function<void(Viewer&)> feed;
        std::string logged;  // the start of the message, then the cut text
    } cases[] = {
        {"version", [&](Viewer& t) { t.reply("3.3 " + huge); }, "failed to parse tmux version: 3.3 xxx"},
        {"list-windows line", [&](Viewer& t) { t.reply("$1 @0 80 24 " + huge + " x\n"); },
         "failed to parse list-windows line: $1 @0 80 24 xxx"},
        {"list-panes line",
         [&](Viewer& t) {
             t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n");
             for (int i = 0; i < 4; ++i) t.reply("");
             t.reply("%0;" + huge + "\n");
         },
         "failed to parse list-panes line: %0;xxx"},
        {"layout",
         [&](Viewer& t) {
             t.reply("$1 @0 80 24 b25d,80x24,0,0,0\n");
             t.drain();
             const std::string junk = "b25d," + std::string(200'000, '9');
             t.next(LayoutChange{0, junk, junk, "*"});
         },
         "failed to parse window layout id=0 layout=b25d,999"},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.next(BlockEnd{""});
        t.next(SessionChanged{1, "s"});
        if (std::string_view(c.name) != "version") t.reply("3.3a");
        testsupport::LogCapture logs(log::destStderr);
        c.feed(t);
        EXPECT_EQ(t.v.state(), TmuxViewer::State::defunct) << c.name;
        const auto text = logs.stderrText();
        EXPECT_THAT(text, ::testing::HasSubstr(c.logged)) << c.name;
        EXPECT_THAT(text, ::testing::ContainsRegex("[0-9x]\\.\\.\\. \\([0-9]+ bytes\\)\n")) << c.name;
        for (const auto& line : logs.stderrLines()) EXPECT_LT(line.size(), 400u) << c.name;
    }
}

TEST(TmuxViewer, ABurstOfOneEventIsLoggedOnceWithACount) {
    std::string windows;
    for (int w = 0; w < 256; ++w)
        windows += "$1 @" + std::to_string(w) + " 80 24 " + withChecksum("80x24,0,0," + std::to_string(w)) + "\n";
    const std::string l = withChecksum("80x24,0,0,0");
    const struct {
        const char* name;
        Notification event;
        std::string first, count;
    } cases[] = {
        {"untracked pane", Output{4200, "x"}, "received output for untracked pane id=4200\n",
         "received output for untracked pane id=... 999 more times\n"},
        {"unknown window", LayoutChange{999, l, l, "*"}, "layout change for unknown window id=999\n",
         "layout change for unknown window id=... 999 more times\n"},
        {"layout changes of 256 windows", LayoutChange{0, l, l, "*"}, "",
         "tmux viewer action=.windows... 999 more times\n"},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.next(BlockEnd{""});
        t.next(SessionChanged{1, "s"});
        t.reply("3.3a");
        t.reply(windows);
        t.drain();
        testsupport::LogCapture logs(log::destStderr);
        t.v.newRead();
        int repeats = 0;
        for (int i = 0; i < 1000; ++i)
            for (const auto& a : t.v.next(c.event)) repeats += a.tag == A::windows && a.repeat;
        EXPECT_EQ(repeats, c.first.empty() ? 999 : 0) << c.name << ": the io side logs the first windows action only";
        t.v.newRead();
        EXPECT_EQ(logs.stderrText(), (c.first.empty() ? "" : "info(terminal_tmux_viewer): " + c.first) +
                                         "info(terminal_tmux_viewer): " + c.count)
            << c.name;
    }
}

// Once the viewer no longer follows, whatever still comes, of any kind and
// over any number of reads, is one burst: its line, and the count when the
// viewer goes. The io side logs none of it.
TEST(TmuxViewer, WhatComesOnceItNoLongerFollowsIsOneBurst) {
    testsupport::LogCapture logs(log::destStderr);
    auto t = std::make_unique<Viewer>();
    t->start("b25d,80x24,0,0,0");
    t->v.stopFollowing({});
    const Notification kinds[] = {WindowAdd{1}, Output{0, "x"}, BlockEnd{""}, LayoutChange{0, "x", "x", "*"}};
    for (int read = 0; read < 100; ++read) {
        t->v.newRead();
        for (const auto& n : kinds) {
            EXPECT_TRUE(t->v.repeatsLastNotification(n));
            EXPECT_TRUE(t->next(n).empty());
        }
    }
    EXPECT_THAT(logs.stderrLines(), ::testing::ElementsAre("info(terminal_tmux_viewer): received notification in "
                                                           "defunct state, ignoring"));
    t.reset();
    EXPECT_EQ(logs.stderrLines().back(),
              "info(terminal_tmux_viewer): received notification in defunct state, ignoring... 399 more times");
}

// A viewer with one 20x5 pane (id 0), its captures answered empty.
struct OnePane : Viewer {
    OnePane() {
        start(withChecksum("20x5,0,0,0"));
        drain();
    }
    Terminal& term() { return *v.pane(0); }
    std::string line(std::uint32_t y) { return rowText(term(), y); }
};

TEST(TmuxPanes, OutputIsUnescapedAndFedAcrossNotifications) {
    OnePane p;
    p.v.handleOutput(0, "\\033[1mX\\134");
    EXPECT_EQ(p.line(0), "X\\");
    EXPECT_TRUE(p.term().screen().cursor.style.flags & Style::bold);
    p.v.handleOutput(0, "\\033[");
    p.v.handleOutput(0, "1m");
    EXPECT_EQ(p.line(0), "X\\1m") << "an unfinished sequence is dropped at the end of a notification";
    testsupport::LogCapture logs(log::destStderr);
    p.v.handleOutput(42, "x");
    EXPECT_THAT(logs.stderrText(), ::testing::HasSubstr("received output for untracked pane id=42"));
}

// Every cell word and row flag of both screens, the cursor and the active screen.
std::string paneState(Terminal& t) {
    std::string out = "screen " + std::to_string(int(t.screens.active_key)) + " cursor " +
                      std::to_string(t.screen().cursor.x) + "," + std::to_string(t.screen().cursor.y) + "\n";
    for (const ScreenKey key : {ScreenKey::primary, ScreenKey::alternate}) {
        Screen* s = t.screens.get(key);
        if (!s) continue;
        for (PageNode* n = s->pages.first; n; n = n->next) {
            Page& page = n->page();
            for (std::size_t y = 0; y < page.size.rows; ++y) {
                const Row* row = page.getRow(y);
                out += std::to_string(row->word >> 32) + ":";
                const Cell* cells = page.getCells(row);
                for (std::size_t x = 0; x < page.size.cols; ++x) out += " " + std::to_string(cells[x].word);
                out += "\n";
            }
        }
    }
    return out;
}

// A line of output whose work goes past where the lock's hold is due to end is carried to the
// next hold and goes on there (the command in flight is not sent again), or is fed to its end
// when the next notification comes first: either way the pane ends as the line fed whole leaves it.
TEST(TmuxPanes, ALineFedOverSeveralHoldsEndsAsOneFedWhole) {
    std::string line;
    for (int i = 0; i < 6; ++i)
        line += "ab\\033[3" + std::to_string(i) + "mc\\033[150b\\015\\012\\033[?1049hxyz\\033[900b\\033[?1049l" +
                "\\033[2;3H\\033[4mq\\033[3000b\\033[0m\\033[S end";
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "the next notification before the rest" : "fed by resume");
        OnePane whole, sliced;
        for (OnePane* p : {&whole, &sliced})
            ASSERT_EQ(p->next(WindowAdd{1}), std::vector<std::string>{"command:" + std::string(listWindowsCmd)});
        whole.next(Output{0, line});
        if (interrupted) whole.next(Output{0, "more"});

        WorkMeter hold;
        const auto freshHold = [&] {
            hold = WorkMeter{};
            hold.pauseAt = 4000;
        };
        freshHold();
        sliced.v.meteringHoldsWith(&hold);
        EXPECT_TRUE(sliced.next(Output{0, line}).empty());
        int holds = 1;
        if (interrupted) {
            ASSERT_TRUE(sliced.v.carrying());
            freshHold();
            sliced.v.newRead();
            EXPECT_TRUE(sliced.next(Output{0, "more"}).empty()) << "the command in flight is not sent again";
        }
        while (sliced.v.carrying() && holds < 1000) {
            freshHold();
            sliced.v.newRead();
            EXPECT_TRUE(acts(sliced.v.resume()).empty()) << "the command in flight is not sent again";
            ++holds;
        }
        sliced.v.meteringHoldsWith(nullptr);
        EXPECT_GT(holds, interrupted ? 0 : 4);
        ASSERT_EQ(sliced.v.state(), TmuxViewer::State::running);
        EXPECT_FALSE(sliced.v.carrying());
        EXPECT_EQ(paneState(sliced.term()), paneState(whole.term()));
        // The reply to the command in flight is still the one awaited.
        EXPECT_EQ(sliced.v.queue().front().kind, TmuxViewer::Command::Kind::list_windows);
    }
}

TEST(TmuxPanes, NoRepliesLeaveAPane) {
    OnePane p;
    p.v.handleOutput(0, "\\033[c\\033[6n\\033[>q");
    EXPECT_EQ(p.line(0), "");
    EXPECT_TRUE(p.v.queue().empty());
}

// Raw bytes in tmux's escaped form: control bytes and the backslash as "\ooo".
std::string escaped(std::string_view raw) {
    std::string out;
    for (const unsigned char c : raw) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        out += c < 0x20 || c == '\\' ? std::string(octal) : std::string(1, char(c));
    }
    return out;
}

// Work a read can pay for is done as on a terminal that counts nothing.
TEST(TmuxPanes, ChargedWorkWithinTheBudgetIsDoneAsAnywhere) {
    const std::string g = "e\xcc\x81";
    const struct {
        const char* name;
        std::string raw;
        std::uint64_t work;  // beyond the bytes
    } cases[] = {
        {"printing over graphemes", g + g + g + g + g + "\r" + "ab\x1b[2Cc" + g + "\x1b[1;4Hd",
         4 * WorkMeter::graphemeEntry},
        {"tabs forward and back", "x\x1b[2Ia\x1b[9Ib\x1b[2Zc\x1b[9Zd\x1b[2;3H\x1b[3g\x1bH\x1b[2;1H\x1b[I\x1b[Ie\x1b[Zf",
         32 * WorkMeter::tabColumn},  // the two walks across the second row alone
        {"actions that do next to nothing",
         "\x1b[1mab\x1b[m\x1b[Hc\x1b[?25l\x1b"
         "7\x1b[3;3Hd\x1b"
         "8e\x1b[m",
         0},
    };
    for (const auto& c : cases) {
        OnePane p;
        p.v.newRead();
        p.v.handleOutput(0, "\\033[?1049l" + escaped(c.raw));
        EXPECT_EQ(p.v.state(), TmuxViewer::State::running) << c.name;
        const std::uint64_t bytes = escaped("\x1b[?1049l" + c.raw).size();
        EXPECT_GE(p.v.work().used, bytes * WorkMeter::byte + c.work) << c.name << ": charged";
        quorrel::testing::Term ref(20, 5);
        Stream<TerminalStreamHandler> stream(std::pmr::new_delete_resource());
        stream.handler.terminal = &ref.t;
        stream.nextSlice({reinterpret_cast<const std::uint8_t*>(c.raw.data()), c.raw.size()});
        for (std::uint32_t y = 0; y < 5; ++y) EXPECT_EQ(p.line(y), ref.text(y)) << c.name << ", row " << y;
        EXPECT_EQ(p.term().screen().cursor.x, ref.cur().x) << c.name;
        EXPECT_EQ(p.term().screen().cursor.y, ref.cur().y) << c.name;
    }
}

TEST(TmuxPanes, HistoryCaptureFillsTheScrollback) {
    OnePane p;
    ASSERT_TRUE(p.v.loadPaneHistory(false, 0, "a\r\nb\nc"));
    EXPECT_EQ(rowText(p.term(), 0, PointTag::history), "");  // the empty first capture pushed one blank line
    EXPECT_EQ(rowText(p.term(), 1, PointTag::history), "a");
    EXPECT_EQ(rowText(p.term(), 2, PointTag::history), "b");
    EXPECT_EQ(rowText(p.term(), 3, PointTag::history), "c");
    for (std::uint32_t y = 0; y < 5; ++y) EXPECT_EQ(p.line(y), "") << y;
    EXPECT_EQ(p.term().screen().cursor.x, 0);
    EXPECT_EQ(p.term().screen().cursor.y, 0);
}

// A pane printing while the viewer attaches: output tmux sent before the
// reply to the pane's history capture is in that capture (and in the
// visible one after it), so the pane holds each line once, as tmux does.
TEST(TmuxPanes, OutputBeforeAPanesCapturesIsNotFedTwice) {
    Viewer t;
    t.start(withChecksum("20x5,0,0,0"));
    ASSERT_EQ(t.v.queue().front().kind, TmuxViewer::Command::Kind::pane_history);
    // tmux printed l1 to l8 on its 5-row pane, then ran the captures.
    t.next(Output{0, "l1\\015\\012l2\\015\\012l3\\015\\012l4"});
    t.next(Output{0, "\\015\\012l5\\015\\012l6\\015\\012l7\\015\\012l8\\015\\012"});
    t.reply("l1\nl2\nl3\nl4");
    t.reply("l5\nl6\nl7\nl8\n");
    t.drain();
    Terminal& pane = *t.v.pane(0);
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < pane.screen().pages.total_rows; ++y)
        rows.push_back(rowText(pane, y, PointTag::screen));
    EXPECT_THAT(rows, ::testing::ElementsAre("l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", ""));
}

// A capture of the screen a pane is not on fills that screen and leaves the
// pane where it was: live output that comes before the pane's state (a new
// pane's list-panes, after every pane's captures) lands on the screen it
// was shown on.
TEST(TmuxPanes, VisibleCaptureOnTheAlternateScreen) {
    OnePane p;
    ASSERT_EQ(p.term().screens.active_key, ScreenKey::primary) << "the startup captures leave the primary screen";
    p.v.handleOutput(0, "primary");
    ASSERT_TRUE(p.v.loadPaneVisible(true, 0, "\\033[1mone\\\\\ntwo"));
    EXPECT_EQ(p.term().screens.active_key, ScreenKey::primary);
    p.v.handleOutput(0, "!");
    EXPECT_EQ(p.line(0), "primary!") << "live output lands on the screen the pane is on";
    ASSERT_TRUE(p.term().switchScreen(ScreenKey::alternate));
    EXPECT_EQ(p.line(0), "one\\") << "captures are escaped like output, with the backslash doubled";
    EXPECT_EQ(p.line(1), "two") << "captured lines start at the left margin";
}

TEST(TmuxPanes, APaneTerminalIsMadeByItsFirstCaptureAndKeepsLittleScrollback) {
    Viewer t;
    t.start(withChecksum("300x1,0,0,0"));
    EXPECT_EQ(t.v.pane(0), nullptr);
    t.v.handleOutput(0, "x");
    EXPECT_EQ(t.v.pane(0), nullptr) << "output before the pane's history capture is in that capture";
    t.reply("");
    std::string feeds;
    for (int i = 0; i < 5000; ++i) feeds += "x\\012";
    t.v.handleOutput(0, feeds);
    ASSERT_NE(t.v.pane(0), nullptr);
    const PageList& pages = t.v.pane(0)->screen().pages;
    EXPECT_EQ(pages.cols, 300);
    EXPECT_LT(pages.total_rows, 2000u) << "scrollback is held to its byte limit, not 5,000 rows";
}

// A kitty transmission of a 50x50 RGBA image (10,000 bytes) with id `id`.
std::string image(int id) {
    return "\\033_Ga=t,f=32,s=50,v=50,q=2,i=" + std::to_string(id) + ";" + std::string(13332, 'A') + "AA==\\033\\134";
}

TEST(TmuxPanes, ThePaneTerminalsShareOneImageBudget) {
    TmuxViewer v{TerminalHandle{}, std::pmr::get_default_resource(), 25'000};
    auto acts = [&v](const Notification& n) { return v.next(n).size(); };
    acts(BlockEnd{""});
    acts(SessionChanged{1, "s"});
    acts(BlockEnd{"3.3a"});
    acts(BlockEnd{"$1 @0 80 24 " + withChecksum("80x24,0,0{20x24,0,0,0,19x24,21,0,1,39x24,41,0,2}") + "\n"});
    while (!v.queue().empty()) acts(BlockEnd{""});
    v.handleOutput(0, image(1));
    v.handleOutput(1, "\\033[?1049h" + image(1));  // on the alternate screen
    EXPECT_EQ(v.imageBudget().used, 20'000u);
    v.handleOutput(2, image(1));
    EXPECT_EQ(v.imageBudget().used, 20'000u) << "a third image is over the shared limit";
    EXPECT_TRUE(v.pane(2)->screen().kitty_images.store.images().empty());
    v.handleOutput(0, image(2));
    EXPECT_EQ(v.imageBudget().used, 20'000u) << "a pane makes room among its own images";
    v.setImageLimit(10'000);
    EXPECT_LE(v.imageBudget().used, 10'000u);
    v.handleOutput(1, "\\033c");  // a full reset keeps the pane in the budget
    v.handleOutput(1, image(3));
    EXPECT_EQ(v.imageBudget().used, 10'000u);
    acts(SessionChanged{2, "other"});
    EXPECT_EQ(v.imageBudget().used, 0u) << "the panes' images went with them";
}

std::string paneLine(std::string_view id, std::string_view flags13, std::string_view tabs,
                     std::string_view cursor = "3;2", std::string_view alt = "0", std::string_view region = "0;4") {
    std::string flags;
    for (char c : flags13) flags += std::string(1, c) + ";";
    return std::string(id) + ";" + std::string(cursor) + ";1;bar;red;1;" + std::string(alt) + ";0;0;" + flags +
           std::string(region) + ";" + std::string(tabs);
}

TEST(TmuxPanes, ListPanesStateIsApplied) {
    OnePane p;
    // A second pane queues its captures and a list-panes to answer.
    p.v.next(LayoutChange{0, withChecksum("20x5,0,0{10x5,0,0,0,9x5,11,0,1}"),
                          withChecksum("20x5,0,0{10x5,0,0,0,9x5,11,0,1}"), ""});
    for (int i = 0; i < 4; ++i) p.reply("");  // pane 1's captures
    const std::string line = paneLine("%0", "1111111111111", "2,4,x,8,99") + "\n" +
                             paneLine("%1", "0000000000000", "") + "\n" + paneLine("%77", "1111111111111", "") + "\n";
    ASSERT_TRUE(p.reply(line).empty());
    Terminal& t = p.term();
    EXPECT_EQ(t.screen().cursor.x, 3);
    EXPECT_EQ(t.screen().cursor.y, 2);
    EXPECT_EQ(t.screen().cursor.cursor_style, CursorStyle::bar);
    for (Mode m : {Mode::insert, Mode::bracketed_paste, Mode::mouse_sgr, Mode::origin, Mode::cursor_visible})
        EXPECT_TRUE(t.modes.get(m)) << int(m);
    EXPECT_TRUE(t.tabstops.get(2) && t.tabstops.get(4) && t.tabstops.get(8));
    EXPECT_FALSE(t.tabstops.get(9) || t.tabstops.get(0)) << "only the listed stops";
    Terminal& other = *p.v.pane(1);
    EXPECT_FALSE(other.modes.get(Mode::wraparound)) << "a 0 flag clears";
    for (std::uint16_t c = 0; c < other.cols; ++c) EXPECT_FALSE(other.tabstops.get(c));
    EXPECT_EQ(p.v.state(), TmuxViewer::State::running) << "an untracked pane's line is skipped";
}

// A pane printing while the viewer attaches, after its visible capture and
// before the list-panes that tells its cursor: a reply loses the capture's
// blank rows, so the viewer cannot know that tmux's cursor is on the row
// below "b" (it takes the start of that row meanwhile). Once the cursor is
// known the screen is captured again and loaded around it, and the pane
// ends as tmux shows it.
TEST(TmuxPanes, OutputBeforeANewPanesCursorIsKnownIsCapturedAgain) {
    for (const bool printed : {true, false}) {
        SCOPED_TRACE(printed ? "printed before its state" : "quiet until its state");
        Viewer t;
        t.start(withChecksum("20x5,0,0,0"));
        t.reply("");      // history
        t.reply("a\nb");  // visible, as a reply holds it: tmux's cursor is at the start of row 2
        if (printed) {
            t.next(Output{0, "c\\015\\012"});
            EXPECT_EQ(rowText(*t.v.pane(0), 2), "c") << "lines printed go below the captured ones meanwhile";
        }
        t.reply("");  // alternate history
        t.reply("");  // alternate visible
        const auto after = t.reply(paneLine("%0", "0100000000000", "", printed ? "0;3" : "0;2", "0", "0;4"));
        if (!printed) {
            EXPECT_TRUE(after.empty());
            continue;
        }
        ASSERT_EQ(after, std::vector<std::string>{"command:capture-pane -p -e -C -q -t %0\n"});
        t.next(Output{0, "d"});  // after the state, before the capture's reply
        EXPECT_TRUE(t.reply("a\nb\nc\nd").empty());
        EXPECT_TRUE(t.v.queue().empty());
        t.next(Output{0, "e"});
        const std::vector<std::string> want = {"a", "b", "c", "de", ""};
        for (std::uint32_t y = 0; y < 5; ++y) EXPECT_EQ(rowText(*t.v.pane(0), y), want[y]) << y;
    }
}

TEST(TmuxPanes, ListPanesRejectsMalformedLinesAndBadRegions) {
    const struct {
        std::string line;
        bool defunct;
    } cases[] = {
        {"%0;1;2", true},                                                       // too few fields
        {paneLine("%0", "0000000000000", "1;2"), true},                         // a ';' in the tabs field
        {paneLine("0", "0000000000000", ""), true},                             // no '%'
        {paneLine("%0", "0000000000000", "", "x;1"), true},                     // a cursor that is no number
        {paneLine("%0", "0000000000000", "", "50;50", "0", "3;1"), false},      // cursor and region ignored
        {paneLine("%0", "0000000000000", "", "50;50", "0", "0;70000"), false},  // region below the grid ignored
    };
    for (const auto& c : cases) {
        OnePane p;
        p.v.next(LayoutChange{0, withChecksum("20x5,0,0{10x5,0,0,0,9x5,11,0,1}"),
                              withChecksum("20x5,0,0{10x5,0,0,0,9x5,11,0,1}"), ""});
        for (int i = 0; i < 4; ++i) p.reply("");
        p.v.handleOutput(0, "");  // now at its new size
        const auto before = p.term().scrolling_region;
        p.reply(c.line + "\n");
        EXPECT_EQ(p.v.state() == TmuxViewer::State::defunct, c.defunct) << c.line;
        if (!c.defunct) {
            EXPECT_EQ(p.term().scrolling_region, before) << c.line;
            EXPECT_EQ(p.term().screen().cursor.x, 0) << c.line;
        }
    }
}

}  // namespace
}  // namespace quorrel::tmux
