// The key vocabulary of the terminal view: physical keys with the core's values, the XKB key
// code table, modifier and scroll-modifier bit sets, and key presses a program can send.
#pragma once

#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorrel.h"

namespace quorrel::view {

// Physical keys by position, in the core's order: a key's core value is its position + 1
// (the core's 0 is the unidentified key, which has no case here).
// clang-format off
#define QUORREL_TERMINAL_KEYS(X)                 \
    X(backquote, backquote)                      \
    X(backslash, backslash)                      \
    X(bracketLeft, bracket_left)                 \
    X(bracketRight, bracket_right)               \
    X(comma, comma)                              \
    X(digit0, digit_0)                           \
    X(digit1, digit_1)                           \
    X(digit2, digit_2)                           \
    X(digit3, digit_3)                           \
    X(digit4, digit_4)                           \
    X(digit5, digit_5)                           \
    X(digit6, digit_6)                           \
    X(digit7, digit_7)                           \
    X(digit8, digit_8)                           \
    X(digit9, digit_9)                           \
    X(equal, equal)                              \
    X(intlBackslash, intl_backslash)             \
    X(intlRo, intl_ro)                           \
    X(intlYen, intl_yen)                         \
    X(a, key_a)                                  \
    X(b, key_b)                                  \
    X(c, key_c)                                  \
    X(d, key_d)                                  \
    X(e, key_e)                                  \
    X(f, key_f)                                  \
    X(g, key_g)                                  \
    X(h, key_h)                                  \
    X(i, key_i)                                  \
    X(j, key_j)                                  \
    X(k, key_k)                                  \
    X(l, key_l)                                  \
    X(m, key_m)                                  \
    X(n, key_n)                                  \
    X(o, key_o)                                  \
    X(p, key_p)                                  \
    X(q, key_q)                                  \
    X(r, key_r)                                  \
    X(s, key_s)                                  \
    X(t, key_t)                                  \
    X(u, key_u)                                  \
    X(v, key_v)                                  \
    X(w, key_w)                                  \
    X(x, key_x)                                  \
    X(y, key_y)                                  \
    X(z, key_z)                                  \
    X(minus, minus)                              \
    X(period, period)                            \
    X(quote, quote)                              \
    X(semicolon, semicolon)                      \
    X(slash, slash)                              \
    X(altLeft, alt_left)                         \
    X(altRight, alt_right)                       \
    X(backspace, backspace)                      \
    X(capsLock, caps_lock)                       \
    X(contextMenu, context_menu)                 \
    X(controlLeft, control_left)                 \
    X(controlRight, control_right)               \
    X(enter, enter)                              \
    X(metaLeft, meta_left)                       \
    X(metaRight, meta_right)                     \
    X(shiftLeft, shift_left)                     \
    X(shiftRight, shift_right)                   \
    X(space, space)                              \
    X(tab, tab)                                  \
    X(convert, convert)                          \
    X(kanaMode, kana_mode)                       \
    X(nonConvert, non_convert)                   \
    X(delete_, delete_)                          \
    X(end, end)                                  \
    X(help, help)                                \
    X(home, home)                                \
    X(insert, insert)                            \
    X(pageDown, page_down)                       \
    X(pageUp, page_up)                           \
    X(arrowDown, arrow_down)                     \
    X(arrowLeft, arrow_left)                     \
    X(arrowRight, arrow_right)                   \
    X(arrowUp, arrow_up)                         \
    X(numLock, num_lock)                         \
    X(numpad0, numpad_0)                         \
    X(numpad1, numpad_1)                         \
    X(numpad2, numpad_2)                         \
    X(numpad3, numpad_3)                         \
    X(numpad4, numpad_4)                         \
    X(numpad5, numpad_5)                         \
    X(numpad6, numpad_6)                         \
    X(numpad7, numpad_7)                         \
    X(numpad8, numpad_8)                         \
    X(numpad9, numpad_9)                         \
    X(numpadAdd, numpad_add)                     \
    X(numpadBackspace, numpad_backspace)         \
    X(numpadClear, numpad_clear)                 \
    X(numpadClearEntry, numpad_clear_entry)      \
    X(numpadComma, numpad_comma)                 \
    X(numpadDecimal, numpad_decimal)             \
    X(numpadDivide, numpad_divide)               \
    X(numpadEnter, numpad_enter)                 \
    X(numpadEqual, numpad_equal)                 \
    X(numpadMemoryAdd, numpad_memory_add)        \
    X(numpadMemoryClear, numpad_memory_clear)    \
    X(numpadMemoryRecall, numpad_memory_recall)  \
    X(numpadMemoryStore, numpad_memory_store)    \
    X(numpadMemorySubtract, numpad_memory_subtract) \
    X(numpadMultiply, numpad_multiply)           \
    X(numpadParenLeft, numpad_paren_left)        \
    X(numpadParenRight, numpad_paren_right)      \
    X(numpadSubtract, numpad_subtract)           \
    X(numpadSeparator, numpad_separator)         \
    X(numpadUp, numpad_up)                       \
    X(numpadDown, numpad_down)                   \
    X(numpadRight, numpad_right)                 \
    X(numpadLeft, numpad_left)                   \
    X(numpadBegin, numpad_begin)                 \
    X(numpadHome, numpad_home)                   \
    X(numpadEnd, numpad_end)                     \
    X(numpadInsert, numpad_insert)               \
    X(numpadDelete, numpad_delete)               \
    X(numpadPageUp, numpad_page_up)              \
    X(numpadPageDown, numpad_page_down)          \
    X(escape, escape)                            \
    X(f1, f1)                                    \
    X(f2, f2)                                    \
    X(f3, f3)                                    \
    X(f4, f4)                                    \
    X(f5, f5)                                    \
    X(f6, f6)                                    \
    X(f7, f7)                                    \
    X(f8, f8)                                    \
    X(f9, f9)                                    \
    X(f10, f10)                                  \
    X(f11, f11)                                  \
    X(f12, f12)                                  \
    X(f13, f13)                                  \
    X(f14, f14)                                  \
    X(f15, f15)                                  \
    X(f16, f16)                                  \
    X(f17, f17)                                  \
    X(f18, f18)                                  \
    X(f19, f19)                                  \
    X(f20, f20)                                  \
    X(f21, f21)                                  \
    X(f22, f22)                                  \
    X(f23, f23)                                  \
    X(f24, f24)                                  \
    X(f25, f25)                                  \
    X(fn, fn)                                    \
    X(fnLock, fn_lock)                           \
    X(printScreen, print_screen)                 \
    X(scrollLock, scroll_lock)                   \
    X(pause, pause)                              \
    X(browserBack, browser_back)                 \
    X(browserFavorites, browser_favorites)       \
    X(browserForward, browser_forward)           \
    X(browserHome, browser_home)                 \
    X(browserRefresh, browser_refresh)           \
    X(browserSearch, browser_search)             \
    X(browserStop, browser_stop)                 \
    X(eject, eject)                              \
    X(launchApp1, launch_app_1)                  \
    X(launchApp2, launch_app_2)                  \
    X(launchMail, launch_mail)                   \
    X(mediaPlayPause, media_play_pause)          \
    X(mediaSelect, media_select)                 \
    X(mediaStop, media_stop)                     \
    X(mediaTrackNext, media_track_next)          \
    X(mediaTrackPrevious, media_track_previous)  \
    X(power, power)                              \
    X(sleep, sleep)                              \
    X(audioVolumeDown, audio_volume_down)        \
    X(audioVolumeMute, audio_volume_mute)        \
    X(audioVolumeUp, audio_volume_up)            \
    X(wakeUp, wake_up)                           \
    X(copy, copy)                                \
    X(cut, cut)                                  \
    X(paste, paste)
// clang-format on

enum class TerminalKey : std::uint8_t {
#define QUORREL_TERMINAL_KEY_CASE(name, core) name,
    QUORREL_TERMINAL_KEYS(QUORREL_TERMINAL_KEY_CASE)
#undef QUORREL_TERMINAL_KEY_CASE
};

inline constexpr std::size_t terminalKeyCount = static_cast<std::size_t>(TerminalKey::paste) + 1;

// Every key in case order.
const std::array<TerminalKey, terminalKeyCount>& allTerminalKeys();
// The case name ("arrowUp", "delete").
std::string_view terminalKeyName(TerminalKey key);
// The core's key value: position + 1.
inline std::uint32_t quorrelKey(TerminalKey key) { return static_cast<std::uint32_t>(key) + 1; }
// None for 0 (unidentified) and values past the last key.
std::optional<TerminalKey> terminalKeyFromQuorrelKey(std::uint32_t value);

// The characters a key types on a US layout: unshifted, and shifted when the key has one.
struct TerminalKeyCharacters {
    char32_t unshifted = 0;
    std::optional<char32_t> shifted;
};
std::optional<TerminalKeyCharacters> usLayoutCharacters(TerminalKey key);
// The key typing `character` on a US layout and whether it needs Shift; the first key in case
// order wins ("0" is digit0, not numpad0).
std::optional<std::pair<TerminalKey, bool>> usLayoutKey(char32_t character);

// Physical keys and the host's key codes (XKB: evdev + 8), from the table the core decodes key
// events with, so both sides agree; one to one in both directions.
namespace TerminalHardwareKeyRouter {
std::optional<TerminalKey> key(std::uint32_t keycode);
std::optional<std::uint32_t> keycode(TerminalKey key);
}  // namespace TerminalHardwareKeyRouter

inline bool hasPlatformKeycode(TerminalKey key) { return TerminalHardwareKeyRouter::keycode(key).has_value(); }

// The core's modifier bits. Right-side bits are set only by hosts that build modifiers.
struct TerminalInputModifiers {
    static constexpr std::uint32_t shift = 1, ctrl = 2, alt = 4, super_ = 8, caps = 16, num = 32, shiftRight = 64,
                                   ctrlRight = 128, altRight = 256, superRight = 512;
    std::uint32_t rawValue = 0;

