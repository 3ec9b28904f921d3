/*
 * Turns terminal state into frames in two steps: updateFrame captures a snapshot and rebuilds the
 * cells, and renderFrame hands them to the GPU backend if something changed. The two meet in
 * builder_, whose dirty flag and damage say whether and where to draw. drawMutex_ guards drawing
 * against changes of size, font, configuration and GPU, while lastFrameMutex_ covers just the
 * newest finished frame, so other threads can show that one without waiting for a draw. The GPU
 * belongs to the thread that attached it. nextAnimationDeadline tells the caller when to come
 * back.
 */
#include "renderer/Renderer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/Log.h"
#include "renderer/BackgroundImage.h"

namespace quorrel {

namespace {

// Position takes bits 0 to 3, fit bits 4 and 5, repeat bit 6. Position 4, fit 1 with repeat gives
// 4 + 16 + 64 = 84.
std::uint8_t packedImageInfo(const RendererConfig& c) noexcept {
    return std::uint8_t((c.backgroundImagePosition & 0xF) | ((c.backgroundImageFit & 3) << 4) |
                        (c.backgroundImageRepeat ? 0x40 : 0));
}

// Two unset paths are equal; a change of the optional flag alone counts as a different path.
bool samePath(const std::optional<BackgroundImagePath>& a, const std::optional<BackgroundImagePath>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->path == b->path && a->optional == b->optional);
}

// Empty both when no image is configured and when the entry holds no path.
std::optional<std::string> pathOf(const RendererConfig& c) {
    if (!c.backgroundImage || !c.backgroundImage->path) return std::nullopt;
    return *c.backgroundImage->path;
}

}  // namespace

// The builder gets the addresses of uniforms_ and stopping_, so the renderer must stay where it
// was built. The cell size comes from the font's metrics, whatever size was passed in, and has to
// be set before setGeometry uses it. No GPU is attached yet, so the background image loads under
// the default limits.
Renderer::Renderer(std::shared_ptr<GlyphGrid> grid, std::shared_ptr<const RendererConfig> config, RendererSize size,
                   Clock clock)
    : clock_(std::move(clock)), grid_(std::move(grid)), config_(std::move(config)), size_(size) {
    builder_.uniforms = &uniforms_;
    builder_.stop = &stopping_;
    images_.guard = &drawMutex_;
    builder_.grid = grid_.get();
    builder_.config = config_.get();
    builder_.metrics = grid_->metrics();
    grid_->setFontFeatures(config_->fontFeatures);
    size_.cellWidth = builder_.metrics.cellWidth;
    size_.cellHeight = builder_.metrics.cellHeight;
    uniforms_.cell_size = {float(size_.cellWidth), float(size_.cellHeight)};
    setGeometry(uniforms_, size_, 0, 0);
    applyUniformsFromConfig();
    updateBackgroundImageRecord();
    loadBackgroundImage(pathOf(*config_), backgroundImage_, imageLimits());
}

ImageLimits Renderer::imageLimits() const noexcept {
    ImageLimits limits;
    if (gpu_) limits.maxSide = gpu_->device().maxTextureSize();
    return limits;
}

// alphaBlending 0 sets neither flag, 1 turns on linear blending, and 2 adds the correction to it.
void Renderer::applyUniformsFromConfig() {
    const RendererConfig& c = *config_;
    uniforms_.min_contrast = float(c.minimumContrast);
    uniforms_.use_display_p3 = c.displayP3;
    uniforms_.use_linear_blending = c.alphaBlending != 0;
    uniforms_.use_linear_correction = c.alphaBlending == 2;
}

// Each new record gets a new generation number, and renderFrame passes both to the draw.
void Renderer::updateBackgroundImageRecord() {
    backgroundRecord_ = BgImageRecord{config_->backgroundImageOpacity, packedImageInfo(*config_)};
    ++backgroundGeneration_;
}

void Renderer::attachGpu(std::unique_ptr<GpuBackend> gpu) {
    std::lock_guard lock(drawMutex_);
    setGpu(std::move(gpu));
}

