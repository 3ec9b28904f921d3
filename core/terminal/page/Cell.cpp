#include "terminal/page/Cell.h"

#include <array>
#include <bit>

namespace quorrel {

namespace {

// A colour as its tag above the 24 bits the tag names, without a branch on
// the tag: equal colours give equal words whatever their unused bytes hold.
// The value bytes are read as one word; the masks keep the same bytes in any
// byte order.
std::uint64_t colorWord(const Color& c) noexcept {
    static constexpr std::uint32_t named[4] = {
        0, std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{0xFF, 0, 0, 0}),
        std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0}), 0};
    const std::uint32_t v = std::bit_cast<std::uint32_t>(c.value);
    const std::uint8_t tag = std::uint8_t(c.tag);
    return (v & named[tag & 3]) | (std::uint64_t(tag) << 24);
}

}  // namespace

std::uint64_t Style::hash(const Style& s) noexcept {
    // Three colour words and the flags in two 64-bit words, each multiplied
    // by an odd constant, then one xor-shift-multiply round so that both the
    // low bits (the table slot) and the high ones (the slot's fingerprint)
    // depend on every field. The default style hashes to 0.
    const std::uint64_t a = colorWord(s.fg_color) | (colorWord(s.bg_color) << 32);
    const std::uint64_t b = colorWord(s.underline_color) | (std::uint64_t(s.flags) << 32);
    std::uint64_t x = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full;
    x ^= x >> 32;
    x *= 0xbea225f9eb34556dull;
    x ^= x >> 29;
    return x;
}

}  // namespace quorrel
