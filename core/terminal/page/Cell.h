/*
 * Packs each cell and row of a page into one 64-bit word and defines the colours and styles that
 * cells name by a 16-bit id. The accessors of Cell and Row go through detail::bits and
 * detail::setBits, so the template arguments there are the storage format. Style equality and
 * Style::hash both ignore colour bytes that the tag does not name, which lets styles be looked up
 * by value. blankCell and cellsAre build on this: one chooses the word for erased cells, the other
 * tests whether a run already holds it.
 */
#pragma once
// The 64-bit cell and row words of a page, and the style values they refer to.
// The words are plain bit fields at fixed positions; everything larger than a
// word lives in the page's sets and maps.

#include <cstddef>
#include <cstdint>

#include "terminal/Rgb.h"
#include "terminal/UnderlineStyle.h"

namespace quorrel {

namespace detail {
// Width must stay below 64, because shifting a 64-bit one by 64 is undefined.
template <unsigned Lo, unsigned Width>
constexpr std::uint64_t bits(std::uint64_t word) noexcept {
    return (word >> Lo) & ((std::uint64_t{1} << Width) - 1);
}
// A value wider than the field is cut to Width bits, so it cannot spill into the neighbouring
// fields.
template <unsigned Lo, unsigned Width>
constexpr void setBits(std::uint64_t& word, std::uint64_t value) noexcept {
    constexpr std::uint64_t mask = ((std::uint64_t{1} << Width) - 1) << Lo;
    word = (word & ~mask) | ((value << Lo) & mask);
}
}  // namespace detail

// The tag decides how the 24 content bits are read. Values 0 and 1 both mean text and differ only
// in bit 0, which isPlaceholder relies on.
enum class ContentTag : std::uint8_t { codepoint = 0, codepoint_grapheme = 1, bg_color_palette = 2, bg_color_rgb = 3 };
enum class Wide : std::uint8_t { narrow = 0, wide = 1, spacer_tail = 2, spacer_head = 3 };
enum class SemanticContent : std::uint8_t { output = 0, input = 1, prompt = 2 };
// Stored in two bits, like SemanticContent, so a fifth value would not fit and a stored 3 has no
// name.
enum class SemanticPrompt : std::uint8_t { none = 0, prompt = 1, prompt_continuation = 2 };

// isPlaceholder compares with this value shifted past the tag: 0x10EEEE << 2 is 0x43BBB8. Its mask
// leaves out bit 0, so a cell with or without a grapheme matches, and includes bit 1, so a colour
// cell does not.
inline constexpr std::uint32_t kittyPlaceholder = 0x10EEEE;

// Bits 0-1 hold the tag, 2-25 the content, 26-41 the style id, 42-43 the width, 44 protection, 45
// the hyperlink flag and 46-47 the semantic content. Bits 48-63 have no accessor but still take
// part in ==. The zero word is a narrow text cell with code point 0 and style id 0.
struct Cell {
    std::uint64_t word = 0;

    static constexpr Cell fromWord(std::uint64_t w) noexcept { return Cell{w}; }
    static constexpr Cell withCodepoint(std::uint32_t cp) noexcept {
        Cell c;
        c.setCodepoint(cp);
        return c;
    }
    // The colour sits in the cell itself and the style id stays 0, so such a cell needs no entry
    // in the style set.
    static constexpr Cell withPalette(std::uint8_t index) noexcept {
        Cell c;
        c.setContentTag(ContentTag::bg_color_palette);
        detail::setBits<2, 24>(c.word, index);
        return c;
    }
    static constexpr Cell withRgb(RGB rgb) noexcept {
        Cell c;
        c.setContentTag(ContentTag::bg_color_rgb);
        // Red takes the lowest byte, the order rgb() reads back: 0x12, 0x34, 0x56 become the
        // content 0x563412.
        detail::setBits<2, 24>(c.word,
                               std::uint64_t(rgb.r) | (std::uint64_t(rgb.g) << 8) | (std::uint64_t(rgb.b) << 16));
        return c;
    }

