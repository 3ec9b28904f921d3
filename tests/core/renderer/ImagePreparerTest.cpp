// Images prepared for the screen off the drawing thread: conversion, scaling to the pixels they
// cover, cancelling, and a renderer image that never waits for its preparation.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "renderer/ImagePreparer.h"
#include "renderer/RendererImages.h"

using namespace quorrel;

namespace {

PixelData rgbaImage(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> bytes) {
    return PixelData{std::move(bytes), w, h, ImageFormat::rgba};
}

std::vector<std::uint8_t> bytesOf(const PreparedImage& p) {
    const auto v = p.pixels.view();
    return {v.begin(), v.end()};
}

// Fake GPU rows: a texture of the size asked, the rows written kept.
struct FakeRows {
    std::vector<std::uint8_t> written;
    TextureRows rows{[](std::uint32_t w, std::uint32_t h) -> std::expected<GpuTexture, RenderError> {
                         return GpuTexture::detached(w, h);
                     },
                     [this](GpuTexture& t, std::uint32_t, std::uint32_t n, const std::uint8_t* rgba) {
                         written.insert(written.end(), rgba, rgba + std::size_t(n) * t.width() * 4);
                     }};
};

}  // namespace

TEST(ImagePreparer, PreparedSizeKeepsTheAspectAndNeverGrows) {
    struct Case {
        std::uint32_t w, h;
        double scale;
        PreparedSize want;
    } cases[] = {
        {8000, 6000, 0.5, {4000, 3000}},
        {8000, 8000, 1.0, {8000, 8000}},
        {8000, 8000, 3.0, {8000, 8000}},  // shown larger: kept at its own size
        {8000, 10, 0.001, {8, 1}},        // at least a pixel on each side
        {3, 3, 0.5, {2, 2}},              // rounded up, never to nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(preparedSize(c.w, c.h, c.scale), c.want) << c.w << "x" << c.h << " at " << c.scale;
}

TEST(ImagePreparer, ConvertsAndScalesByTheAreaEachPixelCovers) {
    // Rgba at its own size is handed on without a copy.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
    auto same = prepareForScreen(PixelData{{}, 1, 1, ImageFormat::rgba, shared}, {}, {1, 1});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels.shared, shared);

    // Gray at its own size is widened.
    auto gray = prepareForScreen(PixelData{{7, 9}, 2, 1, ImageFormat::gray}, {}, {2, 1});
    ASSERT_TRUE(gray);
    EXPECT_EQ(bytesOf(*gray), (std::vector<std::uint8_t>{7, 7, 7, 255, 9, 9, 9, 255}));

    // 4x2 to 2x1: the left pixel averages red and blue, the right one an opaque green and a
    // transparent red, whose colour counts for nothing.
    auto scaled =
        prepareForScreen(rgbaImage(4, 2, {255, 0, 0,   255, 255, 0, 0,   255, 0, 255, 0, 255, 255, 0, 0, 0,  //
                                          0,   0, 255, 255, 0,   0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 0}),
                         {}, {2, 1});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->region, (ImageRegion{0, 0, 4, 2}));
    EXPECT_EQ(scaled->pixels.width, 2u);
    EXPECT_EQ(scaled->pixels.format, ImageFormat::rgba);
    EXPECT_EQ(bytesOf(*scaled), (std::vector<std::uint8_t>{128, 0, 128, 255, 0, 255, 0, 128}));

    // Rgb scaled: converted on the way.
    auto rgb = prepareForScreen(PixelData{{10, 20, 30, 30, 40, 50}, 2, 1, ImageFormat::rgb}, {}, {1, 1});
    ASSERT_TRUE(rgb);
    EXPECT_EQ(bytesOf(*rgb), (std::vector<std::uint8_t>{20, 30, 40, 255}));

    // Only a region: the right column of a 3x2 gray image, then the same region past the edge
    // (cut to the image).
    for (const ImageRegion region : {ImageRegion{2, 0, 1, 2}, ImageRegion{2, 0, 5, 9}}) {
        auto part = prepareForScreen(PixelData{{1, 2, 3, 4, 5, 6}, 3, 2, ImageFormat::gray}, region, {1, 2});
        ASSERT_TRUE(part);
        EXPECT_EQ(part->region, (ImageRegion{2, 0, 1, 2}));
        EXPECT_EQ(bytesOf(*part), (std::vector<std::uint8_t>{3, 3, 3, 255, 6, 6, 6, 255}));
    }
}

