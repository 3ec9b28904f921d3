// A tmux control-mode session that the terminal does not follow (a job in
// the background) swallows what the screen would have shown meanwhile, the
// shell's echo among it: once the session ends it is shown as ordinary
// output, in order, its replies stamped as when it was read; past its limit
// the rest of the string is plain output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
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

// A road whose terminal a shell holds: every entry into control mode comes
// from a job and is not followed.
struct JobRoad : RoadSession {
    std::shared_ptr<GroupHolds> owner = std::make_shared<GroupHolds>();
    explicit JobRoad(std::uint16_t cols = 40, std::uint16_t rows = 6) : RoadSession(cols, rows) {
        handler().ptyOwner = owner;
    }
    IoStreamHandler& handler() { return termio->stream.handler; }
    void feed(std::string_view s) { termio->processOutput(bytes(s)); }
    // The screen's rows and where the cursor is.
    std::string screen() {
        std::string text = parts.screenText();
        std::lock_guard lock(parts.state.mutex);
        const Cursor& c = parts.terminal.screen().cursor;
        return text + " @" + std::to_string(c.x) + "," + std::to_string(c.y);
    }
};

// The screen the same reads leave with no session in them.
std::string screenWithoutSessions(const std::vector<std::string>& reads, std::uint16_t cols = 40,
                                  std::uint16_t rows = 6) {
    std::string all;
    for (const auto& r : reads) all += r;
    for (std::size_t at; (at = all.find(enterControl)) != std::string::npos;) all.erase(at, enterControl.size());
    JobRoad plain(cols, rows);
    plain.feed(all);
    return plain.screen();
}

std::vector<std::string> typedOneByOne(const std::string& first, const std::string& keys, const std::string& last) {
    std::vector<std::string> reads{first};
    for (char k : keys) reads.emplace_back(1, k);
    reads.push_back(last);
    return reads;
}

TEST(SwallowedOutput, WhatASessionNotFollowedSwallowedIsShownOnceItEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        const char* whileOpen;  // the screen's first row before the last read
    };
    const Case cases[] = {
        {"the echo of keys typed meanwhile", typedOneByOne("$ " + enterControl, "aaaaaaaaaa", "\x1b\\"), "$"},
        // tmux with passthrough: the job's entry went out as the line was
        // entered, the next prompt fell inside, then tmux moved on.
        {"tmux drawing through it", {"$ true", enterControl + "\r\n$ ", "\x1b[?25ht"}, "$ true"},
        {"a string cancelled",
         {"$ " + enterControl + "ls\r\n",
          "\x18"
          "done"},
         "$"},
        {"the next entry ends it", {enterControl + "one ", enterControl + "two", "\x1b\\ three"}, "one"},
        {"a character split between reads", {"$ " + enterControl + "\xc3", "\xa9t\xe2\x82", "\xac!", "\x1b\\"}, "$"},
        {"a character cut by the end", {enterControl + "x\xc3", "\x1b\\y"}, ""},
        {"a query after it", {"$ " + enterControl + "ls", "\r\n\x1b[6n"}, "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRoad road;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            if (i + 1 == c.reads.size()) {
                const std::string text = road.parts.screenText();
                EXPECT_EQ(text.substr(0, text.find('|')), c.whileOpen);
            }
            road.feed(c.reads[i]);
        }
        EXPECT_EQ(road.screen(), screenWithoutSessions(c.reads));
        EXPECT_EQ(road.handler().tmuxViewer, nullptr);
    }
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

// A query among what was swallowed is answered as when it was read: with
// that read's start, group (asked of the kernel then, when the reader did
// not tell it) and line mode, so the io thread drops it by the same rules;
// nothing is answered while the session is open, and what follows its end
// carries its own read's stamp.
TEST(SwallowedOutput, RepliesToWhatWasSwallowedCarryTheStampOfTheirRead) {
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
    const std::string first = "\x05" + enterControl + "\x05", second = "\x05", third = "\x1b\\\x05";
    road.handler().outputGroup = 100;
    road.handler().outputCanonical = true;
    road.feed(first);
    EXPECT_THAT(stamps(), ::testing::ElementsAre(Stamp{0, 100, true}));
    road.handler().outputGroup = 0;  // not told: the kernel says 300
    road.handler().outputCanonical = false;
    road.owner->group = 300;
    road.feed(second);
    EXPECT_TRUE(stamps().empty());
    road.handler().outputGroup = 200;
    road.owner->group = 400;
    road.feed(third);
    const std::uint64_t secondAt = first.size(), thirdAt = first.size() + second.size();
    EXPECT_THAT(stamps(),
                ::testing::ElementsAre(Stamp{0, 100, true}, Stamp{secondAt, 300, false}, Stamp{thirdAt, 200, false}));
    road.feed("\x05");
    EXPECT_THAT(stamps(), ::testing::ElementsAre(Stamp{thirdAt + third.size(), 200, false}));
}

