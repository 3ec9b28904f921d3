#pragma once
// SGR: the parameters of one CSI ... m turned into graphic-rendition
// attributes, one at a time, in place over the parser's parameter array.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/Rgb.h"
#include "terminal/UnderlineStyle.h"

namespace quorrel {

struct SgrAttribute {
    // Numbered as handlers report them; names with a leading digit are spelt
    // with the digits last here (see `sgrTagName` for the reported name).
    enum class Tag : std::uint8_t {
        unset = 0,
        unknown = 1,
        bold = 2,
        reset_bold = 3,
        italic = 4,
        reset_italic = 5,
        faint = 6,
        underline = 7,
        underline_color = 8,
        underline_color_256 = 9,
        reset_underline_color = 10,
        overline = 11,
        reset_overline = 12,
        blink = 13,
        reset_blink = 14,
        inverse = 15,
        reset_inverse = 16,
        invisible = 17,
        reset_invisible = 18,
        strikethrough = 19,
        reset_strikethrough = 20,
        direct_color_fg = 21,
        direct_color_bg = 22,
        bg_8 = 23,
        fg_8 = 24,
        reset_fg = 25,
        reset_bg = 26,
        bright_bg_8 = 27,
        bright_fg_8 = 28,
        bg_256 = 29,
        fg_256 = 30,
    };

    Tag tag = Tag::unset;
    UnderlineStyle underline = UnderlineStyle::none;  // underline
    RGB rgb;                                          // direct colours, underline_color
    std::uint8_t index = 0;                           // palette forms
    // unknown: the whole parameter list and the part the parser did not take.
    std::span<const std::uint16_t> full;
    std::span<const std::uint16_t> partial;
    // Another attribute of the same sequence follows: a handler may apply them all before it
    // acts on the result once.
    bool more = false;

    static constexpr SgrAttribute of(Tag t) noexcept {
        SgrAttribute a;
        a.tag = t;
        return a;
    }
};

// "unset", "bold", "256_fg", ...
std::string_view sgrTagName(SgrAttribute::Tag tag) noexcept;

class SgrParser {
public:
    SgrParser(std::span<const std::uint16_t> params, std::uint32_t colons) noexcept
        : params_(params), colons_(colons) {}

    // The next attribute, or nothing when the parameters are used up.
    std::optional<SgrAttribute> next() noexcept;

private:
    bool colonAfter(std::size_t i) const noexcept { return i < 32 && ((colons_ >> i) & 1u); }
    // Index just past the colon group whose first member is `i`.
    std::size_t groupEnd(std::size_t i) const noexcept;
    SgrAttribute unknown(std::size_t from, std::size_t to) const noexcept;

    std::span<const std::uint16_t> params_;
    std::uint32_t colons_;
    std::size_t index_ = 0;
};

}  // namespace quorrel
