#pragma once
// SGR: the parameters of one CSI ... m turned into graphic-rendition
// attributes, one at a time, in place over the parser's parameter array.

#include <algorithm>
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
    static constexpr SgrAttribute underlined(UnderlineStyle u) noexcept {
        SgrAttribute a = of(Tag::underline);
        a.underline = u;
        return a;
    }
};

// "unset", "bold", "256_fg", ...
std::string_view sgrTagName(SgrAttribute::Tag tag) noexcept;

class SgrParser {
public:
    // `from`: the parameters before it are taken already (from <= size).
    SgrParser(std::span<const std::uint16_t> params, std::uint32_t colons, std::size_t from = 0) noexcept
        : params_(params), colons_(colons), index_(from) {}

    // The next attribute, or nothing when the parameters are used up. Inline:
    // the screen applies a whole sequence in one loop, and the attribute then
    // stays in registers.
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

inline std::size_t SgrParser::groupEnd(std::size_t i) const noexcept {
    const std::size_t n = params_.size();
    while (i < n && colonAfter(i)) ++i;
    return std::min(i + 1, n);
}

inline SgrAttribute SgrParser::unknown(std::size_t from, std::size_t to) const noexcept {
    SgrAttribute a = SgrAttribute::of(SgrAttribute::Tag::unknown);
    a.full = params_;
    a.partial = params_.subspan(from, to - from);
    return a;
}

inline std::optional<SgrAttribute> SgrParser::next() noexcept {
    using T = SgrAttribute::Tag;
    const std::size_t n = params_.size();
    if (index_ >= n) {
        if (index_ == 0) {
            ++index_;
            return SgrAttribute::of(T::unset);
        }
        return std::nullopt;
    }

    const std::size_t start = index_;
    const std::uint16_t p = params_[index_];
    const bool colon = colonAfter(index_);
    ++index_;

    // A colon group led by a code that takes no sub-parameters.
    if (colon && p != 4 && p != 38 && p != 48 && p != 58) {
        index_ = groupEnd(index_);
        return unknown(start, index_);
    }

    switch (p) {
    case 0: return SgrAttribute::of(T::unset);
    case 1: return SgrAttribute::of(T::bold);
    case 2: return SgrAttribute::of(T::faint);
    case 3: return SgrAttribute::of(T::italic);
    case 4: {
        if (!colon) return SgrAttribute::underlined(UnderlineStyle::single);
        if (index_ >= n) return unknown(start, n);
        const std::uint16_t style = params_[index_];
        if (colonAfter(index_)) {
            index_ = groupEnd(index_);
            return unknown(start, n);
        }
        ++index_;
        return SgrAttribute::underlined(style <= 5 ? UnderlineStyle(style) : UnderlineStyle::single);
    }
    case 5:
    case 6: return SgrAttribute::of(T::blink);
    case 7: return SgrAttribute::of(T::inverse);
    case 8: return SgrAttribute::of(T::invisible);
    case 9: return SgrAttribute::of(T::strikethrough);
    case 21: return SgrAttribute::underlined(UnderlineStyle::double_);
    case 22: return SgrAttribute::of(T::reset_bold);
    case 23: return SgrAttribute::of(T::reset_italic);
    case 24: return SgrAttribute::underlined(UnderlineStyle::none);
    case 25: return SgrAttribute::of(T::reset_blink);
    case 27: return SgrAttribute::of(T::reset_inverse);
    case 28: return SgrAttribute::of(T::reset_invisible);
    case 29: return SgrAttribute::of(T::reset_strikethrough);
    case 39: return SgrAttribute::of(T::reset_fg);
    case 49: return SgrAttribute::of(T::reset_bg);
    case 53: return SgrAttribute::of(T::overline);
    case 55: return SgrAttribute::of(T::reset_overline);
    case 59: return SgrAttribute::of(T::reset_underline_color);
    case 38:
    case 48:
    case 58: {
        // Any failing form consumes only p; what follows is read afresh.
        if (index_ >= n) return unknown(start, n);
        const std::uint16_t form = params_[index_];
        if (form == 5) {
            if (index_ + 1 >= n) return unknown(start, n);
            SgrAttribute a = SgrAttribute::of(p == 38 ? T::fg_256 : p == 48 ? T::bg_256 : T::underline_color_256);
            a.index = std::uint8_t(params_[index_ + 1]);
            index_ += 2;
            return a;
        }
        if (form != 2 || n - start < 5) return unknown(start, n);
        std::size_t rgbAt = start + 2;
        if (colon) {
            std::size_t k = 0;
            for (std::size_t i = index_; i < n && colonAfter(i); ++i) ++k;
            // The colour-space form needs all six parameters: a trailing colon
            // counts toward k without adding a parameter to read.
            if (k == 4 && n - start >= 6) {
                rgbAt = start + 3;
            } else if (k != 3) {
                index_ = groupEnd(index_);
                return unknown(start, n);
            }
        }
        SgrAttribute a = SgrAttribute::of(p == 38   ? T::direct_color_fg
                                          : p == 48 ? T::direct_color_bg
                                                    : T::underline_color);
        a.rgb = RGB{std::uint8_t(params_[rgbAt]), std::uint8_t(params_[rgbAt + 1]), std::uint8_t(params_[rgbAt + 2])};
        index_ = rgbAt + 3;
        return a;
    }
    default: break;
    }
    if (p >= 30 && p <= 37) {
        SgrAttribute a = SgrAttribute::of(T::fg_8);
        a.index = std::uint8_t(p - 30);
        return a;
    }
    if (p >= 40 && p <= 47) {
        SgrAttribute a = SgrAttribute::of(T::bg_8);
        a.index = std::uint8_t(p - 40);
        return a;
    }
    if (p >= 90 && p <= 97) {
        SgrAttribute a = SgrAttribute::of(T::bright_fg_8);
        a.index = std::uint8_t(p - 82);
        return a;
    }
    if (p >= 100 && p <= 107) {
        SgrAttribute a = SgrAttribute::of(T::bright_bg_8);
        a.index = std::uint8_t(p - 92);
        return a;
    }
    return unknown(start, n);
}

}  // namespace quorrel