// A session that outgrows its limit (bytes and reads together) is given up:
// what it held is shown and the rest of its string is plain output as it
// comes, though it never ends; nothing is lost and the end is harmless.
TEST(SwallowedOutput, PastItsLimitASessionIsGivenUpAndItsStringIsPlainOutput) {
    testsupport::LogCapture logs(log::destStderr);
    JobRoad road;
    road.handler().base.dcs.max_bytes = 2048;
    std::vector<std::string> reads{"$ " + enterControl};
    road.feed(reads[0]);
    int shownAt = -1;
    for (int i = 0; i < 200; ++i) {
        reads.push_back("line " + std::to_string(i) + "\r\n");
        road.feed(reads.back());
        const bool shown = road.screen() == screenWithoutSessions(reads);
        if (shownAt < 0 && shown) shownAt = i;
        if (shownAt >= 0) {
            EXPECT_TRUE(shown) << "read " << i;
        }
    }
    EXPECT_GT(shownAt, 20) << "held while within the limit";
    EXPECT_LT(shownAt, 200);
    reads.push_back("\x1b\\end");
    road.feed(reads.back());
    EXPECT_EQ(road.screen(), screenWithoutSessions(reads));
    const auto lines = logs.stderrLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "info(io_handler): tmux control mode session not followed outgrew its limit, showing it "
                         "as output"),
              1);
}

// What is held stays within the limit: a stamp per read counts, and once
// past it, more is dropped while nobody shows what waits. It comes out a
// read's run at a time and its memory goes once all is shown.
TEST(SwallowedOutput, WhatIsHeldStaysWithinItsLimitAndComesOutByRead) {
    SwallowedOutput held;
    std::uint64_t read = 0;
    while (held.hold(bytes("x"), {read, 1, false}, 1000)) ++read;
    EXPECT_GT(read, 10u);
    EXPECT_LE(held.weight(), 1000u + 64u);
    EXPECT_TRUE(held.due()) << "past the limit all is due";
    const std::size_t weight = held.weight();
    EXPECT_FALSE(held.hold(bytes(std::string(100, 'y')), {read + 1, 1, false}, 1000));
    EXPECT_EQ(held.weight(), weight);

    SwallowedOutput runs;
    EXPECT_TRUE(runs.hold(bytes("ab"), {7, 1, true}, 1000));
    EXPECT_TRUE(runs.hold(bytes("cd"), {7, 1, true}, 1000));
    EXPECT_TRUE(runs.hold(bytes("ef"), {9, 2, false}, 1000));
    EXPECT_FALSE(runs.due()) << "held until the session ends";
    runs.release();
    auto run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "abcd");
    EXPECT_EQ(run.stamp.readAt, 7u);
    runs.shown(1);
    run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "bcd");
    runs.shown(3);
    run = runs.next();
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "ef");
    EXPECT_EQ(run.stamp.group, 2);
    runs.shown(2);
    EXPECT_FALSE(runs.due());
    EXPECT_TRUE(runs.empty());
}

// Showing a large swallow costs what parsing it live would: line feeds at the
// bottom of a region with margins, over several holds with the mutex let go
// between them, and the screen ends as without the session.
TEST(SwallowedOutput, ALargeSwallowIsShownOverSeveralHolds) {
    const std::string setup = "\x1b[?69h\x1b[2;99s\x1b[50;2H";
    std::string swallowed;
    for (int i = 0; i < 8000; ++i) swallowed += "line " + std::to_string(i) + "\n";
    const std::vector<std::string> reads{setup + enterControl, swallowed, "\x1b\\end"};
    JobRoad road(100, 50);
    road.feed(reads[0]);
    road.feed(reads[1]);
    const int before = road.parts.rendererWakeup.count;
    road.feed(reads[2]);
    EXPECT_GE(road.parts.rendererWakeup.count - before, 4) << "shown in one or two holds";
    EXPECT_EQ(road.screen(), screenWithoutSessions(reads, 100, 50));
}

}  // namespace
}  // namespace quorrel::testing
