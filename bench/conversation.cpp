// The conversation engine's two hot paths: parsing a long transcript stream into the chat
// history window (events per second, blocks built on the way), and folding one more event into
// a full window, which must cost the same however long the conversation already is.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Tolvane/Conversation/ChatHistory.h"
#include "Tolvane/Conversation/TranscriptRecords.h"

namespace {

using namespace tolvane;

std::string eventLine(int i) {
    const std::string text = i % 3 == 0
                                 ? R"(## Step )" + std::to_string(i) +
                                       R"(\n\nRan the tests: `412 passed`.\n\n- one\n- two\n\n```sh\nmake test\n```)"
                                 : "Editing the migration and re-running the integration checks.";
    std::string tool;
    if (i % 4 == 1) {
        tool = R"(,"tool":{"call_id":"c)" + std::to_string(i) +
               R"(","name":"Edit","category":"edit","title":"Edit src/app.c","status":"ok",)"
               R"("result":{"diff":"-old line\n+new line\n context","exit":0}})";
    }
    return R"({"schema":"tolvane/v1","event":{"type":"transcript","data":{"id":"e)" + std::to_string(i) + R"(","ts":)" +
           std::to_string(1760000000 + i) + R"(,"kind":"assistant","text":")" + text + "\"" + tool + "}}}";
}

const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 50000; ++i) out.push_back(eventLine(i));
        return out;
    }();
    return all;
}

// 50,000 stream lines parsed and folded into the window in batches of 50, as they arrive.
void ParseAndBuild(benchmark::State& state) {
    const auto& all = lines();
    for (auto _ : state) {
        ChatHistory history;
        std::vector<TranscriptEvent> batch;
        for (const auto& line : all) {
            if (auto parsed = TranscriptParser::parse(line); parsed && parsed->event()) {
                batch.push_back(*parsed->event());
            }
            if (batch.size() == 50) {
                history.apply(batch, false);
                batch.clear();
            }
        }
        history.apply(batch, false);
        benchmark::DoNotOptimize(history.items().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(ParseAndBuild)->Unit(benchmark::kMillisecond);

// One new event appended to a window that already holds `range(0)` events (capped at 400).
void AppendOne(benchmark::State& state) {
    ChatHistory history;
    std::vector<TranscriptEvent> events;
    for (int i = 0; i < state.range(0); ++i) events.push_back(*TranscriptParser::parse(eventLine(i))->event());
    for (size_t i = 0; i < events.size(); i += 400) {
        history.apply({events.begin() + static_cast<std::ptrdiff_t>(i),
                       events.begin() + static_cast<std::ptrdiff_t>(std::min(events.size(), i + 400))},
                      false);
    }
    int next = static_cast<int>(state.range(0));
    const int preparations = history.preparations();
    for (auto _ : state) {
        history.apply({*TranscriptParser::parse(eventLine(next++))->event()}, false);
    }
    // Only the new event is built each time: the history is never parsed again.
    state.counters["built_per_append"] =
        static_cast<double>(history.preparations() - preparations) / static_cast<double>(state.iterations());
}
BENCHMARK(AppendOne)->Arg(400)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
