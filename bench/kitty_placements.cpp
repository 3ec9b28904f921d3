// Kitty placements whose rows went: the longest display while they are dropped,
// and how many displays it takes, for a table of 10 thousand to a million.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

namespace {

using namespace quorrel;

struct Core {
    Terminal terminal;
    Stream<TerminalStreamHandler> stream{std::pmr::get_default_resource()};

    Core() {
        Terminal::Options o;
        o.cols = 80;
        o.rows = 24;
        if (!terminal.init({}, std::pmr::get_default_resource(), o)) std::abort();
        stream.handler.terminal = &terminal;
    }
    void feed(std::string_view b) { stream.nextSlice({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}); }
    std::size_t placements() { return terminal.screen().kitty_images.store.placements().size(); }
};

void BM_DisplaysAfterRowsWent(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto count = std::size_t(state.range(0));
    double firstMs = 0, longestMs = 0;
    std::size_t displays = 0;
    for (auto _ : state) {
        Core core;
        core.feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\");
        std::string many;
        for (std::size_t i = 0; i < count; ++i) many += "\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
        core.feed(many);
        core.feed(std::string(30, '\n'));
        // The rows go as a full scrollback drops them: the store hears of it at its next display.
        if (!core.terminal.screen().pages.eraseRows(Point::history(0, 0), std::nullopt)) std::abort();
        firstMs = longestMs = 0;
        displays = 0;
        const auto start = Clock::now();
        while (core.placements() > 1 && displays < 100'000) {
            const auto before = Clock::now();
            core.feed("\x1b_Ga=p,i=1,p=1,C=1,q=2\x1b\\");
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            if (displays++ == 0) firstMs = ms;
            longestMs = std::max(longestMs, ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["first_display_ms"] = firstMs;
    state.counters["longest_display_ms"] = longestMs;
    state.counters["displays"] = double(displays);
}
BENCHMARK(BM_DisplaysAfterRowsWent)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A stream placing one 1x1 image at cycling cells, as fast as it can: the placements the
// store holds (at most its limit's worth), the longest display, a delete-all of them and the
// time to free the terminal with them.
void BM_PlacementFlood(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto count = std::size_t(state.range(0));
    double longestMs = 0, deleteMs = 0, freeMs = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        auto core = std::make_unique<Core>();
        core->feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\");
        std::string batch;
        const auto start = Clock::now();
        for (std::size_t done = 0; done < count;) {
            batch.clear();
            for (int i = 0; i < 1000 && done < count; ++i, ++done)
                batch += "\x1b[" + std::to_string(done % 24 + 1) + ";" + std::to_string(done / 24 % 80 + 1) +
                         "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
            const auto before = Clock::now();
            core->feed(batch);
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        held = core->placements();
        auto t0 = Clock::now();
        core->feed("\x1b_Ga=d,d=A\x1b\\");
        deleteMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        core->feed(batch);  // some again, for the free
        t0 = Clock::now();
        core.reset();
        freeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    state.counters["held"] = double(held);
    state.counters["longest_batch_ms"] = longestMs;
    state.counters["delete_all_ms"] = deleteMs;
    state.counters["free_ms"] = freeMs;
}
BENCHMARK(BM_PlacementFlood)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(3'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A screen's whole table of placements of image 1: 65,536 at cycling cells.
std::string fullTable() {
    std::string many;
    for (std::size_t i = 0; i < (std::size_t(1) << 16); ++i)
        many += "\x1b[" + std::to_string(i % 24 + 1) + ";" + std::to_string(i / 24 % 80 + 1) +
                "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    return many;
}

// A few resizes of the terminal, each in one go: the longest.
double longestResizeMs(Core& core) {
    using Clock = std::chrono::steady_clock;
    double longestMs = 0;
    for (const auto& [cols, rows] : {std::pair{100, 30}, {80, 24}, {60, 24}, {80, 40}, {80, 24}}) {
        const auto before = Clock::now();
        if (!core.terminal.resize(std::pmr::get_default_resource(),
                                  {Terminal::CellSize{8, 16}, std::uint16_t(cols), std::uint16_t(rows)}))
            std::abort();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    return longestMs;
}

// The image, then `placements` fed, then resizes of the terminal in one go: their reflow
// carries every placement's pin. The longest of a few.
void resizesAfter(benchmark::State& state, const std::string& placements) {
    using Clock = std::chrono::steady_clock;
    double longestMs = 0;
    for (auto _ : state) {
        Core core;
        core.feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\");
        core.feed(placements);
        const auto start = Clock::now();
        longestMs = std::max(longestMs, longestResizeMs(core));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["placements"] = double(core.placements());
    }
    state.counters["longest_resize_ms"] = longestMs;
}

// A screen's whole table of placements (65,536 at cycling cells).
void BM_ResizeWithAFullTable(benchmark::State& state) { resizesAfter(state, fullTable()); }
BENCHMARK(BM_ResizeWithAFullTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same table, then column switches (mode 40 on, 132 columns and back) in one go each: the
// erase after each deletes the table too, which the output road slices (termio_images has its holds).
void BM_ColumnSwitchWithAFullTable(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double longestMs = 0;
    for (auto _ : state) {
        Core core;
        core.feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\\x1b[?40h");
        core.feed(fullTable());
        const auto start = Clock::now();
        for (const std::string_view sw : {"\x1b[?3h", "\x1b[?3l", "\x1b[?3h", "\x1b[?3l"}) {
            const auto before = Clock::now();
            core.feed(sw);
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["placements"] = double(core.placements());
    }
    state.counters["longest_switch_ms"] = longestMs;
}
BENCHMARK(BM_ColumnSwitchWithAFullTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole table spread over 2,000 lines of text that went into the scrollback: the reflow of
// the history carries every pin.
void BM_ResizeWithPinsInTheScrollback(benchmark::State& state) {
    std::string many;
    for (std::size_t line = 0, placed = 0; line < 2000; ++line) {
        many += "\r" + std::string(70, char('a' + line % 26));
        for (; placed < (line + 1) * (std::size_t(1) << 16) / 2000; ++placed)
            many += "\x1b[" + std::to_string(placed % 70 + 1) + "G\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
        many += "\r\n";
    }
    resizesAfter(state, many);
}
BENCHMARK(BM_ResizeWithPinsInTheScrollback)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same table, then a reset of the terminal (ESC c) in one go: every placement and pin freed.
void BM_ResetWithAFullTable(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double longestMs = 0;
    for (auto _ : state) {
        Core core;
        core.feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\");
        core.feed(fullTable());
        const auto start = Clock::now();
        core.feed(
            "\x1b"
            "c");
        longestMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(longestMs / 1e3);
    }
    state.counters["reset_ms"] = longestMs;
}
BENCHMARK(BM_ResetWithAFullTable)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
