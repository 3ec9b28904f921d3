#pragma once
// Draws frames with OpenGL into one target that keeps the last picture, so a
// frame draws (scissored) and reads back only what changed. Three frame slots
// are used in turn, each with its buffers and atlas textures; a finished frame
// is the frame before with the changed pixels read straight over it, in a
// buffer taken from a small pool once the host has let go of it. The target is
// drawn top row first, as frames are. All GPU objects live on the thread where
// the device's context is current. Where the device rasterizes in software, a
// plain frame is painted on the CPU into the frame instead (the same chain).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/Frame.h"
#include "renderer/FrameDamage.h"
#include "renderer/FrameStock.h"
#include "renderer/GlyphGrid.h"
#include "renderer/GpuDevice.h"
#include "renderer/GpuPipelines.h"
#include "renderer/GpuResources.h"
#include "renderer/ImagePreparer.h"
#include "renderer/PlainFramePainter.h"
#include "renderer/RendererCells.h"
#include "renderer/RendererImages.h"
#include "renderer/ShaderTypes.h"

namespace quorrel {

enum class AlphaBlending : std::uint8_t { native = 0, linear = 1, linear_corrected = 2 };

// What one frame is drawn from.
struct FrameInputs {
    Uniforms* uniforms = nullptr;
    RendererCells* cells = nullptr;
    RendererImages* images = nullptr;
    std::optional<RendererImage>* backgroundImage = nullptr;
    BgImageRecord backgroundRecord{};
    std::uint64_t backgroundGeneration = 0;
    GlyphGrid* grid = nullptr;  // atlases; none draws text without glyphs
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    FrameDamage damage{.full = true};  // what changed since the last frame drawn
};

// What finishing frames cost the CPU: the bytes brought over from the frame before, the bytes
// read back from the GPU, and the time spent making the frames once the GPU was done.
struct FrameCopyCounts {
    std::uint64_t frames = 0;
    std::uint64_t carriedBytes = 0;
    std::uint64_t readBackBytes = 0;
    std::uint64_t finishNanoseconds = 0;
    std::uint64_t paintedFrames = 0;  // of the frames, those painted on the CPU
};

class GpuBackend {
public:
    explicit GpuBackend(std::unique_ptr<GpuDevice> device) noexcept;
    ~GpuBackend();
    GpuBackend(const GpuBackend&) = delete;
    GpuBackend& operator=(const GpuBackend&) = delete;

    // Draws one frame and starts its read-back. With `sync` the frame is
    // waited for and presented before returning. A zero size draws nothing.
    std::expected<void, RenderError> draw(FrameInputs& in, bool sync);
    // Presents every frame whose read-back finished (all of them, waiting,
    // with `wait`).
    void collect(bool wait);
    // Waits for all frames, then frees every slot's GPU resources; the next
    // draw makes them again.
    void releaseFrames() noexcept;
    // The same without waiting: frames still being drawn are neither
    // finished nor presented (nobody will see them).
    void dropFrames() noexcept;
    // Makes every slot copy the atlases again in full (a new font grid).
    void resetAtlasUploads() noexcept {
        for (Slot& slot : slots_) slot.grayscaleModified = slot.colorModified = 0;
        cpuGrayscale_.modified = cpuColor_.modified = 0;
    }

    GpuDevice& device() noexcept { return *device_; }
    // The pixels the last draw drew and read back (the whole frame when it had to).
    FrameRegion lastDrawn() const noexcept { return lastDrawn_; }
    // The frames this backend finished, and those of every backend in the process.
    const FrameCopyCounts& copyCounts() const noexcept { return counts_; }
    static FrameCopyCounts processCopyCounts() noexcept;
    // Frames drawn whose read-back has not been presented yet.
    bool framesInFlight() const noexcept {
        for (const Slot& slot : slots_)
            if (slot.fence != nullptr) return true;
        return false;
    }
    bool framesReady() const noexcept { return framesReady_; }
    // Image pixels the last frame left to upload: the next frame goes on with them.
    bool uploadsPending() const noexcept { return uploadsPending_; }
    // Images the last frame left with the preparer, and whether one of them is done since:
    // a frame is worth drawing only then.
    bool imagesPreparing() const noexcept { return preparing_; }
    bool preparedImagesWaiting() const noexcept {
        return preparing_ && (landing_ || preparer_->finishedCount() != preparedSeen_);
    }
    ImagePreparer& imagePreparer() noexcept { return *preparer_; }
    // Tests run the preparer's jobs themselves (ImagePreparer::runPending) from here on.
    void prepareImagesOnCaller() { preparer_ = std::make_unique<ImagePreparer>(false); }
    // The image bytes one frame uploads at most (at least a row of each image it starts).
    static constexpr std::uint64_t imageUploadBytesPerFrame = std::uint64_t(16) << 20;
    // Whether the last frame drew without a GL error.
    bool healthy() const noexcept { return healthy_; }
    // Why the last frame failed or met a GL error, in OpenGL's words where it has them; empty
    // when it drew cleanly.
    const std::string& failure() const noexcept { return failure_; }

