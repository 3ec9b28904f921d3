#pragma once
// The vector kernels behind `Terminal::printSlice`, chosen at run time for the
// CPU (highway). Cells are raw cell words; a cell is "plain" when its word
// masked with `plainMask` equals the pattern for the cursor's style.

#include <cstddef>
#include <cstdint>

namespace quorrel::print_runs {

// Content tag (bits 0-1), style id and wide (bits 26-43), hyperlink (bit 45).
inline constexpr std::uint64_t plainMask = 0x3ull | (0x3FFFFull << 26) | (1ull << 45);

constexpr std::uint64_t plainPattern(std::uint16_t styleId) noexcept { return std::uint64_t(styleId) << 26; }

// How many leading code points lie in 16..255.
std::size_t byteRangeLength(const std::uint32_t* cps, std::size_t n) noexcept;

// How many leading cells are plain.
std::size_t plainPrefix(const std::uint64_t* cells, std::size_t n, std::uint64_t pattern) noexcept;

// Overwrites leading plain cells with `base` | code point << 2 until the first
// cell that is not plain or `n`; returns how many it wrote.
std::size_t writeNarrowPlain(std::uint64_t* cells, const std::uint32_t* cps, std::size_t n, std::uint64_t pattern,
                             std::uint64_t base) noexcept;

// The name of the target the kernels run on.
const char* targetName() noexcept;

}  // namespace quorrel::print_runs
