#pragma once
// Ends an APC string and carries out what it held on a screen's images.

#include <array>
#include <string_view>

#include "terminal/kitty/ApcHandler.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

// Room for one reply plus the NUL that reply writers expect after it.
using ApcReplyBuffer = std::array<char, 1025>;

// Carries out an ended string: a graphics command runs on `store`. Returns
// the reply to send (empty for none); it lives in `out`, NUL-terminated.
// Glyph registrations and other strings are consumed without effect here.
std::string_view executeApc(ApcCommand& command, ImageStore& store, ApcReplyBuffer& out) noexcept;

}  // namespace quorrel::kitty
