// Frames drawn headless on the GPU and read back: background colour, cell
// backgrounds, glyphs, image placements and their layers, the background image.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "core/renderer/FakeGrid.h"
#include "core/renderer/GpuTestSupport.h"
#include "renderer/GpuDevice.h"
#include "renderer/GpuWarmup.h"

using namespace renderer_test;

namespace {

struct Scene {
    FakeGrid grid{8, 16};
    Uniforms uniforms;
    RendererCells cells;
    RendererImages images;
    std::optional<RendererImage> background;
    FrameInputs inputs;

    Scene(std::uint16_t cols, std::uint16_t rows) {
        EXPECT_TRUE(cells.resize(cols, rows).has_value());
        uniforms.cell_size = {8, 16};
        uniforms.grid_size = {cols, rows};
        uniforms.bg_color = {10, 20, 30, 255};
        setGeometry(uniforms, RendererSize{cols * 8u, rows * 16u, 8, 16, 0, 0, 0, 0}, cols, rows);
        inputs = FrameInputs{&uniforms, &cells, &images, &background, {}, 0, &grid, cols * 8u, rows * 16u};
    }

    TextCell glyph(std::uint32_t cp, std::uint16_t x, std::uint16_t y, std::array<std::uint8_t, 4> color) {
        auto r = grid.renderGlyph(0, cp, RenderOptions{grid.metrics()});
        EXPECT_TRUE(r.has_value());
        TextCell t;
        t.glyph_pos = {r->glyph.atlasX, r->glyph.atlasY};
        t.glyph_size = {r->glyph.width, r->glyph.height};
        t.bearings = {std::int16_t(r->glyph.offsetX), std::int16_t(r->glyph.offsetY)};
        t.grid_pos = {x, y};
        t.color = color;
        return t;
    }
};

}  // namespace

TEST_F(GpuTest, BackgroundCellsAndGlyphsLandOnTheirCells) {
    Scene s(4, 2);
    s.cells.bgAt(1, 0) = {200, 0, 0, 255};
    s.cells.row(1).push_back(s.glyph('A', 2, 1, {0, 255, 0, 255}));
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 32u);
    ASSERT_EQ(frame->height, 32u);
    expectPixel(*frame, 3, 3, {10, 20, 30, 255}, "screen background");
    expectPixel(*frame, 12, 8, {200, 0, 0, 255}, "cell (1,0) background");
    // The fake glyph is a box inset by one pixel from the left, two from the top.
    expectPixel(*frame, 20, 16 + 8, {0, 255, 0, 255}, "glyph body in cell (2,1)");
    expectPixel(*frame, 16, 16 + 8, {10, 20, 30, 255}, "glyph's left inset");
}

// Every field of a glyph's record reaches the pixels: a column past 255 and a bearing that
// moves the glyph left into the cell before it.
TEST_F(GpuTest, AGlyphLandsWhereItsRecordPlacesIt) {
    Scene s(260, 1);
    TextCell t = s.glyph('A', 257, 0, {0, 255, 0, 255});
    t.bearings[0] = std::int16_t(t.bearings[0] - 3);
    s.cells.row(0).push_back(t);
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    const std::uint32_t left = 257 * 8 + std::uint32_t(t.bearings[0]), right = left + t.glyph_size[0];
    const std::uint32_t middle = 16 - std::uint32_t(t.bearings[1]) + t.glyph_size[1] / 2;
    expectPixel(*frame, left, middle, {0, 255, 0, 255}, "the glyph's first column");
    expectPixel(*frame, right - 1, middle, {0, 255, 0, 255}, "the glyph's last column");
    expectPixel(*frame, left - 1, middle, {10, 20, 30, 255}, "left of the glyph");
    expectPixel(*frame, right, middle, {10, 20, 30, 255}, "right of the glyph");
}

