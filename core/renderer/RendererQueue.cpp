#include "renderer/RendererQueue.h"

namespace quorrel {

void RendererQueue::push(const RendererMessage& message, PushMode mode, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    if (len_ == capacity) {
        if (mode == PushMode::instant) return;
        ++waitingProducers_;
        if (mode == PushMode::forever) {
            notFull_.wait(lock, [&] { return len_ < capacity; });
        } else {
            const bool room = notFull_.wait_for(lock, timeout, [&] { return len_ < capacity; });
            if (!room) {
                --waitingProducers_;
                return;
            }
        }
        --waitingProducers_;
    }
    slots_[writeIndex_] = message;
    writeIndex_ = (writeIndex_ + 1) % capacity;
    ++len_;
}

std::optional<RendererMessage> RendererQueue::pop() {
    std::unique_lock lock(mutex_);
    if (len_ == 0) return std::nullopt;
    RendererMessage message = std::move(slots_[readIndex_]);
    slots_[readIndex_] = RendererMessage{};
    readIndex_ = (readIndex_ + 1) % capacity;
    --len_;
    if (waitingProducers_ != 0) notFull_.notify_one();
    return message;
}

std::size_t RendererQueue::len() const {
    std::lock_guard lock(mutex_);
    return len_;
}

std::uint64_t RendererQueue::waitingProducers() const {
    std::lock_guard lock(mutex_);
    return waitingProducers_;
}

}  // namespace quorrel
