#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "termio/PtyOwner.h"
#include "termio/TerminalHolder.h"
#include "termio/TypedLine.h"

namespace quorrel::testing {
namespace {

HolderProcess process(std::string exe, std::vector<std::string> args) { return {std::move(exe), std::move(args)}; }

HolderCache::Clock::time_point holderCacheNow;

// A foreground group as /proc would show it; each walk counted.
struct WalkedOwner final : PtyOwner {
    TerminalHolder walked{200, HolderKind::shell};
    std::optional<GroupLeader> shown = GroupLeader{200, 5000, "bash", {300}};
    std::optional<GroupLeader> shownAfterWalk;  // the leader changed while it was walked
    mutable int walks = 0;
    std::optional<pid_t> foreground() const noexcept override { return walked.group; }
    TerminalHolder holder() const noexcept override {
        ++walks;
        return walked;
    }
    std::optional<bool> canonical() const noexcept override { return std::nullopt; }
    std::optional<GroupLeader> leader() const noexcept override {
        return walks > 0 && shownAfterWalk ? shownAfterWalk : shown;
    }
};

// Who holds the terminal, by the programs of its foreground group and what
// they started that holds a terminal of its own: what each holder gets.
TEST(TerminalHolder, TheKernelNamesATmuxClientTheTerminalsShellOrSomethingElse) {
    const std::vector<std::string> shells = {"/bin/sh", "/usr/bin/bash", "/usr/local/bin/nu"};
    using P = std::vector<HolderProcess>;
    const auto bash = process("/usr/bin/bash", {"bash", "--norc", "-i"});
    const auto tmuxCC = process("/usr/bin/tmux", {"tmux", "-CC", "attach"});
    const auto ssh = [](std::vector<std::string> args) {
        args.insert(args.begin(), "ssh");
        return process("/usr/bin/ssh", std::move(args));
    };
    struct Case {
        const char* name;
        P group;
        P below;
        bool ownGroup;
        HolderKind kind;
    };
    const Case cases[] = {
        {"nothing known", {}, {}, true, HolderKind::unknown},
        {"the terminal's bash at its prompt", {bash}, {}, true, HolderKind::shell},
        {"a login zsh not in /etc/shells", {process("/usr/bin/zsh", {"-zsh"})}, {}, true, HolderKind::shell},
        {"a shell of /etc/shells only", {process("/usr/local/bin/nu", {"nu"})}, {}, true, HolderKind::shell},
        {"busybox started as sh", {process("/bin/busybox", {"sh"})}, {}, true, HolderKind::shell},
        {"exe unreadable, named fish", {process("", {"fish", "-i"})}, {}, true, HolderKind::shell},
        {"a subshell forked by its shell",
         {process("/bin/dash", {"sh"}), process("/bin/dash", {"sh"})},
         {},
         true,
         HolderKind::shell},
        {"the shell's job holding a script's tmux -CC", {bash}, {tmuxCC}, true, HolderKind::shell},
        {"the terminal's sh -c running a script",
         {process("/bin/dash", {"sh", "-c", "./job"})},
         {},
         true,
         HolderKind::other},
        // Followed: a tmux client in control mode, however started.
        {"tmux -CC typed", {tmuxCC}, {}, false, HolderKind::tmuxControl},
        {"tmux -u -C attach",
         {process("/usr/bin/tmux", {"tmux", "-u", "-C", "attach"})},
         {},
         false,
         HolderKind::tmuxControl},
        {"through a function or sh -c",
         {process("/bin/dash", {"sh", "-c", "tmux -CC; echo"}), tmuxCC},
         {},
         false,
         HolderKind::tmuxControl},
        {"in a pipeline", {tmuxCC, process("/usr/bin/tee", {"tee", "log"})}, {}, false, HolderKind::tmuxControl},
        {"the terminal's command itself", {tmuxCC}, {}, true, HolderKind::tmuxControl},
        {"script running tmux -CC",
         {process("/usr/bin/script", {"script", "-qfc", "tmux -CC attach", "/dev/null"})},
         {process("/bin/dash", {"sh", "-c", "tmux -CC attach"}), tmuxCC},
         false,
         HolderKind::tmuxControl},
        {"ssh -t host tmux -CC attach",
         {ssh({"-t", "host", "tmux", "-CC", "attach"})},
         {},
         false,
         HolderKind::tmuxControl},
        {"ssh with options before the host",
         {ssh({"-p", "2222", "-o", "X=y", "-tt", "host", "/usr/bin/tmux", "-CC", "new", "-A", "-s", "main"})},
         {},
         false,
         HolderKind::tmuxControl},
        {"ssh with joined options and one after the host",
         {ssh({"-p2222", "-vi", "key", "host", "-t", "tmux -CC attach"})},
         {},
         false,
         HolderKind::tmuxControl},
        // Asked.
        {"tmux attached as usual", {process("/usr/bin/tmux", {"tmux", "attach"})}, {}, false, HolderKind::other},
        {"tmux -L C attach", {process("/usr/bin/tmux", {"tmux", "-L", "C", "attach"})}, {}, false, HolderKind::other},
        {"an interactive ssh", {ssh({"studio"})}, {}, false, HolderKind::other},
        {"ssh whose option takes tmux", {ssh({"-o", "tmux", "-CC", "host"})}, {}, false, HolderKind::other},
        {"ssh -l tmux host -CC", {ssh({"-l", "tmux", "host", "ls"})}, {}, false, HolderKind::other},
        {"ssh running more than tmux", {ssh({"host", "tmux -CC attach; rm -rf x"})}, {}, false, HolderKind::other},
        {"ssh running a quoted tmux", {ssh({"host", "'tmux' -CC"})}, {}, false, HolderKind::other},
        {"ssh -N", {ssh({"-N", "host", "tmux", "-CC"})}, {}, false, HolderKind::other},
        {"ssh, tmux as an argument", {ssh({"host", "echo", "tmux", "-CC"})}, {}, false, HolderKind::other},
        {"docker exec -it",
         {process("/usr/bin/docker", {"docker", "exec", "-it", "c", "bash"})},
         {},
         false,
         HolderKind::other},
        {"a nested shell", {bash}, {}, false, HolderKind::other},
        {"script running a shell", {process("/usr/bin/script", {"script", "-q"})}, {bash}, false, HolderKind::other},
        {"a REPL", {process("/usr/bin/python3.11", {"python3"})}, {}, false, HolderKind::other},
        {"busybox running ls", {process("/bin/busybox", {"ls"})}, {}, true, HolderKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(holderKind(c.group, c.below, c.ownGroup, shells), c.kind) << c.name;
}

// The holder as the user reads it: its command line, printable and bounded.
TEST(TerminalHolder, TheHoldersNameIsItsCommandLinePrintableAndBounded) {
    EXPECT_EQ(holderName(std::vector<std::string>{"ssh", "studio"}), "ssh studio");
    EXPECT_EQ(holderName(std::vector<std::string>{"echo", "a\x1b]0;x\x07", "\xff\xc3"}), "echo a?]0;x? ??");
    EXPECT_EQ(holderName(std::vector<std::string>{"caf\xc3\xa9", "\xc2\x9b"}), "caf\xc3\xa9 ??");
    const std::string name = holderName(std::vector<std::string>{"ssh", std::string(300, 'x')});
    EXPECT_LE(name.size(), maxHolderName);
    EXPECT_TRUE(name.starts_with("ssh xxx"));
    EXPECT_TRUE(name.ends_with("\u2026"));
    const std::string wide = holderName(std::vector<std::string>{std::string(300, 'x') + "\xc3\xa9"});
    EXPECT_LE(wide.size(), maxHolderName);
    EXPECT_TRUE(holderName(std::vector<std::string>{}).empty());
}

// Only Return, Enter and Ctrl+C end a line in every line editor; a
// key-release report or a modifier alone does nothing to it.
TEST(TypedLine, OnlyReturnEnterAndCtrlCEndTheLine) {
    struct Case {
        std::string bytes;
        LineEffect effect;
    };
    const Case cases[] = {
        {"\r", LineEffect::enters},          {"\n", LineEffect::enters},
        {"ls -l\r", LineEffect::enters},     {"\x1bOM", LineEffect::enters},
        {"\x1b[13u", LineEffect::enters},    {"\x1b[57414;1:1u", LineEffect::enters},
        {"\x03", LineEffect::discards},      {"\x1b[99;5u", LineEffect::discards},
        {"\x04", LineEffect::begins},        {"\x15", LineEffect::begins},
        {"\x1b[117;5u", LineEffect::begins}, {"\x1b[100;5u", LineEffect::begins},
        {"a", LineEffect::begins},           {"\x1b[A", LineEffect::begins},
        {"\x1b[13;2u", LineEffect::begins},  {"\x1b[97:65;2u", LineEffect::begins},
        {"\x1b[13;1:3u", LineEffect::none},  {"\x1b[97;1:3u", LineEffect::none},
        {"\x1b[57441;2u", LineEffect::none}, {"", LineEffect::none},
    };
    for (const Case& c : cases) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(int(lineEffect({b, c.bytes.size()})), int(c.effect)) << ::testing::PrintToString(c.bytes);
    }
    for (const std::string_view key : {"\r", "\x1bOM", "\x1b[13u", "\x1b[57414;1:1u"})
        EXPECT_FALSE(textBeforeLineEnd({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}));
    const std::string line = "ls\r";
    EXPECT_TRUE(textBeforeLineEnd({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}));
}

// A bracketed paste enters nothing, however many writes it comes in: its
// line ends are text of the line.
TEST(TypedLine, APasteEntersNoLine) {
    LineKeys keys;
    const auto key = [&](std::string_view s) {
        const std::span<const std::uint8_t> b{reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
        return keys.key(b, lineEffect(b));
    };
    EXPECT_EQ(key("\x1b[200~echo a\r"), LineEffect::begins);
    EXPECT_EQ(key("echo b\r"), LineEffect::begins);
    EXPECT_EQ(key("\x1b[201~"), LineEffect::begins);
    EXPECT_EQ(key("\r"), LineEffect::enters);
    EXPECT_EQ(key("\x1b[200~ls\x1b[201~"), LineEffect::begins);
    EXPECT_EQ(key("\x03"), LineEffect::discards);
}

}  // namespace
}  // namespace quorrel::testing

namespace quorrel::testing {
namespace {

// Repeated entries under the same leader walk /proc once; anything that may
// have changed the answer walks again, and an answer that would follow a
// session is never reused.
TEST(HolderCache, RepeatedEntriesUnderTheSameLeaderWalkOnce) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        void (*change)(WalkedOwner&);
        int walks;  // for three entries, the change made before the third
    };
    const Case cases[] = {
        {"nothing changed", [](WalkedOwner&) {}, 1},
        {"another group", [](WalkedOwner& o) { o.walked.group = o.shown->group = 201; }, 2},
        {"an exec in the group", [](WalkedOwner& o) { o.shown->name = "tmux"; }, 2},
        {"a leader started again", [](WalkedOwner& o) { o.shown->started = 6000; }, 2},
        {"the leader started a program", [](WalkedOwner& o) { o.shown->children.push_back(301); }, 2},
        {"a second later", [](WalkedOwner&) { holderCacheNow += HolderCache::maxAge; }, 2},
        {"the leader not told", [](WalkedOwner& o) { o.shown.reset(); }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        holderCacheNow = {};
        HolderCache cache;
        cache.now = [] { return holderCacheNow; };
        auto owner = std::make_shared<WalkedOwner>();
        EXPECT_EQ(cache.holder(owner).kind, HolderKind::shell);
        holderCacheNow += 900ms;
        EXPECT_EQ(cache.holder(owner).kind, HolderKind::shell);
        k.change(*owner);
        EXPECT_EQ(cache.holder(owner).group, owner->walked.group);
        EXPECT_EQ(owner->walks, k.walks);
    }

    // What follows a session or asks the user, or was walked while the
    // leader changed, or for an owner since replaced (a new child), is walked
    // each time.
    const TerminalHolder follows[] = {
        {200, HolderKind::tmuxControl}, {200, HolderKind::other}, {200, HolderKind::unknown}, {0, HolderKind::shell}};
    for (const TerminalHolder& walked : follows) {
        SCOPED_TRACE(int(walked.kind));
        HolderCache cache;
        auto owner = std::make_shared<WalkedOwner>();
        owner->walked = walked;
        cache.holder(owner);
        cache.holder(owner);
        EXPECT_EQ(owner->walks, 2);
    }
    {
        HolderCache cache;
        auto owner = std::make_shared<WalkedOwner>();
        owner->shownAfterWalk = GroupLeader{200, 5000, "tmux", {300}};
        cache.holder(owner);
        owner->shownAfterWalk.reset();
        cache.holder(owner);
        EXPECT_EQ(owner->walks, 2) << "the leader changed during the walk";
    }
    {
        HolderCache cache;
        auto first = std::make_shared<WalkedOwner>();
        cache.holder(first);
        auto second = std::make_shared<WalkedOwner>();
        first.reset();
        cache.holder(second);
        EXPECT_EQ(second->walks, 1) << "a new child's owner";
    }
}

// A shell's foreground job as the kernel shows it, found from its leader: a
// process the shell put into the job beside the leader (a pipeline) counts,
// and once the leader is gone the terminal's processes are walked.
TEST(HolderCache, TheKernelFindsTheGroupFromItsLeader) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int report[2], never[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe(never), 0);
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        (void)::ioctl(fd, TIOCSCTTY, 0);
        ::signal(SIGCHLD, SIG_IGN);  // what ends is gone at once
        // A shell waiting on a pipe that is never written for its commands, once it runs.
        const auto waitingShell = [&](pid_t group) {
            int execd[2];
            if (::pipe2(execd, O_CLOEXEC) != 0) ::_exit(1);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setpgid(0, group);
                ::dup2(never[0], 0);
                ::execl("/bin/sh", "sh", nullptr);  // reads its commands from the pipe
                ::_exit(127);
            }
            ::setpgid(pid, group ? group : pid);
            ::close(execd[1]);
            char c;
            (void)!::read(execd[0], &c, 1);  // its end closes at the exec
            ::close(execd[0]);
            return pid;
        };
        const pid_t leader = waitingShell(0);
        ::tcsetpgrp(fd, leader);
        const pid_t beside = ::fork();  // no shell: this program
        if (beside == 0) {
            ::setpgid(0, leader);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(beside, leader);
        const pid_t shellBeside = waitingShell(leader);
        const pid_t job = ::fork();  // a job in the background
        if (job == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(job, job);
        const pid_t pids[4] = {leader, beside, shellBeside, job};
        (void)!::write(report[1], pids, sizeof pids);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t pids[4] = {};
    const bool started = ::read(report[0], pids, sizeof pids) == ssize_t(sizeof pids);
    const auto gone = [](pid_t pid) {
        ::kill(pid, SIGKILL);
        while (::kill(pid, 0) == 0) {}  // reaped by its parent
    };
    // As if the leader were the terminal's own child: its group is the terminal's.
    const KernelPtyOwner own(master, pids[0]);
    const KernelPtyOwner owner(master, shell);
    std::vector<HolderKind> kinds;
    std::string name;
    if (started) {
        kinds.push_back(own.holder().kind);
        gone(pids[1]);
        kinds.push_back(own.holder().kind);
        kinds.push_back(owner.holder().kind);
        gone(pids[0]);
        const TerminalHolder left = owner.holder();
        kinds.push_back(left.kind);
        name = left.name;
    }
    for (const pid_t pid : pids)
        if (pid > 0) ::kill(pid, SIGKILL);
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    for (const int fd : {master, report[0], never[0], never[1]}) ::close(fd);
    ASSERT_TRUE(started);
    EXPECT_EQ(kinds, (std::vector{HolderKind::other, HolderKind::shell, HolderKind::other, HolderKind::other}))
        << "this program beside the leader; the shells alone; the same not in the terminal's group; the shell "
           "beside a leader gone";
    EXPECT_EQ(name, "sh") << "the shell beside the leader gone, found below the terminal";
}

// The leader as /proc shows it for a child on a pty of its own: an exec
// keeps its start and changes its name.
TEST(HolderCache, TheKernelsLeaderShowsAnExec) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int ready[2], go[2], execd[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(execd, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        (void)::ioctl(fd, TIOCSCTTY, 0);
        char c = 0;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(execd[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const KernelPtyOwner owner(master, child);
    const auto before = owner.leader();
    (void)!::write(go[1], &c, 1);
    (void)::read(execd[0], &c, 1);  // its end closes at the exec
    const auto after = owner.leader();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const int fd : {master, ready[0], go[1], execd[0]}) ::close(fd);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->group, child);
    EXPECT_GT(before->started, 0u);
    EXPECT_TRUE(before->children.empty());
    EXPECT_EQ(after->group, child);
    EXPECT_EQ(after->started, before->started);
    EXPECT_NE(before->name, "sleep");
    EXPECT_EQ(after->name, "sleep");
}

// A client that exited at once (`tmux -CC attach` with no server) stays a
// zombie in the foreground until its shell reaps it: it holds nothing, so
// who holds the terminal is not known rather than some program to ask about.
TEST(HolderCache, AnExitedClientNotYetReapedHoldsNothing) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        (void)::ioctl(fd, TIOCSCTTY, 0);
        int go[2];
        if (::pipe(go) != 0) ::_exit(1);
        const pid_t client = ::fork();
        if (client == 0) {
            ::setpgid(0, 0);
            char c;
            (void)!::read(go[0], &c, 1);
            ::_exit(1);
        }
        ::setpgid(client, client);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(fd, client);
        (void)!::write(go[1], "x", 1);
        siginfo_t info{};
        ::waitid(P_PID, id_t(client), &info, WEXITED | WNOWAIT);  // exited, not reaped
        (void)!::write(report[1], &client, sizeof client);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t client = 0;
    const bool started = ::read(report[0], &client, sizeof client) == ssize_t(sizeof client);
    const KernelPtyOwner owner(master, shell);
    const TerminalHolder holder = started ? owner.holder() : TerminalHolder{};
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    for (const int fd : {master, report[0]}) ::close(fd);
    ASSERT_TRUE(started);
    EXPECT_EQ(holder.group, client);
    EXPECT_EQ(holder.kind, HolderKind::unknown);
    EXPECT_EQ(holder.name, "");
}

}  // namespace
}  // namespace quorrel::testing
