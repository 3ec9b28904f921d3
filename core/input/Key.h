/*
 * Supplies the values that bindings and encoders share: a bit set for modifiers, a numbered list
 * of physical keys, and a trigger that joins a key or a codepoint with modifiers. The key list is
 * one macro, expanded into the `Key` enumerators, so a key's number is its place in the list and
 * `keyCount` follows from the last entry. A trigger stores that number or a codepoint in the same
 * field, and its kind tells which. The lookup functions turn names into keys, and `parseTrigger`
 * turns a binding's text into a trigger.
 */
#pragma once
// Physical keys, the modifier set and binding triggers: the input vocabulary
// that key bindings are written in. Only what the configuration needs lives
// here so far; the encoders will build on the same types.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorrel::input {

// The 16-bit modifier set of input events. A right-hand key adds its side bit
// to the plain bit.
struct InputMods {
    // The bits do not follow the order of the terminal protocols: ctrl is 2 and alt is 4 here,
    // while xterm and kitty count alt as 2 and ctrl as 4. `xtermModifierParameter` and
    // `kittyModifierValue` therefore translate bit by bit; adding one to `bits` would swap the
    // two.
    static constexpr std::uint16_t shift = 1;
    static constexpr std::uint16_t ctrl = 2;
    static constexpr std::uint16_t alt = 4;
    static constexpr std::uint16_t super = 8;
    static constexpr std::uint16_t caps_lock = 16;
    static constexpr std::uint16_t num_lock = 32;
    // A side bit is its plain bit shifted left by six: shift 1 becomes 64, alt 4 becomes 256. It
    // qualifies the plain bit and does not replace it, so `altCountsAsAlt` treats a set holding
    // just `right_alt` as having no alt.
    static constexpr std::uint16_t right_shift = 64;
    static constexpr std::uint16_t right_ctrl = 128;
    static constexpr std::uint16_t right_alt = 256;
    static constexpr std::uint16_t right_super = 512;
    // Equals 64 + 128 + 256 + 512 = 960. Clearing this mask leaves the four plain modifiers and
    // the two locks.
    static constexpr std::uint16_t sides = right_shift | right_ctrl | right_alt | right_super;

    std::uint16_t bits = 0;

    // Compares the whole set, side and lock bits included: left ctrl (2) differs from right ctrl
    // (2 + 128 = 130). Mask the bits first where the side or a lock must not matter.
    friend constexpr bool operator==(InputMods, InputMods) = default;
};

// Physical keys by position, named after the W3C key codes in snake_case.
// clang-format off
#define QUORREL_KEYS(X)       \
    X(unidentified)           \
    X(backquote)              \
    X(backslash)              \
    X(bracket_left)           \
    X(bracket_right)          \
    X(comma)                  \
    X(digit_0)                \
    X(digit_1)                \
    X(digit_2)                \
    X(digit_3)                \
    X(digit_4)                \
    X(digit_5)                \
    X(digit_6)                \
    X(digit_7)                \
    X(digit_8)                \
    X(digit_9)                \
    X(equal)                  \
    X(intl_backslash)         \
    X(intl_ro)                \
    X(intl_yen)               \
    X(key_a)                  \
    X(key_b)                  \
    X(key_c)                  \
    X(key_d)                  \
    X(key_e)                  \
    X(key_f)                  \
    X(key_g)                  \
    X(key_h)                  \
    X(key_i)                  \
    X(key_j)                  \
    X(key_k)                  \
    X(key_l)                  \
    X(key_m)                  \
    X(key_n)                  \
    X(key_o)                  \
    X(key_p)                  \
    X(key_q)                  \
    X(key_r)                  \
    X(key_s)                  \
    X(key_t)                  \
    X(key_u)                  \
    X(key_v)                  \
    X(key_w)                  \
    X(key_x)                  \
    X(key_y)                  \
    X(key_z)                  \
    X(minus)                  \
    X(period)                 \
    X(quote)                  \
    X(semicolon)              \
    X(slash)                  \
    X(alt_left)               \
    X(alt_right)              \
    X(backspace)              \
    X(caps_lock)              \
    X(context_menu)           \
    X(control_left)           \
    X(control_right)          \
    X(enter)                  \
    X(meta_left)              \
    X(meta_right)             \
    X(shift_left)             \
    X(shift_right)            \
    X(space)                  \
    X(tab)                    \
    X(convert)                \
    X(kana_mode)              \
    X(non_convert)            \
    X(delete_)                \
    X(end)                    \
    X(help)                   \
    X(home)                   \
    X(insert)                 \
    X(page_down)              \
    X(page_up)                \
    X(arrow_down)             \
    X(arrow_left)             \
    X(arrow_right)            \
    X(arrow_up)               \
    X(num_lock)               \
    X(numpad_0)               \
    X(numpad_1)               \
    X(numpad_2)               \
    X(numpad_3)               \
    X(numpad_4)               \
    X(numpad_5)               \
    X(numpad_6)               \
    X(numpad_7)               \
    X(numpad_8)               \
    X(numpad_9)               \
    X(numpad_add)             \
    X(numpad_backspace)       \
    X(numpad_clear)           \
    X(numpad_clear_entry)     \
    X(numpad_comma)           \
    X(numpad_decimal)         \
    X(numpad_divide)          \
    X(numpad_enter)           \
    X(numpad_equal)           \
    X(numpad_memory_add)      \
    X(numpad_memory_clear)    \
    X(numpad_memory_recall)   \
    X(numpad_memory_store)    \
    X(numpad_memory_subtract) \
    X(numpad_multiply)        \
    X(numpad_paren_left)      \
    X(numpad_paren_right)     \
    X(numpad_subtract)        \
    X(numpad_separator)       \
    X(numpad_up)              \
    X(numpad_down)            \
    X(numpad_right)           \
    X(numpad_left)            \
    X(numpad_begin)           \
    X(numpad_home)            \
    X(numpad_end)             \
    X(numpad_insert)          \
    X(numpad_delete)          \
    X(numpad_page_up)         \
    X(numpad_page_down)       \
    X(escape)                 \
    X(f1)                     \
    X(f2)                     \
    X(f3)                     \
    X(f4)                     \
    X(f5)                     \
    X(f6)                     \
    X(f7)                     \
    X(f8)                     \
    X(f9)                     \
    X(f10)                    \
    X(f11)                    \
    X(f12)                    \
    X(f13)                    \
    X(f14)                    \
    X(f15)                    \
    X(f16)                    \
    X(f17)                    \
    X(f18)                    \
    X(f19)                    \
    X(f20)                    \
    X(f21)                    \
    X(f22)                    \
    X(f23)                    \
    X(f24)                    \
    X(f25)                    \
    X(fn)                     \
    X(fn_lock)                \
    X(print_screen)           \
    X(scroll_lock)            \
    X(pause)                  \
    X(browser_back)           \
    X(browser_favorites)      \
    X(browser_forward)        \
    X(browser_home)           \
    X(browser_refresh)        \
    X(browser_search)         \
    X(browser_stop)           \
    X(eject)                  \
    X(launch_app_1)           \
    X(launch_app_2)           \
    X(launch_mail)            \
    X(media_play_pause)       \
    X(media_select)           \
    X(media_stop)             \
    X(media_track_next)       \
    X(media_track_previous)   \
    X(power)                  \
    X(sleep)                  \
    X(audio_volume_down)      \
    X(audio_volume_mute)      \
    X(audio_volume_up)        \
    X(wake_up)                \
    X(copy)                   \
    X(cut)                    \
    X(paste)
