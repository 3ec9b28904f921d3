// Text export and search over a long scrollback: export throughput of the
// three formats, and the time a screen search takes to go through all text.

#include <benchmark/benchmark.h>

#include <memory>
#include <memory_resource>
#include <string>

#include "terminal/export/ScreenSearch.h"
#include "terminal/export/TerminalFormatter.h"
#include "terminal/screen/Terminal.h"

namespace {

using namespace quorrel;

// A terminal with `lines` lines of scrollback, some styled, some soft-wrapped.
std::unique_ptr<Terminal> makeTerminal(int lines) {
    auto t = std::make_unique<Terminal>();
    Terminal::Options o;
    o.cols = 120;
    o.rows = 40;
    if (!t->init({}, std::pmr::get_default_resource(), o)) return nullptr;
    const std::string words = "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (int i = 0; i < lines; ++i) {
        Screen& s = t->screen();
        s.cursor.style = Style{};
        if (i % 7 == 0) s.cursor.style.flags = Style::bold;
        if (i % 11 == 0) s.cursor.style.fg_color = Color::palette(std::uint8_t(i % 256));
        (void)s.syncCursorStyle();
        // Every 13th line has 200 characters, more than the 120 columns, so it runs on into a
        // second row; the others have 20 to 99 and fit in one.
        const std::size_t len = (i % 13 == 0) ? 200 : std::size_t(20 + i % 80);
        for (std::size_t k = 0; k < len; ++k) (void)t->print(std::uint8_t(words[(k + std::size_t(i)) % words.size()]));
        if (i % 5000 == 4999) (void)t->print('N'), (void)t->print('E'), (void)t->print('E'), (void)t->print('D');
        t->screen().cursorHorizontalAbsolute(0);
        t->screen().cursor.pending_wrap = false;
        (void)t->index();
    }
    return t;
}

Terminal& shared() {
    // Built on the first call and kept for both benchmarks. They call this ahead of their timed
    // loops, so filling the scrollback is not measured.
    static std::unique_ptr<Terminal> t = makeTerminal(100000);
    return *t;
}

void BM_Export(benchmark::State& state) {
    Terminal& t = shared();
    TerminalFormatter tf;
    tf.screen = &t.screen();
    tf.options.emit = FormatEmit(state.range(0));
    tf.options.unwrap = true;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // A new writer for each pass, so its count covers one export and the sum gives the
        // throughput.
        CountingWriter w;
        if (!tf.format(w) || !w.flush()) state.SkipWithError("export failed");
        bytes += w.count;
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"emit"})->Unit(benchmark::kMillisecond);

// From a fresh search to the complete state, as the search thread drives it.
void BM_ScreenSearchToComplete(benchmark::State& state) {
    Terminal& t = shared();
    const std::string needle = state.range(0) ? "need" : "fox jumps";
    std::uint64_t matches = 0;
    for (auto _ : state) {
        auto s = ScreenSearch::init(std::pmr::get_default_resource(), t.screen(), needle);
        if (!s) {
            state.SkipWithError("init failed");
            break;
        }
        // Each step's result is dropped; progress is read from the state alone, so the loop ends
        // only when a step leads to complete.
        while (s->state != ScreenSearch::State::complete) {
            switch (s->state) {
            case ScreenSearch::State::active: (void)s->searchActiveWindow(); break;
            case ScreenSearch::State::history: (void)s->searchHistoryWindow(); break;
            default: (void)s->feed(); break;
            }
        }
        // Overwritten on each pass, not summed: the counter shows the matches of one search,
        // whatever the iteration count.
        matches = s->total();
        s->deinit(true);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_ScreenSearchToComplete)->Arg(0)->Arg(1)->ArgNames({"rare"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