TEST_F(GpuTest, PaddingTakesTheEdgeCellsOnlyWhereExtended) {
    Scene s(2, 1);
    s.cells.bgAt(0, 0) = {0, 0, 250, 255};
    s.cells.bgAt(1, 0) = {0, 0, 250, 255};
    setGeometry(s.uniforms, RendererSize{16 + 8, 16 + 8, 8, 16, 4, 4, 4, 4}, 2, 1);
    s.inputs.width = s.inputs.height = 24;
    auto plain = drawOnce(s.inputs);
    ASSERT_TRUE(plain);
    expectPixel(*plain, 1, 10, {10, 20, 30, 255}, "left padding, not extended");
    expectPixel(*plain, 8, 10, {0, 0, 250, 255}, "inside the grid");
    s.uniforms.padding_extend = padExtendLeft | padExtendUp;
    auto extended = drawOnce(s.inputs);
    ASSERT_TRUE(extended);
    expectPixel(*extended, 1, 10, {0, 0, 250, 255}, "left padding, extended");
    expectPixel(*extended, 8, 1, {0, 0, 250, 255}, "top padding, extended");
    expectPixel(*extended, 22, 10, {10, 20, 30, 255}, "right padding, not extended");
}

TEST_F(GpuTest, BlockCursorRecolorsTheTextUnderIt) {
    Scene s(3, 1);
    s.cells.row(0).push_back(s.glyph('x', 1, 0, {255, 255, 255, 255}));
    s.uniforms.cursor_pos = {1, 0};
    s.uniforms.cursor_color = {255, 0, 255, 255};
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    expectPixel(*frame, 12, 8, {255, 0, 255, 255}, "text under the cursor");
}

TEST_F(GpuTest, MinimumContrastLiftsTextAgainstItsCell) {
    Scene s(1, 1);
    s.cells.bgAt(0, 0) = {0, 0, 0, 255};
    s.cells.row(0).push_back(s.glyph('x', 0, 0, {20, 20, 20, 255}));
    s.uniforms.min_contrast = 3;
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    expectPixel(*frame, 4, 8, {255, 255, 255, 255}, "dark text on black becomes white");
    s.cells.row(0).back().bools = textNoMinContrast;
    auto exempt = drawOnce(s.inputs);
    ASSERT_TRUE(exempt);
    expectPixel(*exempt, 4, 8, {20, 20, 20, 255}, "a record that opts out keeps its colour");
}

TEST_F(GpuTest, ImagePlacementsDrawInTheirLayers) {
    Scene s(4, 2);
    s.cells.bgAt(0, 0) = {0, 200, 0, 255};
    s.cells.bgAt(2, 0) = {0, 200, 0, 255};
    PixelData red{std::vector<std::uint8_t>(4 * 4 * 4, 0), 4, 4, ImageFormat::rgba};
    for (std::size_t i = 0; i < 16; ++i) red.bytes[i * 4] = 255, red.bytes[i * 4 + 3] = 255;
    s.images.map.emplace(RendererImageKey{7, 0}, RendererImage::makePending(red));
    // Over the text at cell 0; under the cell backgrounds at cell 2.
    s.images.placements.push_back(GpuImagePlacement{7, 0, 0, 0, 5, 8, 16, 0, 0, 0, 0, 4, 4});
    s.images.placements.push_back(GpuImagePlacement{7, 0, 2, 0, belowBackgroundZ - 1, 8, 16, 0, 0, 0, 0, 4, 4});
    s.images.sortIntoLayers();
    EXPECT_EQ(s.images.belowBackgroundEnd, 1u);
    EXPECT_EQ(s.images.belowTextEnd, 1u);
    auto frame = drawWithImagesUp(s.inputs);
    ASSERT_TRUE(frame);
    EXPECT_EQ(s.images.map.at(RendererImageKey{7, 0}).state(), RendererImageState::ready);
    expectPixel(*frame, 4, 8, {255, 0, 0, 255}, "z 5 covers the cell background");
    expectPixel(*frame, 20, 8, {0, 200, 0, 255}, "z below backgrounds is hidden by the cell");
}

