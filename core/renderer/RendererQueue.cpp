#include "renderer/RendererQueue.h"

namespace quorrel {

namespace {

// Messages that carry the surface's current state: a newer one makes a
// waiting older one moot.
bool latestCounts(RendererMessageTag tag) noexcept {
    switch (tag) {
    case RendererMessageTag::cursor_blink_reset:
    case RendererMessageTag::font_grid_changed:
    case RendererMessageTag::size_changed:
    case RendererMessageTag::config_changed: return true;
    default: return false;
    }
}

}  // namespace

void RendererQueue::push(const RendererMessage& message, PushMode mode, std::chrono::nanoseconds timeout) {
    if (latestCounts(message.tag)) {
        // A renderer busy with a long frame leaves them waiting: the newest
        // takes the place of the one that waits, and a configuration reload
        // or a resize never waits for room behind its own older copies.
        const auto same = [&](const RendererMessage& waiting) { return waiting.tag == message.tag; };
        ring_.pushReplacing(message, same, os::ringWaitOf(mode), timeout);
        return;
    }
    ring_.push(message, os::ringWaitOf(mode), timeout);
}

std::optional<RendererMessage> RendererQueue::pop() { return ring_.pop(); }

void RendererQueue::close() { ring_.close(); }

std::size_t RendererQueue::len() const { return ring_.size(); }

std::uint64_t RendererQueue::waitingProducers() const { return ring_.waiters(); }

}  // namespace quorrel
