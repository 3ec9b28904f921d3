#pragma once
// The faces a run iterator found for codepoints, by codepoint, style and presentation, and
// whether those faces hold a cluster's codepoints: direct-mapped tables in front of the
// grid, which looks both up under its lock for every cell (the lock's word bounces between
// the threads that build rows). Only faces found are kept (the grid never changes those),
// and only answers of faces so found (the grid loaded them: a loaded face's answer stays);
// a slot taken by another key sends the lookup on to the grid. One grid at a time.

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
            forget(grid);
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

    // Whether face `index` holds `codepoint`, if known.
    std::optional<bool> has(const SharedGrid* grid, FontIndex index, std::uint32_t codepoint,
                            std::optional<Presentation> presentation) noexcept {
        if (grid != grid_) {
            forget(grid);
            return std::nullopt;
        }
        if (codepoint > maxCodepoint) return std::nullopt;
        const std::uint64_t key = coverKeyOf(index, codepoint, presentation);
        const CoverSlot& slot = covers_[coverSlotOf(key)];
        if (slot.key != key) return std::nullopt;
        return slot.has;
    }
    void keepHas(FontIndex index, std::uint32_t codepoint, std::optional<Presentation> presentation,
                 bool has) noexcept {
        if (codepoint > maxCodepoint) return;
        const std::uint64_t key = coverKeyOf(index, codepoint, presentation);
        covers_[coverSlotOf(key)] = CoverSlot{key, has};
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

    struct CoverSlot {
        std::uint64_t key = 0;  // 0: empty
        bool has = false;
    };
    static std::uint64_t coverKeyOf(FontIndex index, std::uint32_t codepoint,
                                    std::optional<Presentation> presentation) noexcept {
        const std::uint64_t p = presentation ? 1 + std::uint64_t(*presentation) : 0;
        return (std::uint64_t(codepoint) | p << 21 | std::uint64_t(index.raw) << 23) ^ (1ull << 63);
    }
    static std::size_t coverSlotOf(std::uint64_t key) noexcept { return (key * 0x9E3779B97F4A7C15ull) >> 54; }

    void forget(const SharedGrid* grid) noexcept {
        slots_.fill(Slot{});
        covers_.fill(CoverSlot{});
        grid_ = grid;
    }

    const SharedGrid* grid_ = nullptr;
    std::array<Slot, slotCount> slots_{};
    std::array<CoverSlot, slotCount> covers_{};
};

}  // namespace quorrel::font
