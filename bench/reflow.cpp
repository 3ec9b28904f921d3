// Reflow of a long scrollback: 80 -> 132 -> 80 columns over soft-wrapped
// lines with a few styles, as a window resize does it.

#include <benchmark/benchmark.h>

#include <memory_resource>

#include "terminal/screen/Terminal.h"

namespace {

using quorrel::Terminal;

void fill(Terminal& t, std::int64_t lines) {
    for (std::int64_t i = 0; i < lines; ++i) {
        quorrel::Style s;
        if (i % 7 == 0) s.fg_color = quorrel::Color::palette(std::uint8_t(i % 16));
        t.screen().cursor.style = s;
        (void)t.screen().syncCursorStyle();
        // 100 cells: soft-wraps at 80 columns.
        for (int c = 0; c < 100; ++c) (void)t.print(std::uint32_t('a' + (i + c) % 26));
        t.screen().cursorHorizontalAbsolute(0);
        t.screen().cursor.pending_wrap = false;
        (void)t.index();
    }
}

void BM_ReflowWidenAndNarrow(benchmark::State& state) {
    Terminal t;
    Terminal::Options o;
    o.cols = 80;
    o.rows = 24;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    fill(t, state.range(0));
    for (auto _ : state) {
        (void)t.resize(std::pmr::new_delete_resource(), {std::nullopt, 132, 24});
        (void)t.resize(std::pmr::new_delete_resource(), {std::nullopt, 80, 24});
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_ReflowWidenAndNarrow)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ResizeRowsOnly(benchmark::State& state) {
    Terminal t;
    Terminal::Options o;
    o.cols = 80;
    o.rows = 24;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    fill(t, 10'000);
    for (auto _ : state) {
        (void)t.resize(std::pmr::new_delete_resource(), {std::nullopt, 80, 50});
        (void)t.resize(std::pmr::new_delete_resource(), {std::nullopt, 80, 24});
    }
}
BENCHMARK(BM_ResizeRowsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
