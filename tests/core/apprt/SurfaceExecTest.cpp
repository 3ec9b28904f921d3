// A surface running a real child: what the child starts with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SurfaceFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::apprt::testing {
namespace {

std::string execScreenText(quorrel_surface_t s) {
    quorrel_selection_s all{{QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                            {QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                            false};
    quorrel_text_s t{};
    if (!quorrel_surface_read_text(s, all, &t)) return "";
    std::string out(t.text, t.text_len);
    quorrel_surface_free_text(s, &t);
    return out;
}

// Ticks until the screen holds `needle` (bounded); returns the screen.
std::string execWaitFor(SurfaceHost& host, quorrel_app_t app, quorrel_surface_t s, std::string_view needle) {
    const std::time_t end = std::time(nullptr) + 30;
    std::string text;
    while (std::time(nullptr) < end) {
        quorrel_app_tick(app);
        text = execScreenText(s);
        if (text.find(needle) != std::string::npos) break;
        std::unique_lock lock(host.mutex);
        host.changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return text;
}

TEST(SurfaceExec, TheChildStartsInItsDirectoryWithTheConfiguredShellFeatures) {
    SurfaceHost host;
    quorrel_config_t c = configFromText(
        "working-directory = /tmp\n"
        "shell-integration = none\n"
        "shell-integration-features = no-cursor,sudo,no-title,ssh-env,no-path\n");
    const auto cb = host.callbacks();
    quorrel_app_t app = quorrel_app_new(&cb, c);
    quorrel_config_free(c);
    quorrel_surface_config_s o = quorrel_surface_config_new();
    o.platform_tag = QUORREL_PLATFORM_MACOS;
    o.platform.view = &host;
    o.userdata = &host;
    o.command = "/bin/sh -c 'echo \"<$PWD|$(pwd)|$QUORREL_SHELL_FEATURES>\"; exec cat'";
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 800, 600);
    const std::string text = execWaitFor(host, app, s, ">");
    EXPECT_THAT(text, ::testing::HasSubstr("</tmp|/tmp|ssh-env,sudo>"));
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
}

// A surface of 2000x1000 px running `command`, a second after it started.
quorrel_surface_t startFlood(SurfaceHost& host, quorrel_app_t app, const char* command) {
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command = command;
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    if (!s) return nullptr;
    quorrel_surface_set_size(s, 2000, 1000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    quorrel_app_tick(app);
    return s;
}

// Presses a key every 10 ms, `times` times; the longest a press took.
std::chrono::steady_clock::duration longestKeyPress(quorrel_surface_t s, int times) {
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    for (int i = 0; i < times; ++i) {
        const auto t0 = Clock::now();
        EXPECT_TRUE(quorrel_surface_key(s, press(38, "a", 'a')));
        longest = std::max(longest, Clock::now() - t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return longest;
}

// A program floods the terminal with line feeds at the bottom of a region
// with margins, each of which moves the region's rows: a key pressed every
// 10 ms meanwhile is taken at once (the terminal lets its mutex go between
// slices of a read), and Ctrl+C stops the program.
TEST(SurfaceExec, KeysAreTakenAtOnceWhileAHeavyStreamFloodsTheTerminal) {
#ifdef NDEBUG
    constexpr auto bound = std::chrono::milliseconds(100);
#else
    // Unoptimised and sanitized on a loaded machine: slices take longer.
    constexpr auto bound = std::chrono::milliseconds(2000);
#endif
    using Clock = std::chrono::steady_clock;
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_t s =
        startFlood(host, app,
                   "/bin/sh -c 'sleep 0.5; set -- $(stty size); "
                   "printf \"\\033[?69h\\033[1;30r\\033[2;%ds\\033[30;2H\" $(($2 - 1)); exec yes \"\"'");
    ASSERT_NE(s, nullptr);
    const auto longest = longestKeyPress(s, 150);
    EXPECT_LT(longest, bound) << std::chrono::duration<double, std::milli>(longest).count() << " ms";

    EXPECT_TRUE(quorrel_surface_key(s, press(54, "c", 'c', QUORREL_MODS_CTRL)));
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!host.last(QUORREL_ACTION_CHILD_EXITED) && Clock::now() < end) {
        quorrel_app_tick(app);
        std::unique_lock lock(host.mutex);
        host.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    EXPECT_NE(host.last(QUORREL_ACTION_CHILD_EXITED), nullptr) << "Ctrl+C did not stop the flood";
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
}

// Heavy streams that never pause, each into a large terminal: keys pressed
// meanwhile are taken within a slice, and closing the surface returns at once
// whatever is still waiting to be parsed (the reader drops it).
TEST(SurfaceExec, HeavyStreamsTakeKeysAtOnceAndCloseAtOnce) {
#ifdef NDEBUG
    constexpr auto bound = std::chrono::milliseconds(100);
    constexpr auto closeBound = std::chrono::milliseconds(250);
#else
    constexpr auto bound = std::chrono::milliseconds(2000);
    // Unoptimised and sanitized, letting go of the GPU's frames and the
    // terminal's pages takes a few hundred milliseconds, and seconds on a
    // loaded machine: the bound here only tells a close that waits for the
    // whole stream (minutes) from one that stops at once.
    constexpr auto closeBound = std::chrono::seconds(20);
#endif
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* name;
        const char* command;
    } streams[] = {
        {"line feeds in a region with margins",
         "/bin/sh -c 'sleep 0.3; set -- $(stty size); "
         "printf \"\\033[?69h\\033[1;30r\\033[2;%ds\\033[30;2H\" $(($2 - 1)); exec yes \"\"'"},
        {"column switching",
         "/bin/sh -c 'sleep 0.3; printf \"\\033[?40h\"; exec yes \"$(printf \"\\033[?3h\\033[?3l\")\"'"},
        {"insert mode over clusters",
         "/bin/sh -c 'sleep 0.3; set -- $(stty size); i=0; while [ $i -lt $2 ]; do printf \"e\\314\\201\"; "
         "i=$((i + 1)); done > /tmp/row.$$; i=0; while [ $i -lt $1 ]; do cat /tmp/row.$$; i=$((i + 1)); done; "
         "rm /tmp/row.$$; printf \"\\033[4h\\033[H\"; exec yes x'"},
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        SurfaceHost host;
        quorrel_app_t app = host.newApp("shell-integration = none\n");
        quorrel_surface_t s = startFlood(host, app, stream.command);
        ASSERT_NE(s, nullptr);
        const auto longest = longestKeyPress(s, 50);
        EXPECT_LT(longest, bound) << std::chrono::duration<double, std::milli>(longest).count() << " ms";

        const auto t0 = Clock::now();
        quorrel_surface_free(s);
        const auto closing = Clock::now() - t0;
        EXPECT_LT(closing, closeBound) << std::chrono::duration<double, std::milli>(closing).count() << " ms";
        quorrel_app_tick(app);
        quorrel_app_free(app);
    }
}

// A process that exists and has not ended (a zombie has).
bool execProcessRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Polls until `done` holds; false after a minute, so that a hang fails instead of blocking.
bool execPollUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The app's free never waits for children to be killed, yet every child of the surfaces it
// closes still ends, the ones that ignore the hang-up and fork included, and each surface's
// own child is reaped (no zombie of ours is left).
TEST(SurfaceExec, EveryChildOfTheSurfacesTheAppClosesEnds) {
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    const char* commands[] = {
        "/bin/sh -c 'sleep 60 & echo \"<$$ $!>\"; wait'",
        "/bin/sh -c 'trap \"\" HUP; sleep 60 & echo \"<$$ $!>\"; wait'",
        "/bin/sh -c 'echo \"<$$>\"; exec sleep 60'",
        "trap '' HUP; ( trap '' HUP; sleep 62 & echo \"<$$ $! \"; exec sleep 61 ) & sleep 0.1; echo \"$!>\"; "
        "exec sleep 60",
    };
    std::vector<quorrel_surface_t> surfaces;
    std::vector<pid_t> children, own;
    for (const char* command : commands) {
        quorrel_surface_config_s o = host.surfaceOptions();
        o.command = command;
        quorrel_surface_t s = quorrel_surface_new(app, &o);
        ASSERT_NE(s, nullptr);
        quorrel_surface_set_size(s, 800, 600);
        const std::string text = execWaitFor(host, app, s, ">");
        const auto open = text.find('<');
        ASSERT_NE(open, std::string::npos) << text;
        std::istringstream pids(text.substr(open + 1, text.find('>') - open - 1));
        own.push_back(0);  // the first pid told is the shell's
        for (pid_t pid = 0; pids >> pid;) {
            if (!own.back()) own.back() = pid;
            children.push_back(pid);
        }
        surfaces.push_back(s);
    }
    ASSERT_EQ(children.size(), 8u);
    for (quorrel_surface_t s : surfaces) quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
    for (const pid_t pid : children) EXPECT_TRUE(execPollUntil([&] { return !execProcessRuns(pid); })) << pid;
    for (const pid_t pid : own)
        EXPECT_TRUE(execPollUntil([&] { return !std::ifstream("/proc/" + std::to_string(pid) + "/stat"); }))
            << pid << " is reaped";
}

// Whether a process of `group` runs.
bool execGroupRuns(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z') return true;
    }
    return false;
}

constexpr const char* quitGroupFile = "QUORREL_TEST_QUIT_GROUP_FILE";

// Run in a process of its own by the test below: a child whose group ignores the hang-up and
// forks, its surface closed, the app freed and the process gone at once, as the app quits.
TEST(SurfaceExec, DISABLED_QuitsRightAfterTheFree) {
    const char* file = std::getenv(quitGroupFile);
    if (!file) GTEST_SKIP();
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command = "echo \"<$$>\"; trap '' HUP; ( trap '' HUP; sleep 302 & exec sleep 301 ) & exec sleep 300";
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    const std::string text = execWaitFor(host, app, s, ">");
    const pid_t group = pid_t(std::atol(text.c_str() + text.find('<') + 1));
    ASSERT_GT(group, 0) << text;
    std::ofstream(file) << group;
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
    std::exit(0);
}

// A group that ignores the hang-up is ended though the process quits right after freeing the app.
TEST(SurfaceExec, AGroupIgnoringTheHangupEndsThoughTheProcessQuitsAtOnce) {
    const std::string file = "/tmp/quorrel-quit-group-" + std::to_string(::getpid());
    std::filesystem::remove(file);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string env = std::string(quitGroupFile) + "=" + file;
    std::vector<std::string> args{exe, "--gtest_filter=SurfaceExec.DISABLED_QuitsRightAfterTheFree",
                                  "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs{env};
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t helper = 0;
    ASSERT_EQ(::posix_spawn(&helper, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pid_t group = 0;
    std::ifstream(file) >> group;
    std::filesystem::remove(file);
    ASSERT_GT(group, 0);
    EXPECT_TRUE(execPollUntil([&] { return !execGroupRuns(group); }));
}

// Jobs the user detached at an interactive shell (in a session of their own, deaf to the
// hang-up, or disowned) outlive the close of its terminal.
TEST(SurfaceExec, JobsDetachedAtAnInteractiveShellOutliveTheClose) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    const std::string tag = std::to_string(::getpid());
    const std::vector<std::string> jobs{"sleep 91" + tag, "sleep 92" + tag, "sleep 93" + tag};
    const std::string command = "exec /bin/bash --norc --noprofile -i -c 'echo \"<$$>\"; setsid " + jobs[0] +
                                " & nohup " + jobs[1] + " >/dev/null 2>&1 & " + jobs[2] + " & disown; read x'";
    // Each job by its command line, while it runs.
    const auto running = [&] {
        std::vector<pid_t> out;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.empty() || name[0] < '1' || name[0] > '9') continue;
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            std::string args((std::istreambuf_iterator<char>(cmdline)), {});
            std::replace(args.begin(), args.end(), '\0', ' ');
            if (!args.empty()) args.pop_back();
            const pid_t pid = pid_t(std::stol(name));
            if (std::find(jobs.begin(), jobs.end(), args) != jobs.end() && execProcessRuns(pid)) out.push_back(pid);
        }
        return out;
    };
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command = command.c_str();
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    const std::string text = execWaitFor(host, app, s, ">");
    const pid_t shell = pid_t(std::atol(text.c_str() + text.find('<') + 1));
    ASSERT_GT(shell, 0) << text;
    ASSERT_TRUE(execPollUntil([&] { return running().size() == jobs.size(); }));
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
    ASSERT_TRUE(execPollUntil([&] { return !execProcessRuns(shell); }));
    const auto left = running();
    EXPECT_EQ(left.size(), jobs.size()) << "the shell is gone, its detached jobs are not";
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
}

// A real `tmux -CC` in the surface: the live terminal follows control mode, its
// viewer asks tmux for the session and mirrors the pane, and none of the protocol
// lands on the screen.
TEST(SurfaceExec, TmuxControlModeIsFollowed) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string socket = "quorrel-surface-test-" + std::to_string(::getpid());
    testsupport::LogCapture logs(log::destSyslog);
    SurfaceHost host;
    quorrel_config_t c = configFromText("shell-integration = none\n");
    const auto cb = host.callbacks();
    quorrel_app_t app = quorrel_app_new(&cb, c);
    quorrel_config_free(c);
    quorrel_surface_config_s o = quorrel_surface_config_new();
    o.platform_tag = QUORREL_PLATFORM_MACOS;
    o.platform.view = &host;
    o.userdata = &host;
    const std::string command = "/usr/bin/env -u TMUX tmux -L " + socket +
                                " -f /dev/null -CC new-session -x 80 -y 24 'echo in-the-pane; exec cat'";
    o.command = command.c_str();
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 800, 600);

    const std::string lastCapture = "capture-pane -p -e -C -q -a -t %0";
    const std::time_t end = std::time(nullptr) + 30;
    std::string seen;
    while (std::time(nullptr) < end) {
        quorrel_app_tick(app);
        seen.clear();
        for (const auto& line : logs.syslogTexts()) seen += line + "\n";
        if (seen.find(lastCapture) != std::string::npos) break;
        std::unique_lock lock(host.mutex);
        host.changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    EXPECT_THAT(seen, ::testing::HasSubstr("display-message -p '#{version}'"));
    EXPECT_THAT(seen, ::testing::HasSubstr(".windows = "));
    EXPECT_THAT(seen, ::testing::HasSubstr(lastCapture));
    EXPECT_THAT(execScreenText(s), ::testing::Not(::testing::HasSubstr("%begin")));

    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
    (void)std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
}

// Secure input as the host was told it, in order: 0 on, 1 off.
std::vector<std::uint32_t> secureInputs(const SurfaceHost& host) {
    std::vector<std::uint32_t> v;
    for (const auto& a : host.actions)
        if (a.tag == QUORREL_ACTION_SECURE_INPUT) v.push_back(a.payload.u32);
    return v;
}

// Ticks until `done` holds (bounded by 30 s); whether it did.
bool execTickUntil(SurfaceHost& host, quorrel_app_t app, quorrel_surface_t s, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        quorrel_app_tick(app);
        if (done()) return true;
        quorrel_surface_refresh(s);
        std::unique_lock lock(host.mutex);
        host.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return false;
}

// The tmux questions the host was told of: id, state, holder.
std::vector<std::tuple<std::uint64_t, int, std::string>> tmuxQuestions(SurfaceHost& host) {
    std::lock_guard lock(host.mutex);
    std::vector<std::tuple<std::uint64_t, int, std::string>> v;
    for (const auto& a : host.actions)
        if (a.tag == QUORREL_ACTION_TMUX_QUESTION)
            v.emplace_back(a.payload.tmux_question.id, int(a.payload.tmux_question.state), a.text);
    return v;
}

// A program that is no tmux client (here `sh -c`, a shell running a
// command, not one at its prompt) enters control mode and waits for the viewer's first command: the host is
// asked, naming the program, and nothing reaches it until the answer.
// Follow starts the viewer, whose first command the program then reads;
// the question is closed. A question is closed too by a reset of the
// terminal and by the surface's free.
TEST(SurfaceExec, AnEntryUnderAProgramTheKernelNamesNoTmuxClientIsAskedAndAnswered) {
    testsupport::LogCapture logs(log::destSyslog);
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    const char* program =
        "/bin/sh -c 'printf \"\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed \\$1 s\\n\"; "
        "read line; printf \"\\033\\\\\\\\got: %s\\n\" \"$line\"; exec cat'";
    o.command = program;
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 800, 200);
    ASSERT_TRUE(execTickUntil(host, app, s, [&] { return !tmuxQuestions(host).empty(); }));
    const auto [id, state, holder] = tmuxQuestions(host).front();
    EXPECT_EQ(state, int(QUORREL_TMUX_QUESTION_OPEN));
    EXPECT_THAT(holder, ::testing::StartsWith("/bin/sh -c "));
    EXPECT_LE(holder.size(), 200u);
    // Nothing typed meanwhile: the program still waits for its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    quorrel_app_tick(app);
    EXPECT_THAT(execScreenText(s), ::testing::Not(::testing::HasSubstr("got:")));
    quorrel_surface_tmux_answer(s, id + 1, true);  // no such question
    quorrel_surface_tmux_answer(s, id, true);
    EXPECT_THAT(execWaitFor(host, app, s, "got: display-message"),
                ::testing::HasSubstr("got: display-message -p '#{version}'"))
        << ::testing::PrintToString(logs.syslogTexts());
    EXPECT_TRUE(execTickUntil(host, app, s, [&] { return tmuxQuestions(host).size() == 2; }));
    EXPECT_EQ(tmuxQuestions(host).back(), std::make_tuple(id, int(QUORREL_TMUX_QUESTION_CLOSED), std::string()));
    quorrel_surface_free(s);
    quorrel_app_tick(app);

    // Asked, then the terminal reset; asked, then the surface freed.
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "freed");
        const std::size_t before = tmuxQuestions(host).size();
        quorrel_surface_t t = quorrel_surface_new(app, &o);
        ASSERT_NE(t, nullptr);
        quorrel_surface_set_size(t, 800, 200);
        ASSERT_TRUE(execTickUntil(host, app, t, [&] { return tmuxQuestions(host).size() == before + 1; }));
        const auto asked = std::get<0>(tmuxQuestions(host).back());
        const auto closed = std::make_tuple(asked, int(QUORREL_TMUX_QUESTION_CLOSED), std::string());
        if (reset) {
            ASSERT_TRUE(quorrel_surface_binding_action(t, "reset", 5));
            EXPECT_TRUE(execTickUntil(host, app, t, [&] { return tmuxQuestions(host).size() == before + 2; }));
            EXPECT_EQ(tmuxQuestions(host).back(), closed);
        }
        quorrel_surface_free(t);
        quorrel_app_tick(app);
        EXPECT_EQ(tmuxQuestions(host).size(), before + 2) << "closed once";
        EXPECT_EQ(tmuxQuestions(host).back(), closed);
    }
    quorrel_app_free(app);
}

