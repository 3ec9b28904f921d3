#pragma once
// A per-shaper thread ("cf_release") that releases, in batches, objects the
// renderer collected during a frame, so the frame does not pay for it.
//
// Producer side (the renderer, after a frame):
//   if (!thread.handOver(std::move(batch))) { /* already released here */ }
// `handOver` pushes the batch, wakes the thread, and releases the batch on the
// caller's thread when the mailbox stays full.
//
// A batch is an array of owned objects, each with the function that releases
// it, allocated from the batch's allocator; the thread frees the array.

#include <pthread.h>
#include <uv.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>

#include "os/Error.h"

namespace quorrel::os {

struct CfReleaseObject {
    void* object;
    void (*release)(void* object) noexcept;
};

struct CfReleaseBatch {
    CfReleaseObject* objects = nullptr;
    std::size_t count = 0;
    std::pmr::memory_resource* allocator = nullptr;
};

// Releases every object of the batch in order, then frees its array.
void releaseBatch(CfReleaseBatch& batch) noexcept;

class CfReleaseMailbox {
public:
    static constexpr std::uint32_t capacity = 64;

    // Stores the batch; when the mailbox is full, waits once for a free slot.
    // False: not stored, the batch stays the caller's.
    bool push(CfReleaseBatch batch);
    // Never waits.
    std::optional<CfReleaseBatch> pop();

    std::uint32_t length() const;
    std::uint64_t waitingProducers() const;
    // Wakes waiting producers without freeing a slot (tests only).
    void wakeProducersForTesting();

private:
    std::array<CfReleaseBatch, capacity> slots_{};
    std::uint64_t waitingProducers_ = 0;
    std::uint32_t writeIndex_ = 0;
    std::uint32_t readIndex_ = 0;
    std::uint32_t length_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
};

class CfReleaseThread {
public:
    // Errors: SystemResources or Unexpected when the thread cannot start,
    // OutOfMemory, or Unexpected when the loop cannot be set up.
    static std::expected<std::unique_ptr<CfReleaseThread>, Error> start(std::pmr::memory_resource* allocator);

    // Stops the thread (see `stop`).
    ~CfReleaseThread();
    CfReleaseThread(const CfReleaseThread&) = delete;
    CfReleaseThread& operator=(const CfReleaseThread&) = delete;

    CfReleaseMailbox& mailbox() noexcept;

    // Push, then wake the thread; a batch the mailbox does not take is
    // released here. True when the thread took it.
    bool handOver(CfReleaseBatch batch);

    // Tells the thread to stop and joins it. A stop notification that cannot
    // be delivered is logged; the thread still notices the stop request
    // within a fraction of a second, and the wait for it is bounded: a thread
    // that does not end in time is left detached with its memory.
    void stop();

    bool draining() const noexcept;

    struct State;

    // Tests: replace the wake-up notification, and end the loop once as if it
    // had stopped on its own.
    using Notify = int (*)(uv_async_t*);
    static void setNotifyForTesting(Notify notify) noexcept;
    void breakLoopForTesting();

private:
    explicit CfReleaseThread(State* state) : state_(state) {}
    State* state_;
};

}  // namespace quorrel::os
