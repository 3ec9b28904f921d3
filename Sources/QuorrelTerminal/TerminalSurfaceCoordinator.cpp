/*
 * Owns the life of one core surface and decides when it ticks, draws and takes a new size. A
 * rebuild tears the old surface down, has the controller make a new one, then pushes the metrics
 * and asks for a frame. Frame requests set flags and start a zero-delay timer, so several in one
 * turn of the event loop share one tick. Size changes reach the core at once or through a throttle
 * that keeps a late change for the end of its interval. Callbacks handed to the bridge, the
 * controller and the scheduler hold a QPointer, so a late call finds null.
 */
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

bool positive(double v) { return v > 0; }  // false for NaN

// An idle view keeps the display link for 30 frames at 120 frames a second.
constexpr int idleReleaseMs = 30 * 1000 / 120;

void note(std::uint16_t category, const std::function<std::string()>& message) {
    TerminalDebugLog::log(category, message);
}

// The closure keeps the pointer, not the characters, so pass text that outlives the call, such as
// a literal.
void note(std::uint16_t category, const char* message) {
    TerminalDebugLog::log(category, [message] { return std::string(message); });
}

using Log = TerminalDebugCategory;
using TerminalDebugLog::fixed;
using TerminalDebugLog::text;

}  // namespace

// The whole text must be one number: "250" gives 0.25 and "0" gives 0, which turns the throttle
// off, while "16ms" and "-5" give none.
std::optional<double> resizeThrottleOverrideFrom(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double ms = std::strtod(text, &end);
    // strtod also accepts "nan" and "inf"; neither may become an interval.
    if (end == text || *end != '\0' || !(ms >= 0) || !std::isfinite(ms)) return std::nullopt;
    return ms / 1000.0;
}

TerminalSurfaceCoordinator::TerminalSurfaceCoordinator() {
    // Read once per process, when the first coordinator is made. Each coordinator gets its own
    // copy, so replacing one leaves the others alone.
    static const std::optional<double> envOverride =
        resizeThrottleOverrideFrom(std::getenv("QUORREL_SURFACE_RESIZE_THROTTLE_MS"));
    throttleOverride = envOverride;
    // Rounded up so that a short wait does not become none: 0.0005 s gives 1 ms. With `this` as
    // context, Qt drops the work if the coordinator is destroyed first.
    schedule = [this](double seconds, std::function<void()> work) {
        QTimer::singleShot(static_cast<int>(std::ceil(seconds * 1000)), this, std::move(work));
    };
    displayLink_.setSingleShot(true);
    displayLink_.setInterval(0);
    connect(&displayLink_, &QTimer::timeout, this, &TerminalSurfaceCoordinator::tick);
    idleRelease_.setSingleShot(true);
    idleRelease_.setInterval(idleReleaseMs);
    connect(&idleRelease_, &QTimer::timeout, this, &TerminalSurfaceCoordinator::releaseIfIdle);
    // The bridge is shared and can outlive this object, so its callbacks must not hold a bare
    // `this`.
    QPointer<TerminalSurfaceCoordinator> self(this);
    bridge_->onCellSizeChange = [self](std::uint32_t w, std::uint32_t h) {
        if (self) self->handleCellSizeChange(w, h);
    };
    bridge_->onRenderRequest = [self] {
        if (self) self->handleRenderRequest();
    };
    bridge_->onChildExited = [self](std::uint32_t code) {
        if (self && self->onChildExited) self->onChildExited(code);
    };
}

// Runs while the members still exist, so the detach hook and the delegate can still be called. If
// the controller is already gone, its QPointer reads null and the teardown skips the controller's
// part.
TerminalSurfaceCoordinator::~TerminalSurfaceCoordinator() { tearDownSurface(controller_); }

// controller_ already names the new controller when the rebuild starts, so the old one is passed
// along for the teardown to unregister from. The non-null argument also stops a zero-size view
// from keeping the old surface.
void TerminalSurfaceCoordinator::setController(TerminalController* controller) {
    if (controller == controller_) return;
    TerminalController* previous = controller_;
    controller_ = controller;
    rebuildIfReady(previous ? previous : controller);
}

void TerminalSurfaceCoordinator::setConfiguration(TerminalSurfaceOptions options) {
    // Compared before the move empties `options`. The new options are stored even when equivalent,
    // so later readers see them without a rebuild.
    const bool rebuild = !options.isEquivalent(configuration_);
    configuration_ = std::move(options);
    if (rebuild) rebuildIfReady();
}

