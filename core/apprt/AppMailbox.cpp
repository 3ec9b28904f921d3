#include "apprt/AppMailbox.h"

#include <cassert>

namespace quorrel::apprt {

std::uint32_t AppMailbox::push(const AppMessage& msg, Mode mode, std::chrono::nanoseconds timeout) {
    assert((mode == Mode::instant || drainer_.load() != std::this_thread::get_id()) &&
           "a waiting post from the thread that drains the app mailbox deadlocks");
    std::uint32_t result = 0;
    {
        std::unique_lock lock(mutex_);
        bool room = length_ < capacity;
        if (!room && mode != Mode::instant) {
            ++blocked_;
            auto free = [this] { return length_ < capacity; };
            if (mode == Mode::forever) {
                notFull_.wait(lock, free);
                room = true;
            } else {
                room = notFull_.wait_for(lock, timeout, free);
            }
            --blocked_;
        }
        if (room) {
            slots_[write_] = msg;
            write_ = (write_ + 1) % capacity;
            result = ++length_;
        }
    }
    if (wakeup_) wakeup_();
    return result;
}

std::uint32_t AppMailbox::pushSurfaceMessage(const void* surface, const SurfaceMessage& msg, Mode mode,
                                             std::chrono::nanoseconds timeout) {
    AppMessage m{.value = reinterpret_cast<std::uintptr_t>(surface),
                 .message = msg,
                 .tag = static_cast<std::uint8_t>(AppMessageTag::surface_message)};
    return push(m, mode, timeout);
}

std::optional<AppMessage> AppMailbox::pop() {
    drainer_.store(std::this_thread::get_id());
    std::lock_guard lock(mutex_);
    if (length_ == 0) return std::nullopt;
    AppMessage msg = slots_[read_];
    read_ = (read_ + 1) % capacity;
    --length_;
    if (blocked_ > 0) notFull_.notify_one();
    return msg;
}

std::uint32_t AppMailbox::size() const {
    std::lock_guard lock(mutex_);
    return length_;
}

}  // namespace quorrel::apprt