    constexpr ContentTag content_tag() const noexcept { return ContentTag(detail::bits<0, 2>(word)); }
    constexpr void setContentTag(ContentTag t) noexcept { detail::setBits<0, 2>(word, std::uint64_t(t)); }
    constexpr std::uint32_t content() const noexcept { return std::uint32_t(detail::bits<2, 24>(word)); }
    // The code point of a text cell (tags 0 and 1): the low 21 bits of the content.
    constexpr std::uint32_t codepoint() const noexcept { return std::uint32_t(detail::bits<2, 21>(word)); }
    // Writes all 24 content bits though a code point has 21, so the top three bits of an earlier
    // colour are cleared. The tag is left alone: a cell that held a colour needs setContentTag as
    // well before it counts as text.
    constexpr void setCodepoint(std::uint32_t cp) noexcept { detail::setBits<2, 24>(word, cp & 0x1FFFFF); }
    // Does not check the tag; on a text cell this is just the low byte of the code point.
    constexpr std::uint8_t paletteIndex() const noexcept { return std::uint8_t(detail::bits<2, 8>(word)); }
    constexpr RGB rgb() const noexcept {
        return RGB{std::uint8_t(detail::bits<2, 8>(word)), std::uint8_t(detail::bits<10, 8>(word)),
                   std::uint8_t(detail::bits<18, 8>(word))};
    }
    constexpr std::uint16_t style_id() const noexcept { return std::uint16_t(detail::bits<26, 16>(word)); }
    constexpr void setStyleId(std::uint16_t id) noexcept { detail::setBits<26, 16>(word, id); }
    constexpr Wide wide() const noexcept { return Wide(detail::bits<42, 2>(word)); }
    constexpr void setWide(Wide w) noexcept { detail::setBits<42, 2>(word, std::uint64_t(w)); }
    constexpr bool isProtected() const noexcept { return detail::bits<44, 1>(word) != 0; }
    constexpr void setProtected(bool v) noexcept { detail::setBits<44, 1>(word, v); }
    constexpr bool hyperlink() const noexcept { return detail::bits<45, 1>(word) != 0; }
    constexpr void setHyperlink(bool v) noexcept { detail::setBits<45, 1>(word, v); }
    constexpr SemanticContent semantic_content() const noexcept { return SemanticContent(detail::bits<46, 2>(word)); }
    constexpr void setSemanticContent(SemanticContent s) noexcept { detail::setBits<46, 2>(word, std::uint64_t(s)); }

    // The tag test comes first because a colour's bits would otherwise pass for a code point. Code
    // point 0 marks a cell without text.
    constexpr bool hasText() const noexcept {
        return (content_tag() == ContentTag::codepoint || content_tag() == ContentTag::codepoint_grapheme) &&
               codepoint() != 0;
    }
    constexpr bool hasGrapheme() const noexcept { return content_tag() == ContentTag::codepoint_grapheme; }
    // The kitty virtual placement placeholder: U+10EEEE in a text cell.
    constexpr bool isPlaceholder() const noexcept { return (word & 0x7FFFFE) == 0x43BBB8; }

    friend constexpr bool operator==(Cell, Cell) = default;
};
// blockSize and Capacity::adjust count 8 bytes for each cell and each row, so neither word can
// grow without changing them.
static_assert(sizeof(Cell) == 8);

// Bits 0-31 hold the offset of the row's cells, 32-33 the wrap flags, 34-36 the grapheme, styled
// and hyperlink flags, 37-38 the semantic prompt, 39 the placeholder flag and 40 the dirty flag.
struct Row {
    std::uint64_t word = 0;

    constexpr std::uint32_t cells() const noexcept { return std::uint32_t(detail::bits<0, 32>(word)); }
    // Replaces only the low half, so a row can be pointed at other cells and keep its flags.
    constexpr void setCells(std::uint32_t offset) noexcept { detail::setBits<0, 32>(word, offset); }
    constexpr bool wrap() const noexcept { return detail::bits<32, 1>(word) != 0; }
    constexpr void setWrap(bool v) noexcept { detail::setBits<32, 1>(word, v); }
    constexpr bool wrap_continuation() const noexcept { return detail::bits<33, 1>(word) != 0; }
    constexpr void setWrapContinuation(bool v) noexcept { detail::setBits<33, 1>(word, v); }
    // This flag, styled and hyperlink must stay adjacent at bits 34 to 36, since managedMemory
    // tests the three with the single mask 7 << 34.
    constexpr bool grapheme() const noexcept { return detail::bits<34, 1>(word) != 0; }
    constexpr void setGrapheme(bool v) noexcept { detail::setBits<34, 1>(word, v); }
    constexpr bool styled() const noexcept { return detail::bits<35, 1>(word) != 0; }
    constexpr void setStyled(bool v) noexcept { detail::setBits<35, 1>(word, v); }
    constexpr bool hyperlink() const noexcept { return detail::bits<36, 1>(word) != 0; }
    constexpr void setHyperlink(bool v) noexcept { detail::setBits<36, 1>(word, v); }
    constexpr SemanticPrompt semantic_prompt() const noexcept { return SemanticPrompt(detail::bits<37, 2>(word)); }
    constexpr void setSemanticPrompt(SemanticPrompt p) noexcept { detail::setBits<37, 2>(word, std::uint64_t(p)); }
    constexpr bool kitty_virtual_placeholder() const noexcept { return detail::bits<39, 1>(word) != 0; }
    constexpr void setKittyVirtualPlaceholder(bool v) noexcept { detail::setBits<39, 1>(word, v); }
    constexpr bool dirty() const noexcept { return detail::bits<40, 1>(word) != 0; }
    constexpr void setDirty(bool v) noexcept { detail::setBits<40, 1>(word, v); }

    // Some cell of the row may refer to a page set.
    constexpr bool managedMemory() const noexcept { return (word & (std::uint64_t{7} << 34)) != 0; }

