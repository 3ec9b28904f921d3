/*
 * Crops images, converts them to RGBA and scales them down on a worker thread, which also writes
 * the result into a texture when it has a GPU context. submit queues a job; the worker's loop, or
 * runPending on the caller's thread, runs it and publishes the result, which take hands out once.
 * The worker's mutex guards the queue, the running job and the stop flag, while cancelling and
 * completion go through atomics on the job. A texture whose job is dropped before anyone took it
 * lands in DroppedTextures, because the thread letting go of the job may have no current GL
 * context.
 */
#include "renderer/ImagePreparer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "os/HugePages.h"

namespace quorrel {

namespace {

// A null flag means the work cannot be cancelled. Relaxed order is enough, since no other data is
// read on the strength of the flag.
bool cancelled(const std::atomic<bool>* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed); }

// Where each of `to` output positions starts among `from` source positions from `first` (to + 1
// bounds).
std::vector<std::uint32_t> spans(std::uint32_t first, std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> at(std::size_t(to) + 1);
    // Ten source positions spread over four outputs give the bounds 0, 2, 5, 7, 10. The product is
    // taken in 64 bits because it can exceed 32.
    for (std::uint32_t i = 0; i <= to; ++i) at[i] = first + std::uint32_t(std::uint64_t(i) * from / to);
    return at;
}

// One output row: the source rows [top, bottom) averaged over each output pixel's columns.
// Colour is weighted by alpha, so a transparent pixel lends its neighbours no colour.
void averageRow(const PixelData& source, std::uint32_t top, std::uint32_t bottom,
                const std::vector<std::uint32_t>& cols, std::vector<std::uint64_t>& sums,
                std::vector<std::uint8_t>& scratch, std::uint8_t* out) {
    const std::size_t width = cols.size() - 1;
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t y = top; y < bottom; ++y) {
        const std::uint8_t* row = rgbaRows(source, y, 1, scratch);
        for (std::size_t x = 0; x < width; ++x) {
            std::uint64_t* s = &sums[x * 4];
            // Takes at least one column even if two bounds coincide; `count` below repeats the
            // same rule and has to stay in step with it.
            const std::uint32_t end = std::max(cols[x + 1], cols[x] + 1);
            for (std::uint32_t c = cols[x]; c < end; ++c) {
                const std::uint8_t* p = row + std::size_t(c) * 4;
                s[0] += std::uint32_t(p[0]) * p[3], s[1] += std::uint32_t(p[1]) * p[3];
                s[2] += std::uint32_t(p[2]) * p[3], s[3] += p[3];
            }
        }
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint64_t* s = &sums[x * 4];
        std::uint8_t* d = out + x * 4;
        const std::uint64_t count = std::uint64_t(bottom - top) * (std::max(cols[x + 1], cols[x] + 1) - cols[x]);
        // Fully transparent throughout: there is no colour to average, and the division below
        // would be by zero.
        if (s[3] == 0) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        // Colour is divided by the summed alpha, alpha by the number of pixels, both rounded. An
        // opaque red of 200 beside a transparent pixel gives (51000 + 127) / 255 = 200 and alpha
        // (255 + 1) / 2 = 128.
        for (int i = 0; i < 3; ++i) d[i] = std::uint8_t((s[i] + s[3] / 2) / s[3]);
        d[3] = std::uint8_t((s[3] + count / 2) / count);
    }
}

}  // namespace

PreparedSize preparedSize(std::uint32_t width, std::uint32_t height, double scale) noexcept {
    // Written as a negation so that a NaN scale also returns the size unchanged. Nothing is ever
    // enlarged.
    if (!(scale < 1.0)) return {width, height};
    const auto side = [scale](std::uint32_t n) {
        // Rounds up and keeps at least one pixel: 101 at 0.5 becomes 51, and 3 at 0.1 becomes 1.
        return std::uint32_t(std::clamp<double>(std::ceil(double(n) * scale), 1.0, double(n)));
    };
    return {side(width), side(height)};
}

