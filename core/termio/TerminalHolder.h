#pragma once
// Who holds a terminal, told from the programs the kernel shows: a tmux
// client in control mode (the terminal follows its session), the terminal's
// own shell at its prompt (it never speaks control mode, so an entry then
// comes from a job in the background), or anything else (ssh, a REPL,
// `script`), whose entry is the user's to follow or not.

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

enum class HolderKind : std::uint8_t {
    unknown,
    shell,        // the terminal's own shell holds the terminal
    tmuxControl,  // the kernel names a tmux client in control mode
    other
};

struct TerminalHolder {
    pid_t group = 0;  // the foreground process group; 0 when not known
    HolderKind kind = HolderKind::unknown;
    // The holder's command line as the kernel shows it (see holderName).
    std::string name;
    // When the group's leader started (clock ticks after boot; 0 when not
    // known): a pid the system gave again is another holder.
    unsigned long long started = 0;
    // The tmux client is of the group itself (not behind ssh or a terminal
    // of its own): the lines the user typed into it meanwhile are its.
    bool clientHolds = false;
};

// One process as /proc tells: its program (`exe` resolved, empty when it
// cannot be read) and its arguments.
struct HolderProcess {
    std::string exe;
    std::vector<std::string> args;
};

// What the programs the kernel shows make of the holder: `group` are the
// foreground group's processes, `below` the processes they started that
// hold a terminal of their own (in its foreground), `ownGroup` whether the
// group is the one of the terminal's own child. A tmux client in control
// mode among either, or an ssh whose remote command is one, names the
// client; the terminal's own group of shells only is its shell; unknown for
// no process.
HolderKind holderKind(std::span<const HolderProcess> group, std::span<const HolderProcess> below, bool ownGroup,
                      std::span<const std::string> shells);

// Whether `process` is a shell: its program's name (or, for a multi-call
// program such as busybox, the name it was started by) is one of `shells`
// or a well-known shell. tmux and screen list themselves among the login
// shells but are not.
bool isShell(const HolderProcess& process, std::span<const std::string> shells);

// Whether a shell is run with -c (alone or among other flags, `bash -lc`):
// a wrapper or a script that runs a command, not a shell the user types at.
bool runsCommand(const HolderProcess& process);

// Whether tmux arguments (those after the program) ask for control mode
// (-C or -CC, alone or among other flags).
bool tmuxControlArgs(std::span<const std::string_view> args);

// Whether the process is a tmux client in control mode.
bool tmuxControlClient(const HolderProcess& process);

// Whether the process is a tmux client in control mode, or an ssh whose
// remote command is one (`ssh -p 2222 -o X=y host tmux -CC attach`). A
// remote command holding anything a shell would read as more than plain
// words (quotes, `;`, `$` ...) names nothing.
bool namesTmuxClient(const HolderProcess& process);

// The holder's command line for the user to read: its arguments joined by
// spaces, control characters and bytes that are not UTF-8 replaced, at most
// `maxHolderName` bytes (cut at a character, "…" at the end).
inline constexpr std::size_t maxHolderName = 200;
std::string holderName(std::span<const std::string> args);

}  // namespace quorrel
