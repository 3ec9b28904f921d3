#pragma once
// The renderer thread's mailbox: a ring of 64 messages under a mutex. Other
// threads push, the renderer thread pops.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "renderer/RendererMessage.h"

namespace quorrel {

class RendererQueue {
public:
    static constexpr std::size_t capacity = 64;

    // What a push does when all slots are full. `instant` drops the message
    // at once; it is the only mode so far.
    enum class PushMode : std::uint8_t { instant };

    // Copies `message` into the next slot. Never blocks in `instant` mode and
    // does not say whether the message was kept.
    void push(const RendererMessage& message, PushMode mode) noexcept {
        (void)mode;
        std::lock_guard lock(mutex_);
        if (len_ == capacity) return;
        slots_[writeIndex_] = message;
        writeIndex_ = (writeIndex_ + 1) % capacity;
        ++len_;
    }

    // The oldest waiting message, or nothing.
    std::optional<RendererMessage> pop() noexcept {
        std::lock_guard lock(mutex_);
        if (len_ == 0) return std::nullopt;
        const RendererMessage message = slots_[readIndex_];
        readIndex_ = (readIndex_ + 1) % capacity;
        --len_;
        return message;
    }

    std::size_t len() const noexcept {
        std::lock_guard lock(mutex_);
        return len_;
    }

private:
    mutable std::mutex mutex_;
    std::array<RendererMessage, capacity> slots_{};
    std::size_t writeIndex_ = 0;
    std::size_t readIndex_ = 0;
    std::size_t len_ = 0;
};

}  // namespace quorrel
