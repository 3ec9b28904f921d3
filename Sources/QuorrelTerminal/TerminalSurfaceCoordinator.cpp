#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "QuorrelTerminal/InMemoryTerminalSession.h"

namespace quorrel::view {

namespace {

constexpr int idleFramesBeforeRelease = 30;
constexpr int frameIntervalMs = 8;  // about 120 frames a second

bool positive(double v) { return v > 0; }  // false for NaN

}  // namespace

std::optional<double> resizeThrottleOverrideFrom(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double ms = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(ms >= 0) || !std::isfinite(ms)) return std::nullopt;
    return ms / 1000.0;
}

TerminalSurfaceCoordinator::TerminalSurfaceCoordinator() {
    static const std::optional<double> envOverride =
        resizeThrottleOverrideFrom(std::getenv("QUORREL_SURFACE_RESIZE_THROTTLE_MS"));
    throttleOverride = envOverride;
    schedule = [this](double seconds, std::function<void()> work) {
        QTimer::singleShot(static_cast<int>(std::ceil(seconds * 1000)), this, std::move(work));
    };
    QPointer<TerminalSurfaceCoordinator> self(this);
    bridge_->onCellSizeChange = [self](std::uint32_t w, std::uint32_t h) {
        if (self) self->handleCellSizeChange(w, h);
    };
    bridge_->onRenderRequest = [self] {
        if (self) self->requestImmediateTick();
    };
    bridge_->onChildExited = [self](std::uint32_t code) {
        if (self && self->onChildExited) self->onChildExited(code);
    };
}

TerminalSurfaceCoordinator::~TerminalSurfaceCoordinator() { tearDownSurface(controller_); }

void TerminalSurfaceCoordinator::setController(TerminalController* controller) {
    if (controller == controller_) return;
    TerminalController* previous = controller_;
    controller_ = controller;
    rebuildIfReady(previous ? previous : controller);
}

void TerminalSurfaceCoordinator::setConfiguration(TerminalSurfaceOptions options) {
    const bool rebuild = !options.isEquivalent(configuration_);
    configuration_ = std::move(options);
    if (rebuild) rebuildIfReady();
}

void TerminalSurfaceCoordinator::requestImmediateTick() {
    pendingImmediateTick_ = true;
    ensureDisplayLink();
}

void TerminalSurfaceCoordinator::ensureDisplayLink() {
    if (!isDisplayVisible_ || !isAttached()) {
        releaseDisplayLink();
        return;
    }
    idleFrameCount_ = 0;
    if (displayLink_) return;
    displayLink_ = std::make_unique<QTimer>();
    displayLink_->setTimerType(Qt::PreciseTimer);
    displayLink_->setInterval(frameIntervalMs);
    connect(displayLink_.get(), &QTimer::timeout, this, &TerminalSurfaceCoordinator::tick);
    displayLink_->start();
}

void TerminalSurfaceCoordinator::releaseDisplayLink() {
    if (displayLink_) displayLink_.release()->deleteLater();
    idleFrameCount_ = 0;
}

void TerminalSurfaceCoordinator::tick() {
    if (!isDisplayVisible_ || !isAttached()) {
        releaseDisplayLink();
        return;
    }
    if (pendingImmediateTick_) {
        idleFrameCount_ = 0;
        pendingImmediateTick_ = false;
        if (controller_ && controller_->app()) quorrel_app_tick(controller_->app());
        if (surface_) quorrel_surface_refresh(surface_);
        // The tick may have torn the surface down through a callback.
        if (surface_) quorrel_surface_draw(surface_);
        if (onPostRender) onPostRender();
        return;
    }
    if (++idleFrameCount_ >= idleFramesBeforeRelease) releaseDisplayLink();
}

void TerminalSurfaceCoordinator::setFocus(bool focused) {
    requestImmediateTick();
    if (surface_) quorrel_surface_set_focus(surface_, focused);
}

void TerminalSurfaceCoordinator::setDisplayVisible(bool visible) {
    if (visible == isDisplayVisible_) {
        if (surface_) quorrel_surface_set_occlusion(surface_, isDisplayVisible_);
        return;
    }
    isDisplayVisible_ = visible;
    if (surface_) quorrel_surface_set_occlusion(surface_, visible);
    if (visible) requestImmediateTick();
    else releaseDisplayLink();
}

bool TerminalSurfaceCoordinator::viewSizePositive() const {
    const auto [w, h] = viewSize();
    return positive(w) && positive(h);
}

