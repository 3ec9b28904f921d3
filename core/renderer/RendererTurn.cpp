/*
 * Counts the holds blocked on a mutex and the releases made, so that a thread can step aside until
 * a release happens. A hold raises the waiting count only while it locks, and reports a release
 * after each unlock. Stepping aside reads both counts and sleeps until the release count moves or
 * the limit passes.
 */
#include "renderer/RendererTurn.h"

#include <thread>

namespace quorrel {

RendererTurn::Hold::Hold(RendererTurn* turn, CountedMutex& mutex) : turn_(turn), lock_(mutex, std::defer_lock) {
    if (turn_) turn_->waiting_.fetch_add(1, std::memory_order_acq_rel);
    lock_.lock();
    if (turn_) turn_->waiting_.fetch_sub(1, std::memory_order_acq_rel);
}

void RendererTurn::Hold::letWaitersIn() {
    CountedMutex& mutex = *lock_.mutex();
    // With 10 handovers and 2 waiting the loop below runs until 12, but ends early when nobody
    // waits or 2 ms have passed.
    const std::uint64_t until = mutex.handovers() + mutex.waiting();
    lock_.unlock();
    if (turn_) turn_->released();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (mutex.handovers() < until && mutex.waiting() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (turn_) turn_->waiting_.fetch_add(1, std::memory_order_acq_rel);
    lock_.lock();
    if (turn_) turn_->waiting_.fetch_sub(1, std::memory_order_acq_rel);
}

RendererTurn::Hold::~Hold() {
    lock_.unlock();
    if (turn_) turn_->released();
}

void RendererTurn::released() {
    {
        // Counted under the wait's mutex, so a reader between its check and its wait still hears it.
        std::lock_guard lock(releaseMutex_);
        releases_.fetch_add(1, std::memory_order_acq_rel);
    }
    releasedCv_.notify_all();
}

bool RendererTurn::stepAside(std::chrono::nanoseconds limit) {
    // Read before the waiters: a release after this point ends the wait at once.
    const std::uint32_t seen = releases();
    if (waiting() == 0) return false;
    return waitForRelease(seen, limit);
}

bool RendererTurn::waitForRelease(std::uint32_t seen, std::chrono::nanoseconds limit) {
    std::unique_lock lock(releaseMutex_);
    // The count is checked before sleeping, so a release since `seen` returns true at once; false
    // means the limit passed without one.
    return releasedCv_.wait_for(lock, limit, [&] { return releases_.load(std::memory_order_acquire) != seen; });
}

}  // namespace quorrel
