#pragma once
// The faces a run iterator found for codepoints, by codepoint, style and presentation: a
// direct-mapped table in front of the grid's cache, which hashes its key under the grid's
// lock for every cell. Only faces found are kept (the grid never changes those); a slot
// taken by another codepoint sends the lookup on to the grid. One grid at a time.

#include <array>
#include <cstdint>
#include <optional>

#include "font/FontCollection.h"

namespace quorrel::font {

class SharedGrid;

class FaceMemo {
public:
    std::optional<FontIndex> find(const SharedGrid* grid, std::uint32_t codepoint, FontStyle style,
                                  std::optional<Presentation> presentation) noexcept {
        if (grid != grid_) {
            slots_.fill(Slot{});
            grid_ = grid;
            return std::nullopt;
        }
        if (codepoint > maxCodepoint) return std::nullopt;
        const std::uint32_t key = keyOf(codepoint, style, presentation);
        const Slot& slot = slots_[slotOf(key)];
        if (slot.key != key) return std::nullopt;
        return FontIndex{slot.index};
    }
    void keep(std::uint32_t codepoint, FontStyle style, std::optional<Presentation> presentation,
              FontIndex index) noexcept {
        if (codepoint > maxCodepoint) return;
        const std::uint32_t key = keyOf(codepoint, style, presentation);
        slots_[slotOf(key)] = Slot{key, index.raw};
    }

private:
    static constexpr std::size_t slotCount = 1024;
    static constexpr std::uint32_t maxCodepoint = 0x1FFFFF;
    struct Slot {
        std::uint32_t key = 0;  // 0: empty (codepoints are below 2^21)
        std::uint16_t index = 0;
    };
    static std::uint32_t keyOf(std::uint32_t codepoint, FontStyle style,
                               std::optional<Presentation> presentation) noexcept {
        const std::uint32_t p = presentation ? 1 + std::uint32_t(*presentation) : 0;
        return (codepoint | std::uint32_t(style) << 21 | p << 23) ^ 0x80000000u;
    }
    static std::size_t slotOf(std::uint32_t key) noexcept { return (key * 0x9E3779B1u) >> 22; }

    const SharedGrid* grid_ = nullptr;
    std::array<Slot, slotCount> slots_{};
};

}  // namespace quorrel::font
