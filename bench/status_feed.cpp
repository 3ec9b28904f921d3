// Status-stream lines per second through the parser and the per-host frame memory, for a
// fleet of 50 hosts with 200 units each: repeated frames (the steady state, turned into
// beats) and frames that changed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Tolvane/Bridge/FeedLine.h"

namespace {

using namespace tolvane;

constexpr int hosts = 50;
constexpr int unitsPerHost = 200;

// One unit as a JSON object. For host 3 and i = 7 the name is h3-unit-7, the id h3:h3-unit-7, the
// activity idle (7 % 5 = 2 would be needs_you, so i = 6 gives idle) and ctx_tokens 40679.
std::string unit(int host, int i) {
    const std::string name = "h" + std::to_string(host) + "-unit-" + std::to_string(i);
    const char* activities[] = {"working", "idle", "needs_you", "done", "asked"};
    return R"({"id":"h)" + std::to_string(host) + ":" + name + R"(","name":")" + name +
           R"(","role":"agent","kind":"agent","runtime":"claude","server":"tolvane",)"
           R"("target":")" +
           name + R"(:0.0","pane_id":"%)" + std::to_string(i) + R"(","activity":")" + activities[i % 5] +
           R"(","reason":"editing files",)"
           R"("since":1760000000.5,"last_message":"Ran the test suite: 412 passed, 3 skipped. )"
           R"(Next I will update the migration and re-run the integration checks.",)"
           R"("session_id":"5f0c2a91-7d44-4b1e-9a63-2c8e71d0b4f3","model":"claude-sonnet-4-5",)"
           R"("effort":"high","tier":"deep","ctx_tokens":)" +
           std::to_string(40000 + i * 97) + R"(,"ctx_window":200000,"dir":"/Users/dev/src/project-)" +
           std::to_string(i % 7) + R"(","started":1759990000,"pending":[],"parent":"h)" + std::to_string(host) +
           R"(:lead"})";
}

// One host frame line; `tick` changes one unit's context figure when it changes.
std::string frameLine(int host, int tick) {
    std::string units;
    for (int i = 0; i < unitsPerHost; ++i) {
        if (i) units += ',';
        units += unit(host, i);
    }
    // The key with its quotes and colon is 13 characters, so this overwrites the first digit of
    // the first unit's 40000: tick 1 gives 10000, tick 2 gives 20000. The line keeps its length. A
    // tick ending in 4 would change nothing, and one ending in 0 would write 00000, which is not
    // valid JSON.
    if (tick) units.replace(units.find("\"ctx_tokens\":") + 13, 1, std::to_string(tick % 10));
    const std::string id = "h" + std::to_string(host);
    return R"({"schema":"tolvane/v1","host":")" + id + R"(","event":{"type":"host","host":")" + id +
           R"(","ts":1760000000.25,"data":{"id":")" + id + R"(","label":"Host )" + id +
           R"(","reachable":true,"stale_s":0.4,"metrics":{"mem_free_pct":41.5},)"
           R"("capacity":{"used":3,"heavy_used":1},"units":[)" +
           units + R"(],"other":[],"decisions":[],"events":[]}}})";
}

// Feeds the lines round and round, one per iteration. The list must not be empty, as its size is
// the divisor that wraps the index.
void run(benchmark::State& state, const std::vector<std::string>& lines) {
    // Lives across all iterations, because a frame can only count as repeated against what was
    // remembered from earlier ones.
    FrameDiff diff;
    size_t next = 0;
    size_t bytes = 0;
    int64_t beats = 0;
    for (auto _ : state) {
        const auto& line = lines[next];
        next = (next + 1) % lines.size();
        auto parsed = FeedParser::parse(line);
        const auto* host = parsed.line.host();
        // The host points into the parse result, which therefore has to stay alive until the
        // comparison below is done.
        if (!host || !parsed.hash) {
            state.SkipWithError("frame did not parse");
            break;
        }
        if (!diff.isNew(host->id, *parsed.hash)) ++beats;
        benchmark::DoNotOptimize(parsed);
        bytes += line.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // As a rate, the count is divided by the elapsed time, giving beats per second.
    state.counters["beats"] = benchmark::Counter(static_cast<double>(beats), benchmark::Counter::kIsRate);
}

void BM_RepeatedFrames(benchmark::State& state) {
    std::vector<std::string> lines;
    // Tick 0 leaves the frames untouched, so after the first round of 50 lines each host sends the
    // same bytes again.
    for (int h = 0; h < hosts; ++h) lines.push_back(frameLine(h, 0));
    run(state, lines);
}
BENCHMARK(BM_RepeatedFrames)->Unit(benchmark::kMicrosecond);

void BM_ChangedFrames(benchmark::State& state) {
    // Two versions per host, alternating: every frame differs from that host's last one.
    std::vector<std::string> lines;
    for (int tick : {1, 2}) {
        for (int h = 0; h < hosts; ++h) lines.push_back(frameLine(h, tick));
    }
    run(state, lines);
}
BENCHMARK(BM_ChangedFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
