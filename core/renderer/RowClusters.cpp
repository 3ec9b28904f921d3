#include "renderer/RowClusters.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "terminal/page/Page.h"

namespace quorrel {

namespace {

// A slot read at random costs about this many read in order.
constexpr double slotsPerProbe = 4;

// Slots a lookup of a present key reads on average in a map of linear probing this full.
double probesPerLookup(std::uint32_t count, std::uint32_t capacity) {
    const double free = std::max(1.0, double(capacity) - double(count)) / double(capacity);
    return (1 + 1 / free) / 2;
}

}  // namespace

void RowClusters::add(Page& page, const Row& row, SnapshotRow& out, std::uint32_t cells) {
    rows_.push_back(Pending{&page, &row, &out, cells});
}

void RowClusters::lookUp(const Pending& p, std::uint16_t cols) {
    const Cell* cells = p.page->getCells(p.row);
    for (std::uint16_t x = 0; x < cols; ++x)
        if (cells[x].hasGrapheme())
            if (const auto g = p.page->lookupGrapheme(&cells[x])) p.out->setGrapheme(x, *g, cols);
}

void RowClusters::pass(Page& page, std::size_t first, std::uint16_t cols) {
    const std::uint32_t stride = std::uint32_t(page.capacity.cols) * sizeof(Cell);
    rowOfBlock_.assign(page.capacity.rows, -1);
    // The cell offsets of the rows asking: most keys of a map fall outside them.
    std::uint32_t low = UINT32_MAX, high = 0;
    for (std::size_t i = first; i < rows_.size(); ++i) {
        if (rows_[i].page != &page) continue;
        const std::uint32_t start = rows_[i].row->cells();
        const std::uint32_t at = start - page.cells;
        // Rows keep the cell blocks the page was laid out with; one that does not is looked up.
        if (start < page.cells || at % stride != 0 || at / stride >= page.capacity.rows) {
            lookUp(rows_[i], cols);
            continue;
        }
        rowOfBlock_[at / stride] = std::int32_t(i);
        low = std::min(low, start);
        high = std::max(high, start + stride);
    }
    // The map is in hash order: each entry's snapshot cell and code points are a read at random.
    // Each entry's reads are asked for some entries before it is taken, so that they overlap.
    struct Found {
        SnapshotRow* out = nullptr;
        std::uint32_t x = 0;
        const GraphemeEntry* entry = nullptr;
    };
    constexpr std::size_t ahead = 16;
    Found found[ahead];
    std::size_t count = 0;
    const auto takeOne = [&](const Found& f) {
        if (f.out == nullptr || !f.out->cells[f.x].hasGrapheme()) return;
        f.out->setGrapheme(
            f.x, std::span(reinterpret_cast<const std::uint32_t*>(page.memory + f.entry->offset), f.entry->len), cols);
    };
    page.grapheme_map.forEach(page.memory, [&](std::uint32_t key, const GraphemeEntry& e) {
        if (key < low || key >= high) return;
        const std::uint32_t at = key - page.cells;
        const std::int32_t row = rowOfBlock_[at / stride];
        const std::uint32_t x = at % stride / sizeof(Cell);
        if (row < 0 || x >= cols) return;
        SnapshotRow* out = rows_[std::size_t(row)].out;
        __builtin_prefetch(out->cells.data() + x);
        __builtin_prefetch(page.memory + e.offset);
        if (!out->clusterSpans.empty()) __builtin_prefetch(out->clusterSpans.data() + x, 1);
        Found& slot = found[count++ % ahead];
        takeOne(slot);
        slot = Found{out, x, &e};
    });
    for (std::size_t i = 0; i < ahead; ++i) takeOne(found[(count + i) % ahead]);
}

void RowClusters::take(std::uint16_t cols) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Page& page = *rows_[i].page;
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = rows_[j].page == &page;
        if (seen) continue;
        std::uint64_t asking = 0;
        for (std::size_t j = i; j < rows_.size(); ++j)
            if (rows_[j].page == &page) asking += rows_[j].cells;
        const GraphemeMap& map = page.grapheme_map;
        if (map.capacity == 0) continue;  // no clusters to find
        if (double(asking) * probesPerLookup(map.count(page.memory), map.capacity) * slotsPerProbe >=
            double(map.capacity)) {
            pass(page, i, cols);
            continue;
        }
        for (std::size_t j = i; j < rows_.size(); ++j)
            if (rows_[j].page == &page) lookUp(rows_[j], cols);
    }
    rows_.clear();
}

}  // namespace quorrel
