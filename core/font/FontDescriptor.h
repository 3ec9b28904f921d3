#pragma once
// A request for a font: family, style, a codepoint it must cover, traits, and the
// variation axes to apply when a match is loaded. Borrows its texts and list.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::font {

// One variable-font axis setting: the four-character tag read big-endian, and the value.
struct FontVariation {
    std::uint32_t id = 0;
    double value = 0;
    friend bool operator==(const FontVariation&, const FontVariation&) = default;
};

constexpr std::uint32_t axisTag(const char (&t)[5]) noexcept {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

struct FontDescriptor {
    std::string_view family;  // empty: any family
    std::string_view style;   // empty: any style
    std::uint32_t codepoint = 0;
    float size = 0;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    std::span<const FontVariation> variations;

    // Compares every field, variation values exactly.
    friend bool operator==(const FontDescriptor& a, const FontDescriptor& b) noexcept {
        if (a.family != b.family || a.style != b.style || a.codepoint != b.codepoint || a.size != b.size ||
            a.bold != b.bold || a.italic != b.italic || a.monospace != b.monospace ||
            a.variations.size() != b.variations.size())
            return false;
        for (std::size_t i = 0; i < a.variations.size(); ++i)
            if (!(a.variations[i] == b.variations[i])) return false;
        return true;
    }
};

}  // namespace quorrel::font

namespace quorrel::font {

// A descriptor that owns its texts and variation list.
struct OwnedDescriptor {
    std::string family;
    std::string style;
    std::uint32_t codepoint = 0;
    float size = 0;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    std::vector<FontVariation> variations;

    static OwnedDescriptor from(const FontDescriptor& d) {
        return {std::string(d.family),
                std::string(d.style),
                d.codepoint,
                d.size,
                d.bold,
                d.italic,
                d.monospace,
                std::vector<FontVariation>(d.variations.begin(), d.variations.end())};
    }
    FontDescriptor view() const noexcept {
        return {family, style, codepoint, size, bold, italic, monospace, variations};
    }
    friend bool operator==(const OwnedDescriptor& a, const OwnedDescriptor& b) noexcept { return a.view() == b.view(); }
};

// One `font-codepoint-map` range and the font it names; later entries win.
struct CodepointMapEntry {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    OwnedDescriptor descriptor;
    friend bool operator==(const CodepointMapEntry&, const CodepointMapEntry&) = default;
};

}  // namespace quorrel::font
