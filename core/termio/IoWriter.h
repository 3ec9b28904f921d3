#pragma once
// The io thread's writer end as the output side sees it: handlers queue
// messages for the io thread, and one notify afterwards wakes it to drain
// them.

#include <expected>
#include <mutex>

#include "os/CountedMutex.h"
#include "os/Error.h"
#include "os/Log.h"

namespace quorrel {

// The io thread loop's wake-up. Sending it may fail (the loop is gone or the
// system refuses).
class IoWakeup {
public:
    virtual std::expected<void, Error> notify() noexcept = 0;

protected:
    ~IoWakeup() = default;
};

namespace ioWriterLog {
inline void notifyFailed(log::ErrorValue err) noexcept {
    log::emit(log::Scope::io_writer, log::Level::warning, "failed to notify writer, data will be dropped err=", err);
}
}  // namespace ioWriterLog

class IoQueue;
struct IoMessage;

class IoWriter {
public:
    explicit IoWriter(IoWakeup& wakeup) noexcept : wakeup_(&wakeup) {}
    IoWriter(IoWakeup& wakeup, IoQueue& queue) noexcept : wakeup_(&wakeup), queue_(&queue) {}

    // Queues `message` without waking the io thread (see IoQueue::push);
    // without a queue the message is freed.
    void push(const IoMessage& message, CountedMutex* lock) noexcept;
    IoQueue* queue() const noexcept { return queue_; }
    IoWakeup& wakeup() const noexcept { return *wakeup_; }

    // Wakes the io thread so that it drains its queue. A failure is logged,
    // not returned: the queued messages stay and go at the next wake-up.
    void notify() noexcept {
        if (auto r = wakeup_->notify(); !r) ioWriterLog::notifyFailed(r.error());
    }

private:
    IoWakeup* wakeup_;
    IoQueue* queue_ = nullptr;
};

}  // namespace quorrel
