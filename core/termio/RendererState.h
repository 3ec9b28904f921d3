#pragma once
// The state a surface's io and renderer sides share: the mutex that guards
// the terminal, the renderer's turn at it, and the inspector slot.

#include <mutex>

#include "renderer/RendererTurn.h"

namespace quorrel {

// The terminal inspector. While one is attached, output is fed to the stream
// one byte at a time so that it can follow every action; what it records is
// its own affair.
struct Inspector {};

struct RendererState {
    std::mutex mutex;
    RendererTurn turn;
    Inspector* inspector = nullptr;  // set while an inspector is attached
};

// std::mutex does not hand over: a thread that lets it go and takes it
// straight back keeps it from a waiter, which needs a while to wake. These
// let the output road let a waiter in first. glibc marks a mutex that a
// thread waits for (2) and shows it taken (non-zero); elsewhere nothing is
// known, and the road lets go for a short while instead.
namespace mutexState {
#ifdef __GLIBC__
inline constexpr bool known = true;
// Whether a thread waits for `m`; the caller holds it.
inline bool waitedFor(std::mutex& m) noexcept {
    return __atomic_load_n(&m.native_handle()->__data.__lock, __ATOMIC_RELAXED) > 1;
}
// Whether any thread holds `m`.
inline bool held(std::mutex& m) noexcept {
    return __atomic_load_n(&m.native_handle()->__data.__lock, __ATOMIC_RELAXED) != 0;
}
#else
inline constexpr bool known = false;
inline bool waitedFor(std::mutex&) noexcept { return true; }
inline bool held(std::mutex&) noexcept { return false; }
#endif
}  // namespace mutexState

}  // namespace quorrel