// Expects drawMutex_ to be held. The calling thread becomes the one that may draw. hasGpu_ is
// cleared first and set again only after gpuThread_ is written, so a thread that reads it as true
// in renderNow also sees the right thread id. A null GPU drops the last frame too.
void Renderer::setGpu(std::unique_ptr<GpuBackend> gpu) {
    hasGpu_.store(false, std::memory_order_release);
    gpu_ = std::move(gpu);
    if (!gpu_) {
        std::lock_guard frameLock(lastFrameMutex_);
        lastFrame_.reset();
        return;
    }
    // Written only when it changes: the host's draw reads it without the lock.
    if (gpuThread_ != std::this_thread::get_id()) gpuThread_ = std::this_thread::get_id();
    hasGpu_.store(true, std::memory_order_release);
    gpu_->stop = &stopping_;
    grid_->setMaxAtlasSize(gpu_->device().maxTextureSize());
    gpu_->blending = AlphaBlending(std::min<std::uint8_t>(config_->alphaBlending, 2));
    // giveBackGpu dropped the image; it is loaded again here, under the new device's texture
    // limit.
    if (reloadBackground_) {
        reloadBackground_ = false;
        loadBackgroundImage(pathOf(*config_), backgroundImage_, imageLimits());
    }
}

// Once capture has run, every way out must call grid_->endFrame(), the early returns included. A
// stop is no error: it returns success with the work left for a later update.
std::expected<void, RenderError> Renderer::updateFrame(FrameSource& source, bool cursorBlinkVisible) {
    // The snapshot carries over from one update to the next; from time to time it starts again
    // from empty, which also lets go of the storage it has gathered.
    if (updateCount_ >= snapshotRestartCount) {
        snapshot_ = FrameSnapshot{};
        updateCount_ = 0;
    }
    if (stopRequested()) return {};
    ++updateCount_;
    source.stopping = &stopping_;
    auto capture = source.capture(snapshot_, images_);
    promptHoldEnd_.reset();
    // The hold's remaining time is counted from now, so it is kept as a point in time that
    // nextAnimationDeadline can measure against later.
    if (capture && capture->promptHoldMs) promptHoldEnd_ = clock_() + std::chrono::milliseconds(*capture->promptHoldMs);
    if (!capture || capture->held) {
        grid_->endFrame();
        if (!capture) return std::unexpected(capture.error());
        return {};
    }
    animationEpoch_ = clock_();
    imageAnimationDeadline_ = capture->animationDueMs;
    // Taken before the rebuild, which may write the uniforms through the builder's pointer, so
    // that the comparison below sees those changes as well.
    const Uniforms uniformsBefore = uniforms_;
    if (capture->imagesChanged) {
        builder_.dirty = true;
        builder_.damage.addFull();
    }
    if (capture->imagesStaged) builder_.dirty = true;

    if (stopRequested()) {
        grid_->endFrame();
        return {};
    }
    LinkCellSet links = std::move(capture->hoveredLink);
    detectLinks(snapshot_, config_->links, capture->mouse, links);
    // New matches have to reach the snapshot even when the terminal itself asks for no redraw.
    if (searchDirty_ || snapshot_.redraw != RedrawState::none) {
        searchDirty_ = false;
        snapshot_.setSearchHighlights(selectedMatch_.get(), viewportMatches_.get());
    }

    {
        std::lock_guard lock(drawMutex_);
        const SnapshotCursor& cursor = snapshot_.cursor;
        RendererCursorStyle style = RendererCursorStyle::block;
        bool visible = false;
        // The order of the tests is the priority. Preedit text shows the cursor even if the
        // terminal hid it, and so does password input, as a lock. The focus test comes before the
        // blink test, so an unfocused hollow cursor stays on through the blink's off phase.
        if (!cursor.inViewport) {
        } else if (capture->preedit) {
            visible = true;
        } else if (cursor.passwordInput) {
            style = RendererCursorStyle::lock, visible = true;
        } else if (!cursor.visible) {
        } else if (!focused_) {
            style = RendererCursorStyle::block_hollow, visible = true;
        } else if (cursor.blinking && !cursorBlinkVisible) {
        } else {
            visible = true;
            switch (cursor.shape) {
            case TerminalCursorStyle::bar: style = RendererCursorStyle::bar; break;
            case TerminalCursorStyle::underline: style = RendererCursorStyle::underline; break;
            case TerminalCursorStyle::block_hollow: style = RendererCursorStyle::block_hollow; break;
            case TerminalCursorStyle::block: break;
            }
        }
        drawnCursor_.store(visible ? std::uint8_t(style) : noCursorDrawn, std::memory_order_relaxed);
        const std::vector<PreeditCell>* preedit = capture->preedit ? &*capture->preedit : nullptr;
        // A failed rebuild is only logged; the update goes on with the cells as they are.
        if (auto r = builder_.rebuildCells(snapshot_, preedit, style, visible, links); !r)
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "error rebuilding GPU cells err=", log::ErrorValue(r.error()));
        if (builder_.abandoned) {
            // Nobody will see it; what was left undone stays to do.
            grid_->endFrame();
            return {};
        }
        if (capture->scrollbar != scrollbar_) {
            scrollbar_ = capture->scrollbar;
            scrollbarDirty_ = true;
        }
        const RGB bg = snapshot_.background;
        const double opacity = std::clamp(config_->backgroundOpacity, 0.0, 1.0);
        const bool glass = config_->backgroundBlur == 1 || config_->backgroundBlur == 2;
        // The alpha is rounded: an opacity of 0.5 gives 127.5, stored as 128. Blur modes 1 and 2
        // make the background fully clear whatever the opacity.
        uniforms_.bg_color = {bg.r, bg.g, bg.b, glass ? std::uint8_t(0) : std::uint8_t(std::lround(opacity * 255))};
        // A frame is drawn only when what it shows changed. The cursor's fields damage the
        // cursor's cells (the cell builder saw to them); any other uniform the whole frame.
        Uniforms before = uniformsBefore;
        // A new uniform that concerns the cursor alone must be copied here as well, or each change
        // of it would repaint the whole frame.
        before.cursor_pos = uniforms_.cursor_pos;
        before.cursor_color = uniforms_.cursor_color;
        before.cursor_wide = uniforms_.cursor_wide;
        if (std::memcmp(&before, &uniforms_, sizeof(Uniforms)) != 0) {
            builder_.dirty = true;
            builder_.damage.addFull();
        }
    }
    // Cleared only at the end: a stopped or abandoned update returns earlier and leaves the redraw
    // request standing for the next one.
    snapshot_.redraw = RedrawState::none;
    grid_->endFrame();
    return {};
}

