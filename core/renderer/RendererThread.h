#pragma once
// A surface's renderer thread: an event loop that drains the renderer's
// message queue when woken, updates and draws frames, blinks the cursor and
// runs the animation timer. Other threads only notify its wake-ups and push
// messages.

#include <uv.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "os/Error.h"

namespace quorrel {

// What other threads hold of a renderer thread: its wake-up, which makes the
// thread rebuild the frame. Sending it carries nothing, never blocks and
// never fails towards the sender.
class RendererWakeup {
public:
    virtual void notify() noexcept = 0;

protected:
    ~RendererWakeup() = default;
};

class Renderer;
class RendererQueue;
class FrameSource;
class GpuBackend;
struct RendererMessage;

class RendererThread final : public RendererWakeup {
public:
    static constexpr std::uint64_t cursorBlinkMs = 600;
    static constexpr std::uint8_t flagBlinkVisible = 1, flagVisible = 4, flagFocused = 8;

    // A GPU, or why there is none.
    using GpuFactory = std::function<std::expected<std::unique_ptr<GpuBackend>, std::string>()>;

    // `makeGpu` runs on the renderer thread when it starts (the GL context
    // belongs to that thread) and again when a surface hidden since is shown: a
    // hidden surface gives its GPU back. It may give nothing, and then no frame
    // is drawn.
    RendererThread(Renderer& renderer, RendererQueue& queue, FrameSource& source, GpuFactory makeGpu);
    ~RendererThread();
    RendererThread(const RendererThread&) = delete;
    RendererThread& operator=(const RendererThread&) = delete;

    std::expected<void, Error> start();
    // Closes the queue, ends the loop and joins the thread; the thread
    // releases the GPU on its way out.
    void stop();

    void notify() noexcept override;
    void notifyDrawNow() noexcept;

    // The loop's work, callable directly while the thread does not run.
    void drain();
    void apply(const RendererMessage& message);
    void render();
    void cursorBlink();

    void compressionTick();
    // The thread's `scrollback-compression` setting.
    bool compression = true;

    std::uint8_t flags() const noexcept { return flags_.load(); }
    bool compressionTimerActive() const noexcept;
    bool cursorTimerActive() const noexcept;
    // The niceness the scheduling class asks for (hidden 10, visible 5, focused 0).
    static int niceFor(std::uint8_t flags) noexcept;

private:
    void main();
    // Makes the GPU with `makeGpu` and attaches it; without one the renderer is unhealthy.
    void makeGpu();
    void draw(bool force);
    void syncAnimationTimer();
    void armCursorTimer();
    void armCompressionTimer(std::uint64_t ms);
    void armCompressionAfterDrain();
    void setQos() noexcept;
    void closeHandles();
    std::array<uv_handle_t*, 6> handles() noexcept;

    Renderer& renderer_;
    RendererQueue& queue_;
    FrameSource& source_;
    GpuFactory makeGpu_;
    uv_loop_t loop_{};
    uv_async_t wakeup_{};
    uv_async_t stop_{};
    uv_async_t drawNow_{};
    uv_timer_t cursorTimer_{};
    uv_timer_t animationTimer_{};
    uv_timer_t compressionTimer_{};
    std::optional<std::uint64_t> compressionGeneration_;
    std::atomic<std::uint8_t> flags_{flagVisible | flagFocused};
    std::thread thread_;
    bool handlesOpen_ = false;
    bool gpuGivenBack_ = false;  // released while hidden, made again when shown
};

}  // namespace quorrel
