// Keystroke-to-frame latency of the terminal view over a local /bin/sh: the time from a key
// event handed to the view until the view receives a frame whose screen shows the echoed
// character. Prints the median and the 99th percentile over 1,000 keys; then the frames the view
// takes per second while the shell floods it with output (`yes`), which the view's pace bounds.
//
//   build/bench/bench_terminal_latency [keys]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "QuorrelTerminal/TerminalView.h"

namespace {

using quorrel::view::TerminalView;

// The cursor line of the screen: the last line that is not blank.
QString promptLine(const TerminalView& view) {
    const QStringList lines = view.screenText().split(QLatin1Char('\n'));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->trimmed().isEmpty()) return it->trimmed();
    return {};
}

// Runs the event loop until a frame arrives after which `done` holds; false after 10 s. The loop
// sleeps between events, as the app's does, so the bench takes no core from the terminal's threads.
bool untilFrame(QApplication&, TerminalView& view, const std::function<bool()>& done) {
    bool framed = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &TerminalView::frameReady, [&] {
        framed = done();
        if (framed) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return framed;
}

void sendKey(TerminalView& view, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(&view, &release);
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The frames the view takes per second while the shell prints as fast as it can.
double framesPerSecondInAFlood(TerminalView& view) {
    sendKey(view, Qt::Key_U, QStringLiteral("\x15"), Qt::ControlModifier);  // an empty line first
    for (const char c : std::string_view("yes flood"))
        sendKey(view, c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a'), QString(QChar(c)));
    sendKey(view, Qt::Key_Return, QStringLiteral("\r"));
    runFor(500);  // well past the keys' answers
    int frames = 0;
    const auto counting = QObject::connect(&view, &TerminalView::frameReady, [&] { ++frames; });
    QElapsedTimer clock;
    clock.start();
    runFor(3000);
    QObject::disconnect(counting);
    const double perSecond = frames * 1000.0 / double(clock.elapsed());
    sendKey(view, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    return perSecond;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    quorrel::view::TerminalSurfaceOptions options;
    options.argv = {"/bin/sh"};
    options.environment = {{"PS1", "$ "}};
    TerminalView view(options);
    view.resize(800, 480);
    view.show();
    view.setFocus();
    if (!view.surface()) {
        std::fprintf(stderr, "no terminal surface: %s\n", qPrintable(view.controller()->lastIssue()));
        return 1;
    }
    if (!untilFrame(app, view, [&] { return promptLine(view).startsWith(QLatin1Char('$')); })) {
        std::fprintf(stderr, "the shell showed no prompt\n");
        return 1;
    }

    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(keys));
    QString typed;
    for (int i = 0; i < keys; ++i) {
        if (typed.size() >= 60) {  // kill the line so the screen stays still
            sendKey(view, Qt::Key_U, QStringLiteral("\x15"), Qt::ControlModifier);
            typed.clear();
            untilFrame(app, view, [&] { return promptLine(view) == QLatin1String("$"); });
        }
        const QChar c = QChar(u'a' + i % 26);
        typed += c;
        const QString expected = QStringLiteral("$ ") + typed;
        QElapsedTimer clock;
        clock.start();
        sendKey(view, Qt::Key_A + i % 26, QString(c));
        if (!untilFrame(app, view, [&] { return promptLine(view) == expected; })) {
            std::fprintf(stderr, "key %d: no echo within 10 s (line: %s)\n", i, qPrintable(promptLine(view)));
            return 1;
        }
        samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    std::printf("keystroke to frame over %d keys: median %.2f ms, p99 %.2f ms, max %.2f ms\n", keys, at(0.5), at(0.99),
                samples.back());
    std::printf("output flood: %.1f frames taken per second (the pace allows at most %.1f)\n",
                framesPerSecondInAFlood(view), 1e9 / double(TerminalView::frameIntervalNs));
    return 0;
}