// The refresh flag stays set until a tick takes it, so a plain frame request that follows does not
// cancel the redraw.
void TerminalSurfaceCoordinator::requestImmediateTick() {
    pendingRefresh_ = true;
    requestFrameTick();
}

void TerminalSurfaceCoordinator::requestFrameTick() {
    pendingImmediateTick_ = true;
    ensureDisplayLink();
}

// A held display link runs one tick on the next turn of the event loop after each request and
// nothing in between: nothing runs while nothing changes. It is given back once no tick ran for
// the idle time. Paints follow the widget's own update cycle.
void TerminalSurfaceCoordinator::ensureDisplayLink() {
    if (!isDisplayVisible_ || !isAttached()) {
        releaseDisplayLink();
        return;
    }
    if (!displayLinkHeld_) {
        displayLinkHeld_ = true;
        note(Log::lifecycle, "display link acquired");
    }
    // A running timer is left alone, which folds further requests into the tick already queued.
    if (!displayLink_.isActive()) displayLink_.start();
}

void TerminalSurfaceCoordinator::releaseDisplayLink() {
    displayLink_.stop();
    idleRelease_.stop();
    if (!std::exchange(displayLinkHeld_, false)) return;
    note(Log::lifecycle, "display link released");
}

void TerminalSurfaceCoordinator::releaseIfIdle() {
    if (displayLink_.isActive()) return;  // a tick is on its way; it starts the idle time again
    releaseDisplayLink();
}

void TerminalSurfaceCoordinator::tick() {
    if (!isDisplayVisible_ || !isAttached()) {
        releaseDisplayLink();
        return;
    }
    // tick() can also be called directly; without this stop the queued timer would run a second
    // tick for the same request.
    displayLink_.stop();  // this is the tick it was started for
    if (displayLinkHeld_) idleRelease_.start();
    if (!pendingImmediateTick_) return;
    // Both flags are cleared before the core runs, so a request made by a callback sets them anew
    // and is seen at the end.
    pendingImmediateTick_ = false;
    const bool refresh = std::exchange(pendingRefresh_, false);
    note(Log::render, "tick");
    ticking_ = true;
    if (controller_ && controller_->app()) quorrel_app_tick(controller_->app());
    // The core's threads redraw by themselves when the terminal changes; the host asks for a
    // frame only after a change of its own (size, focus, visibility, a key).
    if (refresh) {
        surface_.refresh();
        // The tick may have torn the surface down through a callback; draw checks again.
        surface_.draw();
    }
    // Cleared before the hook, so a render request raised there counts as a new one.
    ticking_ = false;
    if (onPostRender) onPostRender();
    // A request made during the tick runs on the next turn.
    if (pendingImmediateTick_) ensureDisplayLink();
}

void TerminalSurfaceCoordinator::handleRenderRequest() {
    // A frame that arrives during a tick is taken at its end.
    if (ticking_) return;
    requestFrameTick();
}

void TerminalSurfaceCoordinator::setFocus(bool focused) {
    // Only queues the tick; the focus change below reaches the core before it runs.
    requestImmediateTick();
    note(Log::lifecycle, [&] { return text("focus={}", focused); });
    if (surface()) surface_.setFocus(focused);
    if (auto* d = delegateAs<TerminalSurfaceFocusDelegate>(bridge_->delegate)) d->terminalDidChangeFocus(focused);
}

void TerminalSurfaceCoordinator::setDisplayVisible(bool visible) {
    if (visible == isDisplayVisible_) {
        // A repeated value is still passed to the surface, but asks for no frame.
        if (surface()) surface_.setOcclusion(isDisplayVisible_);
        return;
    }
    isDisplayVisible_ = visible;
    if (surface()) surface_.setOcclusion(visible);
    if (visible) requestImmediateTick();
    else releaseDisplayLink();
}

bool TerminalSurfaceCoordinator::viewSizePositive() const {
    const auto [w, h] = viewSize();
    return positive(w) && positive(h);
}

