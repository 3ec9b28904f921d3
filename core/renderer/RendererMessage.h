#pragma once
// A message for a surface's renderer thread: a tag and, for some tags, a
// payload of fixed size. Only the cursor-blink reset is sent so far; the
// others join it as their senders appear.

#include <cstdint>

namespace quorrel {

enum class RendererMessageTag : std::uint8_t {
    cursor_blink_reset = 3,  // no payload
};

struct RendererMessage {
    RendererMessageTag tag;
};

}  // namespace quorrel
