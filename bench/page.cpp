// Page-level costs: style-set churn and filling, grapheme append, row clone.
#include "terminal/page/Page.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace quorrel;

struct HeapPage {
    explicit HeapPage(const Capacity& cap) {
        len = std::size_t(blockSize(cap));
        block = static_cast<std::byte*>(std::aligned_alloc(blockAlignment, len));
        std::memset(block, 0, len);
        page = Page::init(block, len, cap);
        page.size.rows = cap.rows;
    }
    ~HeapPage() { std::free(block); }
    std::byte* block;
    std::size_t len;
    Page page;
};

Style styleNo(std::uint32_t i) {
    Style s;
    s.fg_color = Color::rgb(std::uint8_t(i), std::uint8_t(i >> 8), 7);
    return s;
}

void BM_StyleSetChurn(benchmark::State& state) {
    HeapPage h(standardCapacity);
    Page& p = h.page;
    std::uint32_t i = 0;
    for (auto _ : state) {
        // Add a style, use it a while, let it die: ids get reclaimed.
        auto id = p.styles.add(p.memory, {}, styleNo(i++ % 64));
        if (!id) state.SkipWithError("style set full");
        benchmark::DoNotOptimize(id);
        p.styles.release(p.memory, *id);
    }
}
BENCHMARK(BM_StyleSetChurn);

// The style set reading its table a slot at a time, for comparison.
struct SlotBySlotStyleTraits : StyleSetTraits {
    static constexpr bool windowScan = false;
};

// A style per cell, as output with a random colour per cell makes: 47,600
// distinct styles in a set of 65,536 slots, each held by its cell while the
// cursor moves on to the next one.
template <class Traits>
void BM_StyleSetDistinctPerCell(benchmark::State& state) {
    Capacity cap = standardCapacity;
    cap.styles = 47'600;
    std::vector<Style> styles(47'600);
    std::mt19937 rng(3);
    for (Style& s : styles) {
        const std::uint32_t r = rng();
        s.fg_color = Color::palette(std::uint8_t(r));
        s.bg_color = Color::rgb(std::uint8_t(r >> 8), std::uint8_t(r >> 16), std::uint8_t(r >> 24));
    }
    for (auto _ : state) {
        state.PauseTiming();
        HeapPage h(cap);
        Page& p = h.page;
        RefCountedSet<Traits> set(p.styles.table, p.styles.layout);
        state.ResumeTiming();
        std::uint16_t cursor = 0;
        for (const Style& s : styles) {
            const std::uint64_t hash = set.prepare(p.memory, {}, s);
            if (cursor != 0) set.release(p.memory, cursor);
            auto id = set.addHashed(p.memory, {}, s, hash);
            if (!id) {
                state.SkipWithError("style set full");
                break;
            }
            set.use(p.memory, *id);  // the printed cell
            cursor = *id;
        }
        benchmark::DoNotOptimize(cursor);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * styles.size()));
}
BENCHMARK(BM_StyleSetDistinctPerCell<StyleSetTraits>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleSetDistinctPerCell<SlotBySlotStyleTraits>)->Unit(benchmark::kMillisecond);

void BM_GraphemeAppend(benchmark::State& state) {
    HeapPage h(standardCapacity);
    Page& p = h.page;
    std::size_t cell = 0;
    for (auto _ : state) {
        // A working set of 100 cells: each holds one chunk of 4 code points.
        const std::size_t x = cell % 100, y = 0;
        Row* row = p.getRow(y);
        Cell* c = p.getCell(x, y);
        if (c->hasGrapheme()) p.clearGrapheme(c);
        *c = Cell::withCodepoint('e');
        for (std::uint32_t k = 0; k < 4; ++k)
            if (!p.appendGrapheme(row, c, 0x301 + k)) state.SkipWithError("grapheme space");
        ++cell;
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_GraphemeAppend);

void BM_RowClone(benchmark::State& state) {
    const bool styled = state.range(0) != 0;
    HeapPage src(standardCapacity), dst(standardCapacity);
    Page& s = src.page;
    for (std::size_t x = 0; x < 215; ++x) {
        Cell* c = s.getCell(x, 0);
        *c = Cell::withCodepoint('a' + std::uint32_t(x % 26));
        if (styled) {
            c->setStyleId(*s.styles.add(s.memory, {}, styleNo(std::uint32_t(x % 8))));
            s.getRow(0)->setStyled(true);
        }
    }
    std::size_t y = 0;
    for (auto _ : state) {
        Page& d = dst.page;
        if (!d.cloneRowFrom(s, d.getRow(y), s.getRow(0), 0, d.size.cols)) state.SkipWithError("clone failed");
        y = (y + 1) % 215;
    }
    state.SetItemsProcessed(state.iterations() * 215);
}
BENCHMARK(BM_RowClone)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