void TerminalSurfaceCoordinator::rebuildIfReady(TerminalController* previous) {
    const auto [w, h] = viewSize();
    // Only a rebuild under the same controller may wait like this; synchronizeMetrics finishes it
    // once both sides are above zero.
    if (surface() && !previous && !viewSizePositive()) {
        // Keep the live surface through a momentary zero-size layout.
        pendingRebuild_ = true;
        note(Log::lifecycle,
             [&] { return text("surface kept: view size temporarily invalid {}x{}", fixed(w, 2), fixed(h, 2)); });
        return;
    }
    // From here on an early return leaves neither a surface nor a pending rebuild, so only another
    // call of this method makes one.
    pendingRebuild_ = false;
    tearDownSurface(previous ? previous : controller_.data());
    if (!controller_) return note(Log::lifecycle, "surface rebuild skipped: missing controller");
    if (!isAttached()) return note(Log::lifecycle, "surface rebuild skipped: view detached");
    if (!viewSizePositive()) {
        return note(Log::lifecycle,
                    [&] { return text("surface rebuild skipped: invalid view size={}x{}", fixed(w, 2), fixed(h, 2)); });
    }
    const double scale = scaleFactor();
    note(Log::lifecycle,
         [&] { return text("surface rebuild scale={} ", fixed(scale, 2)) + debugSummary(configuration_); });
    auto setup = [this, scale](quorrel_surface_config_s& c) {
        if (platformSetup) platformSetup(c);
        // Set after the platform hook, so the scale read above wins over one the hook wrote.
        c.scale_factor = scale;
    };
    quorrel_surface_t handle = controller_->createSurface(*bridge_, configuration_, setup);
    if (!handle) return note(Log::lifecycle, "surface rebuild failed");
    bridge_->rawSurface = handle;
    surface_ = TerminalSurface(handle);
    // Kept apart from configuration_, because setConfiguration replaces that before the old
    // surface is torn down.
    boundSession_ = configuration_.inMemorySession;
    quorrel_surface_set_occlusion(handle, isDisplayVisible_);
    QPointer<TerminalSurfaceCoordinator> self(this);
    controller_->addWakeupObserver(this, {[self] { return self && self->isAttached(); },
                                          [self] {
                                              if (self) self->requestFrameTick();
                                          }});
    note(Log::lifecycle, "surface rebuild succeeded");
    if (onAttach) onAttach(handle);
    if (auto* d = delegateAs<TerminalSurfaceLifecycleDelegate>(bridge_->delegate))
        d->terminalDidAttachSurface(surface_);
    // Comes after the attach calls, so owners know the surface before this sync reports a grid.
    synchronizeMetrics();
    requestImmediateTick();
}

void TerminalSurfaceCoordinator::tearDownSurface(TerminalController* controller) {
    note(Log::lifecycle, "tear down surface");
    releaseDisplayLink();
    // Must come before the free, while surface() still names the surface the session was bound to.
    if (auto session = std::exchange(boundSession_, nullptr)) session->clearSurface(surface());
    if (controller) controller->removeWakeupObserver(this);
    bridge_->denyAllPendingClipboardRequests();
    bridge_->rawSurface = nullptr;
    // Taken before the free, so a teardown with nothing to free calls no detach hook.
    const bool hadSurface = surface() != nullptr;
    if (hadSurface) {
        surface_.setFocus(false);
        surface_.free();
    }
    // Forgotten so that the next surface reports its first grid even if it equals the old one.
    lastMetrics_.reset();
    syncedViewSize_.reset();
    // Makes a wait already scheduled harmless: one armed under generation 3 finds 4 and returns,
    // so it cannot disturb the next surface's throttle.
    ++resizeThrottleGeneration_;
    resizeThrottleArmed_ = false;
    resizeThrottleTrailing_ = false;
    pendingImmediateTick_ = true;
    if (controller) controller->remove(*bridge_);
    if (hadSurface && onDetach) onDetach();
    if (!hadSurface) return;
    if (auto* d = delegateAs<TerminalSurfaceLifecycleDelegate>(bridge_->delegate)) d->terminalDidDetachSurface();
}

// The override wins over the view's own interval, and that over the configuration; 16 ms there
// gives 0.016 s. Zero counts as a set value and does not fall through.
double TerminalSurfaceCoordinator::effectiveThrottleInterval() const {
    if (throttleOverride) return *throttleOverride;
    if (resizeThrottleInterval_) return *resizeThrottleInterval_;
    return std::max(configuration_.resizeThrottleMilliseconds, 0.0) / 1000.0;
}

// With a 100 ms interval and changes at 0, 30 and 60 ms, the first is synced at once, the other
// two only mark a trailing sync, and at 100 ms one sync reads the view size of that moment and
// arms the next interval.
void TerminalSurfaceCoordinator::synchronizeMetrics() {
    if (pendingRebuild_ && viewSizePositive()) {
        pendingRebuild_ = false;
        rebuildIfReady();
        return;
    }
    // Written as a negation so that NaN, like zero or less, means no throttle.
    if (!(effectiveThrottleInterval() > 0)) {
        performMetricsSync();
        return;
    }
    if (resizeThrottleArmed_) {
        resizeThrottleTrailing_ = true;
        return;
    }
    // A skipped sync does not arm the throttle, so the next change is tried without delay.
    if (performMetricsSync()) armResizeThrottle();
}

