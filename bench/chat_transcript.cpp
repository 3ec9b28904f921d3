// Opening a long conversation in the chat's transcript list (the history keeps the newest
// window of it; only the rows in view are built and measured) and scrolling it by one page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Chat/TranscriptList.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace {

using namespace tolvane;

// Fills a chat session with 10,000 generated events and times a TranscriptList over it, from
// construction through the first event pass, and then page by page. Each benchmark makes the
// QApplication first, because widgets need one, and then its own World, so loading the history
// stays outside the timed loop. The session's streams do nothing, so they add no events during
// timing.
struct NoStream final : TranscriptStream {
    void start() override {}
    void stop() override {}
};

TranscriptPage longPage() {
    TranscriptPage page;
    page.session_id = "s1";
    // Engages the optional list, which the push_back below dereferences.
    page.events.emplace();
    for (int i = 0; i < 10000; ++i) {
        TranscriptEvent e;
        e.id = "e" + std::to_string(i);
        // The kinds repeat every five events: 0 is user, 3 is tool, and 1, 2 and 4 are assistant.
        // Event e8 is a tool, and the page holds 2,000 user, 2,000 tool and 6,000 assistant
        // events.
        e.kind = i % 5 == 0 ? "user" : i % 5 == 3 ? "tool" : "assistant";
        e.text = "## Step " + std::to_string(i) + "\n\nRan the tests: `412 passed`.\n\n- one\n- two";
        if (e.kind == "tool") {
            e.tool = TranscriptTool{};
            e.tool->title = "make test";
            e.tool->status = "ok";
        }
        page.events->push_back(std::move(e));
    }
    return page;
}

struct World {
    // Declared first so that it is destroyed last, after the store and chat members that were
    // given it.
    MemoryPreferences preferences;
    std::shared_ptr<TolvaneStore> store;
    std::shared_ptr<ChatSession> chat;
    TermTarget term{"h", "u", "u", false};
    World() {
        store = std::make_shared<TolvaneStore>(Environment{}, std::make_shared<MockCLI>(std::nullopt), preferences);
        chat =
            std::make_shared<ChatSession>(preferences, false, [](std::string, TermTarget, TranscriptStream::Handler) {
                return std::unique_ptr<TranscriptStream>(new NoStream);
            });
        chat->history().replace(longPage());
    }
};

QApplication& app() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "bench_chat_transcript";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the platform's devices outlive static destruction order otherwise.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

void OpenAndLayOut(benchmark::State& state) {
    app();
    World world;
    for (auto _ : state) {
        // Built inside the loop, so the time includes the list's construction and destruction.
        TranscriptList list(world.term, *world.chat, *world.store);
        list.resize(800, 600);
        list.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.contentHeight());
    }
}
BENCHMARK(OpenAndLayOut)->Unit(benchmark::kMillisecond);

void ScrollOnePage(benchmark::State& state) {
    app();
    World world;
    TranscriptList list(world.term, *world.chat, *world.store);
    list.resize(800, 600);
    list.show();
    QApplication::processEvents();
    auto* bar = list.verticalScrollBar();
    for (auto _ : state) {
        // With less than a page left above, jumps back to the bottom; otherwise the bar would stop
        // at its minimum and later iterations would move nothing. With a page step of 600, a value
        // of 500 goes to the maximum and then up 600 in the same iteration.
        if (bar->value() < bar->pageStep()) bar->setValue(bar->maximum());
        bar->setValue(bar->value() - bar->pageStep());
        benchmark::DoNotOptimize(list.liveRows().size());
    }
}
BENCHMARK(ScrollOnePage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
