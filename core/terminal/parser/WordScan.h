#pragma once
// Scans of eight bytes at once in a 64-bit word, for the stream's short runs
// (the numbers of a CSI, the text after a cursor move): where a byte loop
// would stop at a place it cannot predict, these find the place without a
// branch per byte.

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorrel::word_scan {

inline constexpr std::uint64_t ones = 0x0101010101010101ull;
inline constexpr std::uint64_t highBits = 0x8080808080808080ull;

// Whether the word scans apply: they read the first byte as the lowest.
inline constexpr bool available = std::endian::native == std::endian::little;

inline std::uint64_t load(const std::uint8_t* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline std::uint32_t load32(const std::uint8_t* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The index of the first byte whose flag (bit 7) is set in `flags`, or 8.
// Only that first flag must be exact: the carries and borrows of the scans
// below corrupt bytes after a flagged one, never before it.
inline std::size_t firstFlagged(std::uint64_t flags) noexcept {
    return flags ? std::size_t(std::countr_zero(flags)) / 8 : 8;
}

// How many of the eight bytes of `w` are decimal digits before the first
// one that is not.
inline std::size_t leadingDigits(std::uint64_t w) noexcept {
    const std::uint64_t v = w ^ (ones * '0');  // digits become 0-9
    return firstFlagged(((v + ones * (0x80 - 10)) | v) & highBits);
}

// How many of the eight bytes of `w` are digits, ';' or ':' (the bytes of
// CSI parameters) before the first one that is not.
inline std::size_t leadingParameterBytes(std::uint64_t w) noexcept {
    const std::uint64_t v = w ^ (ones * '0');  // digits become 0-9, ':' 10, ';' 11
    return firstFlagged(((v + ones * (0x80 - 12)) | v) & highBits);
}

// The value of the first `n` (0-4) bytes of `w`, all digits; the bytes after
// them are ignored.
inline std::uint32_t shortDigitsValue(std::uint32_t w, std::size_t n) noexcept {
    // The digits move to the top bytes (a shift of the whole width when n is 0).
    auto v = std::uint32_t(std::uint64_t(w ^ std::uint32_t(ones * '0')) << (8 * (4 - n))) & 0x0F0F0F0Fu;
    v = (v * 10 + (v >> 8)) & 0x00FF00FFu;
    return (v * 100 + (v >> 16)) & 0xFFFFu;
}

// The value of the first `n` (1-7) digits of `w`; `leadingDigits(w)` >= n.
inline std::uint32_t digitsValue(std::uint64_t w, std::size_t n) noexcept {
    // Rows and columns: the low half alone, one multiply step fewer.
    if (n <= 4) return shortDigitsValue(std::uint32_t(w), n);
    // The digits move to the top bytes; the bytes below become leading zeros.
    std::uint64_t v = ((w ^ (ones * '0')) << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Full;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return std::uint32_t((v * 10000 + (v >> 32)) & 0xFFFFFFFFull);
}

// How many of the eight bytes of `w` are printable ASCII (0x20-0x7E)
// before the first one that is not.
inline std::size_t leadingPrintable(std::uint64_t w) noexcept {
    const std::uint64_t below = (w - ones * 0x20) & ~w;  // below 0x20
    const std::uint64_t above = (w + ones) | w;          // 0x7F and up
    return firstFlagged((below | above) & highBits);
}

}  // namespace quorrel::word_scan