void TerminalSurfaceCoordinator::armResizeThrottle() {
    resizeThrottleArmed_ = true;
    const int generation = resizeThrottleGeneration_;
    QPointer<TerminalSurfaceCoordinator> self(this);
    schedule(effectiveThrottleInterval(), [self, generation] {
        if (!self || self->resizeThrottleGeneration_ != generation) return;
        self->resizeThrottleArmed_ = false;
        // A quiet interval ends the chain here; the next change is then synced at once.
        if (!self->resizeThrottleTrailing_) return;
        self->resizeThrottleTrailing_ = false;
        if (self->performMetricsSync()) self->armResizeThrottle();
    });
}

// True once a size was sent to the core, even if no grid came back; false leaves the last metrics
// as they were.
bool TerminalSurfaceCoordinator::performMetricsSync() {
    if (!surface()) {
        note(Log::metrics, "synchronizeMetrics skipped: missing surface");
        return false;
    }
    const double scale = scaleFactor();
    const auto [w, h] = viewSize();
    if (!positive(w) || !positive(h)) {
        note(Log::metrics,
             [&] { return text("synchronizeMetrics skipped: invalid view size={}x{}", fixed(w, 2), fixed(h, 2)); });
        return false;
    }
    constexpr double limit = std::numeric_limits<std::uint32_t>::max();
    const bool usable = positive(scale) && std::isfinite(scale);
    // Clamped so a huge or broken size still prints as a number.
    const double pw = usable ? std::clamp(std::floor(scale * w), 0.0, limit + 1) : 0;
    const double ph = usable ? std::clamp(std::floor(scale * h), 0.0, limit + 1) : 0;
    // Scale 1.5 and width 101 give 151 pixels, while scale 2 and width 0.4 give 0 and are refused.
    // Anything over the limit was clamped to limit + 1, so it fails here too and the casts below
    // stay in range.
    if (!(pw >= 1 && ph >= 1 && pw <= limit && ph <= limit)) {
        note(Log::metrics, [&] {
            return text("synchronizeMetrics skipped: invalid pixel size={}x{}", static_cast<long long>(pw),
                        static_cast<long long>(ph));
        });
        return false;
    }
    note(Log::metrics, [&] {
        return text("sync view={}x{} scale={} pixels={}x{}", fixed(w, 2), fixed(h, 2), fixed(scale, 2),
                    static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
    });
    surface_.setContentScale(scale, scale);
    surface_.setSize(static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
    syncedViewSize_ = Size{w, h};
    const auto grid = surface_.size();
    if (grid && grid->columns != 0 && grid->rows != 0) {
        const TerminalViewportMetrics m{*grid, scale};
        // An empty lastMetrics_ compares as different, and the scale takes part, so a change of
        // scale alone is reported too.
        const bool changed = m != lastMetrics_;
        note(Log::metrics, [&] {
            return text("sync {} {} scale={}", changed ? "updated" : "unchanged", debugSummary(*grid), fixed(scale, 2));
        });
        if (changed) {
            // Stored before the callbacks, so lastMetrics() is current inside them and a nested
            // sync with the same result reports nothing twice.
            lastMetrics_ = m;
            if (onResize) onResize(m.grid);
            reportGrid(m.grid);
        }
    } else {
        note(Log::metrics, "sync missing grid metrics after resize");
    }
    // Runs for an unchanged or missing grid as well, unlike onResize.
    if (onMetricsUpdate) onMetricsUpdate();
    return true;
}

void TerminalSurfaceCoordinator::reportGrid(const TerminalGridMetrics& grid) {
    if (auto* full = delegateAs<TerminalSurfaceGridResizeDelegate>(bridge_->delegate))
        return full->terminalDidResize(grid);
    if (auto* d = delegateAs<TerminalSurfaceResizeDelegate>(bridge_->delegate))
        d->terminalDidResize(grid.columns, grid.rows);
}

void TerminalSurfaceCoordinator::handleCellSizeChange(std::uint32_t width, std::uint32_t height) {
    note(Log::metrics, [&] { return text("cell size changed width={} height={}", width, height); });
    // The same view holds another grid now: 640 pixels are 80 columns of 8 but 64 of 10. Under the
    // throttle this may only mark a trailing sync, so the hook below can run before the new grid
    // is read.
    synchronizeMetrics();
    requestImmediateTick();
    if (onCellSizeDidChange) onCellSizeDidChange();
}

}  // namespace quorrel::view

#include "moc_TerminalSurfaceCoordinator.cpp"