// Placements of one image in a row go as one draw: each still lands on its own cell, and
// where they overlap the later one is on top, as with a draw each.
TEST_F(GpuTest, ARunOfOneImagesPlacementsLandsEachOnItsCellInOrder) {
    Scene s(6, 1);
    const auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        PixelData d{{}, 4, 4, ImageFormat::rgba};
        for (int i = 0; i < 16; ++i) d.bytes.insert(d.bytes.end(), {r, g, b, 255});
        return d;
    };
    s.images.map.emplace(RendererImageKey{7, 0}, RendererImage::makePending(solid(255, 0, 0)));
    s.images.map.emplace(RendererImageKey{8, 0}, RendererImage::makePending(solid(0, 0, 255)));
    const auto at = [](std::uint32_t image, std::int32_t x, std::uint32_t width) {
        return GpuImagePlacement{image, 0, x, 0, 5, width, 16, 0, 0, 0, 0, 4, 4};
    };
    // Red on cells 0, 1 and 2 (cell 2 under a wide blue one), blue over cells 2 and 3, red on 4.
    s.images.placements = {at(7, 0, 8), at(7, 1, 8), at(7, 2, 8), at(8, 2, 16), at(7, 4, 8)};
    s.images.sortIntoLayers();
    auto frame = drawWithImagesUp(s.inputs);
    ASSERT_TRUE(frame);
    expectPixel(*frame, 4, 8, {255, 0, 0, 255}, "the run's first");
    expectPixel(*frame, 12, 8, {255, 0, 0, 255}, "the run's second");
    expectPixel(*frame, 20, 8, {0, 0, 255, 255}, "the run's last, under the next image");
    expectPixel(*frame, 28, 8, {0, 0, 255, 255}, "the other image");
    expectPixel(*frame, 36, 8, {255, 0, 0, 255}, "a run of one after it");
    expectPixel(*frame, 44, 8, {10, 20, 30, 255}, "nothing placed");
}

TEST_F(GpuTest, BackgroundImageReplacesTheBackgroundColour) {
    Scene s(2, 1);
    PixelData blue{std::vector<std::uint8_t>{0, 0, 255, 255}, 1, 1, ImageFormat::rgba};
    s.background = RendererImage::makePending(blue);
    s.inputs.backgroundRecord = BgImageRecord{1.0f, 2 << 4};  // stretch
    s.inputs.backgroundGeneration = 1;
    auto frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    expectPixel(*frame, 3, 3, {0, 0, 255, 255}, "stretched background image");
    s.background->markForUnload();
    auto after = drawOnce(s.inputs);
    ASSERT_TRUE(after);
    EXPECT_FALSE(s.background.has_value());
    expectPixel(*after, 3, 3, {10, 20, 30, 255}, "background colour once the image is unloaded");
}

// A background image shown at its own size keeps its top row at the top, in the corner its
// position names.
TEST_F(GpuTest, ABackgroundImageLandsInItsCornerTheRightWayUp) {
    // Red, green over blue, white.
    const PixelData image{std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255},
                          2, 2, ImageFormat::rgba};
    struct Case {
        const char* name;
        std::uint8_t position;
        std::uint32_t left, top;  // where the image's top left pixel lands
        std::uint32_t outsideX, outsideY;
    };
    for (const Case& c : {Case{"top left", 0, 0, 0, 15, 15}, Case{"bottom right", 8, 14, 14, 0, 0}}) {
        Scene s(2, 1);
        s.background = RendererImage::makePending(image);
        s.inputs.backgroundRecord = BgImageRecord{1.0f, std::uint8_t(c.position | 3 << 4)};  // at its own size
        s.inputs.backgroundGeneration = 1;
        auto frame = drawOnce(s.inputs);
        ASSERT_TRUE(frame) << c.name;
        expectPixel(*frame, c.left, c.top, {255, 0, 0, 255}, std::string(c.name) + ": top left");
        expectPixel(*frame, c.left + 1, c.top, {0, 255, 0, 255}, std::string(c.name) + ": top right");
        expectPixel(*frame, c.left, c.top + 1, {0, 0, 255, 255}, std::string(c.name) + ": bottom left");
        expectPixel(*frame, c.left + 1, c.top + 1, {255, 255, 255, 255}, std::string(c.name) + ": bottom right");
        expectPixel(*frame, c.outsideX, c.outsideY, {10, 20, 30, 255}, std::string(c.name) + ": outside the image");
    }
}

