/*
 * Reads colour strings into 8-bit channels. Parsing trims blanks, then tries # hex, colour names,
 * bare hex and the rgb: and rgbi: forms in that order; once a prefix or length has picked a hex
 * form, a bad digit fails the whole parse and no later form is tried. Scaled channels are
 * truncated, not rounded. The name lookup rests on the table being sorted by length and builds its
 * index once, at the first call that needs it.
 */
#include "terminal/Rgb.h"

#include <array>

namespace quorrel {

namespace {

constexpr std::unexpected<RgbError> invalid() noexcept { return std::unexpected(RgbError::InvalidFormat); }

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One group of hex digits. Groups of three or four may carry underscores in
// inner positions, which are skipped; the group's width still sets the scale.
std::optional<std::uint32_t> hexGroup(std::string_view g) noexcept {
    // An empty group would read as 0, so callers rule it out first. They also pass at most four
    // characters, which keeps the value within 16 bits.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i] == '_') {
            // Between digits the underscore adds width but no value: `f_f` is 255 at width 3, so
            // parseHexChannel gives 255 * 255 / 4095 = 15.
            if (g.size() < 3 || i == 0 || i + 1 == g.size()) return std::nullopt;
            continue;
        }
        int d = hexDigit(g[i]);
        if (d < 0) return std::nullopt;
        v = v * 16 + std::uint32_t(d);
    }
    return v;
}

char foldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalFolded(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// Index of the first table entry of each name length (the table is sorted by length).
struct LengthIndex {
    std::array<std::uint16_t, 24> first{};
    LengthIndex() noexcept {
        auto names = colorNames();
        for (std::size_t len = 0; len < first.size(); ++len) {
            // A length no name has gets the position of the next longer name, or the table's end,
            // so the loop in lookupColorName stops at once.
            std::size_t i = 0;
            while (i < names.size() && names[i].name.size() < len) ++i;
            first[len] = std::uint16_t(i);
        }
    }
};

}  // namespace

std::optional<RGB> lookupColorName(std::string_view name) noexcept {
    // The upper bound also keeps the length a valid index into `first`, which has 24 entries.
    if (name.size() < 3 || name.size() > 22) return std::nullopt;
    static const LengthIndex index;
    auto names = colorNames();
    for (std::size_t i = index.first[name.size()]; i < names.size() && names[i].name.size() == name.size(); ++i)
        if (equalFolded(names[i].name, name)) return names[i].rgb;
    return std::nullopt;
}

std::expected<std::uint8_t, RgbError> RGB::parseHexChannel(std::string_view text) noexcept {
    if (text.empty() || text.size() > 4) return invalid();
    auto v = hexGroup(text);
    if (!v) return invalid();
    // The largest value of this width: `8` gives 8 * 255 / 15 = 136, while `800` gives 2048 * 255
    // / 4095 = 127.
    std::uint32_t max = (1u << (4 * text.size())) - 1;
    return std::uint8_t(*v * 255 / max);
}

std::expected<std::uint8_t, RgbError> RGB::parseIntensity(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // `1.` and `.5` pass; an empty text, a lone sign and a lone point do not.
    if (whole.empty() && frac.empty()) return invalid();
    double value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return invalid();
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long number stops early while leading zeros pass: `001`
        // is 1.
        if (value > 1) return invalid();
    }
    double scale = 0.1;
    for (std::size_t i = 0; i < frac.size(); ++i) {
        char c = frac[i];
        if (c < '0' || c > '9') return invalid();
        // Digits past the fifteenth must still be digits but add nothing to the value.
        if (i < 15) {
            value += (c - '0') * scale;
            scale /= 10;
        }
    }
    if (value > 1) return invalid();
    // A minus sign is accepted on zero alone: `-0.0` gives 0, `-0.5` fails.
    if (negative && value != 0) return invalid();
    // `0.5` makes 127.5 and is stored as 127; 1 gives 255.
    return std::uint8_t(value * 255);
}

std::expected<RGB, RgbError> RGB::parse(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return invalid();

    if (text[0] == '#') {
        std::string_view hex = text.substr(1);
        std::size_t width;
        // The sizes count the # itself, so 7 means three groups of two digits.
        switch (text.size()) {
        case 4: width = 1; break;
        case 7: width = 2; break;
        case 10: width = 3; break;
        case 13: width = 4; break;
        default: return invalid();
        }
        std::uint32_t ch[3];
        for (int i = 0; i < 3; ++i) {
            auto v = hexGroup(hex.substr(i * width, width));
            if (!v) return invalid();
            // Each width maps its largest value to 255: 15 * 17, 4095 * 255 / 4095, 65535 / 257.
            switch (width) {
            case 1: ch[i] = *v * 17; break;
            case 2: ch[i] = *v; break;
            case 3: ch[i] = *v * 255 / 4095; break;
            default: ch[i] = *v / 257; break;
            }
        }
        return RGB{std::uint8_t(ch[0]), std::uint8_t(ch[1]), std::uint8_t(ch[2])};
    }

    // Names come before bare hex, whose branch would refuse a three-letter name such as `red` at
    // its first non-hex letter.
    if (auto named = lookupColorName(text)) return *named;

    if (text.size() == 6 || text.size() == 3) {
        std::size_t width = text.size() / 3;
        std::uint32_t ch[3];
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < width; ++k) {
                // Digits are read directly here, so bare hex takes no underscores.
                int d = hexDigit(text[i * width + k]);
                if (d < 0) return invalid();
                v = v * 16 + std::uint32_t(d);
            }
            ch[i] = width == 1 ? v * 17 : v;
        }
        return RGB{std::uint8_t(ch[0]), std::uint8_t(ch[1]), std::uint8_t(ch[2])};
    }

    // The shortest valid form, `rgb:0/0/0`, has nine characters; the check also makes reading
    // text[3] and text[4] valid. The prefix must be lower case, unlike names.
    if (text.size() < 9 || !text.starts_with("rgb")) return invalid();
    bool intensity;
    std::string_view rest;
    if (text[3] == ':') {
        intensity = false;
        rest = text.substr(4);
    } else if (text[3] == 'i' && text[4] == ':') {
        intensity = true;
        rest = text.substr(5);
    } else {
        return invalid();
    }
    std::size_t s1 = rest.find('/');
    if (s1 == std::string_view::npos) return invalid();
    std::size_t s2 = rest.find('/', s1 + 1);
    if (s2 == std::string_view::npos) return invalid();
    // A third slash stays in the last part, where the component parser refuses it.
    std::string_view parts[3] = {rest.substr(0, s1), rest.substr(s1 + 1, s2 - s1 - 1), rest.substr(s2 + 1)};
    std::uint8_t ch[3];
    for (int i = 0; i < 3; ++i) {
        // Each component is scaled by its own width, so `rgb:f/80/fff` is valid and gives 255,
        // 128, 255.
        auto v = intensity ? parseIntensity(parts[i]) : parseHexChannel(parts[i]);
        if (!v) return invalid();
        ch[i] = *v;
    }
    return RGB{ch[0], ch[1], ch[2]};
}

}  // namespace quorrel
