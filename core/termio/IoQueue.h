#pragma once
// The io thread's inbox: a fixed ring of 64 messages. Any thread pushes, the
// io thread pops. A push into a full queue wakes the io thread and waits for
// room, with the caller's lock (the renderer-state mutex) released meanwhile;
// it gives up only when the queue is closed, and then logs the drop.

#include <cstddef>
#include <mutex>
#include <optional>

#include "os/BlockingRing.h"
#include "termio/IoMessage.h"
#include "termio/IoWriter.h"

namespace quorrel {

class IoQueue {
public:
    static constexpr std::size_t capacity = 64;

    IoQueue() = default;
    IoQueue(const IoQueue&) = delete;
    IoQueue& operator=(const IoQueue&) = delete;
    // Frees every message still queued.
    ~IoQueue();

    // Queues `message`, or frees it when the queue is closed. `wakeup` is
    // notified before waiting for room; `lock`, when given, is held by the
    // caller and is released while waiting and held again on return.
    void push(const IoMessage& message, IoWakeup& wakeup, CountedMutex* lock) noexcept;
    // Never waits: false (the message stays the caller's) when full or closed.
    bool tryPush(const IoMessage& message) noexcept;
    std::optional<IoMessage> pop() noexcept;

    // Ends every wait: waiting and later pushes free their message.
    void close() noexcept;

    std::size_t size() const noexcept;
    std::size_t waiters() const noexcept;

private:
    os::BlockingRing<IoMessage, capacity> ring_;
};

}  // namespace quorrel