// Once the surface closes, the backend starts no frame and finishes none of those in flight:
// nobody will see them.
TEST_F(GpuTest, AStoppedBackendStartsAndFinishesNoFrame) {
    Scene s(4, 2);
    backend->plainFramesOnCpu = false;  // a plain frame painted on the CPU is never in flight
    std::atomic<bool> stop{false};
    backend->stop = &stop;
    int presented = 0;
    backend->present = [&](FrameRef) { ++presented; };
    ASSERT_TRUE(backend->draw(s.inputs, false).has_value());
    EXPECT_TRUE(backend->framesInFlight());
    stop = true;
    backend->collect(true);
    EXPECT_EQ(presented, 0) << "a frame in flight was finished after the stop";
    ASSERT_TRUE(backend->draw(s.inputs, true).has_value());
    EXPECT_EQ(presented, 0) << "a frame was drawn after the stop";
    backend->dropFrames();
    EXPECT_FALSE(backend->framesInFlight());
}

// An image larger than one frame uploads is prepared off the drawing thread and then goes up a
// band of rows per frame: until all of it is up it is not drawn, and every frame meanwhile shows
// the rest of the screen.
TEST_F(GpuTest, ALargeImageGoesUpOverSeveralFrames) {
    Scene s(512, 160);  // 4096x2560 pixels: the image's part on and around it is 50 MiB of rgba
    s.cells.bgAt(3, 1) = {0, 200, 0, 255};
    const std::uint32_t side = 4096;
    auto rgb = std::make_shared<std::vector<std::uint8_t>>(std::size_t(side) * side * 3, 0);
    for (std::size_t i = 0; i < rgb->size(); i += 3) (*rgb)[i] = 255;
    PixelData red{{}, side, side, ImageFormat::rgb, rgb};
    s.images.map.emplace(RendererImageKey{7, 0}, RendererImage::makePending(std::move(red)));
    // Shown at its own size: nothing to scale, only to convert.
    s.images.placements.push_back(GpuImagePlacement{7, 0, 0, 0, 5, side, side, 0, 0, 0, 0, side, side});
    s.images.sortIntoLayers();
    const RendererImage& image = s.images.map.at(RendererImageKey{7, 0});

    FrameRef frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(backend->imagesPreparing());
    EXPECT_FALSE(backend->preparedImagesWaiting());
    expectPixel(*frame, 4, 8, {10, 20, 30, 255}, "not shown while being prepared");
    expectPixel(*frame, 28, 24, {0, 200, 0, 255}, "the cells drawn all the same");
    frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(backend->imagesPreparing()) << "a frame never waits for the preparer";
    ASSERT_EQ(backend->imagePreparer().runPending(), 1u);
    EXPECT_TRUE(backend->preparedImagesWaiting());

    int frames = 0;
    while (true) {
        frame = drawOnce(s.inputs);
        ASSERT_TRUE(frame);
        ++frames;
        if (!backend->uploadsPending()) break;
        EXPECT_EQ(image.texture(), nullptr) << "drawn before all of it was up";
        expectPixel(*frame, 4, 8, {10, 20, 30, 255}, "not shown while going up");
        ASSERT_LT(frames, 64);
    }
    EXPECT_GE(frames, 4);
    EXPECT_FALSE(backend->imagesPreparing());
    EXPECT_EQ(image.state(), RendererImageState::ready);
    EXPECT_EQ(rgb.use_count(), 2) << "kept shared, never copied, to prepare another part later";
    expectPixel(*frame, 4, 8, {255, 0, 0, 255}, "shown once up");
}

