#pragma once
// What one page can hold, and where each region of a page block lives.
// Inside a block every reference is a 32-bit byte offset from the block start.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "terminal/page/PageError.h"

namespace quorrel {

inline constexpr std::size_t standardBlockSize = 409'600;  // 400 KiB
inline constexpr std::size_t blockAlignment = 16'384;      // 16 KiB

constexpr std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) noexcept { return (v + a - 1) / a * a; }
constexpr std::uint64_t ceilDiv(std::uint64_t v, std::uint64_t d) noexcept { return (v + d - 1) / d; }
// The smallest power of two >= n (1 for n <= 1).
constexpr std::uint64_t toPowerOfTwo(std::uint64_t n) noexcept {
    std::uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

struct Capacity {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint16_t styles = 0;
    std::uint16_t hyperlink_bytes = 0;
    std::uint32_t grapheme_bytes = 0;
    std::uint32_t string_bytes = 0;

    // A capacity with `cols` columns in a block no larger than this one's, with
    // as many rows as fit. Fails when not even one row fits.
    std::expected<Capacity, PageError> adjust(std::uint16_t newCols) const noexcept;

    // Writes ".{ .cols = 215, ... }" to anything with write(std::string_view).
    template <class W>
    void format(W& w) const {
        const struct {
            std::string_view name;
            std::uint64_t value;
        } fields[] = {{"cols", cols},
                      {"rows", rows},
                      {"styles", styles},
                      {"hyperlink_bytes", hyperlink_bytes},
                      {"grapheme_bytes", grapheme_bytes},
                      {"string_bytes", string_bytes}};
        w.write(".{");
        bool first = true;
        for (const auto& f : fields) {
            w.write(first ? " ." : ", .");
            first = false;
            w.write(f.name);
            w.write(" = ");
            char buf[24];
            int n = 0;
            std::uint64_t v = f.value;
            do {
                buf[sizeof buf - 1 - n++] = char('0' + v % 10);
                v /= 10;
            } while (v);
            w.write(std::string_view(buf + sizeof buf - n, std::size_t(n)));
        }
        w.write(" }");
    }
    std::string formatted() const;

    friend constexpr bool operator==(const Capacity&, const Capacity&) = default;
};

inline constexpr Capacity standardCapacity{215, 215, 128, 192, 8192, 2048};

// Offsets below are relative to the region's own start unless stated.
struct SetLayout {
    std::uint64_t start = 0;  // relative to the end of the cells
    std::uint64_t size = 0;
    std::uint32_t tableCapacity = 0;  // T, a power of two (0: empty region)
    std::uint32_t itemCapacity = 0;
    std::uint32_t itemsOffset = 0;  // the table is at +0
    std::uint16_t mask = 0;
};

struct AllocatorLayout {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t chunks = 0;        // a multiple of 64
    std::uint64_t chunksOffset = 0;  // the bitmap is at +0
};

struct MapLayout {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint32_t capacity = 0;        // slots, a power of two or 0
    std::uint64_t metadataOffset = 4;  // the u32 entry count is at +0
    std::uint64_t keysOffset = 0;
    std::uint64_t valuesOffset = 0;
};

struct PageLayout {
    SetLayout styleSet;
    AllocatorLayout graphemeAlloc;
    MapLayout graphemeMap;
    AllocatorLayout stringAlloc;
    SetLayout hyperlinkSet;
    MapLayout hyperlinkMap;
    std::uint64_t total = 0;  // size of all managed regions
};

inline constexpr std::size_t styleItemSize = 36;
// A stored style item: the style, whether the table holds it, and its count.
// The region keeps 36 bytes per item; the 4 left over widen the table's
// slots to 32-bit words (the probe lengths live there, not in the items).
inline constexpr std::size_t styleItemStride = 32;
inline constexpr std::size_t hyperlinkItemSize = 48;
inline constexpr std::size_t graphemeChunkSize = 16;
inline constexpr std::size_t stringChunkSize = 32;

// The managed regions of a capacity (reads only styles and the byte fields).
PageLayout pageLayout(const Capacity& cap) noexcept;
// Offset of the first cell: the rows array rounded up to 128 bytes.
constexpr std::uint64_t cellsOffset(std::uint64_t rows) noexcept { return alignUp(rows * 8, 128); }
// The block size of a capacity, aligned to 16 KiB (64-bit: may exceed 4 GiB).
std::uint64_t blockSize(const Capacity& cap) noexcept;

}  // namespace quorrel