std::expected<void, RenderError> Renderer::renderNow(bool sync) {
    // Another thread (the host's) never waits for a frame being drawn: it gets the newest
    // finished one again.
    if (hasGpu_.load(std::memory_order_acquire) && std::this_thread::get_id() != gpuThread_)
        return presentLastFrame(sync);
    std::unique_lock lock(drawMutex_);
    // A GPU attached meanwhile (a surface shown again) draws on its own thread alone.
    if (gpu_ && std::this_thread::get_id() != gpuThread_) {
        lock.unlock();
        return presentLastFrame(sync);
    }
    return renderFrame(sync);
}

// The reference is copied under the lock and the host called after it, so a slow host does not
// block the thread storing a new frame. Without sync, or before the first frame, nothing is shown
// and the call still succeeds.
std::expected<void, RenderError> Renderer::presentLastFrame(bool sync) {
    FrameRef frame;
    {
        std::lock_guard lock(lastFrameMutex_);
        frame = lastFrame_;
    }
    if (sync && frame && host.present) host.present(std::move(frame));
    return {};
}

// Expects drawMutex_ to be held, as renderNow does.
std::expected<void, RenderError> Renderer::renderFrame(bool sync) {
    // The flag falls only when the host's callback returns true; otherwise the same scrollbar is
    // offered again at the next call.
    if (stopRequested()) return {};
    // The host learns the scrollbar even when no frame can be drawn.
    if (scrollbarDirty_ && host.scrollbar && host.scrollbar(scrollbar_)) scrollbarDirty_ = false;
    if (!gpu_) return {};
    const std::uint32_t width = size_.screenWidth, height = size_.screenHeight;
    if (width != 0 && height != 0) {
        const bool changed = width != drawnWidth_ || height != drawnHeight_ || !gpu_->framesReady();
        // A deadline wakes the update, which finds out whether anything changed.
        if (!changed && !builder_.dirty && !sync && !gpu_->preparedImagesWaiting()) return {};
        // Cleared before the draw, because pending uploads set it again afterwards.
        builder_.dirty = false;
        if (changed) {
            drawnWidth_ = width;
            drawnHeight_ = height;
            setGeometry(uniforms_, size_, builder_.cells.cols, builder_.cells.rows);
            builder_.damage.addFull();
        }
        // The frame is stored before the host gets it, so that presentLastFrame can show it again
        // from another thread.
        gpu_->present = [this](FrameRef frame) {
            {
                std::lock_guard lock(lastFrameMutex_);
                lastFrame_ = frame;
            }
            if (host.present) host.present(std::move(frame));
        };
        FrameInputs in{
            &uniforms_,  &builder_.cells, &images_, &backgroundImage_, backgroundRecord_, backgroundGeneration_,
            grid_.get(), width,           height,   builder_.damage};
        builder_.damage.clear();
        auto r = gpu_->draw(in, sync);
        const bool healthy = r && gpu_->healthy();
        // Reported before the error is returned, so the host hears of a failed draw as well.
        setHealth(healthy, healthy ? std::string_view() : std::string_view(gpu_->failure()));
        // Image rows left to upload: the next frame goes on with them.
        uploadsPending_ = gpu_->uploadsPending();
        if (uploadsPending_) builder_.dirty = true;
        // An image with the preparer is looked at again soon, drawn only once it is ready.
        imagesPreparing_ = gpu_->imagesPreparing();
        if (!r) return r;
        if (!sync && !stopRequested()) gpu_->collect(false);
    }
    return {};
}

