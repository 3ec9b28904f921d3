/*
 * Turns the text form of a key combination into a Trigger and decides when two triggers count as
 * the same. parseTrigger splits the text at "+", gathers modifier bits and resolves the one
 * remaining part through a fixed series of lookups, where the first hit wins. A physical trigger
 * carries a Key number and a unicode trigger a codepoint, so the number means nothing without its
 * kind. The name tables are constant and the functions share no changing state; text that can't be
 * resolved comes back as nullopt.
 */
#include "input/Key.h"

#include <utf8proc.h>

#include <array>
#include <string>

namespace quorrel::input {

namespace {

// Indexed by the numeric value of Key, so the enumerators must run from 0 without gaps in the
// order of QUORREL_KEYS.
constexpr std::array<std::string_view, keyCount> kKeyNames = {
#define QUORREL_KEY_NAME(id) std::string_view(#id),
    QUORREL_KEYS(QUORREL_KEY_NAME)
#undef QUORREL_KEY_NAME
};

// The value is a Key number when the kind is physical and a codepoint when it is unicode.
struct Alias {
    std::string_view name;
    Trigger::Kind kind;
    std::uint32_t value;
};

constexpr std::uint32_t K(Key k) { return static_cast<std::uint32_t>(k); }
constexpr auto P = Trigger::Kind::physical;
constexpr auto U = Trigger::Kind::unicode;

// Friendly names for keys. Each also exists with a "physical:" prefix (see
// `aliasFor`), which always gives the physical key.
constexpr Alias kAliases[] = {
    {"up", P, K(Key::arrow_up)},
    {"down", P, K(Key::arrow_down)},
    {"left", P, K(Key::arrow_left)},
    {"right", P, K(Key::arrow_right)},
    {"kp_0", P, K(Key::numpad_0)},
    {"kp_1", P, K(Key::numpad_1)},
    {"kp_2", P, K(Key::numpad_2)},
    {"kp_3", P, K(Key::numpad_3)},
    {"kp_4", P, K(Key::numpad_4)},
    {"kp_5", P, K(Key::numpad_5)},
    {"kp_6", P, K(Key::numpad_6)},
    {"kp_7", P, K(Key::numpad_7)},
    {"kp_8", P, K(Key::numpad_8)},
    {"kp_9", P, K(Key::numpad_9)},
    {"kp_add", P, K(Key::numpad_add)},
    {"kp_begin", P, K(Key::numpad_begin)},
    {"kp_decimal", P, K(Key::numpad_decimal)},
    {"kp_delete", P, K(Key::numpad_delete)},
    {"kp_divide", P, K(Key::numpad_divide)},
    {"kp_down", P, K(Key::numpad_down)},
    {"kp_end", P, K(Key::numpad_end)},
    {"kp_enter", P, K(Key::numpad_enter)},
    {"kp_equal", P, K(Key::numpad_equal)},
    {"kp_home", P, K(Key::numpad_home)},
    {"kp_insert", P, K(Key::numpad_insert)},
    {"kp_left", P, K(Key::numpad_left)},
    {"kp_multiply", P, K(Key::numpad_multiply)},
    {"kp_page_down", P, K(Key::numpad_page_down)},
    {"kp_page_up", P, K(Key::numpad_page_up)},
    {"kp_right", P, K(Key::numpad_right)},
    {"kp_separator", P, K(Key::numpad_separator)},
    {"kp_subtract", P, K(Key::numpad_subtract)},
    {"kp_up", P, K(Key::numpad_up)},
    {"left_alt", P, K(Key::alt_left)},
    {"right_alt", P, K(Key::alt_right)},
    {"left_control", P, K(Key::control_left)},
    {"right_control", P, K(Key::control_right)},
    {"left_shift", P, K(Key::shift_left)},
    {"right_shift", P, K(Key::shift_right)},
    {"left_super", P, K(Key::meta_left)},
    {"right_super", P, K(Key::meta_right)},
    {"left_bracket", P, K(Key::bracket_left)},
    {"right_bracket", P, K(Key::bracket_right)},
    {"grave_accent", P, K(Key::backquote)},
    {"zero", U, '0'},
    {"one", U, '1'},
    {"two", U, '2'},
    {"three", U, '3'},
    {"four", U, '4'},
    {"five", U, '5'},
    {"six", U, '6'},
    {"seven", U, '7'},
    {"eight", U, '8'},
    {"nine", U, '9'},
    {"plus", U, '+'},
    {"apostrophe", U, '\''},
};

// The result has no modifiers; parseTrigger copies just its kind and value. The prefix works only
// in front of names in the alias table.
std::optional<Trigger> aliasFor(std::string_view name) {
    constexpr std::string_view physicalPrefix = "physical:";
    const bool physical = name.starts_with(physicalPrefix);
    if (physical) name.remove_prefix(physicalPrefix.size());
    for (const Alias& a : kAliases) {
        if (a.name != name) continue;
        if (!physical || a.kind == P) return Trigger{a.kind, a.value, {}};
        if (a.value == '+') return std::nullopt;  // "plus" has no physical form
        if (a.value == '\'') return Trigger::physical(Key::quote);
        // Of the unicode aliases only the digits are left here. "physical:three" gives '3' - '0' =
        // 3, hence digit_0 + 3, which relies on digit_0 to digit_9 being consecutive in Key.
        return Trigger::physical(static_cast<Key>(K(Key::digit_0) + (a.value - '0')));
    }
    return std::nullopt;
}

std::optional<std::uint32_t> singleCodepoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                    static_cast<utf8proc_ssize_t>(text.size()), &cp);
    // utf8proc returns the bytes it read, or a negative error for malformed UTF-8. Comparing with
    // the full length rejects longer text: "ab" reads 1 byte of 2.
    if (n <= 0 || static_cast<std::size_t>(n) != text.size()) return std::nullopt;
    return static_cast<std::uint32_t>(cp);
}

