#pragma once

// A stop request for child-process runs that must not outlive whoever started them, and the
// run that honours it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane {

// Shared by the runs it may stop. Cancelling wakes every run holding it at once: each kills
// its child's process group, reaps it and returns, so nothing waits for the run's time limit.
class ShellCancel {
public:
    ShellCancel();
    ~ShellCancel();
    ShellCancel(const ShellCancel&) = delete;
    ShellCancel& operator=(const ShellCancel&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Readable once cancelled (an eventfd never drained); -1 when none could be made.
    int fd() const { return fd_; }

private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

namespace Shell {

// The status of a run that its ShellCancel ended.
inline constexpr std::int32_t cancelledStatus = -3;

// runSync that `cancel` can end early: the result then has cancelledStatus and what the child
// wrote so far. A token already cancelled starts nothing.
ShellResult runSync(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<Environment>& env, double timeout, const std::optional<std::string>& input,
                    const ShellGraces& graces, const ShellCancel& cancel);

}  // namespace Shell
}  // namespace tolvane
