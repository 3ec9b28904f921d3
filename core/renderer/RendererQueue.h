#pragma once
// The renderer thread's mailbox: a ring of 64 messages under a mutex. Other
// threads push, the renderer thread pops.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/BlockingRing.h"
#include "renderer/RendererMessage.h"

namespace quorrel {

class RendererQueue {
public:
    static constexpr std::size_t capacity = 64;

    // What a push does when all slots are full: `instant` drops the message
    // at once, `forever` waits for a free slot, `timed` waits at most the
    // given time and then drops it.
    enum class PushMode : std::uint8_t { instant, forever, timed };

    // Copies `message` into the next slot. Does not say whether the message
    // was kept. A message of the surface's state (blink reset, font grid,
    // size, configuration) takes the place of a waiting one of its kind,
    // behind the others.
    void push(const RendererMessage& message, PushMode mode,
              std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

    // The oldest waiting message, or nothing; wakes one waiting producer.
    std::optional<RendererMessage> pop();

    // Once the renderer thread drains no more: waiting and later pushes drop
    // their message.
    void close();

    std::size_t len() const;
    // Producers sleeping on a full queue.
    std::uint64_t waitingProducers() const;

private:
    os::BlockingRing<RendererMessage, capacity> ring_;
};

}  // namespace quorrel
