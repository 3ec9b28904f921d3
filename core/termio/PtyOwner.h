#pragma once
// Who owns a terminal's pseudo-terminal, as the kernel tells: its foreground
// process group, and whether the process the terminal started is a shell
// that holds the terminal itself. Asked when a program enters tmux control
// mode (an entry while the shell owns the terminal comes from one of its
// background jobs) and before the tmux viewer's commands are written (once
// the tmux client has given the terminal back, they would reach the shell),
// and whether the pty gathers lines (the terminal's replies wait meanwhile).

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

class PtyOwner {
public:
    virtual ~PtyOwner() = default;
    // The pty's foreground process group; none when it cannot be told.
    virtual std::optional<pid_t> foreground() const noexcept = 0;
    // True when the terminal's own process is a shell, its process group is
    // the foreground one, and nothing it runs shares that group: whatever
    // prints now is a job in the background.
    virtual bool shellHoldsTerminal() const noexcept = 0;
    // True while the line discipline is canonical: what is written waits in
    // its line buffer (echoed as typed) for whoever reads a line next. None
    // when it cannot be told.
    virtual std::optional<bool> canonical() const noexcept = 0;
};

// The kernel's answer for a child on a pty master.
class KernelPtyOwner final : public PtyOwner {
public:
    KernelPtyOwner(int master, pid_t child) noexcept : master_(master), child_(child) {}
    std::optional<pid_t> foreground() const noexcept override;
    bool shellHoldsTerminal() const noexcept override;
    std::optional<bool> canonical() const noexcept override;

private:
    int master_;
    pid_t child_;
};

// The login shells the system lists (/etc/shells), resolved; read once.
const std::vector<std::string>& systemShells();
// Whether the program at `path` (resolved, as /proc/PID/exe tells) is one of
// `shells`, by path or by name. tmux and screen list themselves there to
// serve as login shells, but run no jobs on the terminal: they are not.
bool isShellProgram(std::string_view path, std::span<const std::string> shells);

}  // namespace quorrel
