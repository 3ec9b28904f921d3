#pragma once
// Small UTF-8 helpers shared by the key encoders (internal to core/input).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorrel::input::keytext {

// Decodes the codepoint at `pos`, advancing it; none for a malformed,
// overlong or surrogate sequence or a value above U+10FFFF.
std::optional<std::uint32_t> next(std::string_view text, std::size_t& pos) noexcept;

struct Decoded {
    bool valid = false;       // the whole text is well-formed
    std::size_t count = 0;    // codepoints (when valid)
    std::uint32_t first = 0;  // the first codepoint (when count > 0)
};
Decoded decode(std::string_view text) noexcept;

// Writes the UTF-8 form of `cp` into `out` (4 bytes room); 0 for a surrogate
// or a value above U+10FFFF.
std::size_t encode(std::uint32_t cp, char* out) noexcept;

// Exactly one control byte: below 0x20, or 0x7F.
inline bool isSingleControlByte(std::string_view text) noexcept {
    if (text.size() != 1) return false;
    const auto b = static_cast<unsigned char>(text[0]);
    return b < 0x20 || b == 0x7F;
}

}  // namespace quorrel::input::keytext