TEST(ImagePreparer, RefusesShortPixelsAndStopsWhenCancelled) {
    auto shortBytes = prepareForScreen(PixelData{{1, 2, 3}, 1, 1, ImageFormat::rgba}, {}, {1, 1});
    ASSERT_FALSE(shortBytes);
    EXPECT_EQ(shortBytes.error(), RenderError::ImageConversionError);
    std::atomic<bool> cancel{true};
    auto stopped =
        prepareForScreen(PixelData{std::vector<std::uint8_t>(64 * 4), 8, 8, ImageFormat::rgba}, {}, {4, 4}, &cancel);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), RenderError::Cancelled);

    ImagePreparer manual(false);
    auto job = manual.submit(PixelData{{5}, 1, 1, ImageFormat::gray}, {}, {1, 1});
    EXPECT_FALSE(job->done());
    EXPECT_FALSE(job->take());
    job->cancel();
    EXPECT_EQ(manual.runPending(), 1u);
    auto result = job->take();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << "a cancelled job hands back no pixels";
}

// The part of an image its placements show, with a margin, and the scale they show it at.
TEST(ImagePreparer, TheScreenNeedsThePartPlacementsShow) {
    RendererImages images;
    const ScreenArea area{10, 20, 0, 0, 4000, 3400};
    const RendererImageKey key{1, 0};
    struct Case {
        const char* name;
        GpuImagePlacement placement;
        std::optional<ScreenNeed> want;
    } cases[] = {
        {"native size at the top left",
         {1, 0, 0, 0, 0, 8000, 8000, 0, 0, 0, 0, 8000, 8000},
         ScreenNeed{{0, 0, 4001, 3401}, {0, 0, 5001, 4251}, 1.0}},
        {"scrolled up by 100 rows",
         {1, 0, 0, -100, 0, 8000, 8000, 0, 0, 0, 0, 8000, 8000},
         ScreenNeed{{0, 1999, 4001, 3402}, {0, 1149, 5001, 5102}, 1.0}},
        {"halved in 400x400 pixels",
         {1, 0, 0, 0, 0, 400, 400, 0, 0, 0, 0, 800, 800},
         ScreenNeed{{0, 0, 801, 801}, {0, 0, 801, 801}, 0.5}},
        {"off the screen", {1, 0, 0, 200, 0, 8000, 8000, 0, 0, 0, 0, 8000, 8000}, std::nullopt},
        {"another image", {2, 0, 0, 0, 0, 8000, 8000, 0, 0, 0, 0, 8000, 8000}, std::nullopt},
    };
    for (const Case& c : cases) {
        images.placements = {c.placement};
        const auto got = images.screenNeed(key, 8000, 8000, area);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->visible, c.want->visible) << c.name;
        EXPECT_EQ(got->wanted, c.want->wanted) << c.name;
        EXPECT_DOUBLE_EQ(got->scale, c.want->scale) << c.name;
    }
}

