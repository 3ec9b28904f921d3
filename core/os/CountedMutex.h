#pragma once
// A mutex that knows whether a thread waits for it. std::mutex does not hand
// over: a holder that lets it go and takes it straight back keeps it from a
// waiter, which needs a while to wake. With a count of the threads blocked
// in `lock` the holder can see a waiter and let it in first, the same on
// every C library. A running hold watcher sees its holds and waits.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "os/HoldWatch.h"

namespace quorrel {

class CountedMutex {
public:
    void lock() {
        if (mutex_.try_lock()) return held();
        const bool watched = os::holdwatch::on();
        const auto since = watched ? os::holdwatch::Clock::now() : os::holdwatch::Clock::time_point{};
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        mutex_.lock();
        waiting_.fetch_sub(1, std::memory_order_acq_rel);
        handovers_.fetch_add(1, std::memory_order_acq_rel);
        if (watched) os::holdwatch::addWait(os::holdwatch::Wait::terminal_mutex, since);
        held();
    }
    bool try_lock() noexcept {
        if (!mutex_.try_lock()) return false;
        held();
        return true;
    }
    void unlock() noexcept {
        if (!watchedHold_) return mutex_.unlock();
        // Kept after letting go: the watcher's bookkeeping is no part of the hold.
        watchedHold_ = false;
        const os::holdwatch::HoldStart begun = holdStart_;
        mutex_.unlock();
        os::holdwatch::holdEnds(begun);
    }

    // Threads blocked in `lock` now.
    std::uint32_t waiting() const noexcept { return waiting_.load(std::memory_order_acquire); }
    // How often a thread that had to wait got the mutex.
    std::uint64_t handovers() const noexcept { return handovers_.load(std::memory_order_acquire); }

private:
    void held() noexcept {
        if (!os::holdwatch::on()) return;
        watchedHold_ = true;
        holdStart_ = os::holdwatch::holdBegins();
    }

    std::mutex mutex_;
    // Written and read only by the holder.
    bool watchedHold_ = false;
    os::holdwatch::HoldStart holdStart_;
    std::atomic<std::uint32_t> waiting_{0};
    std::atomic<std::uint64_t> handovers_{0};
};

}  // namespace quorrel
