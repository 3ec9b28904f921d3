#pragma once
// The key event as the core sees it, and the base-layout character of a
// physical key. The surface builds a `KeyEvent` from the exported key struct;
// the encoders read nothing else.

#include <cstdint>
#include <optional>
#include <string_view>

#include "input/Key.h"

namespace quorrel::input {

enum class KeyAction : std::uint32_t { release = 0, press = 1, repeat = 2 };

struct KeyEvent {
    // UTF-8 the key produced, possibly empty. For a control combination the
    // host gives the character without the control modifier.
    std::string_view text;
    KeyAction action = KeyAction::press;
    Key key = Key::unidentified;
    // The key's character without modifiers (21 bits), 0 when none.
    std::uint32_t unshifted_codepoint = 0;
    InputMods mods{};
    // Modifiers the platform used up to produce `text`.
    InputMods consumed_mods{};
    // An input method is composing.
    bool composing = false;
};

// The US-layout character of a physical key, or none (enter, escape and
// backspace included).
std::optional<std::uint32_t> keyCodepoint(Key key) noexcept;

}  // namespace quorrel::input
