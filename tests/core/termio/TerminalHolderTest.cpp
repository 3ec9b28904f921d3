#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termio/TerminalHolder.h"
#include "termio/TypedLine.h"

namespace quorrel::testing {
namespace {

HolderProcess process(std::string exe, std::vector<std::string> args) { return {std::move(exe), std::move(args)}; }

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

TEST(TerminalHolder, TheLineThatStartsATmuxClientInControlMode) {
    struct Case {
        const char* line;
        bool starts;
    };
    const Case cases[] = {
        {"$ tmux -CC", true},
        {"user@host:~$ tmux -CC attach -t main", true},
        {"$ /usr/bin/tmux -C new", true},
        {"$ exec tmux -uCC", true},
        {"$ ssh -t localhost tmux -CC attach", true},
        {"$ ssh -t localhost 'tmux -CC attach'", true},
        {"$ cd /tmp; tmux -f conf -CC", true},
        {"$ tmux", false},
        {"$ tmux attach -C", false},
        {"$ tmux -L C attach", false},
        {"$ echo tmux; ls -C", false},
        {"$ true", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(lineStartsTmuxControl(c.line), c.starts) << c.line;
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

}  // namespace
}  // namespace quorrel::testing