// clang-format on

enum class Key : std::uint8_t {
// Turns a list entry into an enumerator without a value, so numbering starts at 0: `unidentified`
// is 0, `backquote` 1, `digit_0` 6. The comma left after the last entry is legal in an enum.
#define QUORREL_KEY_ENUM(id) id,
    // The order of the list matters. `keyCodepoint` does arithmetic on the runs `key_a` to
    // `key_z`, `digit_0` to `digit_9` and `numpad_0` to `numpad_9`, so they must stay unbroken and
    // ascending. An entry added in the middle renumbers the keys after it, and the 8-bit
    // underlying type leaves room for 256 entries.
    QUORREL_KEYS(QUORREL_KEY_ENUM)
#undef QUORREL_KEY_ENUM
};

// Counts `unidentified` too, as its number is 0. `paste` has to stay the last entry: a key
// appended after it would lie outside the count.
inline constexpr std::size_t keyCount = static_cast<std::size_t>(Key::paste) + 1;

// The key's name ("delete" for `delete_`).
std::string_view keyName(Key key) noexcept;
// Exact, case-sensitive name lookup.
std::optional<Key> keyFromName(std::string_view name) noexcept;
// W3C code names ("ArrowUp", "KeyA", "F13") and lower-cased names.
std::optional<Key> keyFromW3cName(std::string_view name) noexcept;

// What a binding listens for.
struct Trigger {
    // The kind has to be read before `value`: 6 is `digit_0` for a physical trigger but U+0006 for
    // a unicode one.
    enum class Kind : std::uint8_t { physical = 0, unicode = 1, catch_all = 2 };
    // A default trigger is physical with value 0, which is `Key::unidentified`; there is no
    // separate empty state.
    Kind kind = Kind::physical;
    std::uint32_t value = 0;  // the Key or the codepoint
    InputMods mods{};

    // `mods` takes raw bits, so flags can be combined at the call: `physical(Key::digit_0,
    // InputMods::shift | InputMods::ctrl)` holds value 6 and modifier bits 3.
    static Trigger physical(Key k, std::uint16_t mods = 0) {
        return {Kind::physical, static_cast<std::uint32_t>(k), {mods}};
    }
    // The codepoint is stored as given, without folding or a range check. Triggers for 'A' (65)
    // and 'a' (97) are thus unequal under `==`; `sameAs` is the comparison that folds case.
    static Trigger unicode(std::uint32_t cp, std::uint16_t mods = 0) { return {Kind::unicode, cp, {mods}}; }

    // Equality inside a binding set: codepoints compare by case folding.
    bool sameAs(const Trigger& other) const noexcept;
    // Exact equality (codepoints without folding).
    friend bool operator==(const Trigger&, const Trigger&) = default;
};

// One trigger text ("ctrl+shift+a", "super+arrow_left", "ctrl++"): the
// trigger, or nothing when the text is malformed.
std::optional<Trigger> parseTrigger(std::string_view text) noexcept;

}  // namespace quorrel::input
