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

void TypedText::add(std::span<const std::uint8_t> bytes) {
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i).starts_with(pasteStart) || s.substr(i).starts_with(pasteEnd)) {
            pasting_ = s[i + 4] == '0';
            i += pasteStart.size() - 1;
            continue;
        }
        if (!known_ || overlong_) continue;
        if (line_.size() >= maxLine) {
            overlong_ = true;
            line_.clear();
            continue;
        }
        const std::uint8_t b = std::uint8_t(s[i]);
        if (pasting_) {
            // The terminal pasted it: line ends and tabs are the line's text.
            line_.push_back(b == '\r' ? '\n' : char(b));
        } else if (b == 0x7f || b == 0x08) {
            // A whole character goes, its UTF-8 continuation bytes with it.
            while (!line_.empty() && (std::uint8_t(line_.back()) & 0xC0) == 0x80) line_.pop_back();
            if (!line_.empty()) line_.pop_back();
        } else if (b == '\r' || b == '\n') {
            line_.push_back('\n');  // a line of a paste the shell reads before the last
        } else if (b >= 0x20) {
            line_.push_back(char(b));
        } else {
            known_ = false;  // a tab completes in line editors: what it adds is not known
        }
    }
}

LineEffect TypedText::key(std::span<const std::uint8_t> bytes, LineEffect effect) {
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (effect == LineEffect::enters && (pasting_ || s.find(pasteStart) != std::string_view::npos))
        effect = LineEffect::begins;
    switch (effect) {
    case LineEffect::none: return effect;
    case LineEffect::begins: add(bytes); return effect;
    case LineEffect::enters:
        if (textBeforeLineEnd(bytes)) add(bytes.first(bytes.size() - 1));
        else if (bytes.size() > 1) known_ = false;  // keypad Enter or a kitty report
        entered_ = known_ || overlong_ ? std::optional(line_) : std::nullopt;
        break;
    case LineEffect::discards: entered_.reset(); break;
    }
    line_.clear();
    known_ = true;
    pasting_ = false;
    overlong_ = false;
    return effect;
}

}  // namespace quorrel