// A frame's upload never waits for the preparer: until its job is done the image only looks,
// the texture it replaces stays in use, and new pixels meanwhile drop the job under way.
TEST(ImagePreparer, AnImageBeingPreparedKeepsItsOldTextureAndNeverWaits) {
    ImagePreparer preparer(false);
    FakeRows gpu;
    auto image = RendererImage::makePending(rgbaImage(1, 1, {9, 9, 9, 255}));
    ASSERT_TRUE(image.upload([](const PixelData& p) -> std::expected<GpuTexture, RenderError> {
        return GpuTexture::detached(p.width, p.height);
    }));
    image.replacePending(rgbaImage(4, 2, std::vector<std::uint8_t>(32, 200)));
    std::uint64_t budget = 1 << 20;
    ASSERT_EQ(image.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{2, 1}, budget), false);
    EXPECT_TRUE(image.preparing());
    ASSERT_EQ(image.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{2, 1}, budget), false)
        << "still only looking";
    ASSERT_NE(image.texture(), nullptr);
    EXPECT_EQ(image.texture()->width(), 1u) << "the old texture stays while the new one is prepared";
    EXPECT_TRUE(gpu.written.empty());

    // New pixels drop the job: its result is never uploaded.
    image.replacePending(rgbaImage(2, 2, std::vector<std::uint8_t>(16, 50)));
    EXPECT_FALSE(image.preparing());
    ASSERT_EQ(image.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{1, 1}, budget), false);
    EXPECT_EQ(preparer.runPending(), 2u);
    ASSERT_EQ(image.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{1, 1}, budget), true);
    EXPECT_EQ(image.state(), RendererImageState::ready);
    EXPECT_EQ(gpu.written, (std::vector<std::uint8_t>{50, 50, 50, 50}));
    EXPECT_EQ(image.texture()->width(), 1u);
    EXPECT_FLOAT_EQ(image.textureScaleX(), 0.5f) << "placements read the scaled texture at its scale";
    EXPECT_TRUE(image.covers(ImageRegion{0, 0, 2, 2}, 0.5));
    EXPECT_FALSE(image.covers(ImageRegion{0, 0, 2, 2}, 1.0)) << "shown larger: prepared again";
    ASSERT_TRUE(image.prepareAgain()) << "from the pixels it kept";
    EXPECT_EQ(image.state(), RendererImageState::replace);

    // Pixels that cannot be prepared are dropped: with no texture the image goes.
    auto broken = RendererImage::makePending(PixelData{{1}, 4, 4, ImageFormat::rgba});
    ASSERT_EQ(broken.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{4, 4}, budget), false);
    preparer.runPending();
    auto failed = broken.prepareAndUploadRows(gpu.rows, preparer, {}, PreparedSize{4, 4}, budget);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), RenderError::ImageConversionError);
    EXPECT_TRUE(broken.isUnloading());
}

namespace {

// A worker's GPU the test steers by hand: making a texture waits until the test lets it, and
// the writes land when the test says. Each texture holds a token, so the test sees it freed.
struct HeldGpu {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool makeAllowed = false;
        int makesStarted = 0;
        std::atomic<bool> landed{false};
        std::atomic<bool> detached{false};
        std::vector<std::uint8_t> written;
        std::weak_ptr<int> lastToken;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    PreparerGpu gpu() const {
        auto s = state;
        return PreparerGpu{
            [] { return true; }, [s] { s->detached = true; },
            TextureRows{[s](std::uint32_t w, std::uint32_t h) -> std::expected<GpuTexture, RenderError> {
                            std::unique_lock lock(s->mutex);
                            ++s->makesStarted;
                            s->changed.notify_all();
                            s->changed.wait(lock, [&] { return s->makeAllowed; });
                            return GpuTexture::detached(w, h);
                        },
                        [s](GpuTexture& t, std::uint32_t, std::uint32_t n, const std::uint8_t* rgba) {
                            std::lock_guard lock(s->mutex);
                            s->written.insert(s->written.end(), rgba, rgba + std::size_t(n) * t.width() * 4);
                        }},
            [s] {
                auto token = std::make_shared<int>(0);
                s->lastToken = token;
                return std::function<bool(std::uint64_t)>([s, token](std::uint64_t) { return s->landed.load(); });
            }};
    }
    void waitForMake(int n) const {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->makesStarted >= n; });
    }
    void allowMakes() const {
        std::lock_guard lock(state->mutex);
        state->makeAllowed = true;
        state->changed.notify_all();
    }
};

