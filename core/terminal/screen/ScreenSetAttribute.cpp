// SGR applied to the cursor's style.

#include "os/Log.h"
#include "terminal/parser/Sgr.h"
#include "terminal/screen/Screen.h"

namespace quorrel {

namespace {

// Changes only the style passed in. Nothing reaches the page until commitStyle runs, so several
// attributes can be applied in a row at little cost.
void apply(Style& st, const SgrAttribute& a) noexcept {
    using T = SgrAttribute::Tag;
    auto flag = [&](std::uint16_t bit, bool on) {
        st.flags = on ? std::uint16_t(st.flags | bit) : std::uint16_t(st.flags & ~bit);
    };
    switch (a.tag) {
    case T::unset: st = Style{}; break;
    case T::unknown: break;
    case T::bold: flag(Style::bold, true); break;
    // Bold and faint share one reset code in SGR, so both flags are cleared.
    case T::reset_bold:
        flag(Style::bold, false);
        flag(Style::faint, false);
        break;
    case T::italic: flag(Style::italic, true); break;
    case T::reset_italic: flag(Style::italic, false); break;
    case T::faint: flag(Style::faint, true); break;
    case T::underline: st.setUnderline(a.underline); break;
    case T::underline_color: st.underline_color = Color::rgb(a.rgb.r, a.rgb.g, a.rgb.b); break;
    case T::underline_color_256: st.underline_color = Color::palette(a.index); break;
    case T::reset_underline_color: st.underline_color = Color{}; break;
    case T::overline: flag(Style::overline, true); break;
    case T::reset_overline: flag(Style::overline, false); break;
    case T::blink: flag(Style::blink, true); break;
    case T::reset_blink: flag(Style::blink, false); break;
    case T::inverse: flag(Style::inverse, true); break;
    case T::reset_inverse: flag(Style::inverse, false); break;
    case T::invisible: flag(Style::invisible, true); break;
    case T::reset_invisible: flag(Style::invisible, false); break;
    case T::strikethrough: flag(Style::strikethrough, true); break;
    case T::reset_strikethrough: flag(Style::strikethrough, false); break;
    case T::direct_color_fg: st.fg_color = Color::rgb(a.rgb.r, a.rgb.g, a.rgb.b); break;
    case T::direct_color_bg: st.bg_color = Color::rgb(a.rgb.r, a.rgb.g, a.rgb.b); break;
    // The index is used as it stands for all three forms, so for the bright colours it must
    // already be the palette index.
    case T::bg_8:
    case T::bright_bg_8:
    case T::bg_256: st.bg_color = Color::palette(a.index); break;
    case T::fg_8:
    case T::bright_fg_8:
    case T::fg_256: st.fg_color = Color::palette(a.index); break;
    case T::reset_fg: st.fg_color = Color{}; break;
    case T::reset_bg: st.bg_color = Color{}; break;
    }
}

// The colours of 256-colour and true-colour output ("38;5;n", "48;2;r;g;b"),
// as the parser would give them, applied without it while they lead the
// sequence; a group with a colon in it is left to the parser. Returns the
// parameters taken.
std::size_t applyLeadingColours(Style& st, std::span<const std::uint16_t> params, std::uint32_t colons) noexcept {
    // For "38;5;196;48;2;10;20;30" the first group has size 3 and sets the foreground to palette
    // entry 196; the second starts at i = 3, has size 5 and sets the background to (10, 20, 30).
    // The result is 8, which leaves the parser nothing to read.
    const std::size_t n = params.size();
    std::size_t i = 0;
    while (i + 2 < n && (params[i] == 38 || params[i] == 48)) {
        Color& c = params[i] == 38 ? st.fg_color : st.bg_color;
        const std::uint16_t form = params[i + 1];
        // A size of 0 marks a group that is cut short or has another form, and ends the loop with
        // the group untouched for the parser.
        const std::size_t size = form == 5 ? 3 : form == 2 && i + 4 < n ? 5 : 0;
        // The mask covers one separator bit for each parameter of the group: 0b111 for size 3,
        // 0b11111 for size 5.
        if (size == 0 || ((colons >> i) & ((1u << size) - 1)) != 0) break;
        // Values above 255 keep their low byte, so 300 becomes 44.
        if (size == 3) c = Color::palette(std::uint8_t(params[i + 2]));
        else c = Color::rgb(std::uint8_t(params[i + 2]), std::uint8_t(params[i + 3]), std::uint8_t(params[i + 4]));
        i += size;
    }
    return i;
}

}  // namespace

// The attributes of one sequence arrive in separate calls. The style from before the first is kept
// until a call without the more flag commits the whole change.
std::expected<void, Error> Screen::setAttribute(const SgrAttribute& attribute) noexcept {
    // A sequence like "38;5;n;48;2;r;g;b" registers one style in the page, not one per attribute.
    if (!style_before_sgr_) style_before_sgr_ = cursor.style;
    apply(cursor.style, attribute);
    if (attribute.more) return {};
    const Style old = *style_before_sgr_;
    style_before_sgr_.reset();
    return commitStyle(old);
}

std::expected<void, Error> Screen::setAttributes(std::span<const std::uint16_t> params,
                                                 std::uint32_t separators) noexcept {
    // The old style must be copied before applyLeadingColours writes to the cursor. If a
    // setAttribute sequence is still open, its saved style is used, so a failure goes back to
    // before that sequence.
    const Style old = style_before_sgr_.value_or(cursor.style);
    style_before_sgr_.reset();
    SgrParser parser(params, separators, applyLeadingColours(cursor.style, params, separators));
    while (const auto attribute = parser.next()) apply(cursor.style, *attribute);
    return commitStyle(old);
}

// On failure the cursor falls back to the old style, and if that cannot be registered either, to
// the default one. The caller gets the first error even when the fallback worked.
std::expected<void, Error> Screen::commitStyle(const Style& old) noexcept {
    if (Style::eql(old, cursor.style)) return {};
    auto first = syncCursorStyle();
    if (first) return {};
    cursor.style = old;
    if (auto second = syncCursorStyle(); !second) {
        log::emit(log::Scope::screen, log::Level::warning,
                  "setAttribute error restoring old style after failure err=", log::ErrorValue(second.error()));
        cursor.style = Style{};
        (void)syncCursorStyle();
    }
    return first;
}

}  // namespace quorrel