// A program that reads two passwords, echo off then on again for each: the host is told
// on, off, on, off, and the cursor is the lock while echo is off.
TEST(SurfaceExec, EachPasswordPromptTurnsSecureInputOnAndItsEndOff) {
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command =
        "/bin/sh -c 'for i in 1 2; do stty -echo; read x; stty echo; echo \"<echo $i>\"; read x; done; "
        "exec cat'";
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 400, 200);
    quorrel_surface_set_focus(s, true);
    auto& core = *EmbeddedSurface::from(s);
    const auto cursorIs = [&](std::optional<RendererCursorStyle> style) { return core.drawnCursor() == style; };
    std::vector<std::uint32_t> want;
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        want.push_back(0);
        ASSERT_TRUE(execTickUntil(host, app, s, [&] { return secureInputs(host) == want; }))
            << ::testing::PrintToString(secureInputs(host));
        EXPECT_TRUE(execTickUntil(host, app, s, [&] { return cursorIs(RendererCursorStyle::lock); }));
        quorrel_surface_text(s, "pw\r", 3);
        want.push_back(1);
        ASSERT_TRUE(execTickUntil(host, app, s, [&] { return secureInputs(host) == want; }))
            << ::testing::PrintToString(secureInputs(host));
        EXPECT_TRUE(execTickUntil(host, app, s, [&] { return !cursorIs(RendererCursorStyle::lock); }));
        EXPECT_THAT(execWaitFor(host, app, s, "<echo " + std::to_string(i) + ">"),
                    ::testing::HasSubstr("<echo " + std::to_string(i) + ">"));
        quorrel_surface_text(s, "\r", 1);
    }
    EXPECT_EQ(secureInputs(host), want);
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
}

