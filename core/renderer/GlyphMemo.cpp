/*
 * Remembers placed glyphs in a fixed table with one possible slot per key: `find` empties it when
 * the reset count changes, and `keep` overwrites what the slot held.
 */
#include "renderer/GlyphMemo.h"

#include <new>

namespace quorrel {

GlyphMemo::Key GlyphMemo::keyOf(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& o) noexcept {
    Key k;
    // Font index in bits 0 to 15, glyph in 16 to 47, then a byte for each width: nothing overlaps,
    // so equal keys mean equal requests, grid metrics aside.
    k.glyph = std::uint64_t(fontIndex) | std::uint64_t(glyph) << 16 | std::uint64_t(o.cellWidth) << 48 |
              std::uint64_t(o.constraintWidth) << 56;
    k.constraint =
        std::uint64_t(o.constraintCodepoint) | std::uint64_t(o.thicken) << 32 | std::uint64_t(o.thickenStrength) << 40;
    return k;
}

std::size_t GlyphMemo::slotOf(const Key& key) noexcept {
    std::uint64_t h = (key.glyph ^ (key.constraint * 0x9E3779B97F4A7C15ull)) * 0xbea225f9eb34556dull;
    // The product's top 12 bits give 0 to 4095, the table's exact range.
    return std::size_t(h >> 52) & (slotCount - 1);
}

std::optional<GlyphRender> GlyphMemo::find(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& options,
                                           std::uint64_t resets) {
    if (resets != resets_ || slots_.empty()) {
        resets_ = resets;
        try {
            slots_.assign(slotCount, Slot{});
        } catch (const std::bad_alloc&) {
            // `keep` then does nothing, and the next `find` tries to allocate again.
            slots_.clear();  // lookups go to the grid
        }
        return std::nullopt;
    }
    const Key key = keyOf(fontIndex, glyph, options);
    const Slot& slot = slots_[slotOf(key)];
    // An unfilled slot's zero key could equal a real one, hence `used`.
    if (!slot.used || !(slot.key == key)) return std::nullopt;
    return slot.render;
}

void GlyphMemo::keep(std::uint16_t fontIndex, std::uint32_t glyph, const RenderOptions& options,
                     const GlyphRender& render) {
    if (slots_.empty()) return;
    const Key key = keyOf(fontIndex, glyph, options);
    slots_[slotOf(key)] = Slot{key, true, render};
}

}  // namespace quorrel
