// Plain frames painted on the CPU against the same frames drawn by the GPU's pipeline: random
// coverage and colour atlases, glyphs of every size reaching past their cells and the window,
// translucent text, the cursor's colour, runs of cell backgrounds and padding, whole and in
// part; and a glyph record pointing past its atlas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/renderer/GpuTestSupport.h"

using namespace renderer_test;
using namespace quorrel;

namespace {

// Atlases of random texels; nothing is ever rendered into them.
class RandomAtlasGrid final : public GlyphGrid {
public:
    static constexpr std::uint32_t size = 64;
    explicit RandomAtlasGrid(std::mt19937& random) : gray(size * size), color(size * size * 4) {
        for (auto& t : gray) t = std::uint8_t(random() % 3 == 0 ? 0 : random());
        for (std::size_t i = 0; i < size * size; ++i) {
            const std::uint8_t a = std::uint8_t(random() % 4 == 0 ? 255 : random());
            // Each colour channel is drawn from 0 to a, as premultiplied texels need: a = 255
            // gives modulus 256, a = 0 gives modulus 1 and so a channel of 0.
            for (int c = 0; c < 3; ++c) color[i * 4 + std::size_t(c)] = std::uint8_t(random() % (a + 1u));
            color[i * 4 + 3] = a;
        }
    }
    font::GridMetrics metrics() const override { return {}; }
    std::expected<GlyphRender, RenderError> renderGlyph(std::uint16_t, std::uint32_t, const RenderOptions&) override {
        return std::unexpected(RenderError::GlyphNotFound);
    }
    std::expected<std::optional<GlyphRender>, RenderError> renderCodepoint(std::uint32_t,
                                                                           const RenderOptions&) override {
        return std::optional<GlyphRender>{};
    }
    std::expected<std::size_t, RenderError> runs(const RunRowInput&, std::vector<TextRun>&) override { return 0; }
    std::expected<std::vector<ShapedCell>, RenderError> shape(const TextRun&) override {
        return std::vector<ShapedCell>{};
    }
    void withAtlases(const std::function<void(const AtlasView&, const AtlasView&)>& read) override {
        read(AtlasView{gray.data(), size, modified, AtlasFormat::grayscale},
             AtlasView{color.data(), size, modified, AtlasFormat::bgra});
    }
    std::vector<std::uint8_t> gray, color;
    std::uint64_t modified = 1;
};

struct RandomScene {
    static constexpr std::uint16_t cols = 23, rows = 9;
    static constexpr std::uint32_t cellW = 7, cellH = 13, pad = 5;
    // 23 * 7 + 10 = 171 wide and 9 * 13 + 11 = 128 high. The extra pixel in the height is the pad
    // + 1 handed to setGeometry, so the paddings are not all equal.
    static constexpr std::uint32_t width = cols * cellW + 2 * pad, height = rows * cellH + 2 * pad + 1;
    // A fixed seed gives the same scene on each run. It must be declared before grid, whose
    // constructor draws from it, since members are initialised in declaration order.
    std::mt19937 random{7};
    RandomAtlasGrid grid{random};
    Uniforms uniforms;
    RendererCells cells;
    RendererImages images;
    std::optional<RendererImage> background;
    FrameInputs inputs;

