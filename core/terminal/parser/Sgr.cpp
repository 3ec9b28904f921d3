/*
 * Turns an SGR attribute tag into its fixed text name through one switch, with no state and no
 * allocation.
 */
#include "terminal/parser/Sgr.h"

#include <algorithm>

namespace quorrel {

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them.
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
    // The digit moves ahead of the whole name, not just the last word: bright_bg_8 is reported as
    // 8_bright_bg.
    case T::bright_bg_8: return "8_bright_bg";
    case T::bright_fg_8: return "8_bright_fg";
    case T::bg_256: return "256_bg";
    case T::fg_256: return "256_fg";
    }
    // With no default case above, a compiler can warn when a new tag lacks a name. A value outside
    // the enumerators falls through to here.
    return "unknown";
}

}  // namespace quorrel
