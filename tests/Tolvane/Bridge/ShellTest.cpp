#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoroTask>
#include <QThreadPool>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/ShellCancel.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

ShellResult sh(const std::string& script, double timeout = 10, const std::optional<std::string>& input = std::nullopt,
               const ShellGraces& graces = {}) {
    return Shell::runSync("/bin/sh", {"-c", script}, std::nullopt, timeout, input, graces);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Whether a process is gone (or only a zombie waiting for a parent that is not us).
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ShellRun, StartFailuresGiveStatusMinusOne) {
    for (const std::string path : {"/nonexistent/tool", "/tmp", "/etc/passwd"}) {
        const ShellResult r = Shell::runSync(path, {}, std::nullopt, 5, std::nullopt);
        EXPECT_EQ(r.status, -1) << path;
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(r.timedOut);
    }
}

TEST(ShellRun, ExitStatusOutputAndEnvironment) {
    const ShellResult r =
        Shell::runSync("/bin/sh", {"-c", "printf '%s|%s' \"$A\" \"$#\"; echo oops >&2; exit 7", "x", "y"},
                       Environment{{"A", "a b"}}, 10, std::nullopt);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "a b|1");
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_FALSE(r.timedOut);
}

// Both pipes beyond their capacity while a large input is still being written: no deadlock,
// every byte in order.
TEST(ShellRun, LargeStreamsBothWaysWithoutDeadlock) {
    std::string input;
    for (int i = 0; input.size() < (8u << 20); ++i) input += std::to_string(i) + "\n";
    const ShellResult r =
        sh("head -c 4194304 /dev/zero | tr '\\0' e >&2; cat; head -c 4194304 /dev/zero | tr '\\0' "
           "e >&2",
           30, input);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 200);
    EXPECT_EQ(r.out, input);
    EXPECT_EQ(r.err, std::string(8u << 20, 'e'));
}

TEST(ShellRun, InputEdgeCases) {
    // Empty input: end of file at once. No input: the null device.
    EXPECT_EQ(sh("cat; echo done", 10, std::string()).out, "done\n");
    EXPECT_EQ(sh("cat; echo done", 10, std::nullopt).out, "done\n");
    // A reader that is gone: the write fails with EPIPE, no signal, the run ends normally.
    const ShellResult r = sh("exec 0<&-; echo bye", 10, std::string(4u << 20, 'x'));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "bye\n");
}

