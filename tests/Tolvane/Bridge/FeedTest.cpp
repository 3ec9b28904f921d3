/*
 * Runs a Feed against a fake command line tool or a fixture file and compares the signals it emits
 * with short event texts. The tool is steered through environment variables and files, which have
 * to be in place before the launch that should see them. Signals are recorded on the main thread
 * while its event loop turns, whereas log lines go through a lock. Restarts, interval switches and
 * beats run on a manual clock, so a test waits until the delay is listed there, then advances the
 * clock. The later tests replay fixtures through the same harness.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "Tolvane/Bridge/Feed.h"
#include "support/FakeTool.h"
#include "support/ManualFeedClock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ManualFeedClock;
using testing::waitUntil;

using testing::fakeTool;
using testing::readFile;

// `data` is pasted in unquoted, so it must be JSON text. The ts of 1 is positive, which a fixture
// replay leaves unshifted, and the closing newline is what ends the line for the feed.
std::string frame(const std::string& host, const std::string& data) {
    return R"({"schema":"tolvane/v1","event":{"type":"host","host":")" + host + R"(","ts":1,"data":)" + data + "}}\n";
}
std::string beat(const std::string& host) {
    return R"({"event":{"type":"host_beat","host":")" + host +
           R"("}})"
           "\n";
}
std::string hostError(const std::string& host) {
    return R"({"event":{"type":"host_error","host":")" + host +
           R"("}})"
           "\n";
}

// True while a process of group `group` is alive (zombies, which nobody may reap here, aside).
bool groupAlive(pid_t group) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path() / "stat");
        // The command name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last one. For "12 (a b) S 1 12" the text from close + 2 is
        // "S 1 12": state S, parent 1, group 12.
        const auto close = stat.rfind(')');
        // Text without a parenthesis has no fields to read, as can happen when the process ended
        // after the directory was listed.
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z') return true;
    }
    return false;
}

// One short event text per callback, in arrival order.
std::string describe(const FeedLine& line) {
    switch (line.kind()) {
    case FeedLine::Kind::host: return "host " + line.host()->id;
    case FeedLine::Kind::beat: return "beat " + line.beat()->id;
    case FeedLine::Kind::hostError: return "error " + line.hostError()->id;
    case FeedLine::Kind::final: return "final";
    case FeedLine::Kind::invalid: return "invalid";
    }
    return "";
}

// Harness for one Feed at a time, with a directory and a set of environment variables that last
// for one test.
class FeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() / ("feed-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        statusLog_ = dir_ / "launches";
        fake("FAKE_TOLVANE_STATUS_LOG", statusLog_.string());
    }
    void TearDown() override {
        // The feed has to go first. Its callbacks write to events_, lines_ and logs_, which are
        // declared after feed_ and so would be destroyed before it; it also may still be using the
        // directory removed below.
        feed_.reset();
        for (const auto& name : set_) unsetenv(name.c_str());
        fs::remove_all(dir_);
    }

    // Sets a variable for the launches that follow and notes it for TearDown. A name set twice is
    // noted twice, which is harmless because unsetting an absent variable does nothing.
    void fake(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }
    // The stream prints `lines`, then runs until its standard input closes.
    void streamStays(const std::string& lines) {
        printing(lines);
        fake("FAKE_TOLVANE_STATUS_STDIN", (dir_ / "stdin").string());
    }
    void printing(const std::string& lines) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before any later launch. Calling again replaces the old lines, which is how a test
        // changes what the next launch prints.
        std::ofstream(dir_ / "lines") << lines;
        fake("FAKE_TOLVANE_STATUS_LINES", (dir_ / "lines").string());
    }

    // Without `coalesce` every line is delivered, so the tests can follow them one by one. The
    // slice is long unless a test is about it: whatever waits comes in one turn.
    Feed& make(std::optional<std::string> path, std::optional<fs::path> fixtures = std::nullopt,
               size_t maxLine = FeedBuffer::defaultLimit, bool coalesce = false,
               std::chrono::microseconds slice = std::chrono::hours(1)) {
        FeedSettings settings;
        settings.clock = clock_;
        settings.maxLine = maxLine;
        settings.coalesce = coalesce;
        settings.slice = slice;
        settings.killGrace = 0.2;
        // The sink may be called away from the main thread, hence the lock, and it copies the text
        // because a string_view does not own it.
        settings.log = [this](std::string_view line) {
            std::lock_guard guard(logLock_);
            logs_.emplace_back(line);
        };
        // A second call in one test builds the new feed and then destroys the old one. events_,
        // lines_ and logs_ are not cleared, so later expectations still include what the first
        // feed did.
        feed_ = std::make_unique<Feed>(std::move(path), std::move(fixtures), std::move(settings));
        // One ordered record of the three signals.
        QObject::connect(feed_.get(), &StatusFeed::line, [this](const FeedLine& line) {
            // A slot connected without a context object runs in the thread that emits, so this
            // checks that lines are emitted on the main thread. That is also why events_ and
            // lines_ need no lock.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            events_.push_back(describe(line));
            lines_.push_back(line);
        });
        QObject::connect(feed_.get(), &StatusFeed::upChanged,
                         [this](bool up) { events_.push_back(up ? "up" : "down"); });
        QObject::connect(feed_.get(), &StatusFeed::intervalChanged,
                         [this](int interval) { events_.push_back("interval " + std::to_string(interval)); });
        return *feed_;
    }

    // "launch PID ARGS" lines of the fake stream, one per start.
    std::vector<std::string> launches() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(statusLog_));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> logs() {
        std::lock_guard guard(logLock_);
        return logs_;
    }
    // Waits for the next restart to be scheduled and returns its delay.
    double nextRestart() {
        // The clock lists its delays soonest first, so front() is the next to run. The clock is
        // not advanced here, and an interval switch or a beat timer would be returned just like a
        // restart.
        EXPECT_TRUE(waitUntil([&] { return !clock_->delays().empty(); }));
        QCoreApplication::processEvents();  // what the feed posted before it
        const auto delays = clock_->delays();
        // No real delay is negative, so -1 fails the caller's comparison instead of reading from
        // an empty list.
        return delays.empty() ? -1 : delays.front();
    }
    void expectEvents(const std::vector<std::string>& expected) {
        // The result is ignored on purpose: after a timeout the comparison below fails and shows
        // both lists. The extra turn of the event loop lets a surplus event show up, and the
        // comparison covers all events since the test began.
        waitUntil([&] { return events_.size() >= expected.size(); }, 5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(events_, expected);
    }
    size_t count(const std::string& event) const {
        return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
    }

    fs::path dir_;
    fs::path statusLog_;
    std::vector<std::string> set_;
    // Shared with the feed through its settings, so that advancing it here moves the feed's time.
    std::shared_ptr<ManualFeedClock> clock_ = std::make_shared<ManualFeedClock>();
    std::unique_ptr<Feed> feed_;
    std::vector<std::string> events_;
    std::vector<FeedLine> lines_;
    std::mutex logLock_;
    std::vector<std::string> logs_;
};

TEST(FeedBufferTest, CutsLines) {
    std::vector<std::string> lines;
    std::vector<std::string> logs;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    LogSink log = [&](std::string_view line) { logs.emplace_back(line); };

    // A limit of 10 bytes keeps the arithmetic below small.
    FeedBuffer buffer(10);
    buffer.append("ab", collect, log);
    EXPECT_TRUE(lines.empty());
    // "c" completes the waiting "ab", blank lines yield nothing, the carriage return stays part of
    // its line, and the unfinished "g" is the one byte left pending.
    buffer.append("c\nde\n\n\nf\r\ng", collect, log);  // a split line, two lines, blank lines
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "de", "f\r"}));
    EXPECT_EQ(buffer.pending(), 1u);

    // Over the limit: across reads and within one read; later lines still arrive.
    lines.clear();
    // The pending "g" and these nine bytes make exactly 10, which is still allowed. The next four
    // make 14, so the whole line is dropped and nothing stays pending.
    buffer.append("123456789", collect, log);
    buffer.append("0123", collect, log);
    EXPECT_EQ(buffer.pending(), 0u);
    // "45" is the tail of the dropped line and must be skipped up to its newline, or it would
    // arrive as a line of its own.
    buffer.append("45\nok\n", collect, log);
    buffer.append("0123456789ABC\n0123456789\n", collect, log);
    EXPECT_EQ(lines, (std::vector<std::string>{"ok", "0123456789"}));
    // One message for each of the two dropped lines, although the first was spread over several
    // reads.
    EXPECT_EQ(logs, (std::vector<std::string>(2, "Tolvane: feed line longer than 10 bytes dropped")));
}

TEST_F(FeedTest, RelaunchBacksOffUntilAGoodLine) {
    auto& feed = make(fakeTool);  // the stream ends at once every time
    feed.start(5);
    for (double delay : {1, 2, 5, 10, 10}) {
        EXPECT_EQ(nextRestart(), delay);
        clock_->advance(delay);
    }
    // The first start and five relaunches make six.
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 6; }));
    // Cutting at " status" leaves out the process id, which differs from run to run.
    EXPECT_EQ(launches().front().substr(launches().front().rfind(" status")),
              " status --host all --watch --interval 5 --json");

    // One good line starts the sequence over.
    EXPECT_EQ(nextRestart(), 10);
    // Written before the clock moves, because the relaunch comes with the advance and has to find
    // the new lines.
    printing(beat("studio"));
    clock_->advance(10);
    EXPECT_TRUE(waitUntil([&] { return count("beat studio") == 1; }));
    EXPECT_EQ(nextRestart(), 1);
    EXPECT_EQ(count("interval 5"), 7u);
    EXPECT_EQ(count("down"), 7u);
    EXPECT_EQ(count("up"), 1u);
}

TEST_F(FeedTest, StartStopAndInterval) {
    streamStays("");
    auto& feed = make(fakeTool);
    feed.start(5);
    feed.start(15);  // running: nothing changes
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 1; }));
    feed.stop();
    feed.start(15);
    ASSERT_TRUE(waitUntil([&] { return launches().size() == 2; }));
    EXPECT_NE(launches()[1].find("--interval 15 --json"), std::string::npos);
    // No "down" between the two: a stop that was asked for is not reported as a lost stream. The
    // ignored start(15) would show as an extra interval event.
    expectEvents({"interval 5", "interval 15"});
}

TEST_F(FeedTest, WithoutToolReportsDownAndWaits) {
    auto& feed = make(std::nullopt);
    feed.start(5);
    expectEvents({"interval 5", "down"});
    // With neither a tool nor fixtures there is nothing to retry, so no restart may be waiting. A
    // tool path that fails to start is different and does back off, as the next test shows.
    EXPECT_TRUE(clock_->delays().empty());
}

TEST_F(FeedTest, FailedStartIsLoggedAndRetried) {
    auto& feed = make((dir_ / "missing-tool").string());
    feed.start(5);
    EXPECT_EQ(nextRestart(), 1);
    expectEvents({"interval 5", "down"});
    EXPECT_EQ(logs(), (std::vector<std::string>{"Tolvane: feed failed to start: No such file or directory"}));
}

TEST_F(FeedTest, RepeatedFrameArrivesAsBeat) {
    streamStays(frame("A", R"({"label":"a","os":"x"})") +
                frame("A", R"({"os":"x","label":"a"})") +                   // same value, other order
                frame("B", R"({"label":"a","os":"x"})") +                   // another host
                hostError("A") + frame("A", R"({"label":"a","os":"x"})") +  // new again after an error
                frame("A", R"({"label":"x","os":"a"})") +                   // values swapped: a change
                "not json\n");
    auto& feed = make(fakeTool);
    feed.start(5);
    // Each readable line is preceded by its own "up", also when the stream was up already. The
    // undecodable last line causes neither an "up" nor an event and is only logged.
    expectEvents({"interval 5", "up", "host A", "up", "beat A", "up", "host B", "up", "error A", "up", "host A", "up",
                  "host A"});
    ASSERT_TRUE(lines_[1].beat());
    // The repeated frame had a ts of 1, but the beat that stands in for it carries none.
    EXPECT_EQ(lines_[1].beat()->ts, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return logs().size() == 1; }));
    EXPECT_EQ(logs(), (std::vector<std::string>{"Tolvane: feed decode error: not json"}));
}

TEST_F(FeedTest, RefreshWritesOneRequestLine) {
    streamStays(beat("studio"));
    auto& feed = make(fakeTool);
    feed.start(5);
    // Waits until the stream is known to run, since a refresh without a stream relaunches instead
    // of writing a request.
    EXPECT_TRUE(waitUntil([&] { return count("up") == 1; }));
    feed.refresh();
    EXPECT_TRUE(waitUntil([&] { return readFile(dir_ / "stdin") == "refresh\n"; }));
    feed.refresh();
    EXPECT_TRUE(waitUntil([&] { return readFile(dir_ / "stdin") == "refresh\nrefresh\n"; }));
    EXPECT_EQ(launches().size(), 1u);
}

TEST_F(FeedTest, RefreshDuringBackOffLaunchesAtOnce) {
    auto& feed = make(fakeTool);
    feed.start(5);
    EXPECT_EQ(nextRestart(), 1);
    clock_->advance(1);
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 2 && !clock_->delays().empty(); }));
    EXPECT_EQ(clock_->delays(), std::vector<double>{2});
    feed.refresh();  // no stream to write to: relaunch now, back-off from the start
    // The third stream ends at once as well and schedules a delay of 1, the start of the sequence.
    // The older delay of 2 is still listed because the clock keeps superseded entries until they
    // fire.
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 3 && clock_->delays().size() == 2; }));
    EXPECT_EQ(clock_->delays(), (std::vector<double>{1, 2}));
    clock_->advance(2);  // the superseded restart fires too, and does nothing
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 4; }));
    // Advancing by 2 made both entries due, but only the newer one launched. Its stream ended too,
    // so the next delay is 2 and the count stays at four.
    EXPECT_EQ(nextRestart(), 2);
    EXPECT_EQ(launches().size(), 4u);
}

TEST_F(FeedTest, IntervalSwitchWaitsThirtySecondsAfterALaunch) {
    streamStays("");
    auto& feed = make(fakeTool);
    feed.start(5);
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 1; }));
    clock_->advance(10);
    feed.setInterval(15);
    // The launch was 10 ago on the manual clock, so 30 - 10 = 20 remain.
    EXPECT_EQ(nextRestart(), 20);
    clock_->advance(19);
    feed.setInterval(15);  // the same switch again replaces the waiting one
    EXPECT_TRUE(waitUntil([&] { return clock_->delays().size() == 2; }));
    // After 10 + 19 = 29, one remains. The replaced switch is still listed beside the new one, and
    // both fire at the next advance, yet only one launch may follow.
    EXPECT_EQ(clock_->delays(), (std::vector<double>{1, 1}));
    clock_->advance(1);
    ASSERT_TRUE(waitUntil([&] { return launches().size() == 2; }));
    EXPECT_NE(launches()[1].find("--interval 15 --json"), std::string::npos);

    // Switching back before the switch runs cancels it.
    feed.setInterval(5);
    EXPECT_EQ(nextRestart(), 30);
    // 15 is what the running stream already uses, so asking for it withdraws the waiting switch to
    // 5.
    feed.setInterval(15);
    clock_->advance(30);
    feed.restart();  // runs after the cancelled switch would have
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 3; }));
    // The third entry comes from restart(). Had the cancelled switch run, an "interval 5" would
    // stand before it and there would be one launch more.
    expectEvents({"interval 5", "interval 15", "interval 15"});

    // A stopped feed takes no switch.
    feed.stop();
    feed.setInterval(5);
    clock_->advance(60);
    feed.start(15);
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 4; }));
    expectEvents({"interval 5", "interval 15", "interval 15", "interval 15"});
}

TEST_F(FeedTest, StopEndsTheWholeProcessGroupEvenIfItIgnoresTerm) {
    fake("FAKE_TOLVANE_IGNORE_TERM", "1");
    fake("FAKE_TOLVANE_SLEEP", "30");
    auto& feed = make(fakeTool);
    feed.start(5);
    EXPECT_TRUE(waitUntil([&] { return launches().size() == 1; }));
    std::istringstream launch(launches()[0]);
    std::string word;
    pid_t pid = 0;
    launch >> word >> pid;
    ASSERT_GT(pid, 0);
    // The stream must lead its own group, so that stopping it can reach its children without
    // touching the test process.
    EXPECT_EQ(getpgid(pid), pid);  // a group of its own

    feed.stop();
    // The tool ignores the polite signal, so its end depends on the harder step after killGrace,
    // which make() sets low to keep this wait short.
    EXPECT_TRUE(waitUntil([&] { return !groupAlive(pid); }));
    // groupAlive() passes over zombies, but kill() with signal 0 still succeeds for one. ESRCH
    // therefore shows that the process was also waited for.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));  // reaped
    EXPECT_TRUE(clock_->delays().empty());
    EXPECT_EQ(count("down"), 0u);
}

TEST_F(FeedTest, NothingHappensAfterStop) {
    auto& feed = make(fakeTool);
    feed.start(5);
    EXPECT_EQ(nextRestart(), 1);
    feed.stop();
    clock_->advance(1);
    feed.start(5);  // queued after the stale restart fired
    expectEvents({"interval 5", "down", "interval 5", "down"});
    // One launch for each start(). If the restart that was pending at stop() had still worked,
    // there would be a third.
    EXPECT_EQ(launches().size(), 2u);
}

TEST_F(FeedTest, FinalEnvelopeBeforeExitIsDelivered) {
    printing(R"({"schema":"tolvane/v1","ok":false,"error":{"code":"boom","message":"no hosts"}})"
             "\n");
    auto& feed = make(fakeTool);
    feed.start(5);
    // A final envelope does not count as a good line: there is no "up", and the delays keep
    // growing from 1 to 10 instead of starting over.
    for (double delay : {1, 2, 5}) {
        EXPECT_EQ(nextRestart(), delay);
        clock_->advance(delay);
    }
    EXPECT_EQ(nextRestart(), 10);
    expectEvents({"interval 5", "final", "down", "interval 5", "final", "down", "interval 5", "final", "down",
                  "interval 5", "final", "down"});
    EXPECT_EQ(lines_[0].final()->envelope.error->message, "no hosts");
}

TEST_F(FeedTest, UnfinishedLineDiesWithItsStream) {
    printing(R"({"event":{"type":"host_beat","host":"old")");  // no newline before the exit
    auto& feed = make(fakeTool);
    feed.start(5);
    EXPECT_EQ(nextRestart(), 1);
    printing(beat("new"));
    clock_->advance(1);
    expectEvents({"interval 5", "down", "interval 5", "up", "beat new", "down"});
    // Had the old half line been kept, the new beat would have been glued to it and logged as
    // undecodable. An empty log and the beat's arrival show that each launch starts with an empty
    // buffer.
    EXPECT_TRUE(logs().empty());
}

TEST_F(FeedTest, OverlongLineIsDroppedAndLaterLinesRead) {
    streamStays(std::string(5000, 'x') + "\n" + beat("studio"));
    auto& feed = make(fakeTool, std::nullopt, 1000);
    feed.start(5);
    expectEvents({"interval 5", "up", "beat studio"});
    EXPECT_EQ(logs(), (std::vector<std::string>{"Tolvane: feed line longer than 1000 bytes dropped"}));
}

// ---- replaying a fixture ----

class MockFeedTest : public FeedTest {
protected:
    // Returns the directory, not the file: the feed looks for status.jsonl in it by itself.
    fs::path fixture(const std::string& text) {
        std::ofstream(dir_ / "status.jsonl") << text;
        return dir_;
    }
};

TEST_F(MockFeedTest, ReplaysThenBeatsForLiveHosts) {
    auto& feed = make(std::nullopt, fixture(R"({"event":{"type":"host","host":"A","ts":-10,"data":{"label":"a"}}})"
                                            "\n   \t\n" +
                                            frame("B", R"({"label":"b","since":-5})") + hostError("A") + "not json\n"));
    feed.start(5);
    expectEvents({"interval 5", "up", "host A", "up", "host B", "up", "error A"});
    // The clock has not moved since the replay, so this is the same time the feed used to shift
    // the fixture's ts.
    const double now = clock_->now();
    EXPECT_EQ(lines_[0].host()->ts, now - 10);  // fixture times are offsets from now
    EXPECT_EQ(lines_[1].host()->ts, 1);         // positive times stay
    EXPECT_TRUE(waitUntil([&] { return logs().size() == 1; }));
    EXPECT_EQ(logs(), (std::vector<std::string>{"Tolvane: feed decode error: not json"}));

    // The beat timer is armed by the feed after its replay; advance only once it is.
    ASSERT_TRUE(waitUntil([&] { return !clock_->delays().empty(); }));
    clock_->advance(5);
    ASSERT_TRUE(waitUntil([&] { return lines_.size() == 4; }));
    // Only B gets a beat, stamped with the clock's time. The last line of A was an error, so A no
    // longer counts as live.
    EXPECT_EQ(lines_[3], (FeedLine{FeedLine::Beat{"B", now + 5}}));
    feed.refresh();
    ASSERT_TRUE(waitUntil([&] { return lines_.size() == 5; }));
    // A refresh in a replay sends the beats at once. The clock stood still in between, so the ts
    // is the same as before.
    EXPECT_EQ(lines_[4], (FeedLine{FeedLine::Beat{"B", now + 5}}));
    ASSERT_TRUE(waitUntil([&] { return !clock_->delays().empty(); }));
    clock_->advance(5);
    ASSERT_TRUE(waitUntil([&] { return lines_.size() == 6; }));
    EXPECT_EQ(count("down"), 0u);
}

// Lines that pile up while the main thread is busy arrive in one turn, with only the newest
// frame of each host; everything else keeps its order.
TEST_F(MockFeedTest, BusyMainThreadGetsEachHostsLastFrame) {
    auto& feed = make(std::nullopt,
                      fixture(frame("A", R"({"label":"a1"})") + frame("B", R"({"label":"b"})") + hostError("C") +
                              frame("A", R"({"label":"a2"})") + frame("A", R"({"label":"a3"})")),
                      FeedBuffer::defaultLimit, true);
    feed.start(5);
    // The main thread stays busy (no events) until the replay is over: the beat timer is armed
    // right after it.
    while (clock_->delays().empty()) std::this_thread::yield();
    // One turn is enough, since the slice set by make() is an hour long.
    QCoreApplication::processEvents();
    // The frames a1 and a2 were replaced while they waited, but the "up" posted ahead of each
    // stays. That is why two of them stand before host B and two before host A.
    EXPECT_EQ(events_,
              (std::vector<std::string>{"interval 5", "up", "up", "host B", "up", "error C", "up", "up", "host A"}));
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.back().host()->status.label, "a3");
}

// A backlog longer than the slice is handed on over several turns of the event loop, so input
// and painting come between; nothing is lost or reordered, and frames still coalesce while
// they wait.
TEST_F(MockFeedTest, BacklogComesOverSeveralTurnsInOrder) {
    auto& feed = make(std::nullopt,
                      fixture(frame("A", R"({"label":"a1"})") + frame("B", R"({"label":"b"})") + hostError("C") +
                              frame("A", R"({"label":"a2"})")),
                      FeedBuffer::defaultLimit, true, std::chrono::microseconds(0));
    feed.start(5);
    while (clock_->delays().empty()) std::this_thread::yield();
    const std::vector<std::string> all{"interval 5", "up", "up", "host B", "up", "error C", "up", "host A"};
    QCoreApplication::processEvents();
    // A slice of zero is used up after a single item, so the first turn hands over just the
    // interval. The eight entries need eight turns.
    EXPECT_EQ(events_, std::vector<std::string>(all.begin(), all.begin() + 1));  // one line a turn
    for (size_t turn = 2; turn <= all.size(); ++turn) {
        QCoreApplication::processEvents();
        ASSERT_EQ(events_, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(turn)));
    }
    EXPECT_EQ(lines_.back().host()->status.label, "a2");
}

TEST_F(MockFeedTest, EmptyOrMissingFixture) {
    auto& feed = make(std::nullopt, fixture(""));
    feed.start(5);
    clock_->advance(5);
    feed.restart();  // queued behind the beats the timer fired
    // An empty fixture gives neither "up" nor "down", and with no live host the timer has no beats
    // to send.
    expectEvents({"interval 5", "interval 5"});

    auto& missing = make(std::nullopt, dir_ / "nowhere");
    missing.start(5);
    // The first two entries are still those of the feed before. The missing file itself is
    // reported as "down", unlike the empty one.
    expectEvents({"interval 5", "interval 5", "interval 5", "down"});
    EXPECT_EQ(logs(),
              (std::vector<std::string>{"Tolvane: no fixture at " + (dir_ / "nowhere" / "status.jsonl").string()}));
}

TEST_F(MockFeedTest, RelaunchReplaysOnceWithOneTimer) {
    auto& feed = make(std::nullopt, fixture(beat("A") + frame("A", "{}")));
    feed.start(5);
    EXPECT_TRUE(waitUntil([&] { return lines_.size() == 2; }));
    feed.restart();
    EXPECT_TRUE(waitUntil([&] { return lines_.size() == 4; }));
    // The memory of A's last frame outlives a restart, and the final part of the test shows that
    // it outlives stop() as well.
    EXPECT_EQ(describe(lines_[3]), "beat A");  // the replayed frame is unchanged: a beat
    clock_->advance(5);
    EXPECT_TRUE(waitUntil([&] { return lines_.size() == 5; }));
    feed.stop();
    // The stopped feed must not send a beat here; it would show up before the last "interval 5".
    clock_->advance(5);
    feed.start(5);
    expectEvents({"interval 5", "up", "beat A", "up", "host A",  // start
                  "interval 5", "up", "beat A", "up", "beat A",  // restart
                  "beat A",                                      // one timer
                  "interval 5", "up", "beat A", "up", "beat A"});
}

TEST_F(MockFeedTest, RepositoryFixturePlaysCleanly) {
    auto& feed = make(std::nullopt, fs::path(TOLVANE_SOURCE_DIR) / "Fixtures");
    feed.start(5);
    EXPECT_TRUE(waitUntil([&] { return count("beat studio") == 1; }));
    // Counts are compared instead of the whole event list, so other lines in the fixture do not
    // disturb the test.
    EXPECT_EQ(count("host studio"), 1u);
    EXPECT_EQ(count("host box-a"), 1u);
    EXPECT_EQ(count("error ci-linux"), 1u);
    EXPECT_EQ(count("host ci-linux"), 1u);
    // The text after << is evaluated only if the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(logs().empty()) << logs().front();
    clock_->advance(5);
    EXPECT_TRUE(waitUntil([&] { return count("beat box-a") == 1; }));
    // The second studio beat comes from the timer, the first from the fixture. ci-linux gets one
    // because a frame after its error made it live again.
    EXPECT_TRUE(waitUntil([&] { return count("beat ci-linux") == 1 && count("beat studio") == 2; }));
}

}  // namespace
}  // namespace tolvane
