#pragma once
// The terminal's 43 ANSI and DEC modes: a mode is its number, with bit 15 set
// for ANSI modes, and one bit in a packed set of modes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorrel {

enum class Mode : std::uint16_t {
    keyboard_lock = 0x8000 | 2,
    insert = 0x8000 | 4,
    send_receive = 0x8000 | 12,
    linefeed = 0x8000 | 20,
    cursor_keys = 1,
    column_132 = 3,
    smooth_scroll = 4,
    reverse_colors = 5,
    origin = 6,
    wraparound = 7,
    autorepeat = 8,
    mouse_x10 = 9,
    cursor_blinking = 12,
    cursor_visible = 25,
    enable_mode_3 = 40,
    reverse_wrap = 45,
    alt_screen_legacy = 47,
    keypad_keys = 66,
    backarrow_sends_bs = 67,
    enable_left_right_margin = 69,
    mouse_normal = 1000,
    mouse_button = 1002,
    mouse_any = 1003,
    focus_event = 1004,
    mouse_utf8 = 1005,
    mouse_sgr = 1006,
    mouse_alternate_scroll = 1007,
    mouse_urxvt = 1015,
    mouse_sgr_pixels = 1016,
    numlock_keypad = 1035,
    alt_esc_prefix = 1036,
    alt_sends_escape = 1039,
    reverse_wrap_extended = 1045,
    alt_screen = 1047,
    save_cursor = 1048,
    alt_screen_save_cursor_clear_enter = 1049,
    bracketed_paste = 2004,
    synchronized_output = 2026,
    grapheme_cluster = 2027,
    report_color_scheme = 2031,
    mode_2033 = 2033,
    in_band_size_reports = 2048,
    mode_5522 = 5522,
};

inline constexpr std::size_t modeCount = 43;

// The built-in default word: ANSI 12, DEC 7, 25, 1007, 1035 and 1036.
inline constexpr std::uint64_t defaultModeWord = 0x64002204;

namespace detail {
// Bit order: the ANSI modes, then the DEC modes in ascending number.
inline constexpr std::array<Mode, modeCount> byBit = {
    Mode::keyboard_lock,
    Mode::insert,
    Mode::send_receive,
    Mode::linefeed,
    Mode::cursor_keys,
    Mode::column_132,
    Mode::smooth_scroll,
    Mode::reverse_colors,
    Mode::origin,
    Mode::wraparound,
    Mode::autorepeat,
    Mode::mouse_x10,
    Mode::cursor_blinking,
    Mode::cursor_visible,
    Mode::enable_mode_3,
    Mode::reverse_wrap,
    Mode::alt_screen_legacy,
    Mode::keypad_keys,
    Mode::backarrow_sends_bs,
    Mode::enable_left_right_margin,
    Mode::mouse_normal,
    Mode::mouse_button,
    Mode::mouse_any,
    Mode::focus_event,
    Mode::mouse_utf8,
    Mode::mouse_sgr,
    Mode::mouse_alternate_scroll,
    Mode::mouse_urxvt,
    Mode::mouse_sgr_pixels,
    Mode::numlock_keypad,
    Mode::alt_esc_prefix,
    Mode::alt_sends_escape,
    Mode::reverse_wrap_extended,
    Mode::alt_screen,
    Mode::save_cursor,
    Mode::alt_screen_save_cursor_clear_enter,
    Mode::bracketed_paste,
    Mode::synchronized_output,
    Mode::grapheme_cluster,
    Mode::report_color_scheme,
    Mode::mode_2033,
    Mode::in_band_size_reports,
    Mode::mode_5522,
};

}  // namespace detail

// The mode's bit in a packed set (0-42); constant for a constant mode.
constexpr unsigned modeBit(Mode m) noexcept {
    for (std::size_t i = 0; i < modeCount; ++i)
        if (detail::byBit[i] == m) return unsigned(i);
    return 0;
}
static_assert(modeBit(Mode::insert) == 1 && modeBit(Mode::smooth_scroll) == 6 && modeBit(Mode::mode_5522) == 42);

// The mode of a number; none for numbers that are not modes (and for numbers
// that already carry bit 15).
std::optional<Mode> modeFromInt(std::uint16_t number, bool ansi) noexcept;

}  // namespace quorrel
