// Print throughput: runs of code points through `Terminal::printSlice` (the
// run fast paths) against `Terminal::print` one code point at a time, for
// ASCII, CJK, emoji with ZWJ sequences and combining-heavy text. Reports
// UTF-8 bytes/s and cells/s; grapheme clustering is on, as in a modern shell.
// Also runs of wide text and clusters typed in insert mode over a screen full
// of them: each run shifts the rest of its row, re-keying every cluster it moves.
// And output inside OSC 8 links beside the same output without them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "terminal/WorkMeter.h"
#include "terminal/parser/Stream.h"
#include "terminal/screen/PrintRuns.h"
#include "terminal/screen/Terminal.h"
#include "terminal/unicode/CodepointProperties.h"

namespace {

using namespace quorrel;

enum class Text { ascii, cjk, emoji, combining };

std::u32string pattern(Text kind) {
    switch (kind) {
    case Text::ascii: return U"The quick brown fox jumps over the lazy dog; 0123456789 +-*/ {}[] ";
    case Text::cjk: return U"\u4E2D\u6587\u5B57\u7B26\u6D4B\u8BD5\uD55C\uAD6D\uC5B4\u65E5\u672C\u8A9E\u3067\u3059 ";
    case Text::emoji:
        return U"\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F44D\U0001F3FD \u2764\uFE0F \U0001F1EB\U0001F1F7 "
               U"\U0001F600\U0001F680 ";
    case Text::combining: return U"e\u0301a\u0308o\u0323\u0302u\u0300\u0304 \u0915\u094D\u0937\u093F n\u0303 ";
    }
    return {};
}

// About 64 KiB of code points of one kind.
std::vector<std::uint32_t> text(Text kind) {
    const std::u32string p = pattern(kind);
    std::vector<std::uint32_t> out;
    while (out.size() < 65536) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::size_t utf8Bytes(const std::vector<std::uint32_t>& cps) {
    std::size_t n = 0;
    for (std::uint32_t c : cps) n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    return n;
}

// Cells the text takes: one cluster is as wide as its widest code point, or
// two with an emoji presentation selector.
std::size_t cellCount(const std::vector<std::uint32_t>& cps) {
    std::size_t cells = 0;
    unsigned width = 0;
    GraphemeBreakState state = GraphemeBreakState::none;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (i > 0 && graphemeBreak(cps[i - 1], cps[i], state)) {
            cells += width;
            width = 0;
            state = GraphemeBreakState::none;
        }
        width = std::max(width, cps[i] == 0xFE0F ? 2u : CodepointProperties::get(cps[i]).width());
    }
    return cells + width;
}

void BM_Print(benchmark::State& state, Text kind, bool runs) {
    Terminal t;
    Terminal::Options o;
    o.cols = 120;
    o.rows = 40;
    o.max_scrollback_bytes = 4'000'000;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    t.modes.set(Mode::grapheme_cluster, true);
    const std::vector<std::uint32_t> cps = text(kind);

    for (auto _ : state) {
        if (runs) {
            if (!t.printSlice(cps)) state.SkipWithError("print failed");
        } else {
            for (std::uint32_t c : cps)
                if (!t.print(c)) state.SkipWithError("print failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * utf8Bytes(cps)));
    state.counters["cells/s"] =
        benchmark::Counter(double(state.iterations()) * double(cellCount(cps)), benchmark::Counter::kIsRate);
    state.SetLabel(print_runs::targetName());
}

BENCHMARK_CAPTURE(BM_Print, ascii_runs, Text::ascii, true);
BENCHMARK_CAPTURE(BM_Print, ascii_each, Text::ascii, false);
BENCHMARK_CAPTURE(BM_Print, cjk_runs, Text::cjk, true);
BENCHMARK_CAPTURE(BM_Print, cjk_each, Text::cjk, false);
BENCHMARK_CAPTURE(BM_Print, emoji_zwj_runs, Text::emoji, true);
BENCHMARK_CAPTURE(BM_Print, emoji_zwj_each, Text::emoji, false);
BENCHMARK_CAPTURE(BM_Print, combining_runs, Text::combining, true);
BENCHMARK_CAPTURE(BM_Print, combining_each, Text::combining, false);

// A 530x235 screen whose rows hold wide text and clusters, then 32 runs of
// them at random places in insert mode per iteration (as an editor's insert
// over such text). Reports the grapheme maps' largest load, in percent.
void BM_InsertRunsOverWideText(benchmark::State& state) {
    constexpr std::uint16_t cols = 530, rows = 235;
    Terminal t;
    Terminal::Options o;
    o.cols = cols;
    o.rows = rows;
    o.max_scrollback_bytes = 4'000'000;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) {
        state.SkipWithError("terminal init failed");
        return;
    }
    t.modes.set(Mode::grapheme_cluster, true);
    Stream<TerminalStreamHandler> stream{std::pmr::new_delete_resource()};
    stream.handler.terminal = &t;
    auto feed = [&](const std::string& s) {
        stream.nextSlice(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    const std::string wide = "\u6F22\u5B57\u304B\u306Ae\u0301n\u0303\U0001F600";
    std::string line;
    for (int i = 0; i < cols / 14; ++i) line += wide;
    std::string fill = "\x1b[2;" + std::to_string(rows) + "r";
    for (int r = 2; r <= rows; ++r) fill += "\x1b[" + std::to_string(r) + ";1H" + line;
    feed(fill + "\x1b[4h");
    std::mt19937 rnd(1);
    std::string run;
    for (int i = 0; i < 4; ++i) run += wide;
    std::uint64_t probes = 0;
    for (auto _ : state) {
        std::string batch;
        for (int i = 0; i < 32; ++i)
            batch +=
                "\x1b[" + std::to_string(2 + rnd() % (rows - 1)) + ";" + std::to_string(1 + rnd() % cols) + "H" + run;
        const std::uint64_t before = probeWork;
        feed(batch);
        probes += probeWork - before;
        benchmark::ClobberMemory();
    }
    double load = 0;
    for (PageNode* n = t.screen().pages.first; n; n = n->next) {
        const Page& p = n->page();
        if (p.grapheme_map.capacity != 0)
            load = std::max(load, 100.0 * p.grapheme_map.count(p.memory) / p.grapheme_map.capacity);
    }
    state.counters["map_load_pct"] = load;
    state.counters["probes/run"] = double(probes) / WorkMeter::mapProbe / double(state.iterations() * 32);
    state.counters["runs/s"] = benchmark::Counter(double(state.iterations()) * 32, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InsertRunsOverWideText)->Unit(benchmark::kMicrosecond);

// Output inside OSC 8 links beside the same output without them, each fed
// through the terminal's own stream into a fresh 132x50 terminal with the
// app's scrollback: 227 repeats of a letter 65,535 times (a screenful of
// cells rewritten, scrolled into the scrollback), and lines as
// `ls --hyperlink` prints them (each name a link of its own). Reports both
// times and linked / plain, which should stay under 2.
enum class LinkedShape { repeats, lsLines };

std::string linkedOutput(LinkedShape shape, bool links) {
    std::string out;
    if (shape == LinkedShape::repeats) {
        if (links) out += "\x1b]8;;https://example.com/some/long/path/to/a/file.txt\x1b\\";
        for (int i = 0; i < 227; ++i) out += "a\x1b[65535b";
        if (links) out += "\x1b]8;;\x1b\\";
        return out;
    }
    for (int i = 0; out.size() < (4u << 20); ++i) {
        const std::string name = "source_file_" + std::to_string(i) + ".cpp";
        if (links) out += "\x1b]8;;file://host.example/home/user/project/src/" + name + "\x1b\\";
        out += name;
        if (links) out += "\x1b]8;;\x1b\\";
        out += "\r\n";
    }
    return out;
}

double feedFresh(const std::string& bytes) {
    Terminal t;
    Terminal::Options o;
    o.cols = 132;
    o.rows = 50;
    o.max_scrollback_bytes = 10'000'000;
    if (!t.init({}, std::pmr::new_delete_resource(), o)) return -1;
    Stream<TerminalStreamHandler> stream{std::pmr::new_delete_resource()};
    stream.handler.terminal = &t;
    const auto start = std::chrono::steady_clock::now();
    stream.nextSlice(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(t.screen().cursor.x);
    return s;
}

void BM_LinkedOutput(benchmark::State& state, LinkedShape shape) {
    const std::string plain = linkedOutput(shape, false), linked = linkedOutput(shape, true);
    double plainS = 0, linkedS = 0;
    for (auto _ : state) {
        const double p = feedFresh(plain), l = feedFresh(linked);
        if (p < 0 || l < 0) {
            state.SkipWithError("terminal init failed");
            return;
        }
        plainS += p;
        linkedS += l;
        state.SetIterationTime(l);
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plainS / n * 1e3;
    state.counters["linked_ms"] = linkedS / n * 1e3;
    state.counters["ratio"] = plainS > 0 ? linkedS / plainS : 0;
}
BENCHMARK_CAPTURE(BM_LinkedOutput, repeats, LinkedShape::repeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkedOutput, ls_hyperlink_lines, LinkedShape::lsLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
