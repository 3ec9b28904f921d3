/*
 * Wraps the ring so that posting also wakes the host, and popping records which thread drains.
 */
#include "apprt/AppMailbox.h"

#include <cassert>

namespace quorrel::apprt {

std::uint32_t AppMailbox::push(const AppMessage& msg, Mode mode, std::chrono::nanoseconds timeout) {
    // Before the first pop the stored id matches no running thread, so the check passes for
    // everyone.
    assert((mode == Mode::instant || drainer_.load() != std::this_thread::get_id()) &&
           "a waiting post from the thread that drains the app mailbox deadlocks");
    const auto result = static_cast<std::uint32_t>(ring_.push(msg, os::ringWaitOf(mode), timeout));
    // Runs even when the ring was full and nothing went in, so the host still gets a wakeup to
    // drain it.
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
    return ring_.pop();
}

std::uint32_t AppMailbox::size() const { return static_cast<std::uint32_t>(ring_.size()); }

}  // namespace quorrel::apprt
