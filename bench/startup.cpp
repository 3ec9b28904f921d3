// Time from process start to the first painted window, in mock mode: each iteration starts this
// program again as a child that goes through the application's start-up (theme audit, the
// application object, theme and icon, the store, the main window, the start-up task) and
// reports the moment the main window's first paint is done. The target is under 500 ms in a
// release build.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/Launcher.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Shell/TolvaneApp.h"

extern char** environ;

namespace {

using namespace tolvane;

constexpr const char* childFlag = "--first-paint";

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class QuietStartEvents final : public SystemEvents {
public:
    PowerState powerState() const override { return {}; }
    bool screenLocked() const override { return false; }
};

// Says when the first paint of the main window is over, on standard output, and ends.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_) {
                done_ = true;
                // After the paint that is under way, and the rest of its batch, are done.
                QTimer::singleShot(0, [] {
                    std::printf("%lld\n", monotonicNs());
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    QWidget* window_;
    bool done_ = false;
};

int runChild(int argc, char** argv) {
    // The start-up sequence audits the themes before the application exists.
    if (!AppThemes::validationFailures().empty()) return 3;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    MemoryPreferences preferences;
    ThemeState::shared().apply();
    Launcher::applyStoredIcon(preferences, processEnvironment());
    TolvaneApp::Parts parts;
    parts.env = {{"TOLVANE_MOCK", "1"}, {"TOLVANE_FIXTURES", TOLVANE_SOURCE_DIR "/Fixtures"}};
    parts.preferences = &preferences;
    parts.events = std::make_unique<QuietStartEvents>();
    TolvaneApp tolvane(std::move(parts));
    FirstPaint watch(&tolvane.window());
    app.installEventFilter(&watch);
    tolvane.start();
    return QApplication::exec();
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args{const_cast<char*>(self.c_str()), const_cast<char*>(childFlag), nullptr};
        const long long started = monotonicNs();
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            state.SkipWithError("the child did not start");
            return;
        }
        std::string text;
        char buffer[64];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const long long painted = std::atoll(text.c_str());
        if (painted <= started) {
            state.SkipWithError("the child painted no window");
            return;
        }
        state.SetIterationTime(static_cast<double>(painted - started) / 1e9);
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::string(argv[1]) == childFlag) return runChild(1, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
