// One changed status frame applied to a sidebar of hosts with 50 units each (100, 500 and
// 2,000 units): the store takes one host's frame as the feed hands it over, the rows are built
// again from the store and compared with the shown ones, and only the changed row is drawn.
// The budget is 2 ms per frame at 500 units in a release build, and the cost may grow no
// faster than the fleet; the counter shows how many rows each frame repainted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "Tolvane/Sidebar/SidebarRows.h"
#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace {

using namespace tolvane;

constexpr int unitsPerHost = 50;

std::map<std::string, HostStatus> fleet(int hosts) {
    std::map<std::string, HostStatus> frames;
    for (int h = 0; h < hosts; ++h) {
        HostStatus status;
        std::vector<Unit> units;
        for (int u = 0; u < unitsPerHost; ++u) {
            Unit unit;
            unit.name = "unit-" + std::to_string(u);
            unit.activity = u % 3 == 0 ? "working" : "idle";
            unit.runtime = "claude";
            unit.model = "opus";
            if (u % 5 != 0) unit.parent = "unit-" + std::to_string(u - u % 5);
            units.push_back(std::move(unit));
        }
        status.units = std::move(units);
        frames["host-" + std::to_string(h)] = std::move(status);
    }
    return frames;
}

// The fleet in the store and the sidebar showing it, every parent disclosed.
struct SidebarBench {
    testing::StoreFixture fixture;
    MemoryPreferences defaults;
    ShellState shell{defaults, [] { return Environment{}; }};
    std::map<std::string, HostStatus> frames;
    std::unique_ptr<SidebarView> view;

    explicit SidebarBench(int units) : frames(fleet(units / unitsPerHost)) {
        fixture.store->setFrames(frames);
        std::set<std::string> expanded;
        for (int h = 0; h < units / unitsPerHost; ++h) {
            for (int u = 0; u < unitsPerHost; u += 5)
                expanded.insert("host-" + std::to_string(h) + ":unit-" + std::to_string(u));
        }
        shell.setExpandedParents(expanded);
        view = std::make_unique<SidebarView>(*fixture.store, shell);
        view->resize(280, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    // One host's new frame, as the status feed hands it over, with one unit's activity changed.
    void applyChangedFrame(int tick) {
        HostStatus& status = frames["host-1"];
        (*status.units)[7].activity = tick % 2 ? "working" : "idle";
        fixture.store->apply(FeedLine{FeedLine::Host{"host-1", status, std::nullopt}});
    }
};

// The whole path of a frame: the store takes it, the rows are built again and compared, and
// only the changed row is drawn.
void BM_SidebarChangedFrame(benchmark::State& state) {
    SidebarBench bench(static_cast<int>(state.range(0)));
    int tick = 0;
    int repainted = 0;
    for (auto _ : state) {
        bench.applyChangedFrame(++tick);
        repainted += bench.view->refresh();
        // Paints what the refresh marked, as the event loop does after a frame: the changed row.
        QCoreApplication::processEvents();
    }
    state.counters["units"] = static_cast<double>(state.range(0));
    state.counters["rowsRepaintedPerFrame"] = benchmark::Counter(repainted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SidebarChangedFrame)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The rows alone: the part of a frame that grows with the fleet.
void BM_SidebarRows(benchmark::State& state) {
    SidebarBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SidebarRows::build(*bench.fixture.store, bench.shell, 1000));
    }
    state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SidebarRows)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
