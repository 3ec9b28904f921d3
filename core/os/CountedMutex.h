#pragma once
// A mutex that knows whether a thread waits for it. std::mutex does not hand
// over: a holder that lets it go and takes it straight back keeps it from a
// waiter, which needs a while to wake. With a count of the threads blocked
// in `lock` the holder can see a waiter and let it in first, the same on
// every C library.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quorrel {

class CountedMutex {
public:
    void lock() {
        if (mutex_.try_lock()) return;
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        mutex_.lock();
        waiting_.fetch_sub(1, std::memory_order_acq_rel);
        handovers_.fetch_add(1, std::memory_order_acq_rel);
    }
    bool try_lock() noexcept { return mutex_.try_lock(); }
    void unlock() noexcept { mutex_.unlock(); }

    // Threads blocked in `lock` now.
    std::uint32_t waiting() const noexcept { return waiting_.load(std::memory_order_acquire); }
    // How often a thread that had to wait got the mutex.
    std::uint64_t handovers() const noexcept { return handovers_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<std::uint32_t> waiting_{0};
    std::atomic<std::uint64_t> handovers_{0};
};

}  // namespace quorrel
