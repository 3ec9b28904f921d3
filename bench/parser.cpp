// Stream throughput into a handler that only counts actions, for four kinds of
// terminal output, and the fast path against feeding the same bytes one at a
// time through the parser (ASCII lines should be at least 4x faster).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "terminal/parser/Simd.h"
#include "terminal/parser/Stream.h"

namespace {

using namespace quorrel;

// The stream calls these members directly, so they do almost no work and the time is mostly the
// parser's. A print_slice counts as one action however many code points it carries, so the action
// count depends on how the input was fed.
struct CountingHandler {
    std::uint64_t actions = 0;
    std::uint64_t codepoints = 0;
    void vt(const StreamAction& a) {
        ++actions;
        if (a.tag == StreamActionTag::print_slice) codepoints += a.codepoints.size();
    }
    void vtExecute(std::uint8_t) { ++actions; }
    void vtEscDispatch(const EscCommand&) { ++actions; }
    void vtCsiDispatch(const CsiCommand&) { ++actions; }
};

// A lower bound: the generators check it only between whole units, so an input runs over by up to
// one line or piece. Throughput is therefore computed from the real size.
constexpr std::size_t inputSize = 1 << 20;

std::string asciiLines() {
    // Each generator has a fixed seed, so repeated runs measure the same input.
    std::mt19937 rng(1);
    std::string out;
    while (out.size() < inputSize) {
        // Lines have 20 to 119 characters, from space to '~', with no control bytes before the
        // line end.
        const std::size_t len = 20 + rng() % 100;
        for (std::size_t i = 0; i < len; ++i) out += char(' ' + rng() % 95);
        out += "\r\n";
    }
    return out;
}

std::string denseSgr() {
    std::mt19937 rng(2);
    std::string out;
    while (out.size() < inputSize) {
        // Each of the 80 letters gets its own sequence setting both colours, half of them from the
        // palette and half direct. A sequence such as ESC [38;5;17;48;5;200m spends 19 bytes on
        // one printed byte.
        for (int col = 0; col < 80; ++col) {
            if (rng() % 2)
                out += "\x1b[38;5;" + std::to_string(rng() % 256) + ";48;5;" + std::to_string(rng() % 256) + "m";
            else
                out += "\x1b[38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                       std::to_string(rng() % 256) + ";48;2;" + std::to_string(rng() % 256) + ";" +
                       std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + "m";
            out += char('a' + rng() % 26);
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

std::string cursorMoves() {
    std::mt19937 rng(3);
    std::string out;
    while (out.size() < inputSize) {
        // Positions count from 1: rows 1 to 50, columns 1 to 200. Only 1 to 8 letters follow, so
        // runs of printable text stay short.
        out += "\x1b[" + std::to_string(1 + rng() % 50) + ";" + std::to_string(1 + rng() % 200) + "H";
        const std::size_t len = 1 + rng() % 8;
        for (std::size_t i = 0; i < len; ++i) out += char('A' + rng() % 26);
    }
    return out;
}

std::string mixedUnicode() {
    std::mt19937 rng(4);
    // UTF-8 sequences of one to four bytes. Two pieces join code points: "e" with a combining
    // accent, and a thumbs-up with a skin tone.
    const char* pieces[] = {
        "\xe4\xb8\xad\xe6\x96\x87",         "\xf0\x9f\x98\x80",         "e\xcc\x81",   "\xe2\x82\xac", "plain ",
        "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\xd0\x9f\xd1\x80\xd0\xb8", "\xe3\x81\x82"};
    std::string out;
    while (out.size() < inputSize) {
        out += pieces[rng() % std::size(pieces)];
        if (rng() % 40 == 0) out += "\r\n";
    }
    return out;
}

// The first call builds all four inputs, before the caller's timed loop. The index must be 0 to 3
// and follows the order of names below.
const std::string& input(int which) {
    static const std::string inputs[] = {asciiLines(), denseSgr(), cursorMoves(), mixedUnicode()};
    return inputs[which];
}

const char* names[] = {"ascii_lines", "dense_sgr", "cursor_moves", "mixed_unicode"};

void fastPath(benchmark::State& state) {
    const std::string& in = input(int(state.range(0)));
    // One stream serves all iterations, so its state carries over from pass to pass. Inputs end on
    // a whole sequence or character, so a pass doesn't start in the middle of one.
    Stream<CountingHandler> stream(std::pmr::new_delete_resource());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
    for (auto _ : state) {
        stream.nextSlice(bytes);
        benchmark::DoNotOptimize(stream.handler.actions);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
    state.SetLabel(std::string(names[state.range(0)]) + " " + simd::targetName());
}

// Differs from fastPath only in how the bytes are fed, so the bytes per second of the two can be
// compared for the same argument.
void byteAtATime(benchmark::State& state) {
    const std::string& in = input(int(state.range(0)));
    Stream<CountingHandler> stream(std::pmr::new_delete_resource());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
    for (auto _ : state) {
        stream.nextBytewise(bytes);
        benchmark::DoNotOptimize(stream.handler.actions);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
    state.SetLabel(names[state.range(0)]);
}

// Arguments 0 to 3 index both input() and names, so a new kind of input needs an entry in each and
// a wider range here.
BENCHMARK(fastPath)->DenseRange(0, 3);
BENCHMARK(byteAtATime)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
