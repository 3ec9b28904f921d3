#pragma once
// The glyphs one renderer placed, by what it asked for: a direct-mapped table in front of
// the shared grid's cache, whose lookup hashes the whole constraint under the grid's lock
// for every cell. Emptied when an atlas of the grid was (its places are gone); a slot
// taken by another glyph only sends the lookup on to the grid.

#include <cstdint>
#include <optional>
#include <vector>

#include "renderer/GlyphGrid.h"

namespace quorrel {

class GlyphMemo {
public:
    // The glyph asked for with `options` (its metrics are the grid's own), if kept since
    // the atlases were last emptied (`resets`: the grid's count of that).
    std::optional<GlyphRender> find(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& options,
                                    std::uint64_t resets);
    void keep(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& options, const GlyphRender& render);

private:
    static constexpr std::size_t slotCount = 4096;
    struct Key {
        std::uint64_t glyph = 0;  // font index, glyph and the small options
        std::uint64_t constraint = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Slot {
        Key key;
        bool used = false;
        GlyphRender render;
    };
    static Key keyOf(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& options) noexcept;
    static std::size_t slotOf(const Key& key) noexcept;

    std::vector<Slot> slots_;
    std::uint64_t resets_ = 0;
};

}  // namespace quorrel
