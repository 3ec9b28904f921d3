#pragma once
// The character sets of G0-G3 as the stream designates and invokes them. The
// screen only stores, copies and resets this; printing reads it per cell.

#include <array>
#include <cstdint>
#include <optional>

namespace quorrel {

// Numbered as the stream's charset actions number them (0 is the default set).
enum class Charset : std::uint8_t { utf8 = 0, ascii = 1, british = 2, dec_special = 3 };
enum class CharsetSlot : std::uint8_t { G0 = 0, G1 = 1, G2 = 2, G3 = 3 };

struct CharsetState {
    std::array<Charset, 4> charsets{Charset::utf8, Charset::utf8, Charset::utf8, Charset::utf8};
    CharsetSlot gl = CharsetSlot::G0;
    CharsetSlot gr = CharsetSlot::G2;
    std::optional<CharsetSlot> single_shift;

    Charset at(CharsetSlot s) const noexcept { return charsets[std::size_t(s)]; }
    friend bool operator==(const CharsetState&, const CharsetState&) = default;
};

// True for the sets that replace code points (British, DEC Special Graphics).
constexpr bool translates(Charset c) noexcept { return c == Charset::british || c == Charset::dec_special; }

// The code point a translating set shows for `cp` (0-255); others unchanged.
std::uint32_t charsetTranslate(Charset c, std::uint32_t cp) noexcept;

}  // namespace quorrel