    RandomScene() {
        EXPECT_TRUE(cells.resize(cols, rows).has_value());
        uniforms.bg_color = {10, 20, 30, 255};
        setGeometry(uniforms, RendererSize{width, height, cellW, cellH, pad, pad, pad + 1, pad}, cols, rows);
        uniforms.cursor_pos = {4, 2};
        uniforms.cursor_color = {250, 0, 250, 255};
        uniforms.cursor_wide = true;
        // The inputs point at this object's own members, so a later fill() shows in the next draw
        // without setting them again, and the scene must not be copied or moved.
        inputs = FrameInputs{&uniforms, &cells, &images, &background, {}, 0, &grid, width, height};
        fill();
    }
    std::uint8_t byte() { return std::uint8_t(random()); }
    std::uint32_t below(std::uint32_t n) { return std::uint32_t(random() % n); }
    TextCell glyph(std::uint16_t x, std::uint16_t y) {
        TextCell t;
        t.atlas = random() % 4 == 0 ? 1 : 0;
        // Up to 16 x 20 against a cell of 7 x 13, so glyphs can cover their neighbours. The
        // position below leaves room for the size: a glyph 16 wide starts at 47 at most and ends
        // at 63, inside the 64 texels.
        t.glyph_size = {1 + below(16), 1 + below(20)};
        t.glyph_pos = {below(RandomAtlasGrid::size - t.glyph_size[0]), below(RandomAtlasGrid::size - t.glyph_size[1])};
        t.bearings = {std::int16_t(int(random() % 9) - 4), std::int16_t(int(random() % 24) - 4)};
        t.grid_pos = {x, y};
        t.color = {byte(), byte(), byte(), std::uint8_t(random() % 3 == 0 ? byte() : 255)};
        t.bools = random() % 8 == 0 ? textIsCursor : 0;
        return t;
    }
    void fill() {
        // Rows are filled by appending, so the old records go first. The generator runs on between
        // calls, so a second fill() gives other cells than the first.
        for (auto& list : cells.text) list.clear();
        for (std::uint16_t y = 0; y < rows; ++y)
            for (std::uint16_t x = 0; x < cols; ++x) {
                // A background is fully opaque or fully clear and never between: a partly clear
                // one would send the frame to the GPU's pipeline even with plainFramesOnCpu set.
                cells.bgAt(x, y) = random() % 3 == 0 ? BgCell{byte(), byte(), byte(), 255} : BgCell{0, 0, 0, 0};
                if (random() % 5 != 0) cells.row(y).push_back(glyph(x, y));
            }
        cells.underText().push_back(glyph(4, 2));
        cells.overText().push_back(glyph(4, 2));
        // Past each edge of the window.
        cells.row(0).push_back(glyph(0, 0));
        // The first cell starts at x = 5, so a bearing of -9 puts the glyph's left edge at -4,
        // outside the window.
        cells.row(0).back().bearings = {-9, 30};
        cells.row(rows - 1).push_back(glyph(cols - 1, rows - 1));
        // The last cell starts at 5 + 22 * 7 = 159 and the bearing moves the glyph to 165, so one
        // wider than 6 pixels runs past the right edge at 171.
        cells.row(rows - 1).back().bearings = {6, -8};
    }
};

// Per channel, a rounding step at most.
void expectClose(const Frame& gpu, const Frame& cpu, const FrameRect& where) {
    // The sizes are checked first because both frames are read at the same coordinates. A failed
    // ASSERT leaves only this helper, at the first pixel that differs; the calling test goes on.
    ASSERT_EQ(gpu.width, cpu.width);
    ASSERT_EQ(gpu.height, cpu.height);
    for (std::int32_t y = where.top; y < where.bottom; ++y)
        for (std::int32_t x = where.left; x < where.right; ++x) {
            const std::uint8_t *g = gpu.at(std::uint32_t(x), std::uint32_t(y)),
                               *c = cpu.at(std::uint32_t(x), std::uint32_t(y));
            for (int i = 0; i < 4; ++i)
                ASSERT_LE(std::abs(int(g[i]) - int(c[i])), 1)
                    << "pixel " << x << "," << y << " channel " << i << ": gpu " << int(g[i]) << " cpu " << int(c[i]);
        }
}

}  // namespace

