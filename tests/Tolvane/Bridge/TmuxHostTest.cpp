#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Tolvane/Bridge/TmuxHost.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(TmuxHost, SocketArguments) {
    const fs::path home = fs::temp_directory_path() / ("tmuxhost-" + std::to_string(getpid()));
    fs::create_directories(home / ".tolvane");
    fs::create_directory_symlink(home / ".tolvane", home / "link");

    EXPECT_EQ(TmuxHost::socketArguments({{"TOLVANE_TMUX_SOCKET", "mine"}}), (Words{"-L", "mine"}));
    EXPECT_EQ(TmuxHost::socketArguments({{"TOLVANE_TMUX_SOCKET", "~/run/t.sock"}}),
              (Words{"-S", Shell::homeDirectory() + "/run/t.sock"}));
    EXPECT_EQ(TmuxHost::socketArguments({{"TOLVANE_TMUX_SOCKET", ""}}), (Words{"-L", "tolvane"}));
    EXPECT_EQ(TmuxHost::socketArguments({}), (Words{"-L", "tolvane"}));
    // The default home reached through a symbolic link is still the default home.
    EXPECT_EQ(TmuxHost::socketArguments({{"HOME", home.string()}, {"TOLVANE_HOME", (home / "link").string()}}),
              (Words{"-L", "tolvane"}));
    const auto custom = TmuxHost::socketArguments({{"HOME", home.string()}, {"TOLVANE_HOME", "/srv/other"}});
    ASSERT_FALSE(custom);
    EXPECT_EQ(custom.error(), "Tolvane: TOLVANE_TMUX_SOCKET is required for a custom TOLVANE_HOME");
    EXPECT_EQ(TmuxHost::socketArguments({{"TOLVANE_HOME", "/srv/other"}, {"TOLVANE_TMUX_SOCKET", "s"}}),
              (Words{"-L", "s"}));
    fs::remove_all(home);
}

TEST(TmuxHost, FindsTheFirstExecutableTmux) {
    EXPECT_EQ(TmuxHost::findTmux({"/nonexistent/tmux", "/usr/bin/tmux"}), "/usr/bin/tmux");
    EXPECT_EQ(TmuxHost::findTmux({"/nonexistent/tmux", "/etc/passwd"}), std::nullopt);
}

TEST(TmuxHost, FailuresExitWithOne) {
    TmuxHost::Settings noTmux;
    noTmux.tmuxCandidates = {"/nonexistent/tmux"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TmuxHost::serve(noTmux), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tolvane: tmux not found; install tmux 3.2 or newer\n");

    TmuxHost::Settings custom;
    custom.env = {{"HOME", "/nonexistent"}, {"TOLVANE_HOME", "/srv/other"}};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TmuxHost::serve(custom), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Tolvane: TOLVANE_TMUX_SOCKET is required for a custom TOLVANE_HOME\n");
}

ShellResult tmux(const std::string& socket, Words args) {
    args.insert(args.begin(), {"-L", socket});
    return Shell::runSync("/usr/bin/tmux", args, std::nullopt, 5, std::nullopt);
}

// Real tmux on a private socket: while another server answers, the mode waits; once that
// server is gone it runs its own in the foreground and ends with it.
TEST(TmuxHost, WaitsForTheSocketThenHostsTheServer) {
    const std::string socket = "tolvane-test-" + std::to_string(getpid());
    ASSERT_EQ(tmux(socket, {"-f", "/dev/null", "new-session", "-d", "-s", "foreign", "sleep 60"}).status, 0);

    std::atomic<int> pauses = 0;
    std::atomic<bool> foreignGone = false;
    TmuxHost::Settings settings;
    settings.env = {{"TOLVANE_TMUX_SOCKET", socket}};
    settings.pause = [&] {
        if (++pauses != 1) return;
        tmux(socket, {"kill-server"});
        // kill-server can return while the old server still answers (with no sessions left);
        // only once it is gone can an answer come from the hosted one.
        for (int i = 0; i < 3000 && tmux(socket, {"-N", "list-sessions"}).status == 0; ++i) usleep(10'000);
        foreignGone = true;
    };
    std::atomic<int> status = -100;
    std::thread host([&] { status = TmuxHost::serve(settings); });

    // Our server has no sessions; the foreign one had one.
    bool hosted = false;
    // A generous bound: a loaded machine can take seconds to start tmux.
    for (int i = 0; i < 3000 && !hosted; ++i) {
        // Only an answer asked for after the foreign server went counts: one asked for
        // before can come from the dying foreign server with its sessions already gone.
        const bool gone = foreignGone;
        const ShellResult r = tmux(socket, {"-N", "list-sessions"});
        hosted = gone && r.status == 0 && r.out.empty();
        if (!hosted) usleep(10'000);
    }
    EXPECT_TRUE(hosted);
    EXPECT_GE(pauses, 1);
    EXPECT_EQ(tmux(socket, {"new-session", "-d", "-s", "agent", "sleep 60"}).status, 0);
    EXPECT_EQ(tmux(socket, {"list-sessions", "-F", "#{session_name}"}).out, "agent\n");
    tmux(socket, {"kill-server"});
    host.join();
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tolvane
