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

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "termio/TerminalHolder.h"

namespace quorrel {

// The leader of the foreground group, as one /proc file and its children's
// list tell it cheaply: an exec changes its name, a program it starts its
// children.
struct GroupLeader {
    pid_t group = 0;
    unsigned long long started = 0;  // clock ticks after boot
    std::string name;
    std::vector<pid_t> children;
    bool operator==(const GroupLeader&) const = default;
};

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
    // The foreground group's leader; none when it cannot be told cheaply
    // (then who holds the terminal is walked each time).
    virtual std::optional<GroupLeader> leader() const noexcept { return std::nullopt; }
};

// The latest holder walked for one surface, kept a short while for repeated
// entries into control mode under the same leader (a job in the background
// entering after every key): a walk reads every process of the foreground
// group, and every process below the terminal once its leader is gone.
// Only the answer that the terminal's own shell holds it is kept, and only
// while the owner and the leader (its name, start and children) are the same
// as at the walk; any doubt walks again. Used by the output road alone.
class HolderCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds maxAge{1000};
    Clock::time_point (*now)() = Clock::now;
    // Who holds the terminal for `owner`: the kept answer, or a walk (kept
    // when the leader did not change meanwhile). A new child's owner is
    // another owner.
    TerminalHolder holder(const std::shared_ptr<const PtyOwner>& owner) noexcept;

private:
    struct Kept {
        std::weak_ptr<const PtyOwner> owner;
        GroupLeader leader;
        Clock::time_point at;
        TerminalHolder holder;
    };
    std::optional<Kept> kept_;
};

// The kernel's answer for a child on a pty master.
class KernelPtyOwner final : public PtyOwner {
public:
    KernelPtyOwner(int master, pid_t child) noexcept : master_(master), child_(child) {}
    std::optional<pid_t> foreground() const noexcept override;
    TerminalHolder holder() const noexcept override;
    std::optional<bool> canonical() const noexcept override;
    std::optional<GroupLeader> leader() const noexcept override;

private:
    int master_;
    pid_t child_;
};

// The login shells the system lists (/etc/shells); read once.
const std::vector<std::string>& systemShells();

}  // namespace quorrel
