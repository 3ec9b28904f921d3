// Keys that end or throw away a line, as the terminal encodes them.

#include "termio/TypedLine.h"

#include <string_view>

namespace quorrel {

namespace {

struct KittyKey {
    unsigned code = 0;
    unsigned mods = 1;
    unsigned event = 1;  // 1 press, 2 repeat, 3 release
};

// The number at the start of `s` up to a ':' (the rest of `s` after it in
// `rest`); false when it holds anything but digits and ':'.
bool leadingNumber(std::string_view s, unsigned& n, std::string_view& rest) noexcept {
    n = 0;
    const auto colon = s.find(':');
    rest = colon == std::string_view::npos ? std::string_view() : s.substr(colon + 1);
    for (const char c : s) {
        if (c == ':') continue;
        if (c < '0' || c > '9') return false;
    }
    for (const char c : s.substr(0, colon)) {
        n = n * 10 + unsigned(c - '0');
        if (n > 1'000'000) return false;
    }
    return true;
}

// "ESC [ code[:alternates] ; mods[:event] [; text] u"; mods and event 1 when
// absent. False for anything else.
bool kittyKey(std::string_view s, KittyKey& key) noexcept {
    if (!s.starts_with("\x1b[") || !s.ends_with('u')) return false;
    s = s.substr(2, s.size() - 3);
    const auto semi = s.find(';');
    std::string_view rest;
    if (!leadingNumber(s.substr(0, semi), key.code, rest) || key.code == 0) return false;
    if (semi == std::string_view::npos) return true;
    std::string_view mods = s.substr(semi + 1);
    mods = mods.substr(0, mods.find(';'));
    if (!leadingNumber(mods, key.mods, rest)) return false;
    if (key.mods == 0) key.mods = 1;
    if (!rest.empty() && !leadingNumber(rest, key.event, rest)) return false;
    if (key.event == 0) key.event = 1;
    return true;
}

// The kitty keyboard's codes of keys that are modifiers alone.
bool modifierKey(unsigned code) noexcept { return code >= 57441 && code <= 57454; }

}  // namespace

LineEffect lineEffect(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return LineEffect::none;
    switch (bytes.back()) {
    case '\r':
    case '\n': return LineEffect::enters;
    case 0x03: return LineEffect::discards;  // Ctrl+C
    default: break;
    }
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s.ends_with("\x1bOM")) return LineEffect::enters;  // keypad Enter, application keypad
    // A kitty keyboard sequence is the whole write.
    KittyKey key;
    if (!kittyKey(s, key)) return LineEffect::begins;
    if (key.event == 3 || modifierKey(key.code)) return LineEffect::none;
    if ((key.code == 13 || key.code == 57414) && key.mods == 1) return LineEffect::enters;  // Return, keypad Enter
    if (key.code == 'c' && key.mods == 5) return LineEffect::discards;                      // Ctrl alone
    return LineEffect::begins;
}

bool textBeforeLineEnd(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() <= 1) return false;
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    KittyKey key;
    return s != "\x1bOM" && !kittyKey(s, key);
}

namespace {

constexpr std::string_view pasteStart = "\x1b[200~";
constexpr std::string_view pasteEnd = "\x1b[201~";

}  // namespace

void LineKeys::track(std::string_view s) noexcept {
    for (std::size_t at = s.find("\x1b[20"); at != std::string_view::npos; at = s.find("\x1b[20", at + 1)) {
        if (s.substr(at).starts_with(pasteStart)) pasting_ = true;
        else if (s.substr(at).starts_with(pasteEnd)) pasting_ = false;
    }
}

LineEffect LineKeys::key(std::span<const std::uint8_t> bytes, LineEffect effect) noexcept {
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (effect == LineEffect::enters && (pasting_ || s.find(pasteStart) != std::string_view::npos))
        effect = LineEffect::begins;
    if (effect == LineEffect::begins) track(s);
    else if (effect != LineEffect::none) pasting_ = false;
    return effect;
}

}  // namespace quorrel
