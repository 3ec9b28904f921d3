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

// Who holds the terminal, by the programs of its foreground group.
TEST(TerminalHolder, AGroupIsAShellATmuxClientOrSomethingElse) {
    const std::vector<std::string> shells = {"/bin/sh", "/usr/bin/bash", "/usr/local/bin/nu"};
    struct Case {
        const char* name;
        std::vector<HolderProcess> group;
        HolderKind kind;
    };
    const Case cases[] = {
        {"nothing known", {}, HolderKind::unknown},
        {"bash at its prompt", {process("/usr/bin/bash", {"bash", "--norc", "-i"})}, HolderKind::shell},
        {"a login zsh not in /etc/shells", {process("/usr/bin/zsh", {"-zsh"})}, HolderKind::shell},
        {"a shell of /etc/shells only", {process("/usr/local/bin/nu", {"nu"})}, HolderKind::shell},
        {"busybox started as sh", {process("/bin/busybox", {"sh"})}, HolderKind::shell},
        {"busybox sh", {process("/bin/busybox", {"busybox", "sh"})}, HolderKind::shell},
        {"a subshell forked by its shell",
         {process("/bin/dash", {"sh"}), process("/bin/dash", {"sh"})},
         HolderKind::shell},
        {"exe unreadable, named fish", {process("", {"fish", "-i"})}, HolderKind::shell},
        {"busybox running ls", {process("/bin/busybox", {"ls"})}, HolderKind::other},
        {"tmux -CC", {process("/usr/bin/tmux", {"tmux", "-CC"})}, HolderKind::tmuxControl},
        {"tmux -u -C attach", {process("/usr/bin/tmux", {"tmux", "-u", "-C", "attach"})}, HolderKind::tmuxControl},
        {"sh -c without exec, running tmux -CC",
         {process("/bin/dash", {"/bin/sh", "-c", "tmux -CC; echo"}), process("/usr/bin/tmux", {"tmux", "-CC"})},
         HolderKind::tmuxControl},
        {"tmux attached as usual", {process("/usr/bin/tmux", {"tmux", "attach"})}, HolderKind::other},
        {"tmux -L C attach", {process("/usr/bin/tmux", {"tmux", "-L", "C", "attach"})}, HolderKind::other},
        {"the app's wrapper running the attach",
         {process("/bin/dash", {"/bin/sh", "-c", "tolvane attach x"}), process("/usr/bin/tolvane", {"tolvane"})},
         HolderKind::other},
        {"ssh", {process("/usr/bin/ssh", {"ssh", "localhost"})}, HolderKind::other},
        {"script", {process("/usr/bin/script", {"script", "-q"})}, HolderKind::other},
        {"a REPL", {process("/usr/bin/python3.11", {"python3"})}, HolderKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(holderKind(c.group, shells), c.kind) << c.name;
}

// A line counts only where tmux is the command it runs, after the prompt:
// never a word in quotes, after `#`, or given to another command.
TEST(TerminalHolder, TheLineThatStartsATmuxClientInControlMode) {
    struct Case {
        const char* line;
        bool starts;
    };
    const Case cases[] = {
        {"$ tmux -CC", true},
        {"user@host:~$ tmux -CC attach -t main", true},
        {"root@host:/# tmux -CC", true},
        {"host% tmux -CC", true},
        {"user@host ~> tmux -CC", true},
        {"\x01 tmux -CC", true},  // a prompt glyph past ASCII
        {"tmux -CC", true},       // no prompt
        {"$tmux -CC", true},
        {"remote% remote% tmux -CC attach", true},  // the prompt drawn again
        {"$ $ echo tmux -CC", false},
        {"$ /usr/bin/tmux -C new", true},
        {"$ \\tmux -CC", true},
        {"$ 'tmux' -CC", true},
        {"$ $(command -v tmux) -CC attach", true},
        {"$ `which tmux` -CC", true},
        {"$ exec tmux -uCC", true},
        {"$ env -i TERM=xterm tmux -CC", true},
        {"$ FOO=1 BAR=2 tmux -CC", true},
        {"$ command tmux -CC", true},
        {"$ nohup tmux -CC", true},
        {"$ sudo -u root tmux -CC", true},
        {"$ cd /tmp; tmux -f conf -CC", true},
        {"$ true && tmux -CC", true},
        {"$ false || tmux -CC", true},
        {"$ sleep 1 & tmux -CC", true},
        {"$ (tmux -CC)", true},
        {"$ echo x | tmux -CC", true},
        {"$ tmux -CC 2> /dev/null", true},
        {"$ 2>/dev/null tmux -CC", true},
        {"$ </dev/null tmux -CC", true},
        {"$ 2>&1 >log tmux -CC", true},
        {"$ &>/dev/null tmux -CC", true},
        {"$ {fd}>/dev/null tmux -CC", true},
        {"$ cat <<< x; tmux -CC", true},  // a here-string, no document
        {"$ time tmux -CC", true},
        {"$ time -p tmux -CC", true},
        {"$ nice tmux -CC", true},
        {"$ nice -n 5 tmux -CC", true},
        {"$ { tmux -CC; }", true},
        {"$ if true; then tmux -CC; fi", true},
        {"$ if tmux -CC; then :; fi", true},
        {"$ while true; do tmux -CC; done", true},
        {"$ ! tmux -CC", true},
        {"remote%tmux -CC", true},
        {"$ ssh -t localhost tmux -CC attach", true},
        {"$ ssh -t localhost 'tmux -CC attach'", true},
        {"$ ssh -p 2222 -o BatchMode=yes host -t exec tmux -CC", true},
        {"$ script -qc 'tmux -CC' /dev/null", true},
        {"$ tmux", false},
        {"$ tmux attach -C", false},
        {"$ tmux -L C attach", false},
        {"$ echo tmux; ls -C", false},
        {"$ echo remember: tmux -CC attach", false},
        {"$ echo 4242 tmux -CC new-session", false},
        {"$ echo see: tmux -CC attach", false},
        {"$ # tmux -CC", false},
        {"$ true # tmux -CC", false},
        {"remote%# tmux -CC", false},  // a comment after the prompt remote%
        {"$ !tm", false},              // history expansion is not done
        {"$ echo x 2>tmux -CC", false},
        {"$ cat <<EOF", false},
        {"$ echo \"", false},
        {"$ time", false},
        {"$ echo 'tmux -CC'", false},
        {"$ echo \"x; tmux -CC\"", false},
        {"$ 'tmux -CC'", false},
        {"$ echo \\; tmux -CC", false},
        {"$ command -v tmux -CC", false},
        {"$ man tmux -CC", false},
        {"$ ssh host echo tmux -CC", false},
        {"$ ssh tmux -CC", false},  // a host named tmux, no command
        {"$ $(echo tmux) -CC", false},
        {"$ cat > tmux -CC", false},
        {"$ true", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(lineStartsTmuxControl(c.line), c.starts) << c.line;
    // What the shell's prompt marks set apart is the prompt, whatever it ends in.
    EXPECT_TRUE(commandStartsTmuxControl("tmux -CC"));
    EXPECT_FALSE(commandStartsTmuxControl("# tmux -CC"));
    // A program's own arguments, as an alias or a script runs it.
    const std::vector<std::string> alias = {"ssh", "-t", "host", "tmux", "-CC", "attach"};
    const std::vector<std::string> quoted = {"/usr/bin/ssh", "host", "tmux -CC attach"};
    const std::vector<std::string> login = {"ssh", "host"};
    const std::vector<std::string> shown = {"ssh", "host", "echo", "tmux", "-CC"};
    EXPECT_TRUE(argsStartTmuxControl(alias));
    EXPECT_TRUE(argsStartTmuxControl(quoted));
    EXPECT_FALSE(argsStartTmuxControl(login));
    EXPECT_FALSE(argsStartTmuxControl(shown));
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

// The line typed straight is known as typed; any other key than text and
// Backspace leaves it to the screen.
TEST(TypedLine, TheLineTypedStraightIsKnown) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::optional<std::string> entered;
    };
    const Case cases[] = {
        {"typed key by key", {"t", "m", "u", "x", " ", "-", "C", "C", "\r"}, "tmux -CC"},
        {"corrected with Backspace", {"tmuz", "\x7f", "x -CC", "\r"}, "tmux -CC"},
        {"a character past ASCII taken back whole", {"\xc3\xa9", "\x7f", "ls", "\r"}, "ls"},
        {"pasted with its Return", {"echo 'tmux -CC'\r"}, "echo 'tmux -CC'"},
        {"the lines of a paste", {"true\rtmux -CC\r"}, "true\ntmux -CC"},
        {"pasted, bracketed", {"\x1b[200~", "tmux -CC", "\x1b[201~", "\r"}, "tmux -CC"},
        {"pasted, bracketed, with tabs and line ends",
         {"\x1b[200~", "echo a\tb\ntmux -CC\n", "\x1b[201~", "\r"},
         "echo a\tb\ntmux -CC\n"},
        {"pasted in one write with its markers", {"\x1b[200~ls\r\x1b[201~", "\r"}, "ls\n"},
        {"recalled, then pasted", {"\x1b[A", "\x1b[200~", "x", "\x1b[201~", "\r"}, std::nullopt},
        {"a paste past the bound, read as empty",
         {"\x1b[200~", std::string(TypedText::maxLine, 'x') + "; tmux -CC", "\x1b[201~", "\r"},
         ""},
        {"recalled from history", {"\x1b[A", "\r"}, std::nullopt},
        {"completed with Tab", {"tm", "\t", " -CC", "\r"}, std::nullopt},
        {"moved into with an arrow", {"tmux -CC", "\x1b[D", "x", "\r"}, std::nullopt},
        {"thrown away", {"tmux -CC", "\x03"}, std::nullopt},
        {"a key-release report changes nothing", {"ls", "\x1b[97;1:3u", "\r"}, "ls"},
    };
    for (const Case& c : cases) {
        TypedText typed;
        for (const std::string& k : c.keys) {
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(k.data()), k.size());
            typed.key(bytes, lineEffect(bytes));
        }
        EXPECT_EQ(typed.entered(), c.entered) << c.name;
    }
    // A bracketed paste's line ends enter nothing: the line editor inserts them.
    TypedText typed;
    for (const std::string_view k : {"\x1b[200~", "ls\n", "\x1b[201~"}) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(k.data()), k.size());
        EXPECT_EQ(int(typed.key(bytes, lineEffect(bytes))), int(LineEffect::begins)) << k;
    }
    EXPECT_EQ(typed.entered(), std::nullopt);
}

