// OSC 21 and OSC 66 option lists, and the colour reply writers.

#include "terminal/parser/KittyColor.h"

#include <array>
#include <new>
#include <optional>

#include "os/Log.h"
#include "terminal/parser/OscParser.h"

namespace quorrel {

namespace {

// The order must match the values of KittyColorKey::Special: readKey turns an index of this table
// into a Special, and specialName turns a Special back into an index. Reordering only one of the
// two would make a key select the wrong colour.
constexpr std::array<std::string_view, 8> specialNames = {
    "foreground", "background",  "selection_foreground", "selection_background",
    "cursor",     "cursor_text", "visual_bell",          "second_transparent_background",
};

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Decimal digits with single underscores between digits; nullopt when the
// text breaks that rule. Saturates above `cap` (the result is then > cap).
std::optional<unsigned> readDigits(std::string_view text, unsigned cap) noexcept {
    // Requiring a digit at both ends refuses an empty text, a sign and a leading or trailing
    // underscore, and it is what makes the look-ahead below stay in bounds.
    if (text.empty() || !isDigit(text.front()) || !isDigit(text.back())) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            if (!isDigit(text[i + 1])) return std::nullopt;  // last char is a digit, so i + 1 exists
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        // Pinning the value after each digit keeps the multiplication from overflowing however
        // long the text is. With cap 255, "9999" goes 9, 99, 256, 256. The loop still runs on, so
        // a bad character further along gives nullopt rather than a large number.
        if (value > cap) value = cap + 1;
    }
    return value;
}

// Tries the special names first, then a palette index. "cursor" gives a special key, "1_0" gives
// palette 10, and "256" gives nothing.
std::optional<KittyColorKey> readKey(std::string_view key) noexcept {
    // The bounds are the lengths of the shortest name, "cursor", and the longest,
    // "second_transparent_background". A new name outside them would not be found until they are
    // widened.
    if (key.size() >= 6 && key.size() <= 29) {
        for (std::size_t i = 0; i < specialNames.size(); ++i)
            if (specialNames[i] == key) return KittyColorKey::special(KittyColorKey::Special(i));
    }
    const auto index = readDigits(key, 255);
    // The range check is needed because readDigits reports a too-large number as 256, which the
    // cast would turn into palette entry 0.
    if (index && *index <= 255) return KittyColorKey::palette(std::uint8_t(*index));
    return std::nullopt;
}

// Strips spaces only, not tabs, and returns a view into the same text, so nothing is copied.
std::string_view trimSpaces(std::string_view v) noexcept {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

void warnColor(std::string_view text) noexcept { log::emit(log::Scope::osc_kitty_color, log::Level::warning, text); }

void warnSizing(std::string_view text) noexcept { log::emit(log::Scope::kitty_text_sizing, log::Level::warning, text); }

// An option value of OSC 66: optional sign, digits with single underscores,
// "-" only before zero, below 16.
std::optional<std::uint8_t> readSizingValue(std::string_view text) noexcept {
    bool negative = false;
    // A lone sign leaves an empty text, which readDigits then refuses.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto v = readDigits(text, 15);
    if (!v || *v >= 16) return std::nullopt;
    // "-0" passes and gives 0, while "-3" is refused.
    if (negative && *v != 0) return std::nullopt;
    return std::uint8_t(*v);
}

// The writers below are noexcept, so an allocation failure has to become an error value here; an
// exception that got past them would end the program.
std::expected<void, Error> append(std::pmr::string& out, std::string_view text) noexcept {
    try {
        out += text;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

}  // namespace

std::string_view kittyColor::specialName(KittyColorKey::Special key) noexcept {
    // The mask keeps the index within the eight table entries whatever byte was cast to Special.
    return specialNames[std::size_t(key) & 7];
}

// Handles one item per pass. A bad item is logged and skipped, so the items around it still count;
// only reaching the request limit rejects the string, and then the requests read so far stay in
// `cmd`.
bool kittyColor::parse(osc::KittyColor& cmd, std::string_view payload) noexcept {
    while (true) {
        const std::size_t semi = payload.find(';');
        const std::string_view item = payload.substr(0, semi);

        // Tested before the item is looked at, so once the list is full even an empty item after a
        // final ";" rejects the string. Items that added no request do not count towards the
        // limit.
        if (cmd.requests.size() >= osc::KittyColor::maxRequests) {
            warnColor("exceeded limit for number of keys in kitty color protocol, ignoring");
            return false;
        }
        const std::size_t eq = item.find('=');
        const std::string_view keyText = item.substr(0, eq);
        // An item without "=" gets an empty value, so "foreground" and "foreground=" both mean
        // reset.
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);

        if (keyText.empty()) {
            warnColor("zero length key in kitty color protocol");
        } else if (const auto key = readKey(keyText); !key) {
            log::emit(log::Scope::osc_kitty_color, log::Level::warning,
                      "unknown key in kitty color protocol: ", keyText);
        } else {
            const std::string_view v = trimSpaces(value);
            std::optional<KittyColorRequest> req;
            if (v.empty()) {
                req = KittyColorRequest{KittyColorRequest::Tag::reset, *key, {}};
            } else if (v == "?") {
                req = KittyColorRequest{KittyColorRequest::Tag::query, *key, {}};
            } else if (const auto rgb = RGB::parse(v)) {
                req = KittyColorRequest{KittyColorRequest::Tag::set, *key, *rgb};
            } else {
                log::emit(log::Scope::osc_kitty_color, log::Level::warning,
                          "invalid color format in kitty color protocol: ", v);
            }
            if (req) {
                // When memory runs out only this request is lost: the failure is logged and the
                // loop goes on with the next item.
                try {
                    cmd.requests.push_back(*req);
                } catch (const std::bad_alloc&) {
                    log::emit(log::Scope::osc_kitty_color, log::Level::warning,
                              "unable to append kitty color protocol option: ", log::ErrorValue(Error::OutOfMemory));
                }
            }
        }
        if (semi == std::string_view::npos) return true;
        payload.remove_prefix(semi + 1);
    }
}

bool kittyTextSizing::parse(osc::KittyTextSizing& cmd, std::string_view payload) noexcept {
    // Only the first semicolon separates options from text, so the text may contain more of them.
    const std::size_t semi = payload.find(';');
    if (semi == std::string_view::npos) {
        warnSizing("missing semicolon before payload");
        return false;
    }
    const std::string_view text = payload.substr(semi + 1);
    if (text.size() > 4096) {
        warnSizing("payload is too long");
        return false;
    }
    if (!isEscapeCodeSafeUtf8(text)) {
        warnSizing("payload is not escape code safe UTF-8");
        return false;
    }
    // `cmd` is overwritten only after the text has passed its checks, so a rejected payload leaves
    // it as it was. From here on nothing rejects the string; a bad option merely keeps its
    // default.
    cmd = osc::KittyTextSizing{};
    cmd.text = text;
    // The struct's own default is 0, which the "s" option does not accept, so the scale without an
    // option is set here.
    cmd.scale = 1;

    std::string_view options = payload.substr(0, semi);
    if (options.empty()) return true;
    while (true) {
        const std::size_t colon = options.find(':');
        const std::string_view item = options.substr(0, colon);
        const std::size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        // An empty item, as in "s=2::w=1", lands here with a key of length 0 and is skipped.
        if (key.size() != 1) {
            warnSizing("key must be a single character");
        } else if (eq == std::string_view::npos) {
            warnSizing("missing value");
        } else {
            std::string_view valueText = item.substr(eq + 1);
            // Anything from a second "=" on is dropped, so "s=2=9" reads as 2.
            valueText = valueText.substr(0, valueText.find('='));
            const auto invalid = [&] {
                log::emit(log::Scope::kitty_text_sizing, log::Level::warning, "invalid value for key '", key,
                          "': ", log::ErrorValue(Error::InvalidValue));
            };
            const auto v = readSizingValue(valueText);
            if (!v) {
                invalid();
            } else {
                switch (key[0]) {
                // readSizingValue allows 0 to 15, and the keys with a narrower range check it
                // here. "s=0" or "s=8" is logged and leaves the scale alone. If a key is repeated,
                // the last valid value wins.
                case 's': *v >= 1 && *v <= 7 ? void(cmd.scale = *v) : invalid(); break;
                case 'w': *v <= 7 ? void(cmd.width = *v) : invalid(); break;
                case 'n': cmd.numerator = *v; break;
                case 'd': cmd.denominator = *v; break;
                case 'v': *v <= 2 ? void(cmd.vertical_align = *v) : invalid(); break;
                case 'h': *v <= 2 ? void(cmd.horizontal_align = *v) : invalid(); break;
                default:
                    log::emit(log::Scope::kitty_text_sizing, log::Level::warning, "unknown key: '", key, "'");
                    break;
                }
            }
        }
        if (colon == std::string_view::npos) return true;
        options.remove_prefix(colon + 1);
    }
}

std::expected<void, Error> rgbReport::encode(RGB rgb, std::pmr::string& out) noexcept {
    static constexpr char hex[] = "0123456789abcdef";
    // The longest text is 4 characters of prefix, 12 digits and 2 slashes, 18 in all.
    char text[19] = "rgb:";
    std::size_t n = 4;
    for (std::uint8_t c : {rgb.r, rgb.g, rgb.b}) {
        if (n > 4) text[n++] = '/';
        // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212 and 0xFF
        // becomes 0xFFFF, which maps the full 8-bit range onto the full 16-bit one.
        const unsigned v = unsigned(c) * 257;
        for (int shift = 12; shift >= 0; shift -= 4) text[n++] = hex[(v >> shift) & 0xF];
    }
    return append(out, {text, n});
}

std::expected<void, Error> KittyColorKey::format(std::pmr::string& out, KittyColorKey key) noexcept {
    if (key.kind == KittyColorKey::Kind::special)
        return append(out, kittyColor::specialName(KittyColorKey::Special(key.value)));
    char digits[4];
    std::size_t n = 0;
    unsigned v = key.value;
    // The body runs at least once so that index 0 is written as "0". Digits come out lowest first,
    // 120 as "021", and are reversed below; a byte needs at most three.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    char text[4];
    for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    return append(out, {text, n});
}

std::expected<void, Error> KittyColorReport::writeItem(std::pmr::string& out, KittyColorKey key) noexcept {
    if (auto r = append(out, ";"); !r) return r;
    if (auto r = KittyColorKey::format(out, key); !r) return r;
    return append(out, "=");
}

}  // namespace quorrel