// On the preparer's own worker, with a context sharing the renderer's objects, the texture is
// made and written there; the drawing thread only takes it once its writes have landed, and the
// image shows as it would have from the drawing thread.
TEST_F(GpuTest, AnImageTextureMadeOnTheWorkerShowsOnceItHasLanded) {
    backend.reset();
    auto device = GpuDevice::create();
    ASSERT_TRUE(device);
    backend = std::make_unique<GpuBackend>(std::move(*device));
    Scene s(8, 4);
    const std::uint32_t side = 64;
    std::vector<std::uint8_t> quarters(std::size_t(side) * side * 3);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* p = &quarters[(std::size_t(y) * side + x) * 3];
            p[0] = x < side / 2 ? 255 : 0, p[1] = y < side / 2 ? 0 : 255, p[2] = 40;
        }
    s.images.map.emplace(RendererImageKey{5, 0},
                         RendererImage::makePending(PixelData{std::move(quarters), side, side, ImageFormat::rgb}));
    s.images.placements.push_back(GpuImagePlacement{5, 0, 0, 0, 5, side, side, 0, 0, 0, 0, side, side});
    s.images.sortIntoLayers();
    const RendererImage& image = s.images.map.at(RendererImageKey{5, 0});

    FrameRef frame = drawOnce(s.inputs);
    for (int frames = 0; image.texture() == nullptr; ++frames) {
        ASSERT_LT(frames, 1000);
        ASSERT_TRUE(frame);
        expectPixel(*frame, 10, 10, {10, 20, 30, 255}, "not drawn before it is up");
        ASSERT_TRUE(backend->imagesPreparing());
        while (!backend->preparedImagesWaiting()) std::this_thread::yield();
        frame = drawOnce(s.inputs);
    }
    ASSERT_TRUE(frame);
    EXPECT_FALSE(backend->uploadsPending()) << "no rows were left for frames to upload";
    expectPixel(*frame, 10, 10, {255, 0, 40, 255}, "top left");
    expectPixel(*frame, 50, 10, {0, 0, 40, 255}, "top right");
    expectPixel(*frame, 10, 50, {255, 255, 40, 255}, "bottom left");
    expectPixel(*frame, 50, 50, {0, 255, 40, 255}, "bottom right");
}

// An image shown smaller than it is goes up scaled to the pixels it covers, and a placement
// showing part of it still shows that part.
TEST_F(GpuTest, AnImageIsScaledToThePixelsItCoversOnScreen) {
    Scene s(4, 2);
    const std::uint32_t side = 2048;
    auto halves = std::make_shared<std::vector<std::uint8_t>>(std::size_t(side) * side * 4, 255);
    for (std::size_t i = 0; i < halves->size(); i += 4) {
        const bool left = (i / 4) % side < side / 2;
        (*halves)[i] = left ? 255 : 0, (*halves)[i + 1] = 0, (*halves)[i + 2] = left ? 0 : 255;
    }
    s.images.map.emplace(RendererImageKey{3, 0},
                         RendererImage::makePending(PixelData{{}, side, side, ImageFormat::rgba, halves}));
    // The whole image in 16x16 pixels at the top left; its right half in 8x16 at column 3.
    s.images.placements.push_back(GpuImagePlacement{3, 0, 0, 0, 5, 16, 16, 0, 0, 0, 0, side, side});
    s.images.placements.push_back(GpuImagePlacement{3, 0, 3, 0, 5, 8, 16, 0, 0, side / 2, 0, side / 2, side});
    s.images.sortIntoLayers();
    ASSERT_TRUE(drawOnce(s.inputs));
    backend->imagePreparer().runPending();
    FrameRef frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    const RendererImage& image = s.images.map.at(RendererImageKey{3, 0});
    ASSERT_NE(image.texture(), nullptr);
    EXPECT_EQ(image.texture()->width(), 16u) << "scaled to the largest size it is shown at";
    expectPixel(*frame, 3, 8, {255, 0, 0, 255}, "left half");
    expectPixel(*frame, 12, 8, {0, 0, 255, 255}, "right half");
    expectPixel(*frame, 25, 8, {0, 0, 255, 255}, "the part shown by the second placement");
    expectPixel(*frame, 30, 8, {0, 0, 255, 255}, "the part shown by the second placement, its right edge");

    // At its own size, mostly off the screen: only the part around the screen goes up.
    s.images.placements = {GpuImagePlacement{3, 0, -127, 0, 5, side, side, 0, 0, 0, 0, side, side}};
    frame = drawOnce(s.inputs);
    backend->imagePreparer().runPending();
    frame = drawOnce(s.inputs);
    ASSERT_TRUE(frame);
    ASSERT_NE(image.texture(), nullptr);
    EXPECT_LT(image.texture()->width(), 64u) << "the part around the screen, not the whole image";
    expectPixel(*frame, 3, 8, {255, 0, 0, 255}, "the last columns of the left half");
    expectPixel(*frame, 12, 8, {0, 0, 255, 255}, "the right half");
}

