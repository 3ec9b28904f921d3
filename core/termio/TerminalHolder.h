#pragma once
// Who holds a terminal, told from the programs of its foreground process
// group: a shell (at its prompt it never speaks tmux control mode, so an
// entry then comes from a job in the background), a tmux client in control
// mode, or anything else (ssh, a REPL, `script`), whose entry is followed
// only when the line the user just entered, or the holder's own arguments,
// started a tmux client.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

enum class HolderKind : std::uint8_t { unknown, shell, tmuxControl, other };

struct TerminalHolder {
    pid_t group = 0;  // the foreground process group; 0 when not known
    HolderKind kind = HolderKind::unknown;
    // A program of the group was started to run a tmux client in control
    // mode (its own arguments say so: `ssh host tmux -CC attach`).
    bool startsTmux = false;
};

// One process of the foreground group: its program as /proc tells
// (`exe` resolved, empty when it cannot be read) and its arguments.
struct HolderProcess {
    std::string exe;
    std::vector<std::string> args;
};

// The kind of holder a foreground group's processes make: a tmux client in
// control mode among them, or only shells, or something else; unknown for
// none. `shells` are the system's (/etc/shells).
HolderKind holderKind(std::span<const HolderProcess> group, std::span<const std::string> shells);

// Whether `process` is a shell: its program's name (or, for a multi-call
// program such as busybox, the name it was started by) is one of `shells`
// or a well-known shell. tmux and screen list themselves among the login
// shells but are not.
bool isShell(const HolderProcess& process, std::span<const std::string> shells);

// Whether tmux arguments (those after the program) ask for control mode
// (-C or -CC, alone or among other flags).
bool tmuxControlArgs(std::span<const std::string_view> args);

// Whether a command line starts a tmux client in control mode as a command
// it runs: the first word of a command (after `;`, `&`, `&&`, `||`, `|`, `(`,
// a redirection, or a reserved word such as `if`, `then`, `{`, `!`, `time`),
// past variable assignments and `env`, `exec`, `command`, `nohup`, `nice`,
// `sudo`, or the command ssh runs on the other side or `script` runs. A word
// in quotes, after `#`, in a here-document or given to another command does
// not count. History expansion (`!tm`) is not done: such a line counts for
// what it says, not for what the shell would make of it.
bool commandStartsTmuxControl(std::string_view command);

// The same for a line as the screen shows it, a prompt before it: the
// prompt ends within the first run of `$`, `#`, `%`, `>` (or a glyph past
// ASCII, read as \x01), and the line counts only when it does wherever the
// prompt ends there (a run of more than a few counts for nothing); a line
// with none of them is read whole.
bool lineStartsTmuxControl(std::string_view line);

// The lines a shell reads in turn as the user enters them: a line that
// leaves a quote, a here-document, a command substitution or a trailing
// backslash open goes on in the next, and nothing of it runs until the
// command is whole.
class ShellLines {
public:
    // Whether the command this line completes starts a tmux client in
    // control mode; never while it is still open.
    bool entered(std::string_view line);
    // The same for a line as the screen shows it (see lineStartsTmuxControl),
    // or from `commandAt` on, where the shell's prompt marks end.
    bool enteredShown(std::string_view line, std::optional<std::size_t> commandAt);
    void reset() noexcept { pending_.clear(); }
    bool open() const noexcept { return !pending_.empty(); }
    // Past it the open command is forgotten: a line is read whole on the
    // thread that takes the keys.
    static constexpr std::size_t maxPending = 64 * 1024;

private:
    bool read(std::string_view line, bool& open) const;
    void goOn(std::string_view line, bool open);
    std::string pending_;  // the open command's lines so far
};

// The same for a program's own arguments, as /proc gives them: `ssh host
// tmux -CC attach` run by an alias or a script.
bool argsStartTmuxControl(std::span<const std::string> args);

}  // namespace quorrel
