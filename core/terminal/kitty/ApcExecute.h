#pragma once
// Encoding the replies of ended APC strings into a fixed buffer.

#include <array>
#include <optional>
#include <string_view>

#include "terminal/kitty/ApcHandler.h"
#include "terminal/kitty/GlyphProtocol.h"
#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {

// Room for one reply plus the NUL that reply writers expect after it.
using ApcReplyBuffer = std::array<char, 1025>;

// The encoded graphics reply, NUL-terminated in `out`; empty when there is
// none or it does not fit (a reply is dropped, never cut).
std::string_view encodeGraphicsReply(const std::optional<KittyGraphicsResponse>& resp, ApcReplyBuffer& out) noexcept;
// The same for a glyph-protocol reply.
std::string_view encodeGlyphReply(const GlyphReply& reply, ApcReplyBuffer& out) noexcept;

}  // namespace quorrel::kitty
