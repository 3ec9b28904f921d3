// Code point width lookups (and cluster break tests) over mixed text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "terminal/unicode/CodepointProperties.h"

namespace {

using quorrel::CodepointProperties;
using quorrel::GraphemeBreakState;

// A reproducible mix of what terminals print: mostly ASCII, with Latin,
// combining marks, CJK, Hangul, emoji with modifiers and joiners.
std::vector<std::uint32_t> mixedText(std::size_t n) {
    static constexpr std::uint32_t pool[] = {
        'a',    'Z',    '0',     ' ',     '{',    0x00E9,  0x00FC,  0x0301,  0x0308, 0x4E2D,
        0x6587, 0x3042, 0xAC00,  0x1100,  0x1161, 0x1F600, 0x1F44D, 0x1F3FD, 0x200D, 0xFE0F,
        0x0915, 0x094D, 0x1F1FA, 0x1F1F8, 0x2500, 0xE0B0,  0x03B1,  0x0430,
    };
    // The seed is fixed, so repeated runs of one build see the same text and their timings can be
    // compared. The standard leaves the algorithm of the distributions open, so another standard
    // library may yield another mix.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<std::uint32_t> out(n);
    // Six draws in ten give printable ASCII, the other four an even pick from the pool.
    for (auto& cp : out) cp = kind(rng) < 6 ? static_cast<std::uint32_t>(ascii(rng)) : pool[pick(rng)];
    return out;
}

void BM_WidthLookup(benchmark::State& state) {
    const auto text = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        unsigned cells = 0;
        // Summing the widths gives each lookup a used result; without the sum and the
        // DoNotOptimize below, the compiler could drop the loop.
        for (std::uint32_t cp : text) cells += CodepointProperties::get(cp).width();
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WidthLookup)->Arg(4096)->Arg(1 << 20);

void BM_GraphemeBreak(benchmark::State& state) {
    const auto text = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Counting starts at 1 because the first code point opens a cluster without any break
        // before it.
        unsigned clusters = 1;
        GraphemeBreakState s = GraphemeBreakState::none;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (quorrel::graphemeBreak(text[i - 1], text[i], s)) {
                // Starting over at a break keeps context of the finished cluster out of the next
                // pair's test.
                s = GraphemeBreakState::none;
                ++clusters;
            }
        }
        benchmark::DoNotOptimize(clusters);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_GraphemeBreak)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