std::expected<PreparedImage, RenderError> prepareForScreen(const PixelData& source, ImageRegion region,
                                                           PreparedSize size, const std::atomic<bool>* cancel) {
    // Empty sources must be turned away first, as `width - 1` below would wrap.
    if (source.width == 0 || source.height == 0 || !source.whole())
        return std::unexpected(RenderError::ImageConversionError);
    if (region.empty()) region = {0, 0, source.width, source.height};
    // The corner is clamped before the size, so at least one pixel remains: for a source 100 wide,
    // x = 90 with width 50 is cut to width 10.
    region.x = std::min(region.x, source.width - 1);
    region.y = std::min(region.y, source.height - 1);
    region.width = std::clamp<std::uint32_t>(region.width, 1, source.width - region.x);
    region.height = std::clamp<std::uint32_t>(region.height, 1, source.height - region.y);
    // The output is never larger than the region, so averageRow always has a source pixel for each
    // output pixel.
    size.width = std::clamp<std::uint32_t>(size.width, 1, region.width);
    size.height = std::clamp<std::uint32_t>(size.height, 1, region.height);
    PreparedImage out;
    out.region = region;
    out.pixels.width = size.width;
    out.pixels.height = size.height;
    out.pixels.format = ImageFormat::rgba;
    const bool sameSize = size.width == region.width && size.height == region.height;
    // Nothing to convert: shared bytes are passed on by reference count, and only bytes the source
    // holds itself are copied.
    if (sameSize && region == ImageRegion{0, 0, source.width, source.height} && source.format == ImageFormat::rgba) {
        out.pixels.shared = source.shared;
        if (!source.shared) out.pixels.bytes = source.bytes;
        return out;
    }
    const std::size_t rowBytes = std::size_t(size.width) * 4;
    os::reserveHuge(out.pixels.bytes, rowBytes * size.height);
    out.pixels.bytes.resize(rowBytes * size.height);
    std::vector<std::uint8_t> scratch;
    // Only a crop or a format change: each row is converted and its part copied, without
    // averaging.
    if (sameSize) {
        for (std::uint32_t y = 0; y < size.height; ++y) {
            if (cancelled(cancel)) return std::unexpected(RenderError::Cancelled);
            const std::uint8_t* row = rgbaRows(source, region.y + y, 1, scratch);
            std::copy_n(row + std::size_t(region.x) * 4, rowBytes, out.pixels.bytes.data() + y * rowBytes);
        }
        return out;
    }
    const auto cols = spans(region.x, region.width, size.width), rows = spans(region.y, region.height, size.height);
    std::vector<std::uint64_t> sums(std::size_t(size.width) * 4);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        if (cancelled(cancel)) return std::unexpected(RenderError::Cancelled);
        averageRow(source, rows[y], std::max(rows[y + 1], rows[y] + 1), cols, sums, scratch,
                   out.pixels.bytes.data() + y * rowBytes);
    }
    return out;
}

void DroppedTextures::add(TextureInFlight texture) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return;  // the texture goes here, on the way out
    }
    textures_.push_back(std::move(texture));
}

std::vector<TextureInFlight> DroppedTextures::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(textures_, {});
}

void DroppedTextures::close() {
    // Declared before the lock so that it is destroyed after it: the textures are deleted once the
    // mutex has been released.
    std::vector<TextureInFlight> gone;
    std::lock_guard lock(mutex_);
    closed_ = true;
    gone.swap(textures_);
}

PreparationJob::~PreparationJob() {
    // After take the result is empty, so only a texture nobody fetched is passed on.
    if (dropped_ && result_ && *result_ && (*result_)->texture) dropped_->add(std::move(*(*result_)->texture));
}

std::optional<std::expected<PreparedImage, RenderError>> PreparationJob::take() {
    // Empty while the job is unfinished, and empty again on a second call, since the result is
    // moved out.
    if (!done()) return std::nullopt;
    return std::exchange(result_, std::nullopt);
}

// The queue and the worker's state, shared with the worker's thread.
struct ImagePreparer::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<PreparationJob>> queue;
    // Kept here so the destructor can cancel the job that is being worked on.
    std::shared_ptr<PreparationJob> running;
    bool stopping = false;
    std::atomic<std::uint64_t> finished{0};
    std::optional<PreparerGpu> gpu;
    bool attached = false;
    // Shared because run gives each job a reference, and a job may outlive the worker.
    std::shared_ptr<DroppedTextures> dropped = std::make_shared<DroppedTextures>();

    void run(PreparationJob& job);
    void loop();
    std::optional<TextureInFlight> makeTexture(const PreparationJob& job, const PixelData& pixels);
};

namespace {

// Rows written to a texture by one call: the stop is looked at between them.
constexpr std::uint64_t textureBandBytes = std::uint64_t(4) << 20;
// How long the worker waits for its own writes before handing the texture on; the renderer
// then looks again each frame.
constexpr std::uint64_t landingWaitNs = 100'000'000;

}  // namespace

// Returns nothing when the worker is stopping, the texture is refused or the job is cancelled
// midway. A half-written texture is destroyed here, on the thread that made it.
std::optional<TextureInFlight> ImagePreparer::Worker::makeTexture(const PreparationJob& job, const PixelData& pixels) {
    {
        std::lock_guard lock(mutex);
        if (stopping) return std::nullopt;
    }
    std::optional<TextureInFlight> out;
    if (auto texture = gpu->rows.make(pixels.width, pixels.height)) {
        const std::uint64_t rowBytes = std::uint64_t(pixels.width) * 4;
        // A row 1000 pixels wide takes 4000 bytes, so a band has 4194304 / 4000 = 1048 rows. A row
        // larger than a band still goes through, one at a time.
        const auto band = std::uint32_t(std::clamp<std::uint64_t>(textureBandBytes / rowBytes, 1, pixels.height));
        std::vector<std::uint8_t> scratch;
        std::uint32_t top = 0;
        for (; top < pixels.height && !job.cancelled_.load(std::memory_order_relaxed); top += band) {
            const std::uint32_t rows = std::min(band, pixels.height - top);
            gpu->rows.write(*texture, top, rows, rgbaRows(pixels, top, rows, scratch));
        }
        // Asks whether all rows were written, not whether the job was cancelled: a cancel after
        // the last band still yields the texture.
        if (top >= pixels.height) {
            out = TextureInFlight{std::move(*texture), gpu->fence()};
            // The answer is ignored on purpose: the texture is handed on whether or not its writes
            // have landed in time.
            out->landed(landingWaitNs);
        }
    }
    return out;
}