TEST_F(GpuTest, ZeroSizeDrawsNothing) {
    Scene s(2, 1);
    s.inputs.width = 0;
    int presented = 0;
    backend->present = [&](FrameRef) { ++presented; };
    EXPECT_TRUE(backend->draw(s.inputs, true).has_value());
    EXPECT_EQ(presented, 0);
    EXPECT_FALSE(backend->framesReady());
}

TEST_F(GpuTest, LinearBlendingDrawsTheSameOpaqueColours) {
    Scene s(3, 1);
    s.cells.bgAt(1, 0) = {200, 100, 50, 255};
    s.cells.row(0).push_back(s.glyph('A', 2, 0, {0, 200, 100, 255}));
    auto native = drawOnce(s.inputs);
    ASSERT_TRUE(native);
    backend->blending = AlphaBlending::linear;
    backend->pipelinesStale = true;
    ++backend->targetGeneration;
    s.uniforms.use_linear_blending = true;
    auto linear = drawOnce(s.inputs);
    ASSERT_TRUE(linear);
    for (auto* frame : {native.get(), linear.get()}) {
        expectPixel(*frame, 12, 8, {200, 100, 50, 255}, "opaque cell colour");
        expectPixel(*frame, 3, 3, {10, 20, 30, 255}, "screen background");
        expectPixel(*frame, 20, 8, {0, 200, 100, 255}, "opaque text colour");
    }
}

// Glyphs drawn as points give the pixels quads give: shaded and tall glyphs, bearings that
// move a glyph into the padding and the cell before, the last column and row, glyphs
// whose middles lie past the window's edges.
TEST_F(GpuTest, GlyphsAsPointsDrawWhatQuadsDraw) {
    if (backend->device().maxPointSize() <= 2 * 16) GTEST_SKIP() << "the device draws no points that large";
    constexpr std::uint16_t cols = 41, rows = 30;
    Scene s(cols, rows);
    s.grid.tallGlyphs.insert('T');
    setGeometry(s.uniforms, RendererSize{cols * 8 + 7, rows * 16 + 9, 8, 16, 5, 4, 4, 3}, cols, rows);
    s.inputs.width = cols * 8 + 7;
    s.inputs.height = rows * 16 + 9;
    const std::array<std::uint32_t, 5> codepoints{'A', 0x2592, 0x259A, 'T', 0x2584};
    for (std::uint16_t y = 0; y < rows; ++y)
        for (std::uint16_t x = 0; x < cols; ++x) {
            const std::uint32_t at = std::uint32_t(y) * cols + x;
            TextCell t = s.glyph(codepoints[at % codepoints.size()], x, y,
                                 {std::uint8_t(at * 37), std::uint8_t(at * 11), std::uint8_t(255 - at), 255});
            t.bearings[0] = std::int16_t(t.bearings[0] - std::int16_t(at % 3));
            t.bearings[1] = std::int16_t(t.bearings[1] + std::int16_t(at % 4));
            s.cells.row(y).push_back(t);
        }
    // Glyphs whose middles lie past the window's edges, each but the last with a part inside it.
    const auto past = [&](std::uint16_t x, std::uint16_t y, int dx, int dy) {
        TextCell t = s.glyph('A', x, y, {250, 240, 10, 255});
        t.bearings[0] = std::int16_t(t.bearings[0] + dx);
        t.bearings[1] = std::int16_t(t.bearings[1] + dy);
        s.cells.row(y).push_back(t);
    };
    past(cols - 1, 5, 10, 0);
    past(0, 7, -8, 0);
    past(3, rows - 1, 0, -14);
    past(6, 0, 0, 14);
    past(cols - 1, 9, 40, 0);  // wholly outside: nothing of it shows
    auto points = drawOnce(s.inputs);
    ASSERT_TRUE(points);
    backend->glyphPoints = false;
    ++backend->targetGeneration;  // drawn whole again
    auto quads = drawOnce(s.inputs);
    ASSERT_TRUE(quads);
    ASSERT_EQ(points->pixels.size(), quads->pixels.size());
    for (std::uint32_t y = 0; y < quads->height; ++y) {
        const std::size_t row = std::size_t(y) * quads->stride();
        for (std::uint32_t x = 0; x < quads->width; ++x)
            ASSERT_EQ(std::memcmp(points->pixels.data() + row + x * 4, quads->pixels.data() + row + x * 4, 4), 0)
                << "pixel " << x << "," << y;
    }
    expectPixel(*points, 3 + 8 * 5 + 2, 5 + 8, {185, 55, 250, 255}, "a glyph's body");
}

