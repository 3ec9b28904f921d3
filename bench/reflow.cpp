// Reflow of a long scrollback: 80 -> 132 -> 80 columns over soft-wrapped
// lines with a few styles, as a window resize does it, and a program
// switching column mode over a full scrollback, in one go and in holds, and
// over a screen as fast as it can.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory_resource>
#include <vector>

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

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A 500x200 terminal switched to 80 columns whose scrollback of `bytes` is
// full of short lines (every row moves whole).
bool fillInColumnMode(Terminal& t, std::uint64_t bytes) {
    Terminal::Options o;
    o.cols = 500;
    o.rows = 200;
    o.max_scrollback_bytes = bytes;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) return false;
    t.modes.set(quorrel::Mode::enable_mode_3, true);
    (void)t.setColumnMode(std::pmr::new_delete_resource(), false);
    const std::vector<std::uint32_t> line(70, 'y');
    for (std::uint64_t n = 0; n < bytes; n += 80 * 8) {
        (void)t.printSlice(line);
        t.carriageReturn();
        (void)t.index();
    }
    return true;
}

// A program switching 80 <-> 132 columns over a full scrollback of short
// lines (every row moves whole), wall and thread CPU: the first switch, whose
// wider pages need memory the list never had, and the longest one after it.
void BM_ColumnModeFullScrollback(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Terminal t;
    if (!fillInColumnMode(t, std::uint64_t(state.range(0)) << 20)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    double firstMs = 0, firstCpuMs = 0, wallMs = 0, cpuMs = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        (void)t.setColumnMode(std::pmr::new_delete_resource(), wide);
        const double cpu = threadCpuMs() - c0;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (firstMs == 0) {
            firstMs = wall, firstCpuMs = cpu;
            continue;
        }
        cpuMs = std::max(cpuMs, cpu);
        wallMs = std::max(wallMs, wall);
    }
    state.counters["first_ms"] = firstMs;
    state.counters["first_cpu_ms"] = firstCpuMs;
    state.counters["later_longest_ms"] = wallMs;
    state.counters["later_longest_cpu_ms"] = cpuMs;
}
BENCHMARK(BM_ColumnModeFullScrollback)->Arg(40)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program switching 80 <-> 132 columns as fast as it can on a 530x235 screen with `lines`
// short lines of scrollback (a shell's): the time of one switch, which a key typed behind
// thousands of them waits for each of.
void BM_ColumnSwitchesOnAScreen(benchmark::State& state) {
    Terminal t;
    Terminal::Options o;
    o.cols = 530;
    o.rows = 235;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    const std::vector<std::uint32_t> line(24, 'x');
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        (void)t.printSlice(line);
        t.carriageReturn();
        (void)t.index();
    }
    t.modes.set(quorrel::Mode::enable_mode_3, true);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        (void)t.setColumnMode(std::pmr::new_delete_resource(), wide);
    }
}
BENCHMARK(BM_ColumnSwitchesOnAScreen)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same switches as the output road makes them: over holds of a meter
// whose pause comes after the road's share of work (4 Mi units) or 16 ms of
// the thread's time, each hold timed on its own. The longest hold, and the holds a switch takes.
void BM_ColumnModeInHolds(benchmark::State& state) {
    Terminal t;
    if (!fillInColumnMode(t, std::uint64_t(state.range(0)) << 20)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    // As the road does: a hold also ends once it has taken 16 ms.
    static double holdStartMs = 0;
    quorrel::WorkMeter work;
    work.pauseAt = std::uint64_t(1) << 22;
    work.pauseAtNs = 16'000'000;
    work.clock = [](const void*) noexcept { return std::uint64_t((threadCpuMs() - holdStartMs) * 1e6); };
    t.work = &work;
    double longestCpuMs = 0, firstLongestCpuMs = 0;
    std::uint64_t holds = 0, switches = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        double longest = 0;
        work.used = 0;
        double c0 = holdStartMs = threadCpuMs();
        (void)t.setColumnMode(std::pmr::new_delete_resource(), wide);
        longest = threadCpuMs() - c0;
        ++holds;
        while (t.switchingColumns()) {
            work.used = 0;
            c0 = holdStartMs = threadCpuMs();
            (void)t.resumeColumnSwitch();
            longest = std::max(longest, threadCpuMs() - c0);
            ++holds;
        }
        if (switches++ == 0) firstLongestCpuMs = longest;
        else longestCpuMs = std::max(longestCpuMs, longest);
    }
    t.work = nullptr;
    state.counters["first_longest_hold_cpu_ms"] = firstLongestCpuMs;
    state.counters["later_longest_hold_cpu_ms"] = longestCpuMs;
    state.counters["holds_per_switch"] = double(holds) / double(std::max<std::uint64_t>(switches, 1));
}
BENCHMARK(BM_ColumnModeInHolds)->Arg(40)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
