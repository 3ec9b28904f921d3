#pragma once
// Display width and grapheme-cluster class of a code point, and the cluster
// break decision between two code points. Both rest on constant tables
// generated from the Unicode data (scripts/gen-unicode-tables), so lookups
// never allocate, lock or fail.

#include <cstdint>

namespace quorrel {

// The cluster class of a code point. CR, LF and controls are `other`: the
// terminal handles them before they reach cluster joining.
enum class GraphemeClass : std::uint8_t {
    other = 0,
    prepend = 1,
    regional_indicator = 2,
    spacing_mark = 3,
    l = 4,
    v = 5,
    t = 6,
    lv = 7,
    lvt = 8,
    zwj = 9,
    zwnj = 10,
    extended_pictographic = 11,
    emoji_modifier_base = 12,
    emoji_modifier = 13,
    extend = 14,
    linker = 15,
    prefix_linker = 16,
    consonant = 17,
};

// What the code points since the start of the cluster left behind that a
// later pair needs to know. Every cluster starts in `none`.
enum class GraphemeBreakState : std::uint8_t {
    none = 0,
    linker = 1,        // a linker, then only InCB-extending code points
    emoji = 2,         // a pictographic, then only extending code points
    emoji_linker = 3,  // both
    regional_pair = 4,
};

namespace unicode_tables {
extern const std::uint16_t stage1[8192];
extern const std::uint16_t stage2[];
extern const std::uint16_t stage3[];
extern const std::uint8_t graphemeBreakTable[8192];
}  // namespace unicode_tables

// The 16-bit property word of one code point:
//   bits 0-1 width, bit 2 width_neutral, bits 3-7 grapheme_class, bit 8 emoji_vs_base.
struct CodepointProperties {
    std::uint16_t word = 0;

    // Any 21-bit value is accepted; code points above U+10FFFF read width 1,
    // class `other`, and add no width to a cluster.
    static CodepointProperties get(std::uint32_t cp) noexcept {
        const std::uint16_t i = unicode_tables::stage1[(cp >> 8) & 0x1FFF];
        const std::uint16_t j = unicode_tables::stage2[i + (cp & 0xFF)];
        return {unicode_tables::stage3[j]};
    }

    // Cells the code point takes on its own: 0, 1 or 2.
    unsigned width() const noexcept { return word & 0x3u; }
    // True when the code point adds no width to a cluster it joins.
    bool width_neutral() const noexcept { return (word >> 2) & 1u; }
    GraphemeClass grapheme_class() const noexcept { return static_cast<GraphemeClass>((word >> 3) & 0x1Fu); }
    // True for the bases of the emoji variation sequences (VS15/VS16).
    bool emoji_vs_base() const noexcept { return (word >> 8) & 1u; }

    friend bool operator==(CodepointProperties, CodepointProperties) = default;
};

// True when a cluster boundary lies between cp1 and cp2 (in text order), and
// moves `state` on. To test a new code point against an existing cluster,
// start in `none` at the cluster's first code point, replay the pairs inside
// it, then test its last code point against the new one.
inline bool graphemeBreak(std::uint32_t cp1, std::uint32_t cp2, GraphemeBreakState& state) noexcept {
    const unsigned a = static_cast<unsigned>(CodepointProperties::get(cp1).grapheme_class());
    const unsigned b = static_cast<unsigned>(CodepointProperties::get(cp2).grapheme_class());
    const std::uint8_t e =
        unicode_tables::graphemeBreakTable[(b << 8) | (a << 3) | (static_cast<unsigned>(state) & 7u)];
    state = static_cast<GraphemeBreakState>((e >> 1) & 7u);
    return e & 1u;
}

}  // namespace quorrel