// The host is called only when the state flips, not for each frame; a different reason while still
// unhealthy is not passed on.
void Renderer::setHealth(bool healthy, std::string_view reason) {
    if (healthy == healthy_) return;
    healthy_ = healthy;
    if (host.health) host.health(healthy, reason);
}

// The heap is trimmed once the draw lock is let go: a host's draw never waits for the trim.
void Renderer::releaseIdleSurfaces() {
    {
        std::lock_guard lock(drawMutex_);
        if (gpu_) gpu_->releaseFrames();
        // With a drawn size of 0 the next renderFrame takes the size as changed, sets the geometry
        // anew and damages the whole frame.
        drawnWidth_ = drawnHeight_ = 0;
    }
    returnFreeMemory();
}

// giveBackGpu has let go of the draw lock by the time the heap is trimmed.
void Renderer::releaseGpu() {
    giveBackGpu();
    returnFreeMemory();
}

// The images go before the GPU does, and setGpu(nullptr) comes last because it destroys the
// backend. Without a GPU only the drawn size is reset.
void Renderer::giveBackGpu() {
    std::lock_guard lock(drawMutex_);
    if (gpu_) {
        gpu_->releaseFrames();
        // Textures are the context's: they go while it is current, and the images come back
        // from the terminal's storage with the first frame of the next GPU.
        for (auto& [key, image] : images_.map) image.markForUnload();
        images_.map.clear();
        images_.placements.clear();
        images_.restage = true;
        if (backgroundImage_) {
            // Only a loaded image is marked for reloading; setGpu reads it again from the
            // configured path.
            backgroundImage_.reset();
            reloadBackground_ = true;
        }
        setGpu(nullptr);
    }
    drawnWidth_ = drawnHeight_ = 0;
}

// Does nothing where the C library is not glibc.
void returnFreeMemory() noexcept {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void Renderer::dropFrames() {
    std::lock_guard lock(drawMutex_);
    if (gpu_) gpu_->dropFrames();
    drawnWidth_ = drawnHeight_ = 0;
}

// The GPU stays attached, and unlike giveBackGpu this sets neither restage nor reloadBackground_.
void Renderer::releaseImages() {
    std::lock_guard lock(drawMutex_);
    images_.map.clear();
    images_.placements.clear();
    backgroundImage_.reset();
}

// Milliseconds from now until the earliest reason to update again, or none. An animation due at 40
// ms, asked about 30 ms after the capture, gives 10; pending uploads lower that to 8, while images
// in preparation, at 16, leave it at 10. Overdue times give 8 rather than 0, so the caller does
// not spin.
std::optional<std::uint64_t> Renderer::nextAnimationDeadline() const {
    std::optional<std::uint64_t> deadline;
    const auto now = clock_();
    if (animationEpoch_ && imageAnimationDeadline_) {
        const auto elapsed =
            std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - *animationEpoch_).count());
        const std::uint64_t remaining = *imageAnimationDeadline_ > elapsed ? *imageAnimationDeadline_ - elapsed : 0;
        deadline = std::max<std::uint64_t>(remaining, 8);
    }
    if (uploadsPending_) deadline = deadline ? std::min<std::uint64_t>(*deadline, 8) : 8;
    if (imagesPreparing_) deadline = deadline ? std::min<std::uint64_t>(*deadline, 16) : 16;
    if (promptHoldEnd_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*promptHoldEnd_ - now).count();
        // The difference is signed, so a hold already past its end comes out negative and is
        // raised to 8.
        const std::uint64_t hold = std::max<std::int64_t>(left, 8);
        deadline = deadline ? std::min(*deadline, hold) : hold;
    }
    return deadline;
}

