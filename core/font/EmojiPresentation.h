#pragma once
// Whether a code point has the Unicode property Emoji_Presentation (drawn as emoji by default).

#include <cstdint>

namespace quorrel::font {

bool hasEmojiPresentation(std::uint32_t cp) noexcept;

}  // namespace quorrel::font
