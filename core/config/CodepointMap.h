#pragma once
// Codepoint ranges mapped to a font family, and the font request they carry.
// The configuration only ever fills in the descriptor's family
// (NUL-terminated, owned by whoever filled the map); the font code the rest.

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <span>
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

class CodepointMap {
public:
    struct Entry {
        std::uint32_t first;  // inclusive, 21 bits
        std::uint32_t last;   // inclusive, 21 bits
        FontDescriptor descriptor;
    };

    explicit CodepointMap(std::pmr::memory_resource* mr = std::pmr::get_default_resource()) : entries_(mr) {}

    // Grows geometrically: in an arena every outgrown buffer stays allocated.
    void ensureCapacity(std::size_t count) {
        if (count > entries_.capacity()) entries_.reserve(std::max(count, entries_.capacity() * 2));
    }
    void append(Entry e) { entries_.push_back(std::move(e)); }
    void clear() { entries_.clear(); }
    const std::pmr::vector<Entry>& entries() const { return entries_; }

private:
    std::pmr::vector<Entry> entries_;
};

}  // namespace quorrel::font