// A reset while a password is read leaves the host and the lock as they were, and the
// prompt's end turns secure input off: the program's full reset, a soft reset, the
// user's reset binding.
TEST(SurfaceExec, AResetDuringAPasswordPromptKeepsTheHostAndTheLockInStep) {
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command =
        "/bin/sh -c 'for r in \"\\033c\" \"\\033[!p\" \"\"; do stty -echo; read x; printf \"$r<reset>\"; read x; "
        "stty echo; echo \"<echo on>\"; read x; printf \"\\033[H\\033[2J\"; done; exec cat'";
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 400, 200);
    quorrel_surface_set_focus(s, true);
    auto& core = *EmbeddedSurface::from(s);
    const auto locked = [&] { return core.drawnCursor() == RendererCursorStyle::lock; };
    std::vector<std::uint32_t> want;
    for (const char* reset : {"full", "soft", "binding"}) {
        SCOPED_TRACE(reset);
        want.push_back(0);
        ASSERT_TRUE(execTickUntil(host, app, s, [&] { return secureInputs(host) == want; }))
            << ::testing::PrintToString(secureInputs(host));
        quorrel_surface_text(s, "x\r", 2);
        ASSERT_THAT(execWaitFor(host, app, s, "<reset>"), ::testing::HasSubstr("<reset>"));
        if (std::string_view(reset) == "binding") {
            EXPECT_TRUE(quorrel_surface_binding_action(s, "reset", 5));
        }
        // Echo is still off: the lock stays and the host is told nothing.
        EXPECT_TRUE(execTickUntil(host, app, s, locked));
        EXPECT_EQ(secureInputs(host), want);
        quorrel_surface_text(s, "x\r", 2);
        want.push_back(1);
        ASSERT_TRUE(execTickUntil(host, app, s, [&] { return secureInputs(host) == want; }))
            << ::testing::PrintToString(secureInputs(host));
        EXPECT_TRUE(execTickUntil(host, app, s, [&] { return !locked(); }));
        ASSERT_THAT(execWaitFor(host, app, s, "<echo on>"), ::testing::HasSubstr("<echo on>"));
        quorrel_surface_text(s, "\r", 1);
    }
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
}