    // Shift, Control (ctrl), Alt (alt), Meta (super) and a key of the numeric keypad (num);
    // never a right-side bit. Qt does not report Caps Lock.
    static TerminalInputModifiers fromQt(Qt::KeyboardModifiers modifiers);
    bool contains(std::uint32_t bits) const { return (rawValue & bits) == bits; }
    quorrel_input_mods_e quorrelMods() const { return static_cast<quorrel_input_mods_e>(rawValue); }
    friend bool operator==(TerminalInputModifiers, TerminalInputModifiers) = default;
};

// Scroll deltas' kind: bit 0 precise deltas, bits 1-2 the momentum phase.
struct TerminalScrollModifiers {
    enum class Momentum : std::int32_t { none = 0, began = 1, stationary = 2, changed = 3 };
    std::int32_t rawValue = 0;

    TerminalScrollModifiers() = default;
    explicit TerminalScrollModifiers(std::int32_t raw) : rawValue(raw) {}
    TerminalScrollModifiers(bool precision, Momentum momentum)
        : rawValue(static_cast<std::int32_t>(momentum) * 2 + (precision ? 1 : 0)) {}
    bool precision() const { return (rawValue & 1) != 0; }
    Momentum momentum() const { return static_cast<Momentum>((rawValue >> 1) & 3); }
    static std::optional<Momentum> momentumFrom(std::int32_t raw) {
        if (raw < 0 || raw > 3) return std::nullopt;
        return static_cast<Momentum>(raw);
    }
};

// A key with modifiers that code (not the keyboard) sends.
struct TerminalKeyPress {
    TerminalKey key;
    TerminalInputModifiers modifiers;

    TerminalKeyPress(TerminalKey key, TerminalInputModifiers modifiers = {}) : key(key), modifiers(modifiers) {}
    // The US-layout key typing `character`, with Shift added when it is the shifted character.
    static std::optional<TerminalKeyPress> typing(char32_t character, TerminalInputModifiers modifiers = {});

    // None with Super held or for a key without characters; else the shifted character when
    // Shift is held and the key has one. Control and Alt keep the text.
    std::optional<std::string> text() const;
    std::uint32_t unshiftedCodepoint() const;
    // The core's event for `action` (release carries no text); `event.text` lives only during
    // `body`.
    bool withKeyEvent(quorrel_input_action_e action, const std::function<bool(const quorrel_input_key_s&)>& body) const;

    friend bool operator==(const TerminalKeyPress&, const TerminalKeyPress&) = default;
};

}  // namespace quorrel::view
