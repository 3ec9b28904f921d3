#pragma once
// Who owns a terminal's pseudo-terminal, as the kernel tells: its foreground
// process group and what the programs of that group are, however deep below
// the terminal's own process they were started. Asked when a program enters
// tmux control mode (an entry while a shell holds the terminal comes from one
// of its background jobs) and before the tmux viewer's commands are written
// (once the tmux client has given the terminal back, they would reach the
// shell), and whether the pty gathers lines (the terminal's replies wait
// meanwhile).

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "termio/TerminalHolder.h"

namespace quorrel {

class PtyOwner {
public:
    virtual ~PtyOwner() = default;
    // The pty's foreground process group; none when it cannot be told.
    virtual std::optional<pid_t> foreground() const noexcept = 0;
    // The foreground group and what holds the terminal by it.
    virtual TerminalHolder holder() const noexcept = 0;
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
    TerminalHolder holder() const noexcept override;
    std::optional<bool> canonical() const noexcept override;

private:
    int master_;
    pid_t child_;
};

// The login shells the system lists (/etc/shells); read once.
const std::vector<std::string>& systemShells();

}  // namespace quorrel
