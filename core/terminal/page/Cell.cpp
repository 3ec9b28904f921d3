#include "terminal/page/Cell.h"

namespace quorrel {

std::uint64_t Style::hash(const Style& s) noexcept {
    // 128 bits: three tags, three 24-bit colour values, the flags; folded to 64.
    const unsigned __int128 p = static_cast<unsigned __int128>(std::uint8_t(s.fg_color.tag)) |
                                (static_cast<unsigned __int128>(std::uint8_t(s.bg_color.tag)) << 8) |
                                (static_cast<unsigned __int128>(std::uint8_t(s.underline_color.tag)) << 16) |
                                (static_cast<unsigned __int128>(s.fg_color.reduced()) << 24) |
                                (static_cast<unsigned __int128>(s.bg_color.reduced()) << 48) |
                                (static_cast<unsigned __int128>(s.underline_color.reduced()) << 72) |
                                (static_cast<unsigned __int128>(s.flags) << 96);
    std::uint64_t x = static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
    constexpr std::uint64_t c = 0xbea225f9eb34556dull;
    x ^= x >> 32;
    x *= c;
    x ^= x >> 29;
    x *= c;
    x ^= x >> 32;
    x *= c;
    x ^= x >> 29;
    return x;
}

}  // namespace quorrel
