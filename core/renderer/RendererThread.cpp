#include "renderer/RendererThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "os/Log.h"
#include "os/Thread.h"
#include "renderer/Renderer.h"
#include "renderer/RendererQueue.h"

namespace quorrel {

namespace {

RendererThread* self(const void* handle) {
    return static_cast<RendererThread*>(static_cast<const uv_handle_t*>(handle)->data);
}

thread_local bool onRendererThread = false;

void warn(const char* what, RenderError err) {
    log::emit(log::Scope::renderer_thread, log::Level::warning, what, log::ErrorValue(err));
}

}  // namespace

RendererThread::RendererThread(Renderer& renderer, RendererQueue& queue, FrameSource& source, GpuFactory makeGpu)
    : renderer_(renderer), queue_(queue), source_(source), makeGpu_(std::move(makeGpu)) {
    uv_loop_init(&loop_);
    uv_async_init(&loop_, &wakeup_, [](uv_async_t* h) { self(h)->drain(); });
    uv_async_init(&loop_, &stop_, [](uv_async_t* h) { uv_stop(h->loop); });
    uv_async_init(&loop_, &drawNow_, [](uv_async_t* h) { self(h)->draw(true); });
    uv_timer_init(&loop_, &cursorTimer_);
    uv_timer_init(&loop_, &animationTimer_);
    uv_timer_init(&loop_, &compressionTimer_);
    for (uv_handle_t* h : handles()) h->data = this;
    handlesOpen_ = true;
    armCursorTimer();
}

std::array<uv_handle_t*, 6> RendererThread::handles() noexcept {
    const auto h = [](auto& handle) { return reinterpret_cast<uv_handle_t*>(&handle); };
    return {h(wakeup_), h(stop_), h(drawNow_), h(cursorTimer_), h(animationTimer_), h(compressionTimer_)};
}

RendererThread::~RendererThread() {
    stop();
    closeHandles();
}

void RendererThread::closeHandles() {
    if (!handlesOpen_) return;
    handlesOpen_ = false;
    for (uv_handle_t* h : handles()) uv_close(h, nullptr);
    uv_run(&loop_, UV_RUN_DEFAULT);
    uv_loop_close(&loop_);
}

std::expected<void, Error> RendererThread::start() {
    try {
        thread_ = std::thread([this] { main(); });
    } catch (...) {
        return std::unexpected(Error::SystemResources);
    }
    return {};
}

void RendererThread::stop() {
    if (!thread_.joinable()) return;
    // A frame under way is given up: nobody waits for a closing surface's frame.
    renderer_.requestStop();
    // Nothing drains the queue after the join: no sender may wait on it.
    queue_.close();
    uv_async_send(&stop_);
    thread_.join();
}

void RendererThread::notify() noexcept {
    if (uv_async_send(&wakeup_) != 0)
        log::emit(log::Scope::renderer_thread, log::Level::error, "error in wakeup err=", "NotifyFailed");
}

void RendererThread::notifyDrawNow() noexcept { uv_async_send(&drawNow_); }

void RendererThread::main() {
    os::AltSignalStack altStack;
    onRendererThread = true;
    pthread_setname_np(pthread_self(), "renderer");
    setQos();
    if (makeGpu_) makeGpu();
    notify();
    syncAnimationTimer();
    uv_run(&loop_, UV_RUN_DEFAULT);
    // The GPU objects belong to this thread's context: free them here. The
    // thread ends as its surface closes, so the last frames are not waited for.
    // Ending the context may wait for a frame still being drawn (a software rasterizer
    // finishes it first); a surface with a child ends off the host's thread for that.
    renderer_.dropFrames();
    renderer_.releaseImages();
    renderer_.attachGpu(nullptr);
    returnFreeMemory();
}

void RendererThread::makeGpu() {
    auto gpu = makeGpu_();
    const bool usable = gpu && *gpu != nullptr;
    const std::string reason = usable ? std::string() : gpu ? std::string("no GPU device") : gpu.error();
    if (!usable)
        log::emit(log::Scope::renderer_thread, log::Level::warning, "no GPU; frames are not drawn reason=", reason);
    renderer_.attachGpu(usable ? std::move(*gpu) : nullptr);
    if (!usable) renderer_.setHealth(false, reason);
}

void RendererThread::drain() {
    while (auto message = queue_.pop()) apply(*message);
    render();
    armCompressionAfterDrain();
}

void RendererThread::armCompressionAfterDrain() {
    if (!compression) return;
    switch (source_.compressionStep(compressionGeneration_, false)) {
    case CompressionStep::busy:
        if (!compressionTimerActive()) armCompressionTimer(250);
        break;
    case CompressionStep::changed: armCompressionTimer(250); break;
    default: break;
    }
}

void RendererThread::compressionTick() {
    if (!compression) return;
    switch (source_.compressionStep(compressionGeneration_, true)) {
    case CompressionStep::busy:
    case CompressionStep::changed: armCompressionTimer(250); break;
    case CompressionStep::more: armCompressionTimer(1); break;
    case CompressionStep::done: break;
    }
}

void RendererThread::armCompressionTimer(std::uint64_t ms) {
    uv_timer_start(
        &compressionTimer_, [](uv_timer_t* t) { self(t)->compressionTick(); }, ms, 0);
}

bool RendererThread::compressionTimerActive() const noexcept {
    return uv_is_active(reinterpret_cast<const uv_handle_t*>(&compressionTimer_)) != 0;
}

void RendererThread::apply(const RendererMessage& m) {
    std::uint8_t f = flags_.load();
    switch (m.tag) {
    case RendererMessageTag::crash:
#ifndef NDEBUG
        log::emit(log::Scope::renderer_thread, log::Level::error, "crash request, crashing intentionally");
        std::abort();
#else
        log::emit(log::Scope::renderer_thread, log::Level::warning, "crash request ignored in release builds");
#endif
        break;
    case RendererMessageTag::focus_changed: {
        if (((f & flagFocused) != 0) == m.flag) break;
        flags_ = f = std::uint8_t(m.flag ? f | flagFocused : f & ~flagFocused);
        setQos();
        renderer_.setFocused(m.flag);
        syncAnimationTimer();
        if (m.flag && !uv_is_active(reinterpret_cast<uv_handle_t*>(&cursorTimer_))) {
            flags_ |= flagBlinkVisible;
            armCursorTimer();
        } else if (!m.flag) {
            uv_timer_stop(&cursorTimer_);
        }
        break;
    }
    case RendererMessageTag::visibility_changed: {
        if (((f & flagVisible) != 0) == m.flag) break;
        flags_ = std::uint8_t(m.flag ? f | flagVisible : f & ~flagVisible);
        setQos();
        renderer_.setVisible(m.flag);
        if (m.flag) {
            // The GPU given back while hidden is made again before the first frame.
            if (gpuGivenBack_) {
                gpuGivenBack_ = false;
                makeGpu();
            }
            render();
        } else if (makeGpu_) {
            // A hidden surface holds nothing of the GPU: it can make one again when shown.
            renderer_.releaseGpu();
            gpuGivenBack_ = true;
        } else {
            renderer_.releaseIdleSurfaces();
        }
        break;
    }
    case RendererMessageTag::cursor_blink_reset:
        flags_ |= flagBlinkVisible;
        if (uv_is_active(reinterpret_cast<uv_handle_t*>(&cursorTimer_))) armCursorTimer();
        break;
    case RendererMessageTag::font_grid_changed:
        if (m.grid) renderer_.setFontGrid(m.grid);
        break;
    case RendererMessageTag::size_changed: renderer_.setSize(m.size); break;
    case RendererMessageTag::config_changed:
        if (m.config) {
            // Switching compression on starts from a fresh generation.
            if (!compression && m.config->scrollbackCompression) compressionGeneration_.reset();
            compression = m.config->scrollbackCompression;
        }
        if (m.config && m.config->renderer) renderer_.setConfig(m.config->renderer);
        syncAnimationTimer();
        break;
    case RendererMessageTag::viewport_matches: renderer_.setSearchMatches(m.matches, false); break;
    case RendererMessageTag::selected_match: renderer_.setSearchMatches(m.matches, true); break;
    case RendererMessageTag::reserved:
    case RendererMessageTag::display_changed: break;  // no display link here: frames follow the updates
    default:
        log::emit(log::Scope::renderer_thread, log::Level::warning,
                  "unexpected renderer message tag=", unsigned(m.tag));
        break;
    }
}

void RendererThread::render() {
    if ((flags_.load() & flagVisible) == 0) return;
    if (auto r = renderer_.updateFrame(source_, (flags_.load() & flagBlinkVisible) != 0); !r)
        warn("error rendering err=", r.error());
    draw(false);
    syncAnimationTimer();
}

void RendererThread::draw(bool) {
    if ((flags_.load() & flagVisible) == 0 || renderer_.stopRequested()) return;
    if (auto r = renderer_.renderNow(false); !r) warn("error drawing err=", r.error());
    // Frames are drawn only on a change, so the host gets each one as soon as its read-back
    // is done: waiting here costs less than polling for it and adds no delay to a typed echo.
    std::lock_guard lock(renderer_.drawMutex());
    if (GpuBackend* gpu = renderer_.gpu(); gpu != nullptr && gpu->framesInFlight()) gpu->collect(true);
}

void RendererThread::cursorBlink() {
    flags_ ^= flagBlinkVisible;
    notify();
}

void RendererThread::armCursorTimer() {
    uv_timer_start(
        &cursorTimer_,
        [](uv_timer_t* t) {
            self(t)->cursorBlink();
            self(t)->armCursorTimer();
        },
        cursorBlinkMs, 0);
}

bool RendererThread::cursorTimerActive() const noexcept {
    return uv_is_active(reinterpret_cast<const uv_handle_t*>(&cursorTimer_)) != 0;
}

void RendererThread::syncAnimationTimer() {
    const auto deadline = renderer_.nextAnimationDeadline();
    if (!deadline) return;
    uv_timer_start(
        &animationTimer_,
        [](uv_timer_t* t) {
            RendererThread* rt = self(t);
            if ((rt->flags_.load() & flagVisible) == 0) return;
            rt->render();
        },
        *deadline, 0);
}

int RendererThread::niceFor(std::uint8_t flags) noexcept {
    if ((flags & flagVisible) == 0) return 10;
    return (flags & flagFocused) != 0 ? 0 : 5;
}

void RendererThread::setQos() noexcept {
    if (!onRendererThread) return;
    // Lowering priority is always allowed, raising it back may not be: a
    // refusal only keeps the thread at its current class.
    if (setpriority(PRIO_PROCESS, id_t(gettid()), niceFor(flags_.load())) != 0 && log::claimOnce(0x51A5C1A5))
        log::emit(log::Scope::renderer_thread, log::Level::warning,
                  "error setting QoS class err=", log::ErrorValue("ThreadIncompatible"));
}

}  // namespace quorrel
