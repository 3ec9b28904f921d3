// Keys that end or clear a line, as the terminal encodes them.

#include "termio/TypedLine.h"

#include <string_view>

namespace quorrel {

namespace {

// "ESC [ code ; mods u" with an optional ":event" after the mods; mods 1 when
// absent. False for anything else.
bool kittyKey(std::string_view s, unsigned& code, unsigned& mods) noexcept {
    if (!s.starts_with("\x1b[") || !s.ends_with('u')) return false;
    s = s.substr(2, s.size() - 3);
    unsigned* field = &code;
    code = 0;
    mods = 0;
    bool event = false;
    for (const char c : s) {
        if (c == ';' && field == &code) field = &mods;
        else if (c == ':' && field == &mods) event = true;
        else if (c < '0' || c > '9') return false;
        else if (!event) *field = *field * 10 + unsigned(c - '0');
        if (*field > 1'000'000) return false;
    }
    if (mods == 0) mods = 1;
    return code != 0;
}

}  // namespace

bool endsLine(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return false;
    switch (bytes.back()) {
    case '\r':
    case '\n':
    case 0x03:  // Ctrl+C
    case 0x04:  // Ctrl+D
    case 0x15:  // Ctrl+U
        return true;
    default: break;
    }
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s.ends_with("\x1bOM")) return true;  // keypad Enter, application keypad
    // A kitty keyboard sequence is the whole write.
    unsigned code = 0, mods = 0;
    if (!kittyKey(s, code, mods)) return false;
    if (code == 13 || code == 57414) return mods == 1;                // Return, keypad Enter
    if (code == 'c' || code == 'd' || code == 'u') return mods == 5;  // with Ctrl alone
    return false;
}

}  // namespace quorrel
