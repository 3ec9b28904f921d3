#pragma once
// The keyboard layout, as far as the key encoders need it: is it US or
// US-International? On those layouts alt produces nothing users need, so an
// unset `macos-option-as-alt` lets alt count as alt.
//
// The core cannot ask the window system itself: a source function names the
// current layout in xkbcommon terms, "layout" or "layout(variant)" ("us",
// "us(intl)"), or "*" for any XKB layout. The first layout the source gives is
// captured and kept for the app's life, as later questions re-read that
// captured layout.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "input/KeyEncoder.h"

namespace quorrel::input {

// any_xkb: XKB puts the levels past shift on AltGr (ISO_Level3_Shift), never on
// alt, so alt produces nothing users need whatever the layout.
enum class KeyboardLayoutKind : std::uint8_t { us = 1, us_international = 2, any_xkb = 3 };

enum class KeyboardLayoutError : std::uint8_t { GetInputSourceFailed };
constexpr std::string_view errorName(KeyboardLayoutError) noexcept { return "GetInputSourceFailed"; }

class KeyboardLayout {
public:
    // The host's answer to "which layout is current?"; none while it cannot tell.
    using Source = std::function<std::optional<std::string>()>;

    void setSource(Source source) { source_ = std::move(source); }

    // US, US-International or any XKB layout by the captured layout; none for
    // any other layout, and (with a warning) while no layout could be captured.
    std::optional<KeyboardLayoutKind> load();

    bool loaded() const noexcept { return loaded_; }

private:
    Source source_;
    std::string name_;
    bool loaded_ = false;
};

// The kind of one layout name; exact whole-name comparison.
std::optional<KeyboardLayoutKind> keyboardLayoutKind(std::string_view name) noexcept;

// The source the app starts with: "*" on Linux, where keyboards are XKB's;
// none elsewhere, so that alt only counts as alt when configured.
KeyboardLayout::Source platformKeyboardLayoutSource();

// `option_as_alt` for one key event: the configured value when set; else, when
// the last-seen modifiers hold alt, true for a layout whose alt produces no
// characters (US, US-International, XKB) and false otherwise; else false.
OptionAsAlt resolveOptionAsAlt(std::optional<OptionAsAlt> configured, InputMods lastMods, KeyboardLayout& layout);

// The modifiers the host should keep when it asks the platform to translate a
// key: alt is removed when it counts as alt.
InputMods keyTranslationMods(std::optional<OptionAsAlt> configured, InputMods mods, KeyboardLayout& layout);

}  // namespace quorrel::input
