#pragma once
// Physical keys from the host's native key codes: XKB key codes (evdev code + 8),
// the table the core and the app share.

#include <cstdint>

#include "input/Key.h"

namespace quorrel::apprt {

// `unidentified` for a code the table does not hold.
input::Key keyFromNative(std::uint32_t keycode);

}  // namespace quorrel::apprt
