// The inline Markdown scanner over 100 kB replies that an agent can print: plain words, and
// texts of link and code syntax that never closes, which must cost about as much as words.
#include <benchmark/benchmark.h>

#include <string>

#include "Tolvane/Conversation/InlineMarkdown.h"

namespace {

using namespace tolvane;

std::string repeated(const std::string& unit) {
    std::string text;
    while (text.size() < 100000) text += unit;
    return text;
}

// Backtick runs of every length from 1 up, none of them closed.
std::string unclosedCodeRuns() {
    std::string text;
    for (size_t n = 1; text.size() < 100000; ++n) text += std::string(n, '`') + "x";
    return text;
}

void ScanInline(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(InlineMarkdown::parse(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(ScanInline, PlainWords, repeated("word "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanInline, EmptyLinksUnclosed, repeated("[]("))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanInline, LinksUnclosed, repeated("[a]("))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanInline, NestedTargets, repeated("[a](b"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanInline, ClosedLinks, repeated("[a](b) "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanInline, CodeRunsUnclosed, unclosedCodeRuns())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
