// The application mailbox of a surface.

#include "termio/SurfaceMessage.h"

namespace quorrel {

bool AppMailbox::push(SurfaceMessage message, Mode mode) {
    bool stored = false;
    {
        std::unique_lock lock(mutex_);
        if (mode == Mode::forever) notFull_.wait(lock, [&] { return count_ < capacity; });
        if (count_ < capacity) {
            slots_[write_] = std::move(message);
            write_ = (write_ + 1) % capacity;
            ++count_;
            stored = true;
        }
    }
    if (hostWakeup_) hostWakeup_();
    return stored;
}

std::optional<SurfaceMessage> AppMailbox::pop() {
    std::optional<SurfaceMessage> out;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) return out;
        out = std::move(slots_[read_]);
        read_ = (read_ + 1) % capacity;
        --count_;
    }
    notFull_.notify_one();
    return out;
}

std::size_t AppMailbox::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace quorrel
