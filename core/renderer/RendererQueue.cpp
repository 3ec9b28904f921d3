#include "renderer/RendererQueue.h"

namespace quorrel {

void RendererQueue::push(const RendererMessage& message, PushMode mode, std::chrono::nanoseconds timeout) {
    ring_.push(message, os::ringWaitOf(mode), timeout);
}

std::optional<RendererMessage> RendererQueue::pop() { return ring_.pop(); }

void RendererQueue::close() { ring_.close(); }

std::size_t RendererQueue::len() const { return ring_.size(); }

std::uint64_t RendererQueue::waitingProducers() const { return ring_.waiters(); }

}  // namespace quorrel
