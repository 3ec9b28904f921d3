// One changed status frame applied to a sidebar of 10 hosts with 50 units each: the rows are
// built again from the store, compared with the shown ones, and only the changed row is
// drawn. The budget is 2 ms per frame.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace {

using namespace tolvane;

std::map<std::string, HostStatus> fleet() {
    std::map<std::string, HostStatus> frames;
    for (int h = 0; h < 10; ++h) {
        HostStatus status;
        std::vector<Unit> units;
        for (int u = 0; u < 50; ++u) {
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

void BM_SidebarChangedFrame(benchmark::State& state) {
    testing::StoreFixture fixture;
    MemoryPreferences defaults;
    ShellState shell(defaults, [] { return Environment{}; });
    auto frames = fleet();
    fixture.store->setFrames(frames);
    std::set<std::string> expanded;
    for (int h = 0; h < 10; ++h) {
        for (int u = 0; u < 50; u += 5) expanded.insert("host-" + std::to_string(h) + ":unit-" + std::to_string(u));
    }
    shell.setExpandedParents(expanded);
    SidebarView view(*fixture.store, shell);
    view.resize(280, 900);
    view.show();
    QCoreApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        Unit& unit = (*frames["host-3"].units)[7];
        unit.activity = ++tick % 2 ? "working" : "idle";
        fixture.store->setFrames(frames);
        // The view's own scheduled update: rows, comparison and the partial repaint.
        QCoreApplication::processEvents();
    }
    state.counters["units"] = 500;
}
BENCHMARK(BM_SidebarChangedFrame)->Unit(benchmark::kMicrosecond);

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
