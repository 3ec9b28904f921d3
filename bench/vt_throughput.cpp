// Terminal throughput through the full path (stream parser, dispatch,
// printing into pages) at 200x50, output generated here and fed in 64 KiB
// chunks like pty reads. Links: programs that print a link per item
// (`ls --hyperlink`, compilers, test runners) with and without `id=`; a link
// must cost the same whatever came before, so the two differ little.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>

#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

namespace {

using namespace quorrel;

constexpr std::uint16_t kCols = 200, kRows = 50;
constexpr std::size_t kChunk = 64 * 1024;

enum class Links { perLine, oneCell };

// 100,000 links, each around a short name; `ids` adds a distinct id= to each.
std::string links(Links kind, bool ids) {
    std::string out;
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        out += "\x1b]8;";
        if (ids) out += "id=item" + n;
        out += ";file://host/home/user/project/src/file" + n + ".cpp\x1b\\";
        out += kind == Links::perLine ? "file" + n + ".cpp" : "X";
        out += "\x1b]8;;\x1b\\";
        out += kind == Links::perLine ? "\r\n" : "\r";
    }
    return out;
}

struct FullPath {
    Terminal terminal;
    Stream<TerminalStreamHandler> stream{std::pmr::get_default_resource()};

    FullPath() {
        Terminal::Options o;
        o.cols = kCols;
        o.rows = kRows;
        o.max_scrollback_rows = 1000;
        if (!terminal.init({}, std::pmr::get_default_resource(), o)) std::abort();
        stream.handler.terminal = &terminal;
    }
    void feed(const std::string& bytes) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (std::size_t at = 0; at < bytes.size(); at += kChunk)
            stream.nextSlice(std::span(p + at, std::min(kChunk, bytes.size() - at)));
    }
};

void BM_Links(benchmark::State& state) {
    const auto kind = Links(state.range(0));
    const bool ids = state.range(1) != 0;
    const std::string bytes = links(kind, ids);
    for (auto _ : state) {
        state.PauseTiming();
        auto path = std::make_unique<FullPath>();
        state.ResumeTiming();
        path->feed(bytes);
        benchmark::DoNotOptimize(path->terminal.screen().cursor.x);
        state.PauseTiming();
        path.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.SetLabel(std::string(kind == Links::perLine ? "link per line" : "links on one cell") +
                   (ids ? ", with ids" : ", no ids"));
}
BENCHMARK(BM_Links)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
