#pragma once
// Physical keys from the host's native key codes: XKB key codes (evdev code + 8),
// the table the core and the app share; and the host's key events in the core's terms.

#include <cstdint>

#include "input/Key.h"
#include "input/KeyEvent.h"
#include "quorrel.h"

namespace quorrel::apprt {

// `unidentified` for a code the table does not hold.
input::Key keyFromNative(std::uint32_t keycode);
// The host's key event in the core's terms; the text stays the host's.
input::KeyEvent keyEventOf(const quorrel_input_key_s& e);

}  // namespace quorrel::apprt
