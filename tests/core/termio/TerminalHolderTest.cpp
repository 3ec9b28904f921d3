#include <gtest/gtest.h>

#include <optional>
#include <span>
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
        {"the last line of a paste", {"true\rtmux -CC\r"}, "tmux -CC"},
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
}

}  // namespace
}  // namespace quorrel::testing