TEST(ShellRun, InvalidUtf8OnStandardErrorIsRepaired) {
    const ShellResult r = sh("printf 'a\\377b\\300' >&2");
    EXPECT_EQ(r.err,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// SIGPIPE is ignored in this process; the child must get the default disposition back.
TEST(ShellRun, ChildDoesNotInheritIgnoredSigpipe) {
    Shell::ignoreSigpipe();
    const ShellResult r = sh("grep '^SigIgn:' /proc/$$/status");
    ASSERT_EQ(r.status, 0);
    std::istringstream line(r.out.substr(r.out.find(':') + 1));
    unsigned long long mask = 0;
    line >> std::hex >> mask;
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << r.out;
}

TEST(ShellRun, TimeoutKillsTheWholeProcessGroup) {
    const auto pidFile = std::filesystem::temp_directory_path() / ("shell-test-" + std::to_string(getpid()) + ".pid");
    const auto start = Clock::now();
    // The shell ignores SIGTERM; its background child holds standard output.
    const ShellResult r =
        sh("trap '' TERM; sleep 30 & echo $! > " + pidFile.string() + "; echo partial; while :; do sleep 1; done", 0.5,
           std::nullopt, {0.2, 1.0, 1.0});
    const double elapsed = secondsSince(start);
    EXPECT_EQ(r.status, -2);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.out, "partial\n");
    EXPECT_EQ(r.err, "timed out after 0.5 s");
    EXPECT_LT(elapsed, 0.5 + 0.2 + 1.0 + 0.5);

    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    std::filesystem::remove(pidFile);
    ASSERT_GT(grandchild, 0);
    for (int i = 0; i < 100 && !gone(grandchild); ++i) usleep(10'000);
    EXPECT_TRUE(gone(grandchild));
}

TEST(ShellRun, CancelEndsTheRunAndItsProcessGroup) {
    const auto pidFile = std::filesystem::temp_directory_path() / ("shell-cancel-" + std::to_string(getpid()) + ".pid");
    std::filesystem::remove(pidFile);
    ShellCancel cancel;
    std::thread canceller([&] {
        // Once the background child is known, so the test can look for it afterwards.
        auto written = [&] {
            std::error_code error;
            const auto size = std::filesystem::file_size(pidFile, error);
            return !error && size >= 2;
        };
        for (int i = 0; i < 1000 && !written(); ++i) usleep(10'000);
        cancel.cancel();
    });
    // Far from its limit: only the cancel can end this run.
    const ShellResult r =
        Shell::runSync("/bin/sh", {"-c", "echo partial; sleep 30 & echo $! > " + pidFile.string() + "; wait"},
                       std::nullopt, 60, std::nullopt, {}, cancel);
    canceller.join();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, Shell::cancelledStatus);
    EXPECT_EQ(r.out, "partial\n");

    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    std::filesystem::remove(pidFile);
    ASSERT_GT(grandchild, 0);
    for (int i = 0; i < 100 && !gone(grandchild); ++i) usleep(10'000);
    EXPECT_TRUE(gone(grandchild));

    // A token already cancelled starts nothing.
    const ShellResult refused =
        Shell::runSync("/bin/sh", {"-c", "echo ran"}, std::nullopt, 10, std::nullopt, {}, cancel);
    EXPECT_EQ(refused.status, Shell::cancelledStatus);
    EXPECT_TRUE(refused.out.empty());
}

// The state letter of a process in /proc ('Z' for a zombie), or 0 when there is none.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return 0;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// The child exits while its background child holds the output, and the run is cancelled
// during the grace that follows. Until the run has signalled the group, the exited child stays
// unreaped, so the group's number cannot pass to another group; the signal still ends the
// group, and the run then reaps the child.
TEST(ShellRun, CancelAfterTheChildExitedSignalsItsGroupBeforeReapingIt) {
    const auto pidFile = std::filesystem::temp_directory_path() / ("shell-exited-" + std::to_string(getpid()) + ".pid");
    std::filesystem::remove(pidFile);
    ShellCancel cancel;
    pid_t child = 0;
    pid_t grandchild = 0;
    bool sawZombie = false;
    std::thread canceller([&] {
        for (int i = 0; i < 1000 && !child; ++i) {
            std::ifstream in(pidFile);
            std::string last;
            if (in >> child >> grandchild >> last && last == "end") break;
            child = 0;
            usleep(10'000);
        }
        for (int i = 0; i < 1000 && child && !sawZombie; ++i) {
            sawZombie = processState(child) == 'Z';
            if (!sawZombie) usleep(10'000);
        }
        cancel.cancel();
    });
    const ShellResult r =
        Shell::runSync("/bin/sh", {"-c", "echo partial; sleep 30 & echo $$ $! end > " + pidFile.string() + "; exit 0"},
                       std::nullopt, 60, std::nullopt, {0.5, 1.0, 60}, cancel);
    canceller.join();
    std::filesystem::remove(pidFile);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(sawZombie) << "the exited child was reaped before its group was signalled";
    EXPECT_EQ(r.status, Shell::cancelledStatus);
    EXPECT_EQ(r.out, "partial\n");
    EXPECT_EQ(processState(child), 0) << "the run returned without reaping its child";
    for (int i = 0; i < 100 && !gone(grandchild); ++i) usleep(10'000);
    EXPECT_TRUE(gone(grandchild));
}

// The child answered and exited; a daemonised grandchild keeps the pipe open. The answer
// stands: no waiting for the deadline, no time-out.
TEST(ShellRun, ExitedChildWithGrandchildHoldingOutputFinishes) {
    const auto start = Clock::now();
    const ShellResult r = sh("(sleep 3 &); echo answer; exit 4", 20, std::nullopt, {0.5, 1.0, 0.2});
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "answer\n");
    EXPECT_LT(secondsSince(start), 2.5);
}

TEST(ShellRun, ZeroOrNegativeLimitTimesOutAtOnce) {
    for (double limit : {0.0, -1.0}) {
        const ShellResult r = sh("sleep 5", limit, std::nullopt, {0.2, 0.5, 0.2});
        EXPECT_EQ(r.status, -2);
        EXPECT_TRUE(r.timedOut);
    }
}

TEST(ShellRun, TimeoutMessageNumbers) {
    EXPECT_EQ(Shell::timeoutMessage(30), "timed out after 30.0 s");
    EXPECT_EQ(Shell::timeoutMessage(0.5), "timed out after 0.5 s");
    EXPECT_EQ(Shell::timeoutMessage(600), "timed out after 600.0 s");
    EXPECT_EQ(Shell::timeoutMessage(1.25), "timed out after 1.25 s");
}

QCoro::Task<std::vector<ShellResult>> runMany(int count) {
    std::vector<QCoro::Task<ShellResult>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Shell::run("/bin/sh", {"-c", "echo $0", std::to_string(i)}, std::nullopt, 10, std::nullopt));
    }
    std::vector<ShellResult> results;
    for (auto& task : tasks) results.push_back(co_await std::move(task));
    co_return results;
}

TEST(ShellRun, AsyncRunsOnThePool) {
    const auto results = QCoro::waitFor(runMany(12));
    ASSERT_EQ(results.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(results[i].out, std::to_string(i) + "\n");
    EXPECT_GE(Shell::pool().maxThreadCount(), 8);
}

TEST(ShellHome, TildeExpansion) {
    const std::string home = Shell::homeDirectory();
    EXPECT_EQ(Shell::expandTilde("~"), home);
    EXPECT_EQ(Shell::expandTilde("~/x/y"), home + "/x/y");
    EXPECT_EQ(Shell::expandTilde("/a/~"), "/a/~");
    EXPECT_EQ(Shell::expandTilde("~other"), "~other");
}

}  // namespace
}  // namespace tolvane
