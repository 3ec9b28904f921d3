#pragma once
// What the user's latest key did to the line a program at a prompt edits.

#include <cstdint>
#include <span>

namespace quorrel {

// True when a write of the user's leaves that line empty: it ends in Return
// or Enter (CR, LF, keypad Enter, or their kitty keyboard forms), or in
// Ctrl+C, Ctrl+D or Ctrl+U, which end or clear it.
bool endsLine(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace quorrel
