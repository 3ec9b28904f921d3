#pragma once
// Prepares images for the screen on a worker thread: each is converted to rgba and scaled down
// to at most the pixels it covers there, so that neither a frame nor the terminal's lock waits
// for a large image. With a context sharing the renderer's objects the worker also makes the
// texture and writes its rows (a large texture takes the GL driver a long time to make). The
// drawing thread looks at a job without waiting and takes what is done.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "renderer/RendererImage.h"

namespace quorrel {

// Pixels ready for upload: rgba, of the size asked, made from `region` of an image. With a
// texture made on the worker the pixels are only its size.
struct PreparedImage {
    PixelData pixels;
    ImageRegion region;
    std::optional<TextureInFlight> texture;
};

// What the worker makes textures with: a context sharing the renderer's objects.
struct PreparerGpu {
    std::function<bool()> attach;  // on the worker before its first job; false: it makes none
    std::function<void()> detach;  // on the worker as it ends
    TextureRows rows;
    // Marks the writes so far; the mark says whether they are complete.
    std::function<std::function<bool(std::uint64_t timeoutNs)>()> fence;
};

// Textures made for jobs nobody took: they wait for the renderer, which deletes textures.
class DroppedTextures {
public:
    // Keeps it; once closed, it goes at once.
    void add(TextureInFlight texture);
    std::vector<TextureInFlight> take();
    void close();

private:
    std::mutex mutex_;
    std::vector<TextureInFlight> textures_;
    bool closed_ = false;
};

// The size an image of `width` x `height` is prepared at to cover `screenWidth` x
// `screenHeight` pixels: the same aspect, never larger than the image, at least 1x1.
struct PreparedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PreparedSize&, const PreparedSize&) = default;
};
PreparedSize preparedSize(std::uint32_t width, std::uint32_t height, double scale) noexcept;

// Converts `region` of `source` (the whole image when empty, cut to the image) to rgba at
// `size` (averaging the pixels each one covers, weighted by their alpha). The whole of an
// rgba image at its own size is handed on without a copy. Stops between rows once `cancel` is
// set (RenderError::Cancelled); a buffer shorter than its size says is an
// ImageConversionError.
std::expected<PreparedImage, RenderError> prepareForScreen(const PixelData& source, ImageRegion region,
                                                           PreparedSize size,
                                                           const std::atomic<bool>* cancel = nullptr);

// One image on its way through the worker.
class PreparationJob {
public:
    bool done() const noexcept { return done_.load(std::memory_order_acquire); }
    // The result once done; taken once.
    std::optional<std::expected<PreparedImage, RenderError>> take();
    // The worker skips or stops it; its result is never read.
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    PreparedSize size() const noexcept { return size_; }
    PreparationJob() = default;
    ~PreparationJob();  // a texture never taken goes to the dropped ones
    PreparationJob(const PreparationJob&) = delete;
    PreparationJob& operator=(const PreparationJob&) = delete;

private:
    friend class ImagePreparer;
    std::shared_ptr<DroppedTextures> dropped_;
    PixelData source_;
    ImageRegion region_;
    PreparedSize size_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::optional<std::expected<PreparedImage, RenderError>> result_;
};

class ImagePreparer {
public:
    // With `ownThread` false, jobs run only in runPending() on the caller's thread (tests).
    explicit ImagePreparer(bool ownThread = true);
    // A worker that makes the textures too, once `gpu` attaches on it.
    explicit ImagePreparer(PreparerGpu gpu);
    // Cancels what is queued or running and joins the worker: a texture being written stops
    // at its next band of rows, and the worker's context goes before this returns.
    ~ImagePreparer();
    ImagePreparer(const ImagePreparer&) = delete;
    ImagePreparer& operator=(const ImagePreparer&) = delete;

    std::shared_ptr<PreparationJob> submit(PixelData source, ImageRegion region, PreparedSize size);
    // Runs every queued job here; the number run.
    std::size_t runPending();
    // Jobs finished so far: a frame learns from a change that something is ready.
    std::uint64_t finishedCount() const noexcept;
    // Deletes the textures of jobs nobody took; on the renderer's thread.
    void freeDropped();

    struct Worker;

private:
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace quorrel