void ImagePreparer::Worker::run(PreparationJob& job) {
    // A job cancelled while queued still gets a result, so whoever waits on it sees it finish.
    if (!job.cancelled_.load(std::memory_order_relaxed))
        job.result_ = prepareForScreen(job.source_, job.region_, job.size_, &job.cancelled_);
    else job.result_ = std::unexpected(RenderError::Cancelled);
    job.source_ = PixelData{};  // the source's bytes go back to their owner
    if (attached && *job.result_ && !job.cancelled_.load(std::memory_order_relaxed)) {
        PreparedImage& prepared = **job.result_;
        // Without a texture (refused, or the job stopped) the renderer uploads the pixels.
        if (auto texture = makeTexture(job, prepared.pixels)) {
            prepared.texture = std::move(texture);
            // The bytes are let go now that the texture holds them; the size stays readable.
            prepared.pixels = PixelData{{}, prepared.pixels.width, prepared.pixels.height, ImageFormat::rgba};
        }
    }
    job.dropped_ = dropped;
    // Must be the last write to the job: the release makes the result visible to a thread that
    // reads the flag with acquire, and that thread may take the result at once.
    job.done_.store(true, std::memory_order_release);
}

void ImagePreparer::Worker::loop() {
    pthread_setname_np(pthread_self(), "image-prepare");
    // Attached here and not in the constructor, because a GL context is current per thread.
    if (gpu) attached = gpu->attach();
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        // Jobs still queued are left unrun and never become done.
        if (stopping) break;
        // Moved under the lock, so the destructor finds the job either in the queue or here and
        // can cancel it.
        running = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        run(*running);
        lock.lock();
        // Taken out under the lock but destroyed outside it, since this may be the last reference
        // and its destructor may take the dropped list's mutex.
        auto last = std::move(running);
        lock.unlock();
        // Counted only once let go: a job nobody took has its texture with the dropped ones.
        last.reset();
        finished.fetch_add(1, std::memory_order_acq_rel);
        lock.lock();
    }
    lock.unlock();
    if (!gpu) return;
    // Textures still here go while this thread's context is current.
    dropped->close();
    gpu->detach();
}

ImagePreparer::ImagePreparer(bool ownThread) : worker_(std::make_shared<Worker>()) {
    // The thread holds its own reference to the worker. Without a thread, jobs wait until
    // runPending is called.
    if (ownThread) thread_ = std::thread([w = worker_] { w->loop(); });
}

ImagePreparer::ImagePreparer(PreparerGpu gpu) : worker_(std::make_shared<Worker>()) {
    // Set before the thread starts, so loop can read it without the lock.
    worker_->gpu = std::move(gpu);
    thread_ = std::thread([w = worker_] { w->loop(); });
}

ImagePreparer::~ImagePreparer() {
    {
        std::lock_guard lock(worker_->mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        worker_->stopping = true;
        for (auto& job : worker_->queue) job->cancel();
        if (worker_->running) worker_->running->cancel();
    }
    worker_->wake.notify_all();
    // Joined whatever it does: a worker left inside a texture write would run past the
    // renderer's GL teardown, and past the process's exit. A cancelled write stops at its
    // next band of rows, and the renderer ends off the host's thread, so nobody waits on it.
    if (thread_.joinable()) thread_.join();
}

std::uint64_t ImagePreparer::finishedCount() const noexcept {
    return worker_->finished.load(std::memory_order_acquire);
}

// Discarding the returned list deletes the textures, so the caller's thread needs the GL context
// current.
void ImagePreparer::freeDropped() { worker_->dropped->take(); }

std::shared_ptr<PreparationJob> ImagePreparer::submit(PixelData source, ImageRegion region, PreparedSize size) {
    auto job = std::make_shared<PreparationJob>();
    job->source_ = std::move(source);
    job->region_ = region;
    job->size_ = size;
    {
        std::lock_guard lock(worker_->mutex);
        // The job's fields are filled in before this, as the worker may start on it as soon as the
        // lock is released.
        worker_->queue.push_back(job);
    }
    worker_->wake.notify_one();
    return job;
}

std::size_t ImagePreparer::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::shared_ptr<PreparationJob> job;
        {
            std::lock_guard lock(worker_->mutex);
            if (worker_->queue.empty()) return ran;
            job = std::move(worker_->queue.front());
            worker_->queue.pop_front();
        }
        // Runs without the lock, so other threads can submit meanwhile; such jobs are picked up by
        // the next round.
        worker_->run(*job);
        // Let go before counting, in the same order as in loop.
        job.reset();
        worker_->finished.fetch_add(1, std::memory_order_acq_rel);
        ++ran;
    }
}

}  // namespace quorrel
