// Page list costs: growth with full scrollback, memory after 100,000 lines
// with compression off and on, and the time of a compression tick and restore.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <memory_resource>

#include "terminal/page/PageList.h"

namespace {

using namespace quorrel;

// The second field of statm is the resident size in pages, hence the multiplication by the page
// size. If the file can't be read, both values stay 0 and so does the result.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Fills a row the way ordinary output does: 80 narrow cells of text.
void writeLine(PageList& list, std::uint32_t n) {
    const Pin p = *list.getBottomRight(PointTag::active);
    Page& page = p.node->page();
    Cell* cells = page.getCells(page.getRow(p.y));
    for (std::size_t x = 0; x < 80; ++x) cells[x] = Cell::withCodepoint('!' + (n + x) % 90);
}

void BM_GrowFullScrollback(benchmark::State& state) {
    PageList list;
    if (!list.init(std::pmr::new_delete_resource(), 80, 24, 10 * standardBlockSize, std::nullopt)) {
        state.SkipWithError("init");
        return;
    }
    for (int i = 0; i < 20'000; ++i) (void)list.grow();  // reach the byte limit: pages get reused
    for (auto _ : state) {
        auto r = list.grow();
        benchmark::DoNotOptimize(r);
    }
    // Read after the loop, so it also covers the pages made by init and the warm-up.
    state.counters["pages_mapped"] = double(list.pools.pages.created);
}
BENCHMARK(BM_GrowFullScrollback);

void BM_Memory100kLines(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentMiB();
        state.ResumeTiming();
        // Declared inside the loop and destroyed after timing resumes, so freeing the list is part
        // of the measured time, as are filling and compressing it.
        PageList list;
        if (!list.init(std::pmr::new_delete_resource(), 80, 24, std::nullopt, std::nullopt)) {
            state.SkipWithError("init");
            return;
        }
        for (std::uint32_t i = 0; i < 100'000; ++i) {
            writeLine(list, i);
            (void)list.grow();
        }
        // Compression runs a call at a time until it returns 2, so this pass is timed to its end.
        if (compress)
            while (list.compressIdlePages() != 2) {}
        state.PauseTiming();
        // The first counter is the list's own account, the second the growth of the whole process
        // since before the list existed. Both need the list still alive.
        state.counters["bytes_in_use_MiB"] = double(list.bytes_in_use) / (1024.0 * 1024.0);
        state.counters["resident_MiB"] = residentMiB() - before;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Memory100kLines)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CompressionTickAndRestore(benchmark::State& state) {
    PageList list;
    if (!list.init(std::pmr::new_delete_resource(), 80, 24, std::nullopt, std::nullopt)) {
        state.SkipWithError("init");
        return;
    }
    for (std::uint32_t i = 0; i < 10'000; ++i) {
        writeLine(list, i);
        (void)list.grow();
    }
    const bool restore = state.range(0) != 0;
    for (auto _ : state) {
        // One tick compresses the first page; touching it restores it.
        if (!restore) {
            list.compressIdlePages();
            // Restoring happens off the clock and leaves the first page uncompressed again for the
            // next iteration.
            state.PauseTiming();
            (void)list.first->page();
            state.ResumeTiming();
        } else {
            // The reverse of the branch above: compressing is off the clock.
            state.PauseTiming();
            list.first->compress(list.pools);
            state.ResumeTiming();
            // The call to page() does the restoring, so it has to stay inside the timed part.
            benchmark::DoNotOptimize(&list.first->page());
        }
    }
}
BENCHMARK(BM_CompressionTickAndRestore)->ArgName("restore")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