    PresentFn present;
    std::function<void(bool healthy)> healthChanged;
    // Set once the surface closes: no frame is started or finished after it, and no wait for
    // the GPU outlasts it by more than a moment.
    const std::atomic<bool>* stop = nullptr;
    AlphaBlending blending = AlphaBlending::native;
    // Glyphs as points where the program and the device allow (else quads, the same pixels).
    bool glyphPoints = true;
    // Plain frames (no images, backgrounds clear or opaque, sRGB values blended as they are)
    // painted on the CPU where the device rasterizes in software: the same pixels to a
    // rounding step, several times faster than its pipeline.
    bool plainFramesOnCpu = true;
    bool pipelinesStale = true;
    std::uint64_t targetGeneration = 0;

private:
    // How the screen's and the cells' backgrounds are drawn: with nothing between them and no
    // cell partly clear, at once without blending (a pass over every pixel is the longest part
    // of a frame drawn in software), as a clear and quads of opaque runs where it can be.
    enum class BackgroundPath : std::uint8_t { blended, onePass, runs };
    struct Slot {
        GpuBuffer uniforms{sizeof(Uniforms)};
        GpuBuffer text{sizeof(TextCell)};
        GpuBuffer bg{sizeof(BgCell)};
        GpuBuffer bgImage{sizeof(BgImageRecord)};
        GpuBuffer images{sizeof(ImageVertex)};
        GpuBuffer quadIndices{sizeof(std::uint32_t)};
        GpuBuffer bgRuns{sizeof(BgRun)};
        std::size_t bgRunCount = 0;
        std::size_t quads = 0;           // glyph quads the indices cover
        std::uint32_t largestGlyph = 0;  // the longest side of a glyph uploaded, in pixels
        GpuTexture grayscale;
        GpuTexture color;
        std::uint64_t grayscaleModified = 0;
        std::uint64_t colorModified = 0;
        std::uint64_t bgImageGeneration = ~std::uint64_t{0};
        BackgroundPath background = BackgroundPath::blended;  // of the cells uploaded
        bool onCpu = false;                                   // the frame is painted on the CPU: nothing of it went up
        void* fence = nullptr;
        // The frame on its way: its number, the one it is drawn over and what it redrew.
        std::uint64_t serial = 0;
        std::uint64_t from = 0;
        FrameRegion drawn;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct Target {
        unsigned framebuffer = 0;
        unsigned texture = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t generation = 0;
    };

    std::expected<void, RenderError> drawFrame(FrameInputs& in, bool sync);
    std::expected<void, RenderError> createFrames();
    std::expected<void, RenderError> makeTarget(std::uint32_t width, std::uint32_t height);
    void freeTarget() noexcept;
    bool syncImages(RendererImages& images, const Uniforms& uniforms);
    bool syncBackgroundImage(std::optional<RendererImage>& image);
    void syncAtlases(Slot& slot, GlyphGrid& grid);
    std::expected<void, RenderError> syncBuffers(Slot& slot, FrameInputs& in);
    void encode(Slot& slot, FrameInputs& in);
    void encodePasses(Slot& slot, FrameInputs& in);
    // The screen's background, the images below it and the cells' backgrounds.
    void encodeBackground(Slot& slot, FrameInputs& in);
    BackgroundPath backgroundPath(const FrameInputs& in) const noexcept;
    // Quads of four vertices each, drawn by the slot's indices with the program bound.
    void drawQuads(const Slot& slot, std::size_t quads);
    // The slot's glyphs with the text program bound: points, else quads.
    void drawGlyphs(const Slot& slot, std::size_t count, bool points);
    void drawImages(const RendererImages& images, std::uint32_t first, std::uint32_t end);
    void finish(Slot& slot);
    bool paintsOnCpu(const Slot& slot, const FrameInputs& in) const noexcept;
    void paintOnCpu(Slot& slot, FrameInputs& in);
    void syncCpuAtlases(GlyphGrid& grid);
    // A frame for the slot's pixels, with what it does not draw brought over from the last
    // frame (`carried` bytes); none when it cannot be made (the chain is then broken).
    std::shared_ptr<Frame> beginFrame(const Slot& slot, std::size_t& carried);
    // Seals a frame whose drawn pixels are in and hands it to the host.
    void endFrame(const Slot& slot, std::shared_ptr<Frame> frame, std::size_t carried,
                  std::chrono::steady_clock::time_point started);
    // Reads the slot's drawn pixels into the frame; false on a GL error.
    bool readBack(const Slot& slot, Frame& frame);
    bool stopping() const noexcept { return stop != nullptr && stop->load(std::memory_order_relaxed); }
    // Waits for the slot's frame on the GPU; false when the stop came first.
    bool awaitFence(Slot& slot);
    std::shared_ptr<Frame> spareFrame(std::uint32_t width, std::uint32_t height);
    void reportHealth(bool healthy);
    void tally(std::uint64_t carried, std::uint64_t readBack, std::chrono::nanoseconds took) noexcept;

    std::unique_ptr<GpuDevice> device_;
    GpuPipelines pipelines_;
    std::array<Slot, 3> slots_;
    Target target_;
    // The size of a whole frame the stock was last filled for.
    std::size_t frameBytes_ = 0;
    std::size_t index_ = 2;
    bool framesReady_ = false;
    bool uploadsPending_ = false;
    bool preparing_ = false;
    bool landing_ = false;  // and textures it made whose writes were not complete yet
    std::uint64_t preparedSeen_ = 0;
    bool healthy_ = true;
    std::string failure_;
    // The chain of frames: each is the one before with its drawn pixels written over. A frame
    // that could not be finished breaks it, and the next is drawn whole.
    std::uint64_t lastDrawnSerial_ = 0;
    bool chainBroken_ = true;
    FrameRegion lastDrawn_;
    std::uint64_t backgroundGeneration_ = ~std::uint64_t{0};
    std::shared_ptr<Frame> lastFrame_;
    std::vector<std::shared_ptr<Frame>> framePool_;
    // Fresh buffers for the frames the pool has yet to make.
    FrameStock frameStock_;
    void stockFrames(std::size_t bytes);
    FrameCopyCounts counts_;
    std::vector<BgRun> runs_;  // scratch for the slot being filled
    PlainFramePainter painter_;
    AtlasPixels cpuGrayscale_, cpuColor_;
    // Last, so that its worker stops before anything else goes.
    std::unique_ptr<ImagePreparer> preparer_;
};

}  // namespace quorrel