void TerminalSurfaceCoordinator::rebuildIfReady(TerminalController* previous) {
    if (surface_ && !previous && !viewSizePositive()) {
        // Keep the live surface through a momentary zero-size layout.
        pendingRebuild_ = true;
        return;
    }
    pendingRebuild_ = false;
    tearDownSurface(previous ? previous : controller_.data());
    if (!controller_ || !isAttached() || !viewSizePositive()) return;
    const double scale = scaleFactor();
    auto setup = [this, scale](quorrel_surface_config_s& c) {
        if (platformSetup) platformSetup(c);
        c.scale_factor = scale;
    };
    quorrel_surface_t handle = controller_->createSurface(*bridge_, configuration_, setup);
    if (!handle) return;
    bridge_->rawSurface = handle;
    surface_ = handle;
    boundSession_ = configuration_.inMemorySession;
    quorrel_surface_set_occlusion(handle, isDisplayVisible_);
    QPointer<TerminalSurfaceCoordinator> self(this);
    controller_->addWakeupObserver(this, {[self] { return self && self->isAttached(); },
                                          [self] {
                                              if (self) self->requestImmediateTick();
                                          }});
    if (onAttach) onAttach(handle);
    synchronizeMetrics();
    requestImmediateTick();
}

void TerminalSurfaceCoordinator::tearDownSurface(TerminalController* controller) {
    releaseDisplayLink();
    if (auto session = std::exchange(boundSession_, nullptr)) session->clearSurface(surface_);
    if (controller) controller->removeWakeupObserver(this);
    bridge_->denyAllPendingClipboardRequests();
    bridge_->rawSurface = nullptr;
    quorrel_surface_t handle = std::exchange(surface_, nullptr);
    if (handle) {
        quorrel_surface_set_focus(handle, false);
        quorrel_surface_free(handle);
    }
    lastMetrics_.reset();
    syncedViewSize_.reset();
    ++resizeThrottleGeneration_;
    resizeThrottleArmed_ = false;
    resizeThrottleTrailing_ = false;
    pendingImmediateTick_ = true;
    if (controller) controller->remove(*bridge_);
    if (handle && onDetach) onDetach();
}

double TerminalSurfaceCoordinator::effectiveThrottleInterval() const {
    if (throttleOverride) return *throttleOverride;
    if (resizeThrottleInterval_) return *resizeThrottleInterval_;
    return std::max(configuration_.resizeThrottleMilliseconds, 0.0) / 1000.0;
}

void TerminalSurfaceCoordinator::synchronizeMetrics() {
    if (pendingRebuild_ && viewSizePositive()) {
        pendingRebuild_ = false;
        rebuildIfReady();
        return;
    }
    if (!(effectiveThrottleInterval() > 0)) {
        performMetricsSync();
        return;
    }
    if (resizeThrottleArmed_) {
        resizeThrottleTrailing_ = true;
        return;
    }
    if (performMetricsSync()) armResizeThrottle();
}

void TerminalSurfaceCoordinator::armResizeThrottle() {
    resizeThrottleArmed_ = true;
    const int generation = resizeThrottleGeneration_;
    QPointer<TerminalSurfaceCoordinator> self(this);
    schedule(effectiveThrottleInterval(), [self, generation] {
        if (!self || self->resizeThrottleGeneration_ != generation) return;
        self->resizeThrottleArmed_ = false;
        if (!self->resizeThrottleTrailing_) return;
        self->resizeThrottleTrailing_ = false;
        if (self->performMetricsSync()) self->armResizeThrottle();
    });
}

bool TerminalSurfaceCoordinator::performMetricsSync() {
    if (!surface_) return false;
    const double scale = scaleFactor();
    const auto [w, h] = viewSize();
    if (!positive(w) || !positive(h)) return false;
    if (!positive(scale) || !std::isfinite(scale)) return false;
    const double pw = std::floor(scale * w), ph = std::floor(scale * h);
    constexpr double limit = std::numeric_limits<std::uint32_t>::max();
    if (!(pw >= 1 && ph >= 1 && pw <= limit && ph <= limit)) return false;
    quorrel_surface_set_content_scale(surface_, scale, scale);
    quorrel_surface_set_size(surface_, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
    syncedViewSize_ = Size{w, h};
    const quorrel_surface_size_s s = quorrel_surface_size(surface_);
    if (s.columns != 0 && s.rows != 0) {
        TerminalViewportMetrics m{{s.columns, s.rows, s.width_px, s.height_px, s.cell_width_px, s.cell_height_px},
                                  scale};
        if (m != lastMetrics_) {
            lastMetrics_ = m;
            if (onResize) onResize(m.grid);
        }
    }
    if (onMetricsUpdate) onMetricsUpdate();
    return true;
}

void TerminalSurfaceCoordinator::handleCellSizeChange(std::uint32_t, std::uint32_t) {
    synchronizeMetrics();
    requestImmediateTick();
    if (onCellSizeDidChange) onCellSizeDidChange();
}

}  // namespace quorrel::view
