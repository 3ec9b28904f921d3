// The renderer: CPU frame build of a full 200 × 50 screen of mixed text, whole
// frames (update, draw and read-back) of a screen that changes every frame, whole
// 4000 × 3400 frames of wide text and clusters with every row changed (with the fake
// grid or the real fonts), the cell build alone of those frames with the real fonts,
// and the copy of a live terminal's viewport that holds the terminal mutex; a hidden surface
// shown again after it gave its GPU back.

#include "renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <random>
#include <string>

#include "core/font/FontTestSupport.h"
#include "core/renderer/FakeGrid.h"
#include "core/renderer/SnapshotBuilder.h"
#include "core/terminal/screen/VtFixture.h"
#include "renderer/GpuDevice.h"
#include "renderer/RendererQueue.h"
#include "renderer/RendererThread.h"
#include "renderer/SharedGlyphGrid.h"
#include "renderer/TerminalFrameSource.h"

using namespace renderer_test;

namespace {

FrameSnapshot mixedScreen(std::uint16_t cols, std::uint16_t rows) {
    FrameSnapshot s = blankSnapshot(cols, rows);
    const char* words[] = {"int ", "main", "(void) ", "{ return ", "0; } ", "// note ", "std::vector "};
    for (std::uint16_t y = 0; y < rows; ++y) {
        std::uint16_t x = 0;
        for (int w = 0; x < cols; ++w) {
            Style style;
            if (w % 3 == 1) style.fg_color = Color::palette(std::uint8_t(w % 16));
            if (w % 5 == 2) style.flags |= Style::bold;
            if (w % 7 == 3) style.bg_color = Color::rgb(20, 30, 40);
            if (w % 11 == 4) style.setUnderline(UnderlineStyle::curly);
            for (const char* p = words[(y + w) % 7]; *p && x < cols; ++p, ++x) {
                s.rowList[y].cells[x] = Cell::withCodepoint(std::uint32_t(static_cast<unsigned char>(*p)));
                s.rowList[y].styles[x] = style;
            }
        }
    }
    return s;
}

void BM_FrameBuild200x50(benchmark::State& state) {
    BuilderFixture f;
    FrameSnapshot s = mixedScreen(200, 50);
    for (auto _ : state) {
        s.redraw = RedrawState::full;
        f.build(s, RendererCursorStyle::block, true);
        benchmark::DoNotOptimize(f.builder.cells.textCount());
    }
    state.SetItemsProcessed(state.iterations() * 200 * 50);
}
BENCHMARK(BM_FrameBuild200x50)->Unit(benchmark::kMicrosecond);

struct ChangingSource final : FrameSource {
    FrameSnapshot screen = mixedScreen(200, 50);
    std::uint32_t frame = 0;
    std::expected<FrameCapture, RenderError> capture(FrameSnapshot& snapshot, RendererImages&) override {
        const std::uint16_t y = std::uint16_t(frame++ % screen.rows);
        screen.rowList[y].cells[0] = Cell::withCodepoint('a' + frame % 26);
        if (snapshot.rows != screen.rows) {
            snapshot = screen;
            snapshot.redraw = RedrawState::full;
        } else {
            snapshot.rowList[y] = screen.rowList[y];
            snapshot.rowList[y].dirty = true;
            snapshot.redraw = RedrawState::partial;
        }
        return FrameCapture{};
    }
};

void BM_FramesPerSecondWithReadback(benchmark::State& state) {
    auto device = GpuDevice::create();
    if (!device) {
        state.SkipWithError("no EGL/OpenGL device");
        return;
    }
    auto grid = std::make_shared<FakeGrid>(8, 16);
    Renderer renderer(grid, std::make_shared<RendererConfig>(), RendererSize{1600, 800, 8, 16, 0, 0, 0, 0});
    renderer.attachGpu(std::make_unique<GpuBackend>(std::move(*device)));
    std::size_t frames = 0;
    renderer.host.present = [&](FrameRef) { ++frames; };
    ChangingSource source;
    for (auto _ : state) {
        (void)renderer.updateFrame(source, true);
        (void)renderer.renderNow(true);
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    renderer.releaseIdleSurfaces();
    renderer.attachGpu(nullptr);
}
BENCHMARK(BM_FramesPerSecondWithReadback)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hidden surface gives its GPU back; shown again, it makes another (with the display when no
// other device of the process is alive: 0; beside another device: 1) and draws its first
// 1600 x 800 frame. The time is from the message that shows it to that frame handed over. For
// comparison (2), a surface that keeps its GPU and gives back only its frames.
void BM_ShownAgainAfterGivingTheGpuBack(benchmark::State& state) {
    std::unique_ptr<GpuDevice> other;
    if (state.range(0) == 1) {
        auto device = GpuDevice::create();
        if (device) other = std::move(*device);
    }
    auto grid = std::make_shared<FakeGrid>(8, 16);
    Renderer renderer(grid, std::make_shared<RendererConfig>(), RendererSize{1600, 800, 8, 16, 0, 0, 0, 0});
    std::size_t frames = 0;
    renderer.host.present = [&](FrameRef) { ++frames; };
    ChangingSource source;
    RendererQueue queue;
    bool failed = false;
    RendererThread::GpuFactory makeGpu = [&]() -> RendererThread::GpuFactory::result_type {
        auto device = GpuDevice::create();
        if (!device) {
            failed = true;
            return std::unexpected(device.error());
        }
        return std::make_unique<GpuBackend>(std::move(*device));
    };
    if (state.range(0) == 2) {
        auto gpu = makeGpu();
        if (gpu) renderer.attachGpu(std::move(*gpu));
    }
    RendererThread thread(renderer, queue, source, state.range(0) == 2 ? nullptr : makeGpu);
    const auto visibility = [](bool shown) {
        RendererMessage m{RendererMessageTag::visibility_changed};
        m.flag = shown;
        return m;
    };
    for (auto _ : state) {
        state.PauseTiming();
        thread.apply(visibility(false));
        state.ResumeTiming();
        thread.apply(visibility(true));
    }
    if (failed || frames < std::size_t(state.iterations())) state.SkipWithError("no frame drawn once shown");
    thread.apply(visibility(false));
    renderer.attachGpu(nullptr);
}
BENCHMARK(BM_ShownAgainAfterGivingTheGpuBack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A live terminal in insert mode over wide text and clusters in varied colours (and
// backgrounds, when asked): each capture inserts a coloured piece into every row, so every
// row is dirty in every frame, as a stream that writes all over the screen leaves it.
struct WideTextSource final : FrameSource {
    quorrel::testing::Vt vt;
    const void* lastScreen = nullptr;
    std::vector<SnapshotRow> spare;
    std::mt19937 random{1};
    std::uint16_t cols, rows;
    bool backgrounds;

    WideTextSource(std::uint16_t c, std::uint16_t r, bool withBackgrounds)
        : vt(c, r), cols(c), rows(r), backgrounds(withBackgrounds) {
        std::string text = "\x1b[H\x1b[4l";
        for (std::uint16_t y = 0; y < rows; ++y) {
            text += "\x1b[" + std::to_string(y + 1) + ";1H";
            for (std::uint16_t x = 0; x + 12 < cols; x += 12) text += colours() + piece;
        }
        vt.feed(text + "\x1b[0m\x1b[4h");
    }
    std::string colours() {
        const std::string fg = "\x1b[38;5;" + std::to_string(random() % 256);
        return backgrounds ? fg + ";48;5;" + std::to_string(random() % 256) + "m" : fg + "m";
    }
    // The terminal's side, outside the frame's time.
    void advance() {
        std::string text;
        for (std::uint16_t y = 0; y < rows; ++y)
            text +=
                "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(random() % cols + 1) + "H" + colours() + piece;
        vt.feed(text);
    }
    std::expected<FrameCapture, RenderError> capture(FrameSnapshot& snapshot, RendererImages&) override {
        if (snapshot.rows != rows) TerminalFrameSource::prepareRows(snapshot, spare, cols, rows);
        TerminalFrameSource::update(snapshot, vt.t(), lastScreen, {}, &spare);
        return FrameCapture{};
    }
    static constexpr const char* piece = "漢字かなé\u0301ñ\u0303😀";
};

// The real font grid (JetBrains Mono, Noto Color Emoji and a CJK face through fontconfig,
// FreeType and HarfBuzz), one per run of the benchmark, its atlases as large as a GPU's.
std::shared_ptr<SharedGlyphGrid> realFontGrid() {
    static font::SharedGridSet set{quorrel::testsupport::privateFonts().builtin};
    auto grid = SharedGlyphGrid::fromSet(set, font::FontDerivedConfig{}, font::FontSize{12, 72, 72}, {});
    if (!grid) return nullptr;
    (*grid)->setMaxAtlasSize(8192);
    return *grid;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Whole frames of the app's largest window: 4000 × 3400 pixels, 530 × 235 cells of 7 × 14
// (the padding holds the rest), every row changed in every frame; with backgrounds 1 every
// cell has a background colour of its own, with real_fonts 1 the glyphs come from the real
// fonts (their own cell size) in place of the fake grid. Reported: ms per frame,
// split into the frame update (capture and cell build) and the draw with its read-back, and
// the CPU time of all threads per frame; with points 0 the glyphs are drawn as quads; with cpu 1
// the frames are painted on the CPU where the device rasterizes in software (the app's way),
// with cpu 0 always by the GPU's pipeline.
void BM_WholeFramesWideText(benchmark::State& state) {
    auto device = GpuDevice::create();
    if (!device) {
        state.SkipWithError("no EGL/OpenGL device");
        return;
    }
    constexpr std::uint16_t cols = 530, rows = 235;
    std::shared_ptr<GlyphGrid> grid = std::make_shared<FakeGrid>(7, 14);
    if (state.range(1) != 0) grid = realFontGrid();
    if (!grid) {
        state.SkipWithError("no real font grid");
        return;
    }
    const font::GridMetrics m = grid->metrics();
    // The padding takes what the cells leave of the window.
    const std::uint32_t padX = (std::max<std::uint32_t>(4000, cols * m.cellWidth) - cols * m.cellWidth) / 2;
    const std::uint32_t padY = (std::max<std::uint32_t>(3400, rows * m.cellHeight) - rows * m.cellHeight) / 2;
    Renderer renderer(grid, std::make_shared<RendererConfig>(),
                      RendererSize{cols * m.cellWidth + 2 * padX, rows * m.cellHeight + 2 * padY, m.cellWidth,
                                   m.cellHeight, padY, padY, padX, padX});
    auto backend = std::make_unique<GpuBackend>(std::move(*device));
    backend->glyphPoints = state.range(2) != 0;
    backend->plainFramesOnCpu = state.range(3) != 0;
    renderer.attachGpu(std::move(backend));
    std::size_t frames = 0;
    renderer.host.present = [&](FrameRef f) {
        if (frames++ == 3 && getenv("DUMP")) {
            FILE* o = fopen(getenv("DUMP"), "wb");
            fwrite(f->pixels.data(), 1, f->pixels.size(), o);
            fclose(o);
        }
    };
    WideTextSource source(cols, rows, state.range(0) != 0);
    (void)renderer.updateFrame(source, true);
    (void)renderer.renderNow(true);
    double updateSeconds = 0, drawSeconds = 0;
    // The CPU time of every thread, the rasterizer's included: the work a frame takes, which
    // the machine's load does not change as it changes the wall time.
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        source.advance();
        const auto t0 = std::chrono::steady_clock::now();
        (void)renderer.updateFrame(source, true);
        const auto t1 = std::chrono::steady_clock::now();
        (void)renderer.renderNow(true);
        const auto t2 = std::chrono::steady_clock::now();
        updateSeconds += std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["update_ms"] = updateSeconds * 1000 / n;
    state.counters["draw_readback_ms"] = drawSeconds * 1000 / n;
    state.counters["all_threads_cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000 / n;
    state.counters["frames"] = double(frames);
    renderer.releaseIdleSurfaces();
    renderer.attachGpu(nullptr);
}
BENCHMARK(BM_WholeFramesWideText)
    ->ArgNames({"backgrounds", "real_fonts", "points", "cpu"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1}, {1}})
    ->Args({0, 1, 1, 0})
    ->Args({1, 1, 1, 0})
    ->Args({0, 1, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

// The CPU side of those frames with the real fonts and no GPU: the capture (the copy of the
// rows) and the cell build (runs, shaping and glyph lookups of every cell) timed apart, per
// frame, with the CPU time of all threads; with helpers 0 every row is built on one thread.
void BM_CellBuildWideTextRealFonts(benchmark::State& state) {
    auto grid = realFontGrid();
    if (!grid) {
        state.SkipWithError("no real font grid");
        return;
    }
    constexpr std::uint16_t cols = 530, rows = 235;
    RendererConfig config;
    Uniforms uniforms;
    CellBuilder builder;
    LinkCellSet links;
    builder.uniforms = &uniforms;
    builder.grid = grid.get();
    builder.config = &config;
    builder.metrics = grid->metrics();
    if (state.range(1) == 0) builder.helperThreads = 0;
    uniforms.cell_size = {float(builder.metrics.cellWidth), float(builder.metrics.cellHeight)};
    WideTextSource source(cols, rows, state.range(0) != 0);
    FrameSnapshot snapshot;
    RendererImages images;
    const auto frame = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        (void)source.capture(snapshot, images);
        const auto t1 = std::chrono::steady_clock::now();
        if (!builder.rebuildCells(snapshot, nullptr, RendererCursorStyle::block, true, links)) std::abort();
        snapshot.redraw = RedrawState::none;
        grid->endFrame();
        return std::pair(std::chrono::duration<double>(t1 - t0).count(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    };
    frame();
    double captureSeconds = 0, buildSeconds = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        source.advance();
        const auto [capture, build] = frame();
        captureSeconds += capture;
        buildSeconds += build;
        state.SetIterationTime(capture + build);
    }
    const double n = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["capture_ms"] = captureSeconds * 1000 / n;
    state.counters["build_ms"] = buildSeconds * 1000 / n;
    state.counters["all_threads_cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000 / n;
    state.counters["text_cells"] = double(builder.cells.textCount());
}
BENCHMARK(BM_CellBuildWideTextRealFonts)
    ->ArgNames({"backgrounds", "helpers"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

// The frame update's copy (the part under the terminal mutex) of a 499 x 199 screen whose
// every cell is a cluster of two code points, each under a link when the second argument
// is 1, plain letters when the first is 0. With the third argument 1 every copy is a
// snapshot's first (its row buffers made beforehand, as a capture makes them without the
// mutex); with 0 the same snapshot is copied again whole.
void BM_ViewportCopyUnderTheMutex(benchmark::State& state) {
    const bool clusters = state.range(0) != 0, links = state.range(1) != 0, first = state.range(2) != 0;
    constexpr std::uint16_t cols = 499, rows = 199;
    quorrel::testing::Vt vt(cols, rows);
    std::string text = links ? "\x1b]8;;https://example.com/a\x1b\\" : "";
    for (std::size_t i = 0; i < std::size_t(cols) * rows; ++i) text += clusters ? "e\xcc\x81" : "e";
    vt.feed(text);
    FrameSnapshot snapshot;
    std::vector<SnapshotRow> spare;
    const void* lastScreen = nullptr;
    for (auto _ : state) {
        if (first) {
            snapshot = FrameSnapshot{};
            spare.clear();
            lastScreen = nullptr;
            TerminalFrameSource::prepareRows(snapshot, spare, cols, rows);
        }
        snapshot.redraw = RedrawState::full;
        const auto t0 = std::chrono::steady_clock::now();
        TerminalFrameSource::update(snapshot, vt.t(), lastScreen, {}, &spare);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * cols * rows);
}
BENCHMARK(BM_ViewportCopyUnderTheMutex)
    ->ArgNames({"clusters", "links", "first"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
