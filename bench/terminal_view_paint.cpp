// The UI thread's share of showing a new terminal frame in a 4000x3400 window: finding the rows
// that differ from the frame shown and copying those into the window's backing image, against
// copying the whole changed area the core reports. `rows` is how many text rows (14 pixel rows
// each, spread over the screen) differ; the core's area spans from the first to the last.
// Goal: a frame with a few changed rows costs the UI thread a few rows' copy, not a whole frame's,
// so a hover elsewhere in the window is drawn within 100 ms at any output rate.
//
//   build-release/bench/bench_terminal_view_paint
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "QuorrelTerminal/FrameRows.h"

namespace {

using quorrel::view::FrameRows::changed;

constexpr int paintWidth = 4000, paintHeight = 3400, paintRowHeight = 14;

struct PaintFrames {
    QImage before{paintWidth, paintHeight, QImage::Format_ARGB32_Premultiplied};
    QImage after;
    QImage window{paintWidth, paintHeight, QImage::Format_RGB32};  // the window's backing store
    QRect area;  // what the core reports: from the first changed row to the last
    explicit PaintFrames(int rows) {
        before.fill(0xff111111);
        window.fill(Qt::black);
        after = before.copy();
        const int textRows = paintHeight / paintRowHeight;
        QPainter p(&after);
        for (int i = 0; i < rows; ++i) {
            const int y = (i * (textRows - 1) / std::max(rows - 1, 1)) * paintRowHeight;
            const QRect row(0, y, paintWidth, paintRowHeight);
            p.fillRect(row, QColor(0xe0, 0xe0, 0xe0));
            area |= row;
        }
    }
    void paint(const QRegion& region) {
        QPainter p(&window);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) p.drawImage(r, after, r);
    }
};

void BM_PaintChangedRows(benchmark::State& state) {
    PaintFrames frames(int(state.range(0)));
    qint64 pixels = 0;
    for (auto _ : state) {
        const QRegion bands = changed(frames.before, frames.after, frames.area);
        frames.paint(bands);
        pixels = 0;
        for (const QRect& r : bands) pixels += qint64(r.width()) * r.height();
    }
    state.counters["painted_MB"] = double(pixels) * 4 / 1e6;
}
BENCHMARK(BM_PaintChangedRows)->Arg(1)->Arg(2)->Arg(16)->Arg(242)->Unit(benchmark::kMillisecond);

void BM_PaintReportedArea(benchmark::State& state) {
    PaintFrames frames(int(state.range(0)));
    for (auto _ : state) frames.paint(QRegion(frames.area));
    state.counters["painted_MB"] = double(frames.area.width()) * frames.area.height() * 4 / 1e6;
}
BENCHMARK(BM_PaintReportedArea)->Arg(1)->Arg(2)->Arg(16)->Arg(242)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
