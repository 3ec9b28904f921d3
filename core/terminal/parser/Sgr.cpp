#include "terminal/parser/Sgr.h"

#include <algorithm>

namespace quorrel {

std::string_view sgrTagName(SgrAttribute::Tag tag) noexcept {
    using T = SgrAttribute::Tag;
    switch (tag) {
    case T::unset: return "unset";
    case T::unknown: return "unknown";
    case T::bold: return "bold";
    case T::reset_bold: return "reset_bold";
    case T::italic: return "italic";
    case T::reset_italic: return "reset_italic";
    case T::faint: return "faint";
    case T::underline: return "underline";
    case T::underline_color: return "underline_color";
    case T::underline_color_256: return "256_underline_color";
    case T::reset_underline_color: return "reset_underline_color";
    case T::overline: return "overline";
    case T::reset_overline: return "reset_overline";
    case T::blink: return "blink";
    case T::reset_blink: return "reset_blink";
    case T::inverse: return "inverse";
    case T::reset_inverse: return "reset_inverse";
    case T::invisible: return "invisible";
    case T::reset_invisible: return "reset_invisible";
    case T::strikethrough: return "strikethrough";
    case T::reset_strikethrough: return "reset_strikethrough";
    case T::direct_color_fg: return "direct_color_fg";
    case T::direct_color_bg: return "direct_color_bg";
    case T::bg_8: return "8_bg";
    case T::fg_8: return "8_fg";
    case T::reset_fg: return "reset_fg";
    case T::reset_bg: return "reset_bg";
    case T::bright_bg_8: return "8_bright_bg";
    case T::bright_fg_8: return "8_bright_fg";
    case T::bg_256: return "256_bg";
    case T::fg_256: return "256_fg";
    }
    return "unknown";
}

std::size_t SgrParser::groupEnd(std::size_t i) const noexcept {
    const std::size_t n = params_.size();
    while (i < n && colonAfter(i)) ++i;
    return std::min(i + 1, n);
}

SgrAttribute SgrParser::unknown(std::size_t from, std::size_t to) const noexcept {
    SgrAttribute a = SgrAttribute::of(SgrAttribute::Tag::unknown);
    a.full = params_;
    a.partial = params_.subspan(from, to - from);
    return a;
}

std::optional<SgrAttribute> SgrParser::next() noexcept {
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
        SgrAttribute a = SgrAttribute::of(T::underline);
        if (!colon) {
            a.underline = UnderlineStyle::single;
            return a;
        }
        if (index_ >= n) return unknown(start, n);
        const std::uint16_t style = params_[index_];
        if (colonAfter(index_)) {
            index_ = groupEnd(index_);
            return unknown(start, n);
        }
        ++index_;
        a.underline = style <= 5 ? UnderlineStyle(style) : UnderlineStyle::single;
        return a;
    }
    case 5:
    case 6: return SgrAttribute::of(T::blink);
    case 7: return SgrAttribute::of(T::inverse);
    case 8: return SgrAttribute::of(T::invisible);
    case 9: return SgrAttribute::of(T::strikethrough);
    case 21: {
        SgrAttribute a = SgrAttribute::of(T::underline);
        a.underline = UnderlineStyle::double_;
        return a;
    }
    case 22: return SgrAttribute::of(T::reset_bold);
    case 23: return SgrAttribute::of(T::reset_italic);
    case 24: {
        SgrAttribute a = SgrAttribute::of(T::underline);
        a.underline = UnderlineStyle::none;
        return a;
    }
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
            if (k == 4) {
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