TEST_F(GpuTest, APlainFramePaintedOnTheCpuIsTheFrameTheGpuDraws) {
    RandomScene s;
    const FrameRect all{0, 0, std::int32_t(s.width), std::int32_t(s.height)};
    backend->plainFramesOnCpu = false;
    auto gpuWhole = drawOnce(s.inputs);
    ASSERT_TRUE(gpuWhole);
    backend->plainFramesOnCpu = true;
    ++backend->targetGeneration;
    auto cpuWhole = drawOnce(s.inputs);
    ASSERT_TRUE(cpuWhole);
    EXPECT_EQ(backend->copyCounts().paintedFrames, 1u);
    expectClose(*gpuWhole, *cpuWhole, all);

    // In part: two changed rectangles over the frame before, on each side.
    FrameRegion changed;
    changed.add(FrameRect{3, 0, 40, 30});
    changed.add(FrameRect{60, 50, std::int32_t(s.width), 90});
    s.fill();
    s.inputs.damage = FrameDamage{.full = false, .region = changed};
    backend->plainFramesOnCpu = false;
    ++backend->targetGeneration;
    // The region stays in place while full is set for the base frame; clearing full below brings
    // the two rectangles back into force.
    s.inputs.damage.full = true;
    auto gpuBase = drawOnce(s.inputs);  // the GPU's own chain
    ASSERT_TRUE(gpuBase);
    // This changes cells over the whole window while the damage names only two rectangles, so a
    // draw that strayed outside them would show in the last loop.
    s.fill();
    s.inputs.damage.full = false;
    auto gpuPart = drawOnce(s.inputs);
    backend->plainFramesOnCpu = true;
    auto cpuPart = drawOnce(s.inputs);  // over the GPU's frame, only the changed pixels
    ASSERT_TRUE(gpuPart && cpuPart);
    EXPECT_FALSE(backend->lastDrawn().covers(s.width, s.height));
    expectClose(*gpuPart, *cpuPart, all);
    for (std::int32_t y = 0; y < std::int32_t(s.height); ++y)
        for (std::int32_t x = 0; x < std::int32_t(s.width); ++x) {
            const bool inside = std::any_of(changed.begin(), changed.end(), [&](const FrameRect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            });
            if (inside) continue;
            // Compared exactly, without the rounding step expectClose allows: these pixels are
            // carried over from the base frame and not worked out again.
            ASSERT_EQ(std::memcmp(cpuPart->at(std::uint32_t(x), std::uint32_t(y)),
                                  gpuBase->at(std::uint32_t(x), std::uint32_t(y)), 4),
                      0)
                << "pixel " << x << "," << y << " outside the change";
        }
}

// A partly clear cell takes the GPU's pipeline, over the chain of frames painted on the CPU:
// only what it redraws is read back from the GPU's target, which the CPU's frames left behind.
TEST_F(GpuTest, AFrameTheCpuCannotPaintIsDrawnByTheGpuOverTheCpusFrames) {
    RandomScene s;
    const FrameRect all{0, 0, std::int32_t(s.width), std::int32_t(s.height)};
    ASSERT_TRUE(drawOnce(s.inputs));
    s.fill();
    ASSERT_TRUE(drawOnce(s.inputs));
    ASSERT_EQ(backend->copyCounts().paintedFrames, 2u);
    s.cells.bgAt(2, 1) = {200, 0, 0, 100};
    const std::int32_t left = s.pad + 2 * s.cellW, top = s.pad + s.cellH;
    s.inputs.damage = FrameDamage{.full = false, .region = FrameRegion{FrameRect{left, top, left + 7, top + 13}}};
    auto mixed = drawOnce(s.inputs);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(backend->copyCounts().paintedFrames, 2u) << "a partly clear cell painted on the CPU";
    backend->plainFramesOnCpu = false;
    ++backend->targetGeneration;
    s.inputs.damage = FrameDamage{.full = true};
    auto gpu = drawOnce(s.inputs);
    ASSERT_TRUE(gpu);
    expectClose(*gpu, *mixed, all);
}

// A record whose rectangle lies partly past its atlas (a corrupt glyph) paints the texels that
// are in it and reads nothing past it.
TEST_F(GpuTest, AGlyphPastItsAtlasPaintsOnlyTheTexelsInIt) {
    RandomScene s;
    for (auto& list : s.cells.text) list.clear();
    TextCell t = s.glyph(1, 1);
    t.atlas = 1;
    // From (62, 61) in a 64 x 64 atlas, a 9 x 9 glyph has only 2 x 3 texels inside.
    t.glyph_pos = {RandomAtlasGrid::size - 2, RandomAtlasGrid::size - 3};
    t.glyph_size = {9, 9};
    t.bearings = {0, 0};
    s.cells.row(1).push_back(t);
    t.atlas = 0;
    // Row 4294967275: multiplied by the atlas width it no longer fits in 32 bits, so a bounds
    // check made on a wrapped product could miss it.
    t.glyph_pos = {5, ~0u - 20};
    s.cells.row(1).push_back(t);
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    // The probe 5 pixels in lies within the 9 x 9 glyph but beyond its 2 x 3 real texels. The
    // expected colour is bg_color, so the cell under the probe must have no background of its own.
    const std::uint32_t left = s.pad + s.cellW, top = s.pad + 2 * s.cellH;
    expectPixel(*frame, left + 5, top + 5, {10, 20, 30, 255}, "past the atlas: the background");
}
