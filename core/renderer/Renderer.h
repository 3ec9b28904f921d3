#pragma once
// A surface's renderer: the frame update (snapshot, links, highlights, cells),
// the messages that change it and the draw that hands frames to the host.
// The renderer thread drives it; other threads only draw through `renderNow`,
// under the draw mutex.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "renderer/BackgroundImage.h"
#include "renderer/CellBuilder.h"
#include "renderer/FrameSnapshot.h"
#include "renderer/GpuBackend.h"
#include "renderer/LinkDetector.h"
#include "renderer/RendererConfig.h"
#include "renderer/RendererImages.h"
#include "renderer/RendererMessage.h"

namespace quorrel {

// What the frame update takes from the terminal, under the terminal mutex.
struct FrameCapture {
    bool held = false;                          // synchronized output or a prompt redraw: keep the previous frame
    std::optional<std::uint64_t> promptHoldMs;  // a prompt-redraw hold runs out after this
    std::optional<std::vector<PreeditCell>> preedit;
    MouseState mouse;
    LinkCellSet hoveredLink;                   // the OSC 8 link under the mouse while super is held
    std::array<std::uint64_t, 3> scrollbar{};  // total rows, viewport offset, visible rows
    std::optional<std::uint64_t> animationDueMs;
    bool imagesChanged = false;  // the image placements changed
    bool imagesStaged = false;   // image pixels wait to go up, or to go: a frame takes them on
};

// The terminal side of the frame update: copies the viewport into the
// snapshot (and, later, collects image placements) under the terminal mutex.
enum class CompressionStep : std::uint8_t { busy, changed, more, done };

class FrameSource {
public:
    virtual std::expected<FrameCapture, RenderError> capture(FrameSnapshot& snapshot, RendererImages& images) = 0;
    // Idle scrollback compression of the primary screen, without waiting for
    // the terminal mutex: `busy` when it is held; `changed` when the page
    // list's generation differs from `remembered` (which then takes it);
    // otherwise, with `compress`, one slice of compression (`more` or
    // `done`), and without it `done`.
    virtual CompressionStep compressionStep(std::optional<std::uint64_t>& remembered, bool compress) {
        (void)remembered, (void)compress;
        return CompressionStep::done;
    }
    // Set by the renderer that captures: true once it is asked to stop, when a long capture
    // may give up what is left.
    const std::atomic<bool>* stopping = nullptr;

protected:
    ~FrameSource() = default;
};

// What the renderer tells the host.
struct HostCallbacks {
    PresentFn present;
    // On every change; the renderer starts healthy. An unhealthy renderer says why, in the words
    // of EGL or OpenGL where it has them.
    std::function<void(bool healthy, std::string_view reason)> health;
    std::function<bool(const std::array<std::uint64_t, 3>&)> scrollbar;  // false: not delivered, try again
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Hands what the heap holds free back to the system: a surface's frames and the driver's
// textures leave much of it free once they are gone.
void returnFreeMemory() noexcept;

class Renderer {
public:
    Renderer(
        std::shared_ptr<GlyphGrid> grid, std::shared_ptr<const RendererConfig> config, RendererSize size,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Renderer thread: the frame update. Errors are the snapshot's; the
    // caller logs them and draws anyway.
    std::expected<void, RenderError> updateFrame(FrameSource& source, bool cursorBlinkVisible);
    // Draws when something changed (or `sync` is set). The GL context
    // belongs to the renderer thread: called from any other thread (the
    // host's synchronous draw) it hands the newest finished frame to the
    // host again instead of drawing.
    std::expected<void, RenderError> renderNow(bool sync);
    // Frees every frame's GPU resources (a hidden surface whose GPU cannot be made again).
    void releaseIdleSurfaces();
    // Gives back all the GPU holds for a hidden surface: its frames, the images' textures and
    // the GPU itself (its context, programs and the image preparer's context). The images are
    // taken from the terminal again once a GPU is attached.
    void releaseGpu();
    // The same at the thread's end, without waiting for frames under way.
    void dropFrames();
    void releaseImages();

    // The GPU, made on the renderer thread; without one nothing is drawn.
    void attachGpu(std::unique_ptr<GpuBackend> gpu);
    GpuBackend* gpu() noexcept { return gpu_.get(); }

    // Message effects (renderer thread).
    void setFocused(bool focused);
    void setVisible(bool visible);
    void setFontGrid(std::shared_ptr<GlyphGrid> grid);
    void setSize(const RendererSize& size);
    // Replaces the configuration; the background image is reloaded when its
    // path or flag changed, its options when they differ.
    void setConfig(std::shared_ptr<const RendererConfig> config);
    void setSearchMatches(std::shared_ptr<const std::vector<SearchHighlight>> matches, bool selected);

    // Reports a change of the GPU's state to the host: unhealthy when there is
    // no GPU or a frame failed, healthy again after a frame that drew cleanly.
    void setHealth(bool healthy, std::string_view reason = {});
    bool healthy() const noexcept { return healthy_; }

    // Any thread, once the renderer thread is to end: a frame being built is
    // given up before its next row, and none is built or drawn after.
    void requestStop() noexcept { stopping_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const noexcept { return stopping_.load(std::memory_order_relaxed); }

    // Milliseconds until the next animation frame (never below 8), or nothing.
    std::optional<std::uint64_t> nextAnimationDeadline() const;

    HostCallbacks host;
    const Uniforms& uniforms() const noexcept { return uniforms_; }
    const RendererCells& cells() const noexcept { return builder_.cells; }
    const FrameSnapshot& snapshot() const noexcept { return snapshot_; }
    bool focused() const noexcept { return focused_; }
    bool visible() const noexcept { return visible_; }
    bool dirty() const noexcept { return builder_.dirty; }
    // The cursor the newest frame was built with (any thread): its style, none when hidden.
    std::optional<RendererCursorStyle> drawnCursor() const noexcept {
        const std::uint8_t v = drawnCursor_.load(std::memory_order_relaxed);
        return v == noCursorDrawn ? std::nullopt : std::optional(RendererCursorStyle(v));
    }
    std::optional<RendererImage>& backgroundImage() noexcept { return backgroundImage_; }
    RendererImages& images() noexcept { return images_; }
    std::mutex& drawMutex() noexcept { return drawMutex_; }
    ImageLimits imageLimits() const noexcept;

    static constexpr std::uint64_t snapshotRestartCount = 100000;

private:
    void giveBackGpu();  // releaseGpu under the draw lock, the heap untrimmed
    std::expected<void, RenderError> renderFrame(bool sync);
    // Hands the newest finished frame to the host again (with `sync`).
    std::expected<void, RenderError> presentLastFrame(bool sync);
    // With the draw mutex held.
    void setGpu(std::unique_ptr<GpuBackend> gpu);
    void applyUniformsFromConfig();
    void updateBackgroundImageRecord();

    Clock clock_;
    std::shared_ptr<GlyphGrid> grid_;
    std::shared_ptr<const RendererConfig> config_;
    RendererSize size_;
    Uniforms uniforms_;
    FrameSnapshot snapshot_;
    CellBuilder builder_;
    RendererImages images_;
    std::optional<RendererImage> backgroundImage_;
    BgImageRecord backgroundRecord_;
    std::uint64_t backgroundGeneration_ = 1;
    std::unique_ptr<GpuBackend> gpu_;
    std::thread::id gpuThread_;
    FrameRef lastFrame_;  // guarded by lastFrameMutex_, which is held only to copy it
    std::mutex lastFrameMutex_;
    std::atomic<bool> hasGpu_{false};
    std::mutex drawMutex_;
    std::atomic<bool> stopping_{false};
    static constexpr std::uint8_t noCursorDrawn = 0xFF;
    std::atomic<std::uint8_t> drawnCursor_{noCursorDrawn};
    bool focused_ = true;
    bool visible_ = true;
    std::uint64_t updateCount_ = 0;
    std::array<std::uint64_t, 3> scrollbar_{};
    bool scrollbarDirty_ = false;
    bool healthy_ = true;
    bool searchDirty_ = false;
    std::shared_ptr<const std::vector<SearchHighlight>> selectedMatch_;
    std::shared_ptr<const std::vector<SearchHighlight>> viewportMatches_;
    std::optional<std::chrono::steady_clock::time_point> animationEpoch_;
    std::optional<std::uint64_t> imageAnimationDeadline_;
    std::optional<std::chrono::steady_clock::time_point> promptHoldEnd_;
    std::uint32_t drawnWidth_ = 0;
    std::uint32_t drawnHeight_ = 0;
    bool uploadsPending_ = false;    // the last frame left image rows to upload
    bool imagesPreparing_ = false;   // and images with the preparer
    bool reloadBackground_ = false;  // the background image went with the GPU
};

}  // namespace quorrel