// `stty -echo; sleep 1; reset`, the usual mend for a terminal left without echo, ends
// secure input and the lock.
TEST(SurfaceExec, TheResetProgramAfterEchoOffEndsSecureInput) {
    if (::access("/usr/bin/reset", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/reset";
    SurfaceHost host;
    quorrel_app_t app = host.newApp("shell-integration = none\n");
    quorrel_surface_config_s o = host.surfaceOptions();
    o.command = "/bin/sh -c 'stty -echo; read x; reset; echo \"<after reset>\"; exec cat'";
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    quorrel_surface_set_size(s, 400, 200);
    quorrel_surface_set_focus(s, true);
    auto& core = *EmbeddedSurface::from(s);
    ASSERT_TRUE(execTickUntil(host, app, s, [&] { return secureInputs(host) == std::vector<std::uint32_t>{0}; }));
    quorrel_surface_text(s, "x\r", 2);
    ASSERT_THAT(execWaitFor(host, app, s, "<after reset>"), ::testing::HasSubstr("<after reset>"));
    EXPECT_TRUE(execTickUntil(host, app, s, [&] {
        return secureInputs(host) == std::vector<std::uint32_t>{0, 1};
    })) << ::testing::PrintToString(secureInputs(host));
    EXPECT_TRUE(execTickUntil(host, app, s, [&] { return core.drawnCursor() != RendererCursorStyle::lock; }));
    quorrel_surface_free(s);
    quorrel_app_tick(app);
    quorrel_app_free(app);
}

}  // namespace
}  // namespace quorrel::apprt::testing
