#pragma once
// Sixteen slot words of a set's table read at once: masks of which slots are
// empty, dead, poorer than a value probing from the first one, and so on,
// from which a lookup, the slot a new value takes and the end of the run it
// displaces all come without a branch per slot.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorrel::slot_window {

// A slot word: the id in the low 16 bits, the probe length in the 6 bits
// above, a dead mark at bit 23 and 8 bits of the hash at the top.
inline constexpr unsigned pslShift = 16;
inline constexpr std::uint32_t pslMask = 0x3F;
inline constexpr std::uint32_t deadMark = std::uint32_t(0x80) << pslShift;  // the top bit of byte 2
inline constexpr unsigned fingerprintShift = 24;

inline constexpr std::uint32_t idOf(std::uint32_t w) noexcept { return w & 0xFFFF; }
inline constexpr std::uint32_t pslOf(std::uint32_t w) noexcept { return (w >> pslShift) & pslMask; }

inline constexpr std::size_t width = 16;

// Bit j of each mask describes slot j of the window (the value's home slot
// plus j). Slot words of one home sit in one run, ordered by home.
struct Masks {
    std::uint32_t empty = 0;
    std::uint32_t dead = 0;
    std::uint32_t poorer = 0;    // probe length below j: a later home
    std::uint32_t own = 0;       // probe length j: the value's own home
    std::uint32_t matching = 0;  // hash bits equal to the value's
    std::uint32_t runStart = 0;  // j > 0 whose home differs from slot j-1's

    friend bool operator==(const Masks&, const Masks&) = default;
};

// The masks a slot at a time, for any target.
inline Masks scanWords(const std::uint32_t* w, std::uint8_t fingerprint) noexcept {
    Masks m;
    for (std::uint32_t j = 0; j < width; ++j) {
        const std::uint32_t bit = std::uint32_t(1) << j;
        const std::uint32_t psl = pslOf(w[j]);
        if (idOf(w[j]) == 0) m.empty |= bit;
        if ((w[j] & deadMark) != 0) m.dead |= bit;
        if (psl < j) m.poorer |= bit;
        if (psl == j) m.own |= bit;
        if (std::uint8_t(w[j] >> fingerprintShift) == fingerprint) m.matching |= bit;
        if (j > 0 && psl != pslOf(w[j - 1]) + 1) m.runStart |= bit;
    }
    return m;
}

#if defined(__SSE2__)
// The four quarters are narrowed to one vector of bytes per field.
inline Masks scanVector(const std::uint32_t* w, std::uint8_t fingerprint) noexcept {
    const auto* in = reinterpret_cast<const __m128i*>(w);
    const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
    const __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
    // The upper halves, sign-extended so that narrowing keeps them exactly:
    // the probe length and dead mark in the low byte, the hash bits above.
    const __m128i upper01 = _mm_packs_epi32(_mm_srai_epi32(v0, 16), _mm_srai_epi32(v1, 16));
    const __m128i upper23 = _mm_packs_epi32(_mm_srai_epi32(v2, 16), _mm_srai_epi32(v3, 16));
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i meta = _mm_packus_epi16(_mm_and_si128(upper01, low), _mm_and_si128(upper23, low));
    const __m128i fp = _mm_packus_epi16(_mm_srli_epi16(upper01, 8), _mm_srli_epi16(upper23, 8));
    const __m128i psl = _mm_and_si128(meta, _mm_set1_epi8(char(pslMask)));
    // An empty slot's id is 0: -1 per slot, kept by signed narrowing.
    const auto noId = [](__m128i x) {
        return _mm_cmpeq_epi32(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), _mm_setzero_si128());
    };
    const __m128i empty = _mm_packs_epi16(_mm_packs_epi32(noId(v0), noId(v1)), _mm_packs_epi32(noId(v2), noId(v3)));
    const auto mask = [](__m128i x) { return std::uint32_t(_mm_movemask_epi8(x)); };
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Slot j-1's probe length plus one, at lane j.
    const __m128i follows = _mm_add_epi8(_mm_slli_si128(psl, 1), _mm_set1_epi8(1));
    Masks m;
    m.empty = mask(empty);
    m.dead = mask(meta);  // the dead mark is the top bit of the byte
    m.poorer = mask(_mm_cmplt_epi8(psl, lane));
    m.own = mask(_mm_cmpeq_epi8(psl, lane));
    m.matching = mask(_mm_cmpeq_epi8(fp, _mm_set1_epi8(char(fingerprint))));
    m.runStart = ~mask(_mm_cmpeq_epi8(psl, follows)) & 0xFFFE;
    return m;
}
#endif

inline Masks scan(const std::uint32_t* w, std::uint8_t fingerprint) noexcept {
#if defined(__SSE2__)
    return scanVector(w, fingerprint);
#else
    return scanWords(w, fingerprint);
#endif
}

// Where a value probing from slot 0 of the window stands.
struct Probe {
    std::uint32_t candidates = 0;  // live slots of its home with its hash bits, before `stop`
    std::uint32_t stop = width;    // where a lookup ends: the first empty or poorer slot
    std::uint32_t place = width;   // where the value goes: `stop`, or a dead slot of its own home before it
    std::uint32_t end = width;     // the first empty or dead slot from `place`: where the displaced run ends
    std::uint32_t starts = 0;      // slots in (place, end) where a run of another home starts

    // The insertion ends inside the window. (Every entry pushed on stays
    // within the counted probe lengths while none has reached the last.)
    bool placesInWindow() const noexcept { return end < width; }
};

inline std::uint32_t firstBit(std::uint32_t m) noexcept { return m == 0 ? width : std::uint32_t(__builtin_ctz(m)); }
inline std::uint32_t bitsBelow(std::uint32_t n) noexcept { return (std::uint32_t(1) << n) - 1; }

inline Probe probe(const Masks& m) noexcept {
    Probe p;
    p.stop = firstBit(m.empty | m.poorer);
    p.candidates = m.own & m.matching & ~m.dead & ~m.empty & bitsBelow(p.stop);
    p.place = firstBit(m.empty | m.poorer | (m.dead & m.own));
    if (p.place == width) return p;
    const std::uint32_t from = ~bitsBelow(p.place);
    p.end = firstBit((m.empty | m.dead) & from);
    p.starts = m.runStart & ~bitsBelow(p.place + 1) & bitsBelow(p.end);
    return p;
}

}  // namespace quorrel::slot_window
