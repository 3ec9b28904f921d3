#pragma once
// Glyphs a program registered for code points (the glyph-registration
// protocol fills it; the terminal only owns and empties it).

#include <cstdint>
#include <map>
#include <vector>

namespace quorrel {

struct RegisteredGlyph {
    std::vector<std::uint16_t> contour_ends;
    std::vector<float> points;  // x, y pairs
};

struct GlyphRegistry {
    std::map<std::uint32_t, RegisteredGlyph> entries;

    bool empty() const noexcept { return entries.empty(); }
    // Frees every entry; the registry stays usable.
    void deinit() noexcept { entries.clear(); }
};

}  // namespace quorrel
