// Frames and CPU time of a terminal view showing a static screen: a full screen of text fed
// through a host-fed session, first with a steady cursor, then with a blinking one. An idle
// terminal should draw nothing with a steady cursor and one frame per blink phase (600 ms)
// with a blinking one, and each such frame should bring over from the frame before only the
// pixels that changed. Prints per-10 s figures measured over a shorter window, and per frame the
// bytes the renderer carried over from the frame before and read back from the GPU, and the time
// it took to make the frame once the GPU was done.
//
//   build-release/bench/bench_terminal_pacing [seconds per phase, default 5] [width height, default 1000 700]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalView.h"
#include "renderer/GpuBackend.h"

namespace {

using quorrel::view::InMemoryTerminalSession;
using quorrel::view::TerminalView;

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the view settle, then counts its frames and the process's CPU time over `seconds`.
void measure(TerminalView& view, const char* label, int seconds) {
    runFor(1500);
    int frames = 0;
    const auto counting = QObject::connect(&view, &TerminalView::frameReady, [&] { ++frames; });
    const auto copiesBefore = quorrel::GpuBackend::processCopyCounts();
    const double cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const double wallMs = double(clock.elapsed());
    const double cpuMs = processCpuMs() - cpuBefore;
    const auto copies = quorrel::GpuBackend::processCopyCounts();
    QObject::disconnect(counting);
    const double per10s = 10000.0 / wallMs;
    const double made = double(std::max<std::uint64_t>(1, copies.frames - copiesBefore.frames));
    std::printf(
        "%-28s %6.1f frames / 10 s   %8.1f ms CPU / 10 s   %5.2f %% of a core   "
        "per frame: %10.0f bytes carried over, %8.0f bytes read back, %8.1f us to finish\n",
        label, frames * per10s, cpuMs * per10s, 100.0 * cpuMs / wallMs,
        double(copies.carriedBytes - copiesBefore.carriedBytes) / made,
        double(copies.readBackBytes - copiesBefore.readBackBytes) / made,
        double(copies.finishNanoseconds - copiesBefore.finishNanoseconds) / made / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int width = argc > 3 ? std::max(100, std::atoi(argv[2])) : 1000;
    const int height = argc > 3 ? std::max(100, std::atoi(argv[3])) : 700;

    auto session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr, false);
    quorrel::view::TerminalSurfaceOptions options;
    options.inMemorySession = session;
    TerminalView view(options);
    view.resize(width, height);
    view.show();
    view.activateWindow();
    view.setFocus();
    if (!view.surface()) {
        std::fprintf(stderr, "no terminal surface: %s\n", qPrintable(view.controller()->lastIssue()));
        return 1;
    }
    QByteArray screen;
    for (int row = 0; row < 60; ++row)
        screen += QByteArray("\x1b[3") + QByteArray::number(1 + row % 6) + "m" + QByteArray::number(row) +
                  " the quick brown fox jumps over the lazy dog 0123456789 ~!@#$%^&*() {}[] <>\x1b[0m\r\n";
    screen += "$ ";
    session->receive(screen);

    session->receive(QByteArray("\x1b[2 q"));  // steady block
    measure(view, "static, steady cursor", seconds);
    session->receive(QByteArray("\x1b[1 q"));  // blinking block
    measure(view, "static, blinking cursor", seconds);
    if (!view.rendererHealthy()) std::printf("the renderer reported that it cannot draw: no frames were made\n");
    return 0;
}
