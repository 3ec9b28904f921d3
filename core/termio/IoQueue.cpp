// The io thread's inbox.

#include "termio/IoQueue.h"

#include <optional>

#include "os/HoldWatch.h"
#include "os/Log.h"

namespace quorrel {

namespace {

void logDrop(IoMessageTag tag) noexcept {
    log::emit(log::Scope::io_writer, log::Level::warning,
              "io queue closed, message dropped tag=", static_cast<unsigned>(tag));
}

}  // namespace

void IoWriter::push(const IoMessage& message, CountedMutex* lock) noexcept {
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

void IoQueue::push(const IoMessage& message, IoWakeup& wakeup, CountedMutex* lock) noexcept {
    bool abandoned = false;
    bool released = false;
    std::optional<os::holdwatch::Clock::time_point> full;
    // The io thread takes the caller's lock to drain; holding it while
    // waiting could stop the very drain this waits for. The wait lasts as
    // long as it takes: every pop frees a slot, and closing ends it.
    const auto stored = ring_.push(message, os::RingWait::forever, {}, [&] {
        if (auto r = wakeup.notify(); !r) {
            log::emit(log::Scope::io_writer, log::Level::warning,
                      "failed to wake up writer, data will be dropped err=", log::ErrorValue(r.error()));
            abandoned = true;
            return false;
        }
        if (lock) {
            lock->unlock();
            released = true;
        }
        if (os::holdwatch::on()) full = os::holdwatch::Clock::now();
        return true;
    });
    if (full) os::holdwatch::addWait(os::holdwatch::Wait::io_queue_full, *full);
    if (stored == 0) {
        if (!abandoned) logDrop(message.tag);
        IoMessage m = message;
        m.free();
    }
    if (released) lock->lock();
}

bool IoQueue::tryPush(const IoMessage& message) noexcept { return ring_.push(message, os::RingWait::none) != 0; }

std::optional<IoMessage> IoQueue::pop() noexcept { return ring_.pop(); }

void IoQueue::close() noexcept { ring_.close(); }

std::size_t IoQueue::size() const noexcept { return ring_.size(); }

std::size_t IoQueue::waiters() const noexcept { return ring_.waiters(); }

}  // namespace quorrel
