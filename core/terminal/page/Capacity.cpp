/*
 * Turns a Capacity into the byte offsets and sizes of a page block's regions. pageLayout places
 * six regions one after another, each start being the previous end rounded up, so a change to one
 * region's size moves all those after it. blockSize puts the rows and cells in front of them and
 * rounds the sum to whole 16 KiB. adjust uses both to trade rows for columns while the regions and
 * the block size stay within the old bounds.
 */
#include "terminal/page/Capacity.h"

#include <algorithm>
#include <cmath>

namespace quorrel {

namespace {

// `stride` below `itemSize`: items are stored `stride` apart after a table of
// 32-bit slot words, inside the region `itemSize` gives with 16-bit slots.
SetLayout setLayout(std::uint64_t requested, std::uint64_t itemSize, std::uint64_t itemAlign,
                    std::uint64_t stride = 0) {
    SetLayout l;
    if (requested == 0) return l;
    const std::uint64_t t = toPowerOfTwo(requested);
    l.tableCapacity = std::uint32_t(t);
    // `requested` counts table slots, not items: 128 styles give 128 slots but 104 items, so the
    // table keeps free slots.
    l.itemCapacity = std::uint32_t(static_cast<double>(t) * 0.8125);
    l.itemsOffset = std::uint32_t(alignUp(2 * t, itemAlign));
    l.mask = std::uint16_t(t - 1);
    l.size = l.itemsOffset + itemSize * l.itemCapacity;
    if (stride != 0 && stride < itemSize) {
        // For 128 styles the items move from 256 to 512, yet 512 + 32 * 104 = 3840 still fits the
        // 4000 bytes computed above.
        l.itemsOffset = std::uint32_t(alignUp(4 * t, itemAlign));
        // Only a table of one slot (no items) needs more than the items leave.
        l.size = std::max<std::uint64_t>(l.size, l.itemsOffset + stride * l.itemCapacity);
    }
    return l;
}

AllocatorLayout allocatorLayout(std::uint64_t bytes, std::uint64_t chunkSize) {
    AllocatorLayout l;
    // Whole groups of 64 chunks make the bitmap a whole number of 64-bit words, which keeps the
    // chunks after it 8-aligned.
    l.chunks = alignUp(ceilDiv(bytes, chunkSize), 64);
    l.chunksOffset = l.chunks / 8;
    l.size = l.chunks / 8 + chunkSize * l.chunks;
    return l;
}

MapLayout mapLayout(std::uint64_t slots, std::uint64_t valueSize, std::uint64_t valueAlign, bool padEnd) {
    MapLayout l;
    l.capacity = std::uint32_t(slots);
    l.keysOffset = alignUp(4 + slots, 4);
    l.valuesOffset = alignUp(l.keysOffset + 4 * slots, valueAlign);
    l.size = l.valuesOffset + valueSize * slots;
    if (padEnd) l.size = alignUp(l.size, 4);
    // An empty map still reserves its entry count, so count() has four bytes to read.
    if (slots == 0) l.size = padEnd ? 4 : 8;
    return l;
}

}  // namespace

PageLayout pageLayout(const Capacity& cap) noexcept {
    PageLayout l;
    l.styleSet = setLayout(cap.styles, styleItemSize, 4, styleItemStride);
    l.styleSet.start = 0;

    l.graphemeAlloc = allocatorLayout(cap.grapheme_bytes, graphemeChunkSize);
    l.graphemeAlloc.start = alignUp(l.styleSet.start + l.styleSet.size, 8);

    std::uint64_t gslots = 0;
    if (cap.grapheme_bytes != 0) {
        gslots = toPowerOfTwo(ceilDiv(cap.grapheme_bytes, graphemeChunkSize));
        if (gslots > (std::uint64_t{1} << 31)) gslots = std::uint64_t{1} << 31;
    }
    l.graphemeMap = mapLayout(gslots, 16, 8, false);
    l.graphemeMap.start = alignUp(l.graphemeAlloc.start + l.graphemeAlloc.size, 8);

    l.stringAlloc = allocatorLayout(cap.string_bytes, stringChunkSize);
    l.stringAlloc.start = alignUp(l.graphemeMap.start + l.graphemeMap.size, 8);

    const std::uint64_t links = cap.hyperlink_bytes / hyperlinkItemSize;
    l.hyperlinkSet = setLayout(links, hyperlinkItemSize, 8);
    l.hyperlinkSet.start = alignUp(l.stringAlloc.start + l.stringAlloc.size, 8);

    // Room for 16 cells per hyperlink at a maximum load of 80 %.
    const std::uint64_t hslots = links == 0 ? 0 : toPowerOfTwo((1600 * links - 1) / 80 + 1);
    l.hyperlinkMap = mapLayout(hslots, 2, 2, true);
    l.hyperlinkMap.start = alignUp(l.hyperlinkSet.start + l.hyperlinkSet.size, 4);

    l.total = l.hyperlinkMap.start + l.hyperlinkMap.size;
    return l;
}

// For the standard capacity: 1792 bytes of rows, 369800 of cells and 26124 of regions make 397716,
// rounded up to 409600.
std::uint64_t blockSize(const Capacity& cap) noexcept {
    const std::uint64_t cells = cellsOffset(cap.rows) + std::uint64_t(cap.rows) * cap.cols * 8;
    return alignUp(cells + pageLayout(cap).total, blockAlignment);
}

std::expected<Capacity, PageError> Capacity::adjust(std::uint16_t newCols) const noexcept {
    const std::uint64_t b = blockSize(*this);
    const std::uint64_t a = pageLayout(*this).total;
    const std::uint64_t available = b - a;
    const std::uint64_t perRow = std::uint64_t(newCols) * 8 + 8;
    if (perRow > available) return std::unexpected(PageError::OutOfMemory);
    std::uint64_t rows = available / perRow;
    if (rows > 0xFFFF) rows = 0xFFFF;
    // The division ignores the rounding of the rows array to 128 bytes, so the estimate can be
    // slightly high and is lowered until it fits. The standard capacity at 80 columns gives 383476
    // / 648 = 591 rows, which fits at once.
    while (rows > 0) {
        const std::uint64_t size = alignUp(cellsOffset(rows) + rows * newCols * 8 + a, blockAlignment);
        if (size <= b) {
            Capacity c = *this;
            c.cols = newCols;
            c.rows = std::uint16_t(rows);
            return c;
        }
        --rows;
    }
    return std::unexpected(PageError::OutOfMemory);
}

std::string Capacity::formatted() const {
    struct StringWriter {
        std::string s;
        void write(std::string_view v) { s.append(v); }
    } w;
    format(w);
    // A member of a local is not moved from implicitly, so without std::move the string would be
    // copied.
    return std::move(w.s);
}

}  // namespace quorrel