// Kept twice: updateFrame picks the cursor style by focused_, and the cell builder has its own
// copy.
void Renderer::setFocused(bool focused) {
    focused_ = focused;
    builder_.focused = focused;
}

void Renderer::setVisible(bool visible) { visible_ = visible; }

// The builder holds a plain pointer to the grid, so it is set anew along with the owner. A new
// grid brings its own atlases and cell size: the GPU's record of uploads is reset, and a full
// redraw is asked for.
void Renderer::setFontGrid(std::shared_ptr<GlyphGrid> grid) {
    std::lock_guard lock(drawMutex_);
    builder_.forgetShaping();  // the helpers' grids go before the grid they stand on
    grid_ = std::move(grid);
    builder_.grid = grid_.get();
    if (gpu_) {
        gpu_->resetAtlasUploads();
        grid_->setMaxAtlasSize(gpu_->device().maxTextureSize());
    }
    builder_.metrics = grid_->metrics();
    grid_->setFontFeatures(config_->fontFeatures);
    size_.cellWidth = builder_.metrics.cellWidth;
    size_.cellHeight = builder_.metrics.cellHeight;
    uniforms_.cell_size = {float(size_.cellWidth), float(size_.cellHeight)};
    snapshot_.redraw = RedrawState::full;
}

// The cell size in the argument is ignored in favour of the font's metrics.
void Renderer::setSize(const RendererSize& size) {
    std::lock_guard lock(drawMutex_);
    size_ = size;
    size_.cellWidth = builder_.metrics.cellWidth;
    size_.cellHeight = builder_.metrics.cellHeight;
    const Uniforms before = uniforms_;
    setGeometry(uniforms_, size_, builder_.cells.cols, builder_.cells.rows);
    // New padding moves the whole grid even when the frame keeps its size.
    if (std::memcmp(&before, &uniforms_, sizeof(Uniforms)) != 0) {
        builder_.dirty = true;
        builder_.damage.addFull();
    }
}

// The comparisons come first because old refers to the configuration that the assignment below may
// free.
void Renderer::setConfig(std::shared_ptr<const RendererConfig> config) {
    std::lock_guard lock(drawMutex_);
    const RendererConfig& old = *config_;
    const bool imageChanged = !samePath(old.backgroundImage, config->backgroundImage);
    const bool optionsChanged = old.backgroundImagePosition != config->backgroundImagePosition ||
                                old.backgroundImageFit != config->backgroundImageFit ||
                                old.backgroundImageRepeat != config->backgroundImageRepeat ||
                                old.backgroundImageOpacity != config->backgroundImageOpacity;
    const bool blendingChanged = old.alphaBlending != config->alphaBlending;
    config_ = std::move(config);
    builder_.config = config_.get();
    grid_->setFontFeatures(config_->fontFeatures);
    builder_.forgetShaping();
    applyUniformsFromConfig();
    // Loaded only when the path changed, so other settings can change without reading the image
    // again.
    if (imageChanged) loadBackgroundImage(pathOf(*config_), backgroundImage_, imageLimits());
    if (optionsChanged) updateBackgroundImageRecord();
    snapshot_.redraw = RedrawState::full;
    // Without a GPU nothing is needed here, since setGpu takes the blending from the
    // configuration. The value is capped at 2, the highest one used.
    if (blendingChanged && gpu_) {
        gpu_->blending = AlphaBlending(std::min<std::uint8_t>(config_->alphaBlending, 2));
        gpu_->pipelinesStale = true;
        ++gpu_->targetGeneration;
    }
}

// Replaces one of the two lists, the selected match or those in the viewport, and leaves the
// other. The highlights appear with the next updateFrame that gets past its capture.
void Renderer::setSearchMatches(std::shared_ptr<const std::vector<SearchHighlight>> matches, bool selected) {
    (selected ? selectedMatch_ : viewportMatches_) = std::move(matches);
    searchDirty_ = true;
}

}  // namespace quorrel
