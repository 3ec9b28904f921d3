#pragma once
// The faces a run iterator found for codepoints, by codepoint, style and presentation, and
// whether those faces hold a cluster's codepoints: direct-mapped tables in front of the
// grid, which looks both up under its lock for every cell (the lock's word bounces between
// the threads that build rows). Only faces found are kept (the grid never changes those),
// and only answers of faces so found (the grid loaded them: a loaded face's answer stays);
// a slot taken by another key sends the lookup on to the grid. One grid at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "font/FontCollection.h"

namespace quorrel::font {

class SharedGrid;

class FaceMemo {
public:
    std::optional<FontIndex> find(const SharedGrid* grid, std::uint32_t codepoint, FontStyle style,
                                  std::optional<Presentation> presentation) noexcept {
        if (!sameGrid(grid) || codepoint > maxCodepoint) return std::nullopt;
        const auto index = faces_.find(faceKey(codepoint, style, presentation));
        if (!index) return std::nullopt;
        return FontIndex{*index};
    }
    void keep(std::uint32_t codepoint, FontStyle style, std::optional<Presentation> presentation,
              FontIndex index) noexcept {
        if (codepoint <= maxCodepoint) faces_.keep(faceKey(codepoint, style, presentation), index.raw);
    }

    // Whether face `index` holds `codepoint`, if known.
    std::optional<bool> has(const SharedGrid* grid, FontIndex index, std::uint32_t codepoint,
                            std::optional<Presentation> presentation) noexcept {
        if (!sameGrid(grid) || codepoint > maxCodepoint) return std::nullopt;
        return covers_.find(coverKey(index, codepoint, presentation));
    }
    void keepHas(FontIndex index, std::uint32_t codepoint, std::optional<Presentation> presentation,
                 bool has) noexcept {
        if (codepoint <= maxCodepoint) covers_.keep(coverKey(index, codepoint, presentation), has);
    }

private:
    static constexpr std::uint32_t maxCodepoint = 0x1FFFFF;

    // 1024 slots by a multiplicative hash of the key; key 0 marks an empty slot (every key
    // made below has its top bit set).
    template <class Key, class Value>
    class Table {
    public:
        std::optional<Value> find(Key key) const noexcept {
            const Slot& slot = slots_[slotOf(key)];
            if (slot.key != key) return std::nullopt;
            return slot.value;
        }
        void keep(Key key, Value value) noexcept { slots_[slotOf(key)] = Slot{key, value}; }
        void clear() noexcept { slots_.fill(Slot{}); }

    private:
        struct Slot {
            Key key = 0;
            Value value{};
        };
        static std::size_t slotOf(Key key) noexcept {
            constexpr unsigned bits = 8 * sizeof(Key);
            const auto golden = Key(bits == 64 ? 0x9E3779B97F4A7C15ull : 0x9E3779B1u);
            return std::size_t(Key(key * golden) >> (bits - 10));
        }
        std::array<Slot, 1024> slots_{};
    };

    static std::uint32_t faceKey(std::uint32_t codepoint, FontStyle style,
                                 std::optional<Presentation> presentation) noexcept {
        const std::uint32_t p = presentation ? 1 + std::uint32_t(*presentation) : 0;
        return (codepoint | std::uint32_t(style) << 21 | p << 23) ^ 0x80000000u;
    }
    static std::uint64_t coverKey(FontIndex index, std::uint32_t codepoint,
                                  std::optional<Presentation> presentation) noexcept {
        const std::uint64_t p = presentation ? 1 + std::uint64_t(*presentation) : 0;
        return (std::uint64_t(codepoint) | p << 21 | std::uint64_t(index.raw) << 23) ^ (1ull << 63);
    }

    // A lookup on another grid than the last forgets what the last one answered.
    bool sameGrid(const SharedGrid* grid) noexcept {
        if (grid == grid_) return true;
        faces_.clear();
        covers_.clear();
        grid_ = grid;
        return false;
    }

    const SharedGrid* grid_ = nullptr;
    Table<std::uint32_t, std::uint16_t> faces_;
    Table<std::uint64_t, bool> covers_;
};

}  // namespace quorrel::font
