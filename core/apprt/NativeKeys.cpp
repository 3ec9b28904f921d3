/*
 * Turns the host's key events into the core's form. The evdev list is expanded at compile time
 * into a table indexed by XKB code, so finding a key is one bounds check and one read. keyEventOf
 * uses that lookup and narrows the remaining fields to the ranges the core's event can carry.
 */
#include "apprt/NativeKeys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorrel::apprt {

namespace {

using K = input::Key;

// evdev codes (linux/input-event-codes.h) of the keys a terminal tells apart.
constexpr std::pair<std::uint16_t, K> evdevKeys[] = {
    {1, K::escape},
    {2, K::digit_1},
    {3, K::digit_2},
    {4, K::digit_3},
    {5, K::digit_4},
    {6, K::digit_5},
    {7, K::digit_6},
    {8, K::digit_7},
    {9, K::digit_8},
    {10, K::digit_9},
    {11, K::digit_0},
    {12, K::minus},
    {13, K::equal},
    {14, K::backspace},
    {15, K::tab},
    {16, K::key_q},
    {17, K::key_w},
    {18, K::key_e},
    {19, K::key_r},
    {20, K::key_t},
    {21, K::key_y},
    {22, K::key_u},
    {23, K::key_i},
    {24, K::key_o},
    {25, K::key_p},
    {26, K::bracket_left},
    {27, K::bracket_right},
    {28, K::enter},
    {29, K::control_left},
    {30, K::key_a},
    {31, K::key_s},
    {32, K::key_d},
    {33, K::key_f},
    {34, K::key_g},
    {35, K::key_h},
    {36, K::key_j},
    {37, K::key_k},
    {38, K::key_l},
    {39, K::semicolon},
    {40, K::quote},
    {41, K::backquote},
    {42, K::shift_left},
    {43, K::backslash},
    {44, K::key_z},
    {45, K::key_x},
    {46, K::key_c},
    {47, K::key_v},
    {48, K::key_b},
    {49, K::key_n},
    {50, K::key_m},
    {51, K::comma},
    {52, K::period},
    {53, K::slash},
    {54, K::shift_right},
    {55, K::numpad_multiply},
    {56, K::alt_left},
    {57, K::space},
    {58, K::caps_lock},
    {59, K::f1},
    {60, K::f2},
    {61, K::f3},
    {62, K::f4},
    {63, K::f5},
    {64, K::f6},
    {65, K::f7},
    {66, K::f8},
    {67, K::f9},
    {68, K::f10},
    {69, K::num_lock},
    {70, K::scroll_lock},
    {71, K::numpad_7},
    {72, K::numpad_8},
    {73, K::numpad_9},
    {74, K::numpad_subtract},
    {75, K::numpad_4},
    {76, K::numpad_5},
    {77, K::numpad_6},
    {78, K::numpad_add},
    {79, K::numpad_1},
    {80, K::numpad_2},
    {81, K::numpad_3},
    {82, K::numpad_0},
    {83, K::numpad_decimal},
    {86, K::intl_backslash},
    {87, K::f11},
    {88, K::f12},
    {96, K::numpad_enter},
    {97, K::control_right},
    {98, K::numpad_divide},
    {99, K::print_screen},
    {100, K::alt_right},
    {102, K::home},
    {103, K::arrow_up},
    {104, K::page_up},
    {105, K::arrow_left},
    {106, K::arrow_right},
    {107, K::end},
    {108, K::arrow_down},
    {109, K::page_down},
    {110, K::insert},
    {111, K::delete_},
    {117, K::numpad_equal},
    {119, K::pause},
    {125, K::meta_left},
    {126, K::meta_right},
    {127, K::context_menu},
    {183, K::f13},
    {184, K::f14},
    {185, K::f15},
    {186, K::f16},
    {187, K::f17},
    {188, K::f18},
    {189, K::f19},
    {190, K::f20},
};

// The list stays in evdev numbers, and the offset is applied here once: key_a is evdev 30, so it
// lands at index 38.
constexpr std::array<K, 256> makeTable() {
    std::array<K, 256> t{};
    // Fills the gaps explicitly, so codes missing from the list, such as evdev 84, read as
    // unidentified whatever a zero Key means.
    for (auto& k : t) k = K::unidentified;
    for (const auto& [code, key] : evdevKeys) t[code + 8] = key;
    return t;
}

// Being constexpr, the table is checked as it is built: an evdev code above 247 would index past
// 255 and fail to compile.
constexpr auto table = makeTable();

}  // namespace

// Codes of 256 and above have no slot and give unidentified instead of a read past the end.
input::Key keyFromNative(std::uint32_t keycode) { return keycode < table.size() ? table[keycode] : K::unidentified; }

input::KeyEvent keyEventOf(const quorrel_input_key_s& e) {
    input::KeyEvent k;
    // A null text becomes an empty view, since a string_view must not be made from null. Otherwise
    // the view borrows the host's zero-terminated string, which must outlive the event.
    k.text = e.text ? std::string_view(e.text) : std::string_view{};
    // The cast to unsigned comes first, so a negative value turns into a huge one and is capped at
    // 2 like other values that are too large.
    k.action = static_cast<input::KeyAction>(std::min<std::uint32_t>(std::uint32_t(e.action), 2));
    k.key = keyFromNative(e.keycode);
    // Keeps the codepoint within 21 bits: 0x1FFFFF passes and 0x200000 becomes 0. This is a width
    // limit, not a check that the value is a valid Unicode character.
    k.unshifted_codepoint = e.unshifted_codepoint >= 0x200000 ? 0 : e.unshifted_codepoint;
    // Only the low 16 bits survive, here and for the consumed modifiers: 0x10001 becomes 0x0001.
    k.mods = {std::uint16_t(e.mods)};
    k.consumed_mods = {std::uint16_t(e.consumed_mods)};
    k.composing = e.composing;
    return k;
}

}  // namespace quorrel::apprt