void waitForJobs(const ImagePreparer& preparer, std::uint64_t n) {
    while (preparer.finishedCount() < n) std::this_thread::yield();
}

}  // namespace

// With a context sharing the renderer's objects the worker makes the texture and writes its
// rows: every frame meanwhile goes on with the old texture, the new one is drawn only once its
// writes have landed, and one made for an image dropped meanwhile is freed by the renderer.
TEST(ImagePreparer, FramesGoOnWhileTheWorkerMakesTheTexture) {
    HeldGpu held;
    ImagePreparer preparer(held.gpu());
    FakeRows renderer;  // what the drawing thread would upload itself: nothing
    auto image = RendererImage::makePending(rgbaImage(1, 1, {9, 9, 9, 255}));
    ASSERT_TRUE(image.upload([](const PixelData& p) -> std::expected<GpuTexture, RenderError> {
        return GpuTexture::detached(p.width, p.height);
    }));
    image.replacePending(rgbaImage(2, 2, std::vector<std::uint8_t>(16, 70)));
    std::uint64_t budget = 1 << 20;
    ASSERT_EQ(image.prepareAndUploadRows(renderer.rows, preparer, {}, PreparedSize{2, 2}, budget), false);
    held.waitForMake(1);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(image.prepareAndUploadRows(renderer.rows, preparer, {}, PreparedSize{2, 2}, budget), false);
        ASSERT_NE(image.texture(), nullptr);
        EXPECT_EQ(image.texture()->width(), 1u) << "the old texture is drawn while the new one is made";
    }
    held.allowMakes();
    waitForJobs(preparer, 1);
    EXPECT_EQ(image.prepareAndUploadRows(renderer.rows, preparer, {}, PreparedSize{2, 2}, budget), false)
        << "taken, but its writes have not landed";
    EXPECT_TRUE(image.landing());
    EXPECT_TRUE(image.preparing());
    EXPECT_EQ(image.texture()->width(), 1u);
    held.state->landed = true;
    ASSERT_EQ(image.prepareAndUploadRows(renderer.rows, preparer, {}, PreparedSize{2, 2}, budget), true);
    EXPECT_EQ(image.state(), RendererImageState::ready);
    EXPECT_FALSE(image.preparing());
    EXPECT_EQ(image.texture()->width(), 2u);
    EXPECT_EQ(held.state->written, std::vector<std::uint8_t>(16, 70)) << "the rows were written on the worker";
    EXPECT_TRUE(renderer.written.empty()) << "and none by the drawing thread";
    EXPECT_EQ(budget, std::uint64_t(1) << 20) << "a texture made on the worker costs a frame no upload";

    // An image dropped while its texture is made: the texture waits for the renderer.
    auto dropped = RendererImage::makePending(rgbaImage(1, 1, {1, 2, 3, 4}));
    ASSERT_EQ(dropped.prepareAndUploadRows(renderer.rows, preparer, {}, PreparedSize{1, 1}, budget), false);
    waitForJobs(preparer, 2);
    dropped.markForUnload();
    dropped = RendererImage{};
    EXPECT_FALSE(held.state->lastToken.expired()) << "not freed by the worker";
    preparer.freeDropped();
    EXPECT_TRUE(held.state->lastToken.expired()) << "freed by the renderer";
}

// A close while the driver makes a texture waits for it and lets the worker's context go
// before it returns: nothing of the worker outlives the preparer.
TEST(ImagePreparer, ACloseJoinsAWorkerMakingATexture) {
    HeldGpu held;
    auto preparer = std::make_unique<ImagePreparer>(held.gpu());
    auto job = preparer->submit(rgbaImage(2, 2, std::vector<std::uint8_t>(16, 5)), {}, {2, 2});
    held.waitForMake(1);
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        preparer.reset();
        closed = true;
    });
    EXPECT_FALSE(closed);
    held.allowMakes();
    closer.join();
    EXPECT_TRUE(held.state->detached) << "the worker's context went before the close returned";
    EXPECT_TRUE(job->done());
}
