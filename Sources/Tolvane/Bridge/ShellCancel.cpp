#include "Tolvane/Bridge/ShellCancel.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tolvane {

ShellCancel::ShellCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ShellCancel::~ShellCancel() {
    if (fd_ >= 0) ::close(fd_);
}

void ShellCancel::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    // Never drained: the fd stays readable, so every run polling it wakes.
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
}

}  // namespace tolvane
