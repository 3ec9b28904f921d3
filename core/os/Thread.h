#pragma once
// Threads the core starts: 16 MiB stack, 16 KiB guard, and an alternate
// signal stack installed before the body runs.

#include <pthread.h>

#include <cstddef>
#include <expected>

#include "os/Error.h"

namespace quorrel::os {

inline constexpr std::size_t threadStackSize = 16u << 20;
inline constexpr std::size_t threadGuardSize = 16u << 10;
inline constexpr std::size_t altSignalStackSize = 256u << 10;

// Starts `body(arg)` on a new thread with the core's settings. The thread is
// detached when `detached`; otherwise the caller joins it. Errors:
// SystemResources (EAGAIN) or Unexpected.
std::expected<pthread_t, Error> startThread(void (*body)(void*), void* arg, bool detached);

// Installs a 256 KiB alternate signal stack on the calling thread unless one
// is already there; the returned guard removes and frees only its own.
class AltSignalStack {
public:
    AltSignalStack() noexcept;
    ~AltSignalStack();
    AltSignalStack(const AltSignalStack&) = delete;
    AltSignalStack& operator=(const AltSignalStack&) = delete;

private:
    void* mem_ = nullptr;
};

}  // namespace quorrel::os
