// Kitty graphics images sent by a program, from the terminal stream to the
// read-back frame: layers, deletion, texture reuse and animation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/renderer/FakeGrid.h"
#include "core/renderer/GpuTestSupport.h"
#include "core/terminal/screen/VtFixture.h"
#include "renderer/GpuDevice.h"
#include "renderer/TerminalFrameSource.h"

using namespace renderer_test;

namespace {

// Base64 of `n` rgb pixels of one colour ("/wAA" is ff 00 00).
std::string solidRgb64(const char* pixel64, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += pixel64;
    return s;
}

// A 4 x 2 terminal of 8 x 16 pixel cells with its frame source and renderer.
struct ImageFrames {
    quorrel::testing::Vt vt{4, 2};
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source{mutex, vt.t(), inputs};
    std::chrono::steady_clock::time_point clockNow{};
    Renderer renderer{std::make_shared<FakeGrid>(8, 16), std::make_shared<RendererConfig>(),
                      RendererSize{32, 32, 8, 16, 0, 0, 0, 0}, [this] { return clockNow; }};
    FrameRef frame;

    ImageFrames() {
        vt.t().width_px = 32;
        vt.t().height_px = 32;
        renderer.host.present = [this](FrameRef f) { frame = std::move(f); };
    }
    void apc(const std::string& control, const std::string& payload = {}) {
        vt.feed("\x1b_G" + control + (payload.empty() ? "" : ";" + payload) + "\x1b\\");
    }
    const RendererImage* image(std::uint32_t id) {
        const auto it = renderer.images().map.find(RendererImageKey{id, 0});
        return it == renderer.images().map.end() ? nullptr : &it->second;
    }
    FrameRef draw() {
        frame.reset();
        EXPECT_TRUE(renderer.updateFrame(source, true));
        EXPECT_TRUE(renderer.renderNow(true));
        // Images the frame handed to the preparer show in the frames after it.
        for (GpuBackend* gpu = renderer.gpu(); gpu && (gpu->imagePreparer().runPending() > 0 || gpu->uploadsPending());)
            EXPECT_TRUE(renderer.renderNow(true));
        return frame;
    }
};

}  // namespace

TEST_F(GpuTest, AProgramsImageShowsAtItsCellsInItsLayerUntilDeleted) {
    ImageFrames f;
    f.renderer.attachGpu(std::move(backend));
    f.vt.feed("\x1b[?25lA\x1b[H");  // 'A' in cell (0,0), no cursor
    f.apc("a=t,q=2,f=24,i=1,s=8,v=16", solidRgb64("/wAA", 8 * 16));
    // Two cells wide, under the text.
    f.apc("a=p,q=2,i=1,p=1,c=2,r=1,z=-1,C=1");
    auto frame = f.draw();
    ASSERT_TRUE(frame);
    const RGB bg = f.renderer.snapshot().background, fg = f.renderer.snapshot().foreground;
    expectPixel(*frame, 4, 8, {fg.r, fg.g, fg.b, 255}, "the glyph over the image");
    expectPixel(*frame, 12, 8, {255, 0, 0, 255}, "the image in the second cell");
    expectPixel(*frame, 20, 8, {bg.r, bg.g, bg.b, 255}, "past the image");
    expectPixel(*frame, 12, 24, {bg.r, bg.g, bg.b, 255}, "below the image");
    ASSERT_NE(f.image(1), nullptr);
    EXPECT_EQ(f.image(1)->state(), RendererImageState::ready);

    // The same placement over the text: collected again, the texture kept.
    f.apc("a=p,q=2,i=1,p=1,c=2,r=1,z=5,C=1");
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.image(1)->state(), RendererImageState::ready) << "an unchanged image is not uploaded again";
    frame = f.draw();
    ASSERT_TRUE(frame);
    expectPixel(*frame, 4, 8, {255, 0, 0, 255}, "the image over the glyph");

    // New pixels under the same id replace the texture.
    f.apc("a=T,q=2,f=24,i=1,s=8,v=16,p=1,c=2,r=1,z=5,C=1", solidRgb64("AP8A", 8 * 16));
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.image(1)->state(), RendererImageState::replace);
    frame = f.draw();
    ASSERT_TRUE(frame);
    expectPixel(*frame, 12, 8, {0, 255, 0, 255}, "the new pixels");

    // Deleting the placement (keeping the data) clears it from the next frame.
    f.apc("a=d,q=2,d=i,i=1");
    frame = f.draw();
    ASSERT_TRUE(frame) << "a deletion alone redraws";
    expectPixel(*frame, 4, 8, {fg.r, fg.g, fg.b, 255}, "the glyph again");
    expectPixel(*frame, 12, 8, {bg.r, bg.g, bg.b, 255}, "no image");
    f.renderer.releaseIdleSurfaces();
    f.renderer.attachGpu(nullptr);
}

