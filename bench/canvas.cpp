// Canvas costs: sprite-sized fills and strokes, and compositor throughput.
#include "canvas/Canvas.h"

#include <benchmark/benchmark.h>

#include <memory_resource>
#include <numbers>
#include <vector>

namespace {

using namespace quorrel::canvas;

// Full coverage in alpha8, the same pixel format as the surfaces that the fill and stroke
// benchmarks draw on.
const CanvasPattern kInk = CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8});

// The argument is the width and the height is twice that: 10 gives a 10x20 surface and a circle of
// radius 4 around (5, 10). The surface is made once, outside the timed loop, while building the
// canvas and its path counts towards each pass.
void SpriteCircleFill(benchmark::State& state) {
    const int w = int(state.range(0)), h = 2 * w;
    auto* heap = std::pmr::new_delete_resource();
    CanvasSurface s = CanvasSurface::initPixel(heap, w, h, Pixel{0, PixelFormat::alpha8}).value();
    for (auto _ : state) {
        Canvas c(heap, s);
        c.antiAliasMode = AntiAliasMode::sparse;
        c.pattern = kInk;
        (void)Canvas::arc(c.sink(), c.path.transform, true, w / 2.0, h / 2.0, w / 2.5, 0, 2 * std::numbers::pi, 0.1);
        (void)c.closePath();
        // Consuming the result keeps the compiler from dropping the fill as unused work.
        benchmark::DoNotOptimize(c.fill());
        c.deinit();
    }
    s.deinit(heap);
}
BENCHMARK(SpriteCircleFill)->Arg(10)->Arg(20);

void SpriteArcStroke(benchmark::State& state) {
    const int w = int(state.range(0)), h = 2 * w;
    auto* heap = std::pmr::new_delete_resource();
    CanvasSurface s = CanvasSurface::initPixel(heap, w, h, Pixel{0, PixelFormat::alpha8}).value();
    for (auto _ : state) {
        Canvas c(heap, s);
        c.antiAliasMode = AntiAliasMode::sparse;
        c.pattern = kInk;
        c.lineWidth = w / 5.0;
        c.lineCap = LineCap::round;
        (void)c.moveTo(w / 2.0, 0);
        (void)Canvas::arc(c.sink(), c.path.transform, true, w, h / 2.0, w / 2.0, std::numbers::pi,
                          1.5 * std::numbers::pi, 0.1);
        benchmark::DoNotOptimize(c.stroke());
        c.deinit();
    }
    s.deinit(heap);
}
BENCHMARK(SpriteArcStroke)->Arg(10)->Arg(20);

// Dashed strokes cost what the surface shows: a line of 1.2e7 px across a
// 64x16 surface, and a short line with dashes far below a pixel.
void DashedStroke(benchmark::State& state) {
    // Argument 0 cuts 1.2e7 px into 6 million lengths of 2 px, of which the 64 px surface spans
    // 32. Argument 1 cuts 14 px into 14 million lengths of 1e-6 px.
    const bool tiny = state.range(0) != 0;
    auto* heap = std::pmr::new_delete_resource();
    CanvasSurface s = CanvasSurface::initPixel(heap, 64, 16, Pixel{0, PixelFormat::alpha8}).value();
    const std::vector<double> dashes = tiny ? std::vector<double>{1e-6, 1e-6} : std::vector<double>{2};
    const std::vector<PathNode> path = tiny
                                           ? std::vector<PathNode>{PathNode::moveTo(25, 8), PathNode::lineTo(39, 8)}
                                           : std::vector<PathNode>{PathNode::moveTo(-6e6, 8), PathNode::lineTo(6e6, 8)};
    StrokeOptions o;
    o.antiAliasMode = AntiAliasMode::sparse;
    o.dashes = dashes;
    for (auto _ : state) benchmark::DoNotOptimize(Rasterizer::stroke(heap, s, kInk, path, o));
    s.deinit(heap);
}
BENCHMARK(DashedStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Applies a single compositing step to a row of 1024 pixels; the arguments are the operator and
// the precision, cast from their integer values.
void CompositorRun(benchmark::State& state) {
    auto* heap = std::pmr::new_delete_resource();
    const int n = 1024;
    CanvasSurface s = CanvasSurface::initPixel(heap, n, 1, Pixel{0x80402010u, PixelFormat::abgr}).value();
    const CompositeOperator op = CompositeOperator(state.range(0));
    const CompositorPrecision precision = CompositorPrecision(state.range(1));
    const CompositorOperation steps[] = {
        {CompositorOperand{}, CompositorOperand::ofPixel(Pixel{0x80204060u, PixelFormat::abgr}), op}};
    for (auto _ : state) {
        Compositor::run(s.getStride(0, 0, n), steps, precision);
        // The loop takes no result from the run, so this makes its pixel writes count as observed.
        benchmark::ClobberMemory();
    }
    // Counts pixels as items, so the report shows pixels per second.
    state.SetItemsProcessed(state.iterations() * n);
    s.deinit(heap);
}
// Each pair is operator, then precision, in the order the function reads them; only src_over runs
// at both precisions.
BENCHMARK(CompositorRun)
    ->Args({int(CompositeOperator::src_over), 0})
    ->Args({int(CompositeOperator::src_over), 1})
    ->Args({int(CompositeOperator::overlay), 0})
    ->Args({int(CompositeOperator::soft_light), 1});

}  // namespace

BENCHMARK_MAIN();
