// The application mailbox of a surface.

#include "termio/SurfaceMessage.h"

namespace quorrel {

bool AppMailbox::push(SurfaceMessage message, Mode mode) {
    const bool stored =
        ring_.push(std::move(message), mode == Mode::forever ? os::RingWait::forever : os::RingWait::none) != 0;
    // A closed mailbox belongs to a surface on its way out: nobody will look.
    if (hostWakeup_ && (stored || !ring_.closed())) hostWakeup_();
    return stored;
}

std::optional<SurfaceMessage> AppMailbox::pop() { return ring_.pop(); }

std::size_t AppMailbox::size() const { return ring_.size(); }

std::size_t AppMailbox::waiters() const { return ring_.waiters(); }

void AppMailbox::close() { ring_.close(); }

bool AppMailbox::closed() const { return ring_.closed(); }

}  // namespace quorrel