// The images' textures go with the GPU a hidden surface gives back; the next GPU takes them from
// the terminal again, with what came meanwhile, and its first frames are the same pixels.
TEST_F(GpuTest, ImagesComeBackWithTheNextGpuAfterTheirTexturesWent) {
    ImageFrames f;
    f.renderer.attachGpu(std::move(backend));
    f.vt.feed("\x1b[?25lA\x1b[H");
    f.apc("a=T,q=2,f=24,i=1,s=8,v=16,c=2,r=1,z=-1,C=1", solidRgb64("/wAA", 8 * 16));
    const FrameRef before = f.draw();
    ASSERT_TRUE(before);
    expectPixel(*before, 12, 8, {255, 0, 0, 255}, "the image before");

    f.renderer.releaseGpu();
    EXPECT_EQ(f.renderer.gpu(), nullptr);
    EXPECT_TRUE(f.renderer.images().map.empty()) << "a texture outlived its context";
    auto device = GpuDevice::create();
    ASSERT_TRUE(device);
    auto gpu = std::make_unique<GpuBackend>(std::move(*device));
    gpu->prepareImagesOnCaller();
    f.renderer.attachGpu(std::move(gpu));
    const FrameRef again = f.draw();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->pixels.size(), before->pixels.size());
    EXPECT_TRUE(std::equal(again->pixels.begin(), again->pixels.end(), before->pixels.begin()))
        << "the frame differs once shown again";

    // An image placed while the surface had no GPU shows with the next.
    f.renderer.releaseGpu();
    f.vt.feed("\x1b[1;3H");
    f.apc("a=T,q=2,f=24,i=2,s=8,v=16,c=1,r=1,C=1", solidRgb64("AP8A", 8 * 16));
    device = GpuDevice::create();
    ASSERT_TRUE(device);
    gpu = std::make_unique<GpuBackend>(std::move(*device));
    gpu->prepareImagesOnCaller();
    f.renderer.attachGpu(std::move(gpu));
    const FrameRef later = f.draw();
    ASSERT_TRUE(later);
    expectPixel(*later, 12, 8, {255, 0, 0, 255}, "the first image");
    expectPixel(*later, 20, 8, {0, 255, 0, 255}, "the image placed meanwhile");
    f.renderer.releaseGpu();
}

TEST(KittyImageFrames, AnAnimationStagesEachFrameAndSetsTheDeadline) {
    ImageFrames f;
    std::uint64_t nowMs = 1000;
    f.source.nowNs = [&] { return nowMs * 1'000'000; };
    f.apc("a=t,q=2,f=24,i=1,s=1,v=1", "/wAA");
    f.apc("a=f,q=2,f=24,i=1,s=1,v=1,z=40", "AP8A");
    f.apc("a=a,q=2,i=1,r=1,z=40");
    f.apc("a=p,q=2,i=1,C=1");
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_FALSE(f.renderer.nextAnimationDeadline()) << "a stopped animation sets no deadline";
    ASSERT_NE(f.image(1), nullptr);
    ASSERT_TRUE(f.image(1)->waitingPixels());
    EXPECT_EQ(f.image(1)->waitingPixels()->view()[0], 255);

    f.apc("a=a,q=2,i=1,s=3");
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.renderer.nextAnimationDeadline(), 40u);
    f.clockNow += std::chrono::milliseconds(30);
    EXPECT_EQ(f.renderer.nextAnimationDeadline(), 10u);

    nowMs += 40;
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.renderer.nextAnimationDeadline(), 40u);
    ASSERT_TRUE(f.image(1)->waitingPixels());
    const auto green = f.image(1)->waitingPixels()->view();
    EXPECT_EQ(green[0], 0);
    EXPECT_EQ(green[1], 255) << "the second frame is staged";
}

