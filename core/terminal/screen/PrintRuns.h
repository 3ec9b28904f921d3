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

// Runs shorter than this (the text after a cursor move) are cheaper on the
// scalar forms below than through a vector call.
inline constexpr std::size_t shortRun = 16;

// The scalar forms of `byteRangeLength` and `writeNarrowPlain`, which the
// kernels also finish with.
inline std::size_t byteRangeLengthScalar(const std::uint32_t* cps, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (cps[i] < 16 || cps[i] > 255) return i;
    return n;
}

inline std::size_t writeNarrowPlainScalar(std::uint64_t* cells, const std::uint32_t* cps, std::size_t n,
                                          std::uint64_t pattern, std::uint64_t base) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        if ((cells[i] & plainMask) != pattern) return i;
        cells[i] = base | (std::uint64_t(cps[i] & 0x1FFFFF) << 2);
    }
    return n;
}

// The vector forms, for runs of at least shortRun.
std::size_t byteRangeLengthVector(const std::uint32_t* cps, std::size_t n) noexcept;
std::size_t writeNarrowPlainVector(std::uint64_t* cells, const std::uint32_t* cps, std::size_t n, std::uint64_t pattern,
                                   std::uint64_t base) noexcept;

// How many leading code points lie in 16..255.
inline std::size_t byteRangeLength(const std::uint32_t* cps, std::size_t n) noexcept {
    return n < shortRun ? byteRangeLengthScalar(cps, n) : byteRangeLengthVector(cps, n);
}

// How many leading cells are plain.
std::size_t plainPrefix(const std::uint64_t* cells, std::size_t n, std::uint64_t pattern) noexcept;

// Overwrites leading plain cells with `base` | code point << 2 until the first
// cell that is not plain or `n`; returns how many it wrote.
inline std::size_t writeNarrowPlain(std::uint64_t* cells, const std::uint32_t* cps, std::size_t n,
                                    std::uint64_t pattern, std::uint64_t base) noexcept {
    return n < shortRun ? writeNarrowPlainScalar(cells, cps, n, pattern, base)
                        : writeNarrowPlainVector(cells, cps, n, pattern, base);
}

// The name of the target the kernels run on.
const char* targetName() noexcept;

}  // namespace quorrel::print_runs
