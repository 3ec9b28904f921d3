#pragma once
// Owning forms of a font request (FontDescriptor, which borrows its texts and list,
// lives with the codepoint map of the configuration) and of a codepoint-map entry.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/CodepointMap.h"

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