    friend constexpr bool operator==(Row, Row) = default;
};
static_assert(sizeof(Row) == 8);

// colorWord in Cell.cpp indexes a mask table by these numbers, so a new or renumbered tag needs a
// change there too.
enum class ColorTag : std::uint8_t { none = 0, palette = 1, rgb = 2 };

// Four value bytes and a tag; only the bytes the tag names mean anything.
struct alignas(4) Color {
    std::uint8_t value[4] = {0, 0, 0, 0};
    ColorTag tag = ColorTag::none;

    static constexpr Color palette(std::uint8_t index) noexcept {
        Color c;
        c.value[0] = index;
        c.tag = ColorTag::palette;
        return c;
    }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
        Color c;
        c.value[0] = r;
        c.value[1] = g;
        c.value[2] = b;
        c.tag = ColorTag::rgb;
        return c;
    }
    // Meaningful only for the rgb tag, which the caller has to check first.
    constexpr RGB rgbValue() const noexcept { return RGB{value[0], value[1], value[2]}; }
    // The 24-bit value the tag names: 0 for none.
    constexpr std::uint32_t reduced() const noexcept {
        switch (tag) {
        case ColorTag::palette: return value[0];
        case ColorTag::rgb:
            return std::uint32_t(value[0]) | (std::uint32_t(value[1]) << 8) | (std::uint32_t(value[2]) << 16);
        default: return 0;
        }
    }
    friend constexpr bool operator==(const Color& a, const Color& b) noexcept {
        // The tags must be compared as well, because palette index 0, black and no colour all
        // reduce to 0.
        return a.tag == b.tag && a.reduced() == b.reduced();
    }
};

// Bits 0-7 of the flags are the on/off attributes below and bits 8-10 hold the underline style as
// a number.
struct Style {
    Color fg_color;
    Color bg_color;
    Color underline_color;
    std::uint16_t flags = 0;

    static constexpr std::uint16_t bold = 1 << 0, italic = 1 << 1, faint = 1 << 2, blink = 1 << 3, inverse = 1 << 4,
                                   invisible = 1 << 5, strikethrough = 1 << 6, overline = 1 << 7;
    constexpr UnderlineStyle underline() const noexcept { return UnderlineStyle((flags >> 8) & 7); }
    constexpr void setUnderline(UnderlineStyle u) noexcept {
        // Clears the old number before storing the new one: bold with underline value 3 gives
        // 0x0301, and setting 0 later leaves 0x0001.
        flags = std::uint16_t((flags & ~0x0700) | ((unsigned(u) & 7) << 8));
    }

    // Must agree with hash: styles that are equal here have to hash alike, so a new field belongs
    // in both. Comparing raw memory would not do, as unnamed colour bytes and padding may differ.
    static constexpr bool eql(const Style& a, const Style& b) noexcept {
        return a.flags == b.flags && a.fg_color == b.fg_color && a.bg_color == b.bg_color &&
               a.underline_color == b.underline_color;
    }
    constexpr bool isDefault() const noexcept {
        // With the tag none the value bytes carry no meaning, so they are not looked at.
        return fg_color.tag == ColorTag::none && bg_color.tag == ColorTag::none &&
               underline_color.tag == ColorTag::none && flags == 0;
    }
    static std::uint64_t hash(const Style& s) noexcept;

    friend constexpr bool operator==(const Style& a, const Style& b) noexcept { return eql(a, b); }
};
// Each Color is 5 bytes padded to 8 by its alignment; three of them and the 2 bytes of flags make
// 26, padded to 28.
static_assert(sizeof(Style) == 28, "a style takes 28 bytes in the block");

// The blank cell that erasing writes for a cursor with this style: its
// background colour when it has one, else the all-zero word.
constexpr Cell blankCell(std::uint16_t cursorStyleId, const Style& cursorStyle) noexcept {
    // Id 0 is the default style, so the style argument is not read in that case.
    if (cursorStyleId == 0) return Cell{};
    switch (cursorStyle.bg_color.tag) {
    case ColorTag::rgb: return Cell::withRgb(cursorStyle.bg_color.rgbValue());
    case ColorTag::palette: return Cell::withPalette(cursorStyle.bg_color.value[0]);
    default: return Cell{};
    }
}

// Whether `n` cells from `cells` all hold `value`: 32 at a time with no early
// exit among them, which the compiler vectorises, so a row that is already
// blank costs a read at that speed (cheaper than writing it again).
inline bool cellsAre(const Cell* cells, std::size_t n, Cell value) noexcept {
    constexpr std::size_t step = 32;
    std::size_t i = 0;
    for (; i + step <= n; i += step) {
        std::uint64_t diff = 0;
        // XOR leaves a set bit wherever a cell differs, and OR gathers them, so diff stays 0 only
        // if all 32 words match.
        for (std::size_t j = 0; j < step; ++j) diff |= cells[i + j].word ^ value.word;
        if (diff != 0) return false;
    }
    // Handles the cells after the last full group: for n = 70, two groups cover 64 cells and this
    // loop the other 6. With n = 0 the result is true.
    std::uint64_t diff = 0;
    for (; i < n; ++i) diff |= cells[i].word ^ value.word;
    return diff == 0;
}

}  // namespace quorrel
