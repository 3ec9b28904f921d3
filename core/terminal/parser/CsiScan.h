#pragma once
// The parameters of a CSI read a window at a time: masks of where the digits
// and separators lie give every number's start and length at once, so each
// number is read on its own instead of after the length of the one before.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "terminal/parser/WordScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorrel::csi_scan {

// Bytes classified at once, from the byte after "ESC [".
inline constexpr std::size_t window = 32;
// Bytes that must be readable from there: a number starting just before the
// end of the window is still read as a whole word.
inline constexpr std::size_t readable = window + 4;
// The numbers are read a word at a time, first byte lowest.
inline constexpr bool available = word_scan::available;

struct Masks {
    std::uint32_t digits = 0;      // bit i: byte i is '0'-'9'
    std::uint32_t separators = 0;  // ';' or ':'
    std::uint32_t colons = 0;      // ':'
};

// Masks are made for half a window at a time.
inline constexpr std::size_t half = window / 2;

// The masks of `half` bytes a byte at a time, for any target.
inline Masks classifyBytes(const std::uint8_t* p) noexcept {
    Masks m;
    for (std::size_t i = 0; i < half; ++i) {
        const std::uint32_t bit = std::uint32_t(1) << i;
        if (p[i] >= '0' && p[i] <= '9') m.digits |= bit;
        if (p[i] == ';' || p[i] == ':') m.separators |= bit;
        if (p[i] == ':') m.colons |= bit;
    }
    return m;
}

#if defined(__SSE2__)
// ':' and ';' follow '9', so one subtraction of '0' puts digits at 0-9,
// ':' at 10 and ';' at 11.
inline Masks classifyVector(const std::uint8_t* p) noexcept {
    const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    const auto mask = [](__m128i x) { return std::uint32_t(_mm_movemask_epi8(x)); };
    const std::uint32_t digits = mask(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v));
    const std::uint32_t params = mask(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(11)), v));
    return {digits, params & ~digits, mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(10)))};
}
#endif

inline Masks classifyHalf(const std::uint8_t* p) noexcept {
#if defined(__SSE2__)
    return classifyVector(p);
#else
    return classifyBytes(p);
#endif
}

// The masks of the window; its second half is classified only when the
// first has no final byte (most sequences are short).
inline Masks classify(const std::uint8_t* p) noexcept {
    Masks m = classifyHalf(p);
    if ((m.digits | m.separators) == (std::uint32_t(1) << half) - 1) {
        const Masks high = classifyHalf(p + half);
        m.digits |= high.digits << half;
        m.separators |= high.separators << half;
        m.colons |= high.colons << half;
    }
    return m;
}

// std::popcount without a popcount instruction (not in the baseline target)
// is a library call.
inline std::size_t bitCount(std::uint32_t x) noexcept {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return (x * 0x01010101u) >> 24;
}

// The value of the `n` (0-4) digits at `p`; the bytes after them are ignored.
inline std::uint16_t shortNumber(const std::uint8_t* p, std::size_t n) noexcept {
    return std::uint16_t(word_scan::shortDigitsValue(word_scan::load32(p), n));
}

// What a sequence has besides the parameters ended by a separator.
struct Parameters {
    std::uint32_t separators = 0;  // bit k: parameter k ended with ':'
    std::uint16_t last = 0;        // the parameter before the final byte
    std::uint8_t count = 0;        // parameters ended by a separator
    bool lastPresent = false;      // the last one has digits
};

// The two numbers of "38;5;", "48;5;", "38;2;" or "48;2;" (which lead the
// colours of colourful output) when the five bytes at `q` are one of them;
// `first` is 0 otherwise.
struct ColourLead {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

inline ColourLead colourLead(const std::uint8_t* q) noexcept {
    // '3' and '4', like '2' and '5', differ in their low three bits only:
    // "x8;y" with x and y in '0'-'7' first, then which digits they are.
    constexpr std::uint32_t shape = 0x303B3830u;  // "08;0", first byte lowest
    constexpr std::uint32_t mask = 0xF8FFFFF8u;
    const std::uint32_t w = word_scan::load32(q);
    if ((w & mask) != shape || q[4] != ';') return {};
    const std::uint32_t x = w & 7u;
    const std::uint32_t y = (w >> 24) & 7u;
    if (((0x18u >> x) & (0x24u >> y) & 1u) == 0) return {};
    return {std::uint16_t(x * 10 + 8), std::uint16_t(y)};
}

// The numbers ended by a separator into `params`; with `colons` false no
// separator is ':'. Returns where the last number starts.
template <bool colons>
inline std::size_t separatedNumbers(const std::uint8_t* p, std::uint16_t* params, std::uint32_t colonMask,
                                    std::uint32_t seps, Parameters& out) noexcept {
    std::size_t start = 0;
    std::uint8_t count = 0;
    std::uint32_t separators = 0;
    while (seps != 0) {
        if constexpr (!colons) {
            // Two numbers of known value and length at once; their two
            // separators are the next two.
            if (const ColourLead lead = colourLead(p + start); lead.first != 0) {
                params[count] = lead.first;
                params[count + 1] = lead.second;
                count += 2;
                seps &= seps - 1;
                seps &= seps - 1;
                start += 5;
                continue;
            }
        }
        const auto end = std::size_t(std::countr_zero(seps));
        params[count] = shortNumber(p + start, end - start);
        if constexpr (colons) separators |= ((colonMask >> end) & 1u) << count;
        ++count;
        start = end + 1;
        seps &= seps - 1;
    }
    out.count = count;
    out.separators = separators;
    return start;
}

// Whether a sequence from `p` (the byte after "ESC [", `readable` bytes
// there) takes the window scan: the index of the first byte that is neither
// digit nor separator (the final byte, if the sequence is a plain one), with
// the parameters before it in `params` (room for `maxSeparators`) and `out`;
// or `window` when that byte lies outside the window, a number has more than
// four digits or more than `maxSeparators` separators come, for the byte loop
// to read.
inline std::size_t parameters(const std::uint8_t* p, std::uint16_t* params, std::size_t maxSeparators,
                              Parameters& out) noexcept {
    const Masks m = classify(p);
    const std::uint32_t others = ~(m.digits | m.separators);
    if (others == 0) return window;
    const auto final = std::size_t(std::countr_zero(others));
    const std::uint32_t before = (std::uint32_t(1) << final) - 1;
    const std::uint32_t digits = m.digits & before;
    if ((digits & (digits >> 1) & (digits >> 2) & (digits >> 3) & (digits >> 4)) != 0) return window;
    const std::uint32_t seps = m.separators & before;
    if (final > maxSeparators && bitCount(seps) > maxSeparators) return window;

    const std::uint32_t colons = m.colons & before;
    const std::size_t start = colons != 0 ? separatedNumbers<true>(p, params, colons, seps, out)
                                          : separatedNumbers<false>(p, params, colons, seps, out);
    out.last = shortNumber(p + start, final - start);
    out.lastPresent = final != start;
    return final;
}

}  // namespace quorrel::csi_scan