// A shell reads on past a line that leaves a quote, a here-document or a
// trailing backslash open: nothing in it runs until the command is whole,
// and what the command holds as data starts nothing.
TEST(TerminalHolder, LinesTheShellReadsAsDataStartNothing) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<bool> starts;  // for each line as it is entered
    };
    const Case cases[] = {
        {{"cat <<EOF", "tmux -CC", "EOF"}, {false, false, false}},
        {{"cat <<EOF", "tmux -CC", "EOF", "tmux -CC"}, {false, false, false, true}},
        {{"cat <<-EOF", "\ttmux -CC", "\tEOF", "tmux -CC"}, {false, false, false, true}},
        {{"cat <<'EOF' > out", "tmux -CC", "EOF"}, {false, false, false}},
        {{"cat <<A <<B", "A", "tmux -CC", "B"}, {false, false, false, false}},
        {{"cat <<EOF; tmux -CC", "x", "EOF"}, {false, false, true}},
        {{"echo \"", "tmux -CC\""}, {false, false}},
        {{"echo '", "tmux -CC", "'"}, {false, false, false}},
        {{"echo \"a", "b\"; tmux -CC"}, {false, true}},
        {{"echo \\", "tmux -CC"}, {false, false}},
        {{"tmux \\", "-CC"}, {false, true}},
        {{"echo `", "tmux -CC`"}, {false, false}},
        {{"echo \"", "\"", "tmux -CC"}, {false, false, true}},
    };
    for (const Case& c : cases) {
        ShellLines shell;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(shell.entered(c.lines[i]), c.starts[i]) << ::testing::PrintToString(c.lines) << " line " << i;
    }
    // As the screen shows them, the continuation prompt before each.
    ShellLines shown;
    EXPECT_FALSE(shown.enteredShown("$ cat <<EOF", std::nullopt));
    EXPECT_FALSE(shown.enteredShown("> tmux -CC", std::nullopt));
    EXPECT_FALSE(shown.enteredShown("> EOF", std::nullopt));
    EXPECT_TRUE(shown.enteredShown("$ tmux -CC", std::nullopt));
    // A screen's worth of prompt characters before the command is no prompt:
    // it is read once, not once for each place it might end.
    ShellLines flood;
    EXPECT_FALSE(flood.enteredShown(std::string(40'000, '$') + " tmux -CC", std::nullopt));
    EXPECT_FALSE(flood.open());
    EXPECT_TRUE(flood.enteredShown("$ tmux -CC", std::nullopt));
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
        void (*change)(WalkedOwner&, std::uint64_t& lineEnds);
        int walks;  // for three entries, the change made before the third
    };
    const Case cases[] = {
        {"nothing changed", [](WalkedOwner&, std::uint64_t&) {}, 1},
        {"another group", [](WalkedOwner& o, std::uint64_t&) { o.walked.group = o.shown->group = 201; }, 2},
        {"an exec in the group", [](WalkedOwner& o, std::uint64_t&) { o.shown->name = "tmux"; }, 2},
        {"a leader started again", [](WalkedOwner& o, std::uint64_t&) { o.shown->started = 6000; }, 2},
        {"the leader started a program", [](WalkedOwner& o, std::uint64_t&) { o.shown->children.push_back(301); }, 2},
        {"a line ended", [](WalkedOwner&, std::uint64_t& lineEnds) { ++lineEnds; }, 2},
        {"a second later", [](WalkedOwner&, std::uint64_t&) { holderCacheNow += HolderCache::maxAge; }, 2},
        {"the leader not told", [](WalkedOwner& o, std::uint64_t&) { o.shown.reset(); }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        holderCacheNow = {};
        HolderCache cache;
        cache.now = [] { return holderCacheNow; };
        auto owner = std::make_shared<WalkedOwner>();
        std::uint64_t lineEnds = 4;
        EXPECT_EQ(cache.holder(owner, lineEnds).kind, HolderKind::shell);
        holderCacheNow += 900ms;
        EXPECT_EQ(cache.holder(owner, lineEnds).kind, HolderKind::shell);
        k.change(*owner, lineEnds);
        EXPECT_EQ(cache.holder(owner, lineEnds).group, owner->walked.group);
        EXPECT_EQ(owner->walks, k.walks);
    }

    // What follows a session, or was walked while the leader changed, or
    // for an owner since replaced (a new child), is walked each time.
    const TerminalHolder follows[] = {{200, HolderKind::tmuxControl},
                                      {200, HolderKind::other, true},
                                      {200, HolderKind::unknown},
                                      {0, HolderKind::shell}};
    for (const TerminalHolder& walked : follows) {
        SCOPED_TRACE(int(walked.kind));
        HolderCache cache;
        auto owner = std::make_shared<WalkedOwner>();
        owner->walked = walked;
        cache.holder(owner, 0);
        cache.holder(owner, 0);
        EXPECT_EQ(owner->walks, 2);
    }
    {
        HolderCache cache;
        auto owner = std::make_shared<WalkedOwner>();
        owner->shownAfterWalk = GroupLeader{200, 5000, "tmux", {300}};
        cache.holder(owner, 0);
        owner->shownAfterWalk.reset();
        cache.holder(owner, 0);
        EXPECT_EQ(owner->walks, 2) << "the leader changed during the walk";
    }
    {
        HolderCache cache;
        auto first = std::make_shared<WalkedOwner>();
        cache.holder(first, 0);
        auto second = std::make_shared<WalkedOwner>();
        first.reset();
        cache.holder(second, 0);
        EXPECT_EQ(second->walks, 1) << "a new child's owner";
    }
    {
        HolderCache cache;
        auto owner = std::make_shared<WalkedOwner>();
        cache.holder(owner, 0);
        cache.holder(owner, 0, true);
        EXPECT_EQ(owner->walks, 2) << "asked fresh: the user's line may have started a client";
        cache.holder(owner, 0);
        EXPECT_EQ(owner->walks, 2) << "the fresh walk's refusal is kept";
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
        // A shell waiting on a pipe that is never written, once it runs.
        const auto waitingShell = [&](pid_t group) {
            int execd[2];
            if (::pipe2(execd, O_CLOEXEC) != 0) ::_exit(1);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setpgid(0, group);
                ::dup2(never[0], 0);
                ::execl("/bin/sh", "sh", "-c", "read x", nullptr);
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
    const KernelPtyOwner owner(master, shell);
    std::vector<HolderKind> kinds;
    if (started) {
        kinds.push_back(owner.holder().kind);
        gone(pids[1]);
        kinds.push_back(owner.holder().kind);
        gone(pids[0]);
        kinds.push_back(owner.holder().kind);
    }
    for (const pid_t pid : pids)
        if (pid > 0) ::kill(pid, SIGKILL);
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    for (const int fd : {master, report[0], never[0], never[1]}) ::close(fd);
    ASSERT_TRUE(started);
    EXPECT_EQ(kinds, (std::vector{HolderKind::other, HolderKind::shell, HolderKind::shell}))
        << "this program beside the leader; the shells alone; the shell beside a leader gone";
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

}  // namespace
}  // namespace quorrel::testing
