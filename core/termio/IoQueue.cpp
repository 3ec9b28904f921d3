// The io thread's inbox.

#include "termio/IoQueue.h"

#include "os/Log.h"

namespace quorrel {

namespace {

void logDrop(IoMessageTag tag) noexcept {
    log::emit(log::Scope::io_writer, log::Level::warning,
              "io queue closed, message dropped tag=", static_cast<unsigned>(tag));
}

}  // namespace

void IoWriter::push(const IoMessage& message, std::mutex* lock) noexcept {
    if (queue_) {
        queue_->push(message, *wakeup_, lock);
        return;
    }
    IoMessage m = message;
    m.free();
}

IoQueue::~IoQueue() {
    while (auto m = pop()) m->free();
}

void IoQueue::store(const IoMessage& message) noexcept {
    slots_[writeIndex_] = message;
    writeIndex_ = (writeIndex_ + 1) % capacity;
    ++count_;
}

void IoQueue::push(const IoMessage& message, IoWakeup& wakeup, std::mutex* lock) noexcept {
    std::unique_lock guard(mutex_);
    if (!closed_ && count_ < capacity) {
        store(message);
        return;
    }
    bool released = false;
    if (!closed_) {
        guard.unlock();
        if (auto r = wakeup.notify(); !r) {
            log::emit(log::Scope::io_writer, log::Level::warning,
                      "failed to wake up writer, data will be dropped err=", log::ErrorValue(r.error()));
            IoMessage m = message;
            m.free();
            return;
        }
        // The io thread takes the caller's lock to drain; holding it here
        // could stop the very drain this waits for.
        if (lock) {
            lock->unlock();
            released = true;
        }
        guard.lock();
        ++notFullWaiters_;
        // Waits as long as it takes: every pop frees a slot, and closing the
        // queue ends the wait.
        notFull_.wait(guard, [&] { return closed_ || count_ < capacity; });
        --notFullWaiters_;
    }
    const bool stored = !closed_;
    if (stored) store(message);
    guard.unlock();
    if (!stored) {
        logDrop(message.tag);
        IoMessage m = message;
        m.free();
    }
    if (released) lock->lock();
}

bool IoQueue::tryPush(const IoMessage& message) noexcept {
    std::lock_guard guard(mutex_);
    if (closed_ || count_ == capacity) return false;
    store(message);
    return true;
}

std::optional<IoMessage> IoQueue::pop() noexcept {
    std::lock_guard guard(mutex_);
    if (count_ == 0) return std::nullopt;
    const IoMessage m = slots_[readIndex_];
    readIndex_ = (readIndex_ + 1) % capacity;
    --count_;
    if (notFullWaiters_ != 0) notFull_.notify_one();
    return m;
}

void IoQueue::close() noexcept {
    {
        std::lock_guard guard(mutex_);
        closed_ = true;
    }
    notFull_.notify_all();
}

std::size_t IoQueue::size() const noexcept {
    std::lock_guard guard(mutex_);
    return count_;
}

std::size_t IoQueue::waiters() const noexcept {
    std::lock_guard guard(mutex_);
    return notFullWaiters_;
}

}  // namespace quorrel
