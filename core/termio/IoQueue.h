#pragma once
// The io thread's inbox: a fixed ring of 64 messages. Any thread pushes, the
// io thread pops. A push into a full queue wakes the io thread and waits for
// room, with the caller's lock (the renderer-state mutex) released meanwhile;
// it gives up only when the queue is closed, and then logs the drop.
//
// The queue also carries the io thread's write backlog: the bytes it holds
// for a child that has not read them yet. Replies to program output wait
// while the backlog is at its limit, so a program that floods queries
// without reading its input is held up as a pty would hold it up, instead of
// the backlog growing without end.

#include <condition_variable>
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
    static constexpr std::size_t pendingWriteLimit = 65'536;

    IoQueue() = default;
    IoQueue(const IoQueue&) = delete;
    IoQueue& operator=(const IoQueue&) = delete;
    // Frees every message still queued.
    ~IoQueue();

    // Queues `message`, or frees it when the queue is closed. `wakeup` is
    // notified before waiting for room; `lock`, when given, is held by the
    // caller and is released while waiting and held again on return.
    void push(const IoMessage& message, IoWakeup& wakeup, std::mutex* lock) noexcept;
    // Never waits: false (the message stays the caller's) when full or closed.
    bool tryPush(const IoMessage& message) noexcept;
    std::optional<IoMessage> pop() noexcept;

    // Ends every wait: waiting and later pushes free their message, and
    // waits for write room give up.
    void close() noexcept;

    std::size_t size() const noexcept;
    std::size_t waiters() const noexcept;

    // Waits while the write backlog is at its limit; `lock`, when given, is
    // held by the caller and released meanwhile. False once closed.
    bool waitForWriteRoom(std::mutex* lock) noexcept;
    // The io thread's count of bytes not yet written to the child.
    void setPendingWrites(std::size_t bytes) noexcept;
    std::size_t pendingWrites() const noexcept;
    std::size_t writeRoomWaiters() const noexcept;

private:
    os::BlockingRing<IoMessage, capacity> ring_;
    mutable std::mutex backlogMutex_;
    std::condition_variable writeRoom_;
    std::size_t pendingWrites_ = 0;
    std::size_t roomWaiters_ = 0;
    bool closed_ = false;
};

}  // namespace quorrel
