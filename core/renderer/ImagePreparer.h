#pragma once
// Prepares images for the screen on a worker thread: each is converted to rgba and scaled down
// to at most the pixels it covers there, so that neither a frame nor the terminal's lock waits
// for a large image. The drawing thread looks at a job without waiting and uploads what is done.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "renderer/RendererImage.h"

namespace quorrel {

// Pixels ready for upload: rgba, of the size asked, made from `region` of an image.
struct PreparedImage {
    PixelData pixels;
    ImageRegion region;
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

private:
    friend class ImagePreparer;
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
    ~ImagePreparer();  // cancels what is queued or running and joins
    ImagePreparer(const ImagePreparer&) = delete;
    ImagePreparer& operator=(const ImagePreparer&) = delete;

    std::shared_ptr<PreparationJob> submit(PixelData source, ImageRegion region, PreparedSize size);
    // Runs every queued job here; the number run.
    std::size_t runPending();
    // Jobs finished so far: a frame learns from a change that something is ready.
    std::uint64_t finishedCount() const noexcept { return finished_.load(std::memory_order_acquire); }

private:
    void loop();
    void run(PreparationJob& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PreparationJob>> queue_;
    std::shared_ptr<PreparationJob> running_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> finished_{0};
    std::thread worker_;
};

}  // namespace quorrel