TEST_F(GpuTest, PlaceholderCellsShowAVirtualPlacement) {
    ImageFrames f;
    f.renderer.attachGpu(std::move(backend));
    f.apc("a=t,q=2,f=24,i=1,s=8,v=16", solidRgb64("/wAA", 8 * 16));
    f.apc("a=p,q=2,i=1,U=1,c=1,r=1");
    // Image 1 through the palette foreground; row 0 and column 0 diacritics.
    f.vt.feed("\x1b[?25l\x1b[2;2H\x1b[38;5;1m\xf4\x8e\xbb\xae\xcc\x85\xcc\x85\x1b[m");
    auto frame = f.draw();
    ASSERT_TRUE(frame);
    const RGB bg = f.renderer.snapshot().background;
    expectPixel(*frame, 12, 24, {255, 0, 0, 255}, "the placeholder cell shows the image");
    expectPixel(*frame, 4, 24, {bg.r, bg.g, bg.b, 255}, "beside it");
    // The text moves: the image goes with it, with the storage unchanged.
    f.vt.feed("\x1b[2;1H\x1b[@");
    frame = f.draw();
    ASSERT_TRUE(frame);
    expectPixel(*frame, 20, 24, {255, 0, 0, 255}, "the shifted placeholder");
    expectPixel(*frame, 12, 24, {bg.r, bg.g, bg.b, 255}, "where it was");
    f.renderer.releaseIdleSurfaces();
    f.renderer.attachGpu(nullptr);
}

TEST(KittyImageFrames, ARelativePlacementFollowsItsVirtualRoot) {
    ImageFrames f;
    f.apc("a=t,q=2,f=24,i=1,s=8,v=16", solidRgb64("/wAA", 8 * 16));
    f.apc("a=t,q=2,f=24,i=2,s=8,v=16", solidRgb64("AP8A", 8 * 16));
    f.apc("a=p,q=2,i=1,p=5,U=1,c=1,r=1");
    f.apc("a=p,q=2,i=2,p=1,P=1,Q=5,H=1,c=1,r=1");  // one cell right of the root
    const auto child = [&]() -> std::optional<std::pair<std::int32_t, std::int32_t>> {
        EXPECT_TRUE(f.renderer.updateFrame(f.source, true));
        for (const GpuImagePlacement& p : f.renderer.images().placements)
            if (p.image == 2) return std::pair{p.x, p.y};
        return std::nullopt;
    };
    EXPECT_EQ(child(), std::nullopt) << "no placeholder of the root on screen";
    // The root's placeholder at row 1, column 1 (image 1 through the palette foreground).
    f.vt.feed("\x1b[?25l\x1b[2;2H\x1b[38;5;1m\xf4\x8e\xbb\xae\xcc\x85\xcc\x85\x1b[m");
    EXPECT_EQ(child(), (std::pair<std::int32_t, std::int32_t>{2, 1}));
    // The text moves, and the child with it.
    f.vt.feed("\x1b[2;1H\x1b[@");
    EXPECT_EQ(child(), (std::pair<std::int32_t, std::int32_t>{3, 1}));
}

// Erasing and scrolling mark the image storage whether or not a program sent images: without
// any, a typed character still redraws only its row.
TEST_F(GpuTest, EditingWithoutImagesRedrawsOnlyTheRowItChanged) {
    ImageFrames f;
    GpuBackend* gpu = backend.get();
    f.renderer.attachGpu(std::move(backend));
    f.vt.feed("\x1b[2 qab");
    ASSERT_TRUE(f.draw());
    f.vt.feed("\x1b[Kc");  // an erase marks the storage
    f.vt.t().screen().kitty_images.dirty = true;
    ASSERT_TRUE(f.draw());
    EXPECT_FALSE(gpu->lastDrawn().covers(32, 32)) << "the whole frame was drawn again";
    EXPECT_LE(gpu->lastDrawn().bounds().height(), 18);
    f.renderer.releaseIdleSurfaces();
    f.renderer.attachGpu(nullptr);
}

TEST_F(GpuTest, AnAnimatedImageShowsItsNextFrameWhenItIsDue) {
    ImageFrames f;
    f.renderer.attachGpu(std::move(backend));
    std::uint64_t nowMs = 1000;
    f.source.nowNs = [&] { return nowMs * 1'000'000; };
    f.vt.feed("\x1b[?25l");
    f.apc("a=t,q=2,f=24,i=1,s=1,v=1", "/wAA");
    f.apc("a=f,q=2,f=24,i=1,s=1,v=1,z=40", "AP8A");
    f.apc("a=p,q=2,i=1,C=1");
    f.apc("a=a,q=2,i=1,s=3,r=1,z=40");
    auto frame = f.draw();
    ASSERT_TRUE(frame);
    expectPixel(*frame, 0, 0, {255, 0, 0, 255}, "the first frame");
    nowMs += 40;  // the same placement, new pixels
    frame = f.draw();
    ASSERT_TRUE(frame);
    expectPixel(*frame, 0, 0, {0, 255, 0, 255}, "the second frame");
    f.renderer.releaseIdleSurfaces();
    f.renderer.attachGpu(nullptr);
}