// A screen whose cells are all clear or opaque is drawn without blending (a clear and runs of
// cells, or one pass where padding takes the edge cells' colours); one partly clear cell
// brings back the blended passes. Both give the same pixels, padding included, in either
// blending and over a screen background that is itself partly clear.
TEST_F(GpuTest, UnblendedBackgroundsDrawWhatTheBlendedPassesDraw) {
    for (const bool linear : {false, true}) {
        for (const std::uint8_t screenAlpha : {255, 100, 0}) {
            for (const std::uint8_t extend : {0, padExtendLeft | padExtendDown}) {
                SCOPED_TRACE(testing::Message() << "linear " << linear << ", screen alpha " << int(screenAlpha)
                                                << ", extend " << int(extend));
                backend->blending = linear ? AlphaBlending::linear : AlphaBlending::native;
                backend->pipelinesStale = true;
                ++backend->targetGeneration;
                Scene s(4, 2);
                s.uniforms.use_linear_blending = linear;
                s.uniforms.bg_color = {10, 20, 30, screenAlpha};
                setGeometry(s.uniforms, RendererSize{4 * 8 + 6, 2 * 16 + 6, 8, 16, 3, 3, 3, 3}, 4, 2);
                s.uniforms.padding_extend = extend;
                s.inputs.width = 4 * 8 + 6;
                s.inputs.height = 2 * 16 + 6;
                s.cells.bgAt(0, 0) = {200, 100, 50, 255};
                s.cells.bgAt(1, 0) = s.cells.bgAt(2, 0) = {7, 8, 9, 255};  // a run of two
                s.cells.bgAt(1, 1) = {90, 180, 240, 255};
                s.cells.bgAt(0, 1) = {1, 2, 3, 0};  // clear, whatever its colour
                auto unblended = drawOnce(s.inputs);
                ASSERT_TRUE(unblended);
                s.cells.bgAt(3, 0) = {250, 250, 0, 128};
                auto blended = drawOnce(s.inputs);
                ASSERT_TRUE(blended);
                // Everything but the partly clear cell (columns 27-34 of rows 3-18).
                for (std::uint32_t y = 0; y < unblended->height; ++y)
                    for (std::uint32_t x = 0; x < unblended->width; ++x) {
                        if (x >= 27 && x < 35 && y >= 3 && y < 19) continue;
                        const std::size_t at = std::size_t(y) * unblended->stride() + x * 4;
                        ASSERT_EQ(std::memcmp(unblended->pixels.data() + at, blended->pixels.data() + at, 4), 0)
                            << "pixel " << x << "," << y;
                    }
                if (!linear && screenAlpha == 255)
                    expectPixel(*blended, 30, 10, {131, 136, 15, 255}, "the partly clear cell over the screen");
            }
        }
    }
}

TEST(GpuWarmup, BuildsThePipelinesOnAContextOfItsOwn) {
    if (!GpuDevice::create()) GTEST_SKIP() << "no GPU device";
    EXPECT_TRUE(warmGpuPipelines());
}
