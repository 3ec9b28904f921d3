/*
 * Runs the command-line bridge against a fake tool, as real child processes with real pipes,
 * signals and exit codes. A test sets FAKE_TOLVANE_ variables, the child inherits them and behaves
 * accordingly, and the bridge turns its output into an envelope. Calls made through run share a
 * gate that admits four at a time, so several tests also check that no slot stays taken after a
 * failure. The variables belong to the whole process and are cleared after each test; without
 * that, one test's settings would steer the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/Shell.h"
#include "support/FakeTool.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

using testing::fakeTool;
using testing::readFile;

// Each test steers the fake tool through the environment it inherits.
class CLITest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the folder name, so logs and argument files from
        // different tests in one process cannot mix.
        dir_ = fs::temp_directory_path() / ("cli-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (const auto& name : set_) unsetenv(name.c_str());
        fs::remove_all(dir_);
    }
    // Sets a variable for children started from now on and notes its name for TearDown. A later
    // call with the same name replaces the value; the name is then listed twice, which does no
    // harm as unsetting twice is allowed.
    void fake(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }
    // Runs one call to its end, blocking the test while the event loop keeps turning.
    Envelope run(CLIRunner& cli, Words words, std::optional<std::string> host = std::nullopt,
                 std::optional<double> timeout = std::nullopt) {
        return QCoro::waitFor(cli.run(std::move(words), std::move(host), timeout));
    }

    fs::path dir_;
    std::vector<std::string> set_;
};

// Compares the whole envelope of a failure made by the bridge itself, including the fields that
// must stay empty. The kind is "internal" throughout; the code is what tells failures apart.
void expectFailure(const Envelope& e, std::optional<std::string> command, const std::string& code,
                   const std::string& message, std::optional<std::string> hint) {
    EXPECT_EQ(e.schema, "tolvane/v1");
    EXPECT_EQ(e.ok, false);
    EXPECT_EQ(e.command, command);
    EXPECT_EQ(e.host, std::nullopt);
    EXPECT_EQ(e.data, std::nullopt);
    // A failed ASSERT leaves only this helper, not the calling test, but it does prevent the reads
    // through the empty error below.
    ASSERT_TRUE(e.error);
    EXPECT_EQ(e.error->kind, "internal");
    EXPECT_EQ(e.error->code, code);
    EXPECT_EQ(e.error->message, message);
    EXPECT_EQ(e.error->hint, hint);
    EXPECT_EQ(e.error->details, std::nullopt);
    EXPECT_EQ(e.warnings, std::vector<CLIWarning>{});
}

// Without a tool path, all three ways of calling answer at once. Only run names the command and
// offers a hint. The detached call must fail before it creates its log file, and no slot may be
// taken.
TEST_F(CLITest, MissingToolAnswersEveryCallAndTakesNoSlot) {
    CLI cli(std::nullopt);
    expectFailure(run(cli, {"host", "add", "box", "--ssh", "a"}), "host add", "cli_missing", "tolvane CLI not found",
                  "install it, then Check again");
    expectFailure(QCoro::waitFor(cli.runInput({"providers", "add"}, std::nullopt, "key")), std::nullopt, "cli_missing",
                  "tolvane CLI not found", std::nullopt);
    expectFailure(cli.spawnDetached({"adopt", "p"}, "h", (dir_ / "x.log").string()), std::nullopt, "cli_missing",
                  "tolvane CLI not found", std::nullopt);
    EXPECT_EQ(cli.gate()->running(), 0);
    EXPECT_FALSE(fs::exists(dir_ / "x.log"));
}

TEST_F(CLITest, EnvelopeIsTheLastLineWithOk) {
    CLI cli(fakeTool);
    // Every row below must produce exactly this envelope, so the expected value is parsed from the
    // same text rather than written out a second time.
    const std::string envelope =
        R"({"schema":"tolvane/v1","ok":true,"command":"x","host":"h","data":{"n":1},"warnings":[{"message":"w"}]})";
    struct Case {
        std::string out;
        int exit;
    };
    const Case cases[] = {
        // Progress lines first; the exit status is not looked at.
        {"progress 1\n{\"progress\":2}\n" + envelope + "\n", 1},
        // A stray line after the envelope.
        {envelope + "\nnot json\n\n", 0},
        // A JSON object without "ok" (a status frame) on the last line is skipped.
        {envelope + "\n{\"id\":\"h\",\"units\":[]}\n", 0},
        // An earlier failure envelope loses to the later envelope; CR LF endings are fine.
        {"{\"ok\":false}\r\n" + envelope + "\r\n", 0},
    };
    for (const auto& c : cases) {
        fake("FAKE_TOLVANE_OUT", c.out);
        fake("FAKE_TOLVANE_EXIT", std::to_string(c.exit));
        const Envelope e = run(cli, {"x"});
        EXPECT_EQ(e, *parseJSON<Envelope>(envelope)) << c.out;
    }
}

TEST_F(CLITest, EnvelopeFromOutputTable) {
    EXPECT_FALSE(CLIArgs::envelope(""));
    EXPECT_FALSE(CLIArgs::envelope("\n\n{\"data\":1}\nplain\n"));
    EXPECT_FALSE(CLIArgs::envelope("{\"ok\":\"yes\"}\n"));  // ok of the wrong type reads as absent
    EXPECT_EQ(CLIArgs::envelope("{\"ok\":false}")->ok, false);
    // The last line with a boolean "ok" counts, even when it reports failure after an earlier
    // success. The final {"x":1} has no "ok" and is passed over.
    EXPECT_EQ(CLIArgs::envelope("{\"ok\":true}\n{\"ok\":false}\n{\"x\":1}")->ok, false);
    // Bytes that are not valid UTF-8 must not stop the search; the line is skipped and the earlier
    // one is found.
    EXPECT_EQ(CLIArgs::envelope("{\"ok\":true}\n\xff\xfe{\n")->ok, true);
}

TEST_F(CLITest, NoEnvelopeReportsStandardErrorOrExitStatus) {
    CLI cli(fakeTool);
    // The last non-blank line is used. Its blank and carriage return are kept, so trimming serves
    // only to decide whether a line is empty.
    fake("FAKE_TOLVANE_ERR", "first\n\nsecond line \r\n\n");
    fake("FAKE_TOLVANE_EXIT", "1");
    expectFailure(run(cli, {"send", "u1", "--text", "it's"}, "h"), "send u1", "internal", "second line \r",
                  "tolvane send u1 --text 'it'\\''s' --host h --json");

    // With standard error empty, the message falls back to the exit status; ordinary output that
    // holds no envelope is not quoted.
    unsetenv("FAKE_TOLVANE_ERR");
    fake("FAKE_TOLVANE_EXIT", "2");
    fake("FAKE_TOLVANE_OUT", "no envelope here\n");
    expectFailure(run(cli, {"status"}), "status", "internal", "exit 2", "tolvane status --json");

    // A clean exit without a readable reply is no success.
    fake("FAKE_TOLVANE_EXIT", "0");
    fake("FAKE_TOLVANE_OUT", "{\"ok\": tru\n");
    expectFailure(run(cli, {"status"}), "status", "internal", "the backend's reply could not be read",
                  "tolvane status --json");
}

TEST_F(CLITest, QuittingEndsCallsInFlight) {
    CLI cli(fakeTool);
    fake("FAKE_TOLVANE_OUT", "progress\n");
    // The sleep is far longer than the test should take, and the fake ignores the polite signal,
    // so only a forced end can finish these calls.
    fake("FAKE_TOLVANE_SLEEP", "30");
    fake("FAKE_TOLVANE_IGNORE_TERM", "1");
    // QCoro tasks begin when they are created, so both calls are under way before anything awaits
    // them. Two calls also fit within the four slots.
    auto slow = cli.run({"answer", "d1", "--accept", "--operator"}, "h");
    auto queued = cli.run({"host", "approve", "p1", "--operator"}, std::nullopt, 600.0);
    // A grace of 0.05 seconds is too short for the sleeping tool, so both calls end as cancelled
    // rather than as timeouts or unreadable replies.
    EXPECT_TRUE(Shell::endRuns(0.05));
    expectFailure(QCoro::waitFor(slow), "answer d1", "cancelled", "tolvane answer d1 was stopped: the app is quitting",
                  std::nullopt);
    expectFailure(QCoro::waitFor(queued), "host approve", "cancelled",
                  "tolvane host approve was stopped: the app is quitting", std::nullopt);
    EXPECT_EQ(cli.gate()->running(), 0);

    // Calls started afterwards run as usual, and one that finishes within the grace keeps its reply.
    unsetenv("FAKE_TOLVANE_SLEEP");
    fake("FAKE_TOLVANE_OUT", "{\"ok\":true}\n");
    auto quick = cli.run({"version"});
    // The grace here is an upper bound: the quick tool finishes within it and its real reply must
    // survive.
    EXPECT_TRUE(Shell::endRuns(30));
    EXPECT_EQ(QCoro::waitFor(quick).ok, true);
}

// The tool prints a success envelope but outlives its 0.3 seconds. The reply is ignored, since a
// command that had to be stopped cannot be taken as complete, and the slot must be free again
// afterwards.
TEST_F(CLITest, TimeoutWinsOverAPrintedEnvelope) {
    CLI cli(fakeTool);
    fake("FAKE_TOLVANE_OUT", "{\"ok\":true}\n");
    fake("FAKE_TOLVANE_SLEEP", "20");
    fake("FAKE_TOLVANE_IGNORE_TERM", "1");
    expectFailure(run(cli, {"host", "check", "h1"}, std::nullopt, 0.3), "host check", "timeout",
                  "tolvane host check timed out", std::nullopt);
    EXPECT_EQ(cli.gate()->running(), 0);
}

TEST_F(CLITest, EnvelopeAfterLargeOutputOnBothStreams) {
    CLI cli(fakeTool);
    // 3 << 20 is 3145728 bytes, far more than a pipe holds. If either stream were left unread
    // until exit, the tool would block while writing and the call would hang.
    fake("FAKE_TOLVANE_BIG", std::to_string(3 << 20));
    // The leading newline puts the envelope on a line of its own after the bulk output.
    fake("FAKE_TOLVANE_OUT", "\n{\"ok\":true,\"command\":\"big\"}\n");
    const Envelope e = run(cli, {"big"});
    EXPECT_EQ(e.ok, true);
    EXPECT_EQ(e.command, "big");
}

TEST_F(CLITest, FinishedCommandWithGrandchildHoldingOutputIsNoTimeout) {
    CLI cli(fakeTool);
    fake("FAKE_TOLVANE_OUT", "{\"ok\":true,\"command\":\"server\"}\n");
    // The grandchild keeps the output open for 4 seconds while the call allows 3. Waiting for the
    // end of the stream would therefore time out; the exit of the command itself has to settle the
    // call.
    fake("FAKE_TOLVANE_GRANDCHILD", "4");
    const Envelope e = run(cli, {"server", "rehost", "cli"}, std::nullopt, 3);
    EXPECT_EQ(e.ok, true);
    EXPECT_EQ(e.command, "server");
}

TEST_F(CLITest, ToolGetsFullArgumentsAndChildEnvironment) {
    CLI cli(fakeTool);
    const auto argsFile = dir_ / "args";
    fake("FAKE_TOLVANE_ARGS", argsFile.string());
    fake("FAKE_TOLVANE_OUT", "{\"ok\":true}\n");
    // These two exist to be changed: TMUX must not reach the child, and "cli" has to be replaced
    // by "app".
    fake("TMUX", "/tmp/tmux-1/default,1,0");
    fake("TOLVANE_CLIENT", "cli");
    run(cli, {"send", "u1", "--text", "-5"}, "mac");
    const std::string seen = readFile(argsFile);
    // The fake writes its arguments one per line and the environment after them, so cutting at the
    // first variable leaves the arguments alone. PATH is matched below only by its beginning, as
    // the rest depends on the machine.
    EXPECT_EQ(seen.substr(0, seen.find("TOLVANE_CLIENT")), "send\nu1\n--text=-5\n--host\nmac\n--json\n");
    EXPECT_NE(seen.find("TOLVANE_CLIENT=app\nTOLVANE_JSON=1\nTMUX=unset\nPATH=/opt/homebrew/bin:"), std::string::npos)
        << seen;
}

TEST_F(CLITest, RunInputPassesStandardInputAndHidesStandardError) {
    CLI cli(fakeTool);
    const Envelope e = QCoro::waitFor(cli.runInput({"echo-input"}, std::nullopt, "sk-secret"));
    EXPECT_EQ(e.ok, true);
    ASSERT_TRUE(e.data);
    EXPECT_EQ(e.data->subscript("input"), JSONValue::string("sk-secret"));

    // The tool repeats the secret on standard error. An ordinary run would report that line, but
    // runInput answers with fixed texts, so the key cannot surface in a message or a hint.
    fake("FAKE_TOLVANE_ERR", "leaked sk-secret\n");
    fake("FAKE_TOLVANE_EXIT", "3");
    expectFailure(QCoro::waitFor(cli.runInput({"providers", "add", "--stdin"}, "h", "sk-secret")), "providers add",
                  "internal", "Provider command failed", "Retry the provider command");
}

// Starts six calls at once and collects them in starting order. The durations are staggered: r1 to
// r4 fill the slots, r5 enters when r1 ends at about 0.2 seconds and ends near 0.3, and r6 then
// takes its place. The runner is held by reference, so it has to outlive the coroutine; the caller
// ensures that by blocking on it.
QCoro::Task<std::vector<Envelope>> holdSix(CLI& cli) {
    const std::pair<const char*, const char*> runs[] = {{"r1", "0.2"}, {"r2", "0.6"}, {"r3", "0.8"},
                                                        {"r4", "1.0"}, {"r5", "0.1"}, {"r6", "0.1"}};
    std::vector<QCoro::Task<Envelope>> tasks;
    for (const auto& [tag, seconds] : runs) tasks.push_back(cli.run({"hold", tag, seconds}));
    std::vector<Envelope> results;
    // Results are stored by position, not by completion, which lets the test match index and tag
    // although r1 and r5 end well before r4.
    for (auto& task : tasks) results.push_back(co_await std::move(task));
    co_return results;
}

TEST_F(CLITest, AtMostFourRunAtOnceInArrivalOrder) {
    CLI cli(fakeTool);
    const auto log = dir_ / "log";
    fake("FAKE_TOLVANE_LOG", log.string());
    const auto results = QCoro::waitFor(holdSix(cli));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].data->subscript("tag"), JSONValue::string("r" + std::to_string(i + 1)));
    }
    EXPECT_EQ(cli.gate()->running(), 0);
    EXPECT_EQ(cli.gate()->waiting(), 0);

    std::istringstream lines(readFile(log));
    std::string event, tag;
    std::map<std::string, int> position;
    int running = 0, most = 0, index = 0;
    while (lines >> event >> tag) {
        // Replays the log: a start adds one and an end takes one away, so the highest value
        // reached is the real number of calls running together. Six calls give twelve events.
        running += event == "start" ? 1 : -1;
        most = std::max(most, running);
        position[event + " " + tag] = index++;
    }
    EXPECT_EQ(most, 4);
    EXPECT_EQ(index, 12);
    // The fifth waits for the first slot to free, the sixth for the next one.
    EXPECT_GT(position["start r5"], position["end r1"]);
    EXPECT_LT(position["start r5"], position["start r6"]);
    // Compared with r3 and not r2, which leaves slack on a slow machine: r6 should start near 0.3
    // seconds, and r3 does not end before about 0.8.
    EXPECT_LT(position["start r6"], position["end r3"]);
}

// Children of this process that have ended but were never collected.
int zombieChildren() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Skips entries that are not processes, as well as processes that vanished since the
        // listing.
        if (!stat || !std::getline(stat, line)) continue;
        // The process name stands in parentheses and may itself contain blanks or parentheses, so
        // fields are counted from the last closing one. Adding 2 steps over it and the blank
        // behind it; the state and the parent's id come next.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (state == 'Z' && ppid == getpid()) ++count;
    }
    return count;
}

TEST_F(CLITest, SpawnDetachedWritesItsLogAndIsReaped) {
    CLI cli(fakeTool);
    fake("FAKE_TOLVANE_OUT", "detached output\n");
    // Neither parent folder exists yet, so the call has to create them.
    const auto log = dir_ / "jobs" / "deep" / "adopt.log";
    const Envelope e = cli.spawnDetached({"adopt", "%3", "--reparent"}, "mac", log.string());
    EXPECT_EQ(e.ok, true);
    EXPECT_EQ(e.command, "adopt %3");
    EXPECT_EQ(e.data, JSONValue::object({{"log", JSONValue::string(log.string())}}));
    EXPECT_EQ(cli.gate()->running(), 0);

    // The call returns while the child is still running, so its output is polled for, up to 300
    // times 10 milliseconds or about 3 seconds. The loop ends early on success, and the check
    // after it gives the verdict.
    for (int i = 0; i < 300 && readFile(log) != "detached output\n"; ++i) usleep(10'000);
    EXPECT_EQ(readFile(log), "detached output\n");
    // Collecting the ended child also happens later and in the background. Otherwise each detached
    // call would leave a zombie for as long as the app runs.
    for (int i = 0; i < 300 && zombieChildren() > 0; ++i) usleep(10'000);
    EXPECT_EQ(zombieChildren(), 0);

    // No folder can be created under /proc, whatever rights the test runs with, so opening the log
    // is certain to fail.
    const std::string unwritable = "/proc/nope/adopt.log";
    expectFailure(cli.spawnDetached({"adopt", "x"}, std::nullopt, unwritable), std::nullopt, "internal",
                  "can't write " + unwritable, std::nullopt);
}

TEST_F(CLITest, SpawnDetachedStartFailureIsReported) {
    const auto notExecutable = dir_ / "tolvane";
    // Created without the execute bit, so the path exists and the log can be written, but starting
    // the program fails. That failure must come back as an envelope instead of a success with an
    // empty log.
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    CLI cli(notExecutable.string());
    const Envelope e = cli.spawnDetached({"evacuate", "h"}, std::nullopt, (dir_ / "e.log").string());
    EXPECT_EQ(e.ok, false);
    EXPECT_EQ(e.error->code, "internal");
    EXPECT_FALSE(e.error->message->empty());
}

TEST(CommandLine, OutsideNamesNeverBecomeOptions) {
    // name accepts only words without a leading dash, while option may carry any value and joins a
    // dashed one with "=".
    const auto good = CommandLine{"stop"}.name("lane-1").option("--note", "-x").words();
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (Words{"stop", "lane-1", "--note=-x"}));

    // rest places its words behind "--", so dashes in them need no refusal.
    const auto tail = CommandLine{"search"}.option("--limit", "30").rest({"--force", "q"}).words();
    EXPECT_EQ(*tail, (Words{"search", "--limit", "30", "--", "--force", "q"}));

    // The refusal sticks: the later add does not clear it, and words returns the error for the
    // name. add itself takes "--force" without complaint, as it is meant for words fixed in the
    // code.
    const auto bad = CommandLine{"host", "rm"}.name("--force").add("--force").words();
    ASSERT_FALSE(bad);
    expectFailure(bad.error(), "host rm", "refused_name", "refused \"--force\": a name must not begin with \"-\"",
                  "The backend would read it as an option, so it is never sent.");
    EXPECT_TRUE(Envelopes::refusedName(bad.error()));
    // Only the refusal code counts; another failure, such as a timeout, must not be mistaken for a
    // refused name.
    EXPECT_FALSE(Envelopes::refusedName(Envelopes::failure(std::nullopt, "timeout", "slow")));
}

}  // namespace
}  // namespace tolvane