// A folded character can become several codepoints, so the result is a zero-padded array that
// compares as a whole. U+00DF and U+1E9E both give {'s', 's', 0}. When folding fails, the
// codepoint stands for itself.
std::array<std::int32_t, 3> caseFold(std::uint32_t cp) {
    std::array<std::int32_t, 3> out{0, 0, 0};
    utf8proc_int32_t buf[4];
    int boundclass = 0;
    const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf, 4, UTF8PROC_CASEFOLD, &boundclass);
    if (n <= 0 || n > 3) {
        out[0] = static_cast<std::int32_t>(cp);
        return out;
    }
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = buf[i];
    return out;
}

}  // namespace

std::string_view keyName(Key key) noexcept {
    // "delete" is a C++ keyword, so the enumerator has a trailing underscore that must not show up
    // in the name. keyFromName mirrors this and refuses "delete_".
    if (key == Key::delete_) return "delete";
    return kKeyNames[static_cast<std::size_t>(key)];
}

std::optional<Key> keyFromName(std::string_view name) noexcept {
    if (name == "delete") return Key::delete_;
    if (name == "delete_") return std::nullopt;
    for (std::size_t i = 0; i < keyCount; ++i)
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    return std::nullopt;
}

// Tries the name in plain lower case first, then in snake case: "ArrowUp" fails as "arrowup" and
// is found as "arrow_up".
std::optional<Key> keyFromW3cName(std::string_view name) noexcept {
    if (name.size() > 128) return std::nullopt;
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (auto k = keyFromName(lower)) return k;
    std::string snake;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        // An underscore is refused too, so a name that already contains one can match only in the
        // lower-case attempt above.
        if (!upper && !digit && !(c >= 'a' && c <= 'z')) return std::nullopt;
        // Each digit gets its own underscore: "Digit0" becomes "digit_0", but "F10" becomes
        // "f_1_0". Names with unseparated digits therefore depend on the lower-case attempt.
        if (i > 0 && (upper || digit)) snake.push_back('_');
        snake.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (snake.size() > 128) return std::nullopt;
    return keyFromName(snake);
}

// Modifiers and kind must match exactly; only unicode values are compared without regard to case.
bool Trigger::sameAs(const Trigger& other) const noexcept {
    if (mods != other.mods || kind != other.kind) return false;
    switch (kind) {
    case Kind::catch_all: return true;
    case Kind::physical: return value == other.value;
    case Kind::unicode: {
        if (value == other.value) return true;
        // Plain ASCII needs no Unicode tables. Both sides must be ASCII, because a character
        // outside it can fold into it: U+212A, the Kelvin sign, folds to 'k'.
        if (value < 0x80 && other.value < 0x80) {
            auto lower = [](std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            return lower(value) == lower(other.value);
        }
        return caseFold(value) == caseFold(other.value);
    }
    }
    return false;
}

// Modifiers may stand before or after the key, so "ctrl+a" and "a+ctrl" give the same trigger.
// Aliases are tried last, so a key name with the same spelling would hide an alias.
std::optional<Trigger> parseTrigger(std::string_view text) noexcept {
    Trigger t{};
    bool haveKey = false;
    std::size_t pos = 0;
    while (true) {
        const std::size_t plus = text.find('+', pos);
        const std::string_view part =
            text.substr(pos, plus == std::string_view::npos ? std::string_view::npos : plus - pos);
        std::uint16_t mod = 0;
        if (part == "shift") mod = InputMods::shift;
        else if (part == "ctrl" || part == "control") mod = InputMods::ctrl;
        else if (part == "alt" || part == "opt" || part == "option") mod = InputMods::alt;
        else if (part == "super" || part == "cmd" || part == "command") mod = InputMods::super;
        else if (part == "caps_lock") mod = InputMods::caps_lock;
        else if (part == "num_lock") mod = InputMods::num_lock;
        if (mod != 0) {
            // Synonyms share a bit, so "ctrl+control+a" is refused just like "ctrl+ctrl+a".
            if (t.mods.bits & mod) return std::nullopt;
            t.mods.bits |= mod;
        } else {
            if (haveKey) return std::nullopt;
            haveKey = true;
            // The separator is itself a key: in "ctrl++" the part between the two plus signs is
            // empty and means '+'.
            if (part.empty()) {
                t.kind = Trigger::Kind::unicode;
                t.value = '+';
            } else if (auto k = keyFromName(part)) {
                t.kind = Trigger::Kind::physical;
                t.value = static_cast<std::uint32_t>(*k);
            } else if (auto cp = singleCodepoint(part)) {
                t.kind = Trigger::Kind::unicode;
                t.value = *cp;
            } else if (auto w = keyFromW3cName(part)) {
                t.kind = Trigger::Kind::physical;
                t.value = static_cast<std::uint32_t>(*w);
            } else if (part == "catch_all") {
                t.kind = Trigger::Kind::catch_all;
                t.value = 0;
            } else if (auto a = aliasFor(part)) {
                t.kind = a->kind;
                t.value = a->value;
            } else {
                return std::nullopt;
            }
        }
        // A plus at the very end closes the text and opens no further part. Without this check
        // "ctrl++" would yield a second empty part and be refused as having two keys.
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;
        pos = plus + 1;
    }
    // Modifiers alone are valid: "ctrl+shift" becomes the physical key unidentified with both bits
    // set.
    if (!haveKey) {
        t.kind = Trigger::Kind::physical;
        t.value = static_cast<std::uint32_t>(Key::unidentified);
    }
    return t;
}

}  // namespace quorrel::input
