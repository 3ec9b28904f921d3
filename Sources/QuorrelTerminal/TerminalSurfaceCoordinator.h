// The engine behind one terminal view: creates and frees its core surface, drives the draw
// loop on the main thread and carries sizes and scale into the core under a resize throttle.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalSurface.h"
#include "QuorrelTerminal/TerminalSurfaceOptions.h"

namespace quorrel::view {

// `QUORREL_SURFACE_RESIZE_THROTTLE_MS` read as seconds: none for a missing, unparsable or
// negative text.
std::optional<double> resizeThrottleOverrideFrom(const char* text);

class TerminalSurfaceCoordinator : public QObject {
    Q_OBJECT
public:
    using Size = std::pair<double, double>;
    // Runs `work` once after `seconds` on the main thread.
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    TerminalSurfaceCoordinator();
    ~TerminalSurfaceCoordinator() override;

    // Hooks supplied by the view.
    std::function<bool()> isAttached = [] { return false; };
    std::function<double()> scaleFactor = [] { return 2.0; };
    std::function<Size()> viewSize = [] { return Size{0, 0}; };
    std::function<void(quorrel_surface_config_s&)> platformSetup;
    std::function<void()> onMetricsUpdate;
    std::function<void()> onCellSizeDidChange;
    std::function<void()> onPostRender;
    std::function<void(quorrel_surface_t)> onAttach;
    std::function<void()> onDetach;
    std::function<void(const TerminalGridMetrics&)> onResize;
    std::function<void(std::uint32_t)> onChildExited;
    // The visibility a declarative host last declared; only the host reads it.
    std::optional<bool> hostDeclaredDisplayVisible;
    // The process-wide override; tests replace it.
    std::optional<double> throttleOverride;
    Scheduler schedule;

    TerminalController* controller() const { return controller_; }
    void setController(TerminalController* controller);
    const TerminalSurfaceOptions& configuration() const { return configuration_; }
    void setConfiguration(TerminalSurfaceOptions options);
    void setResizeThrottleInterval(std::optional<double> seconds) { resizeThrottleInterval_ = seconds; }

    quorrel_surface_t surface() const { return surface_.surface(); }
    // The checked handle; after a teardown it answers every call as ignored.
    TerminalSurface& handle() { return surface_; }
    TerminalCallbackBridge& bridge() { return *bridge_; }
    void setDelegate(WeakTerminalDelegate delegate) { bridge_->delegate = std::move(delegate); }
    const WeakTerminalDelegate& delegate() const { return bridge_->delegate; }
    const std::optional<TerminalViewportMetrics>& lastMetrics() const { return lastMetrics_; }
    bool hasDisplayLink() const { return displayLinkHeld_; }
    bool pendingRebuild() const { return pendingRebuild_; }

    // A tick that also asks the surface for a fresh frame (the view's own changes).
    void requestImmediateTick();
    // A tick that only drains the core's messages and takes its newest frame (wake-ups).
    void requestFrameTick();
    void ensureDisplayLink();
    void releaseDisplayLink();
    // Gives the display link back unless a tick is on its way (the idle time ran out).
    void releaseIfIdle();
    void tick();
    void setFocus(bool focused);
    void setDisplayVisible(bool visible);
    void rebuildIfReady(TerminalController* previous = nullptr);
    void tearDownSurface(TerminalController* controller);
    void synchronizeMetrics();
    bool performMetricsSync();
    void handleCellSizeChange(std::uint32_t width, std::uint32_t height);

private:
    double effectiveThrottleInterval() const;
    void armResizeThrottle();
    void reportGrid(const TerminalGridMetrics& grid);
    void handleRenderRequest();
    bool viewSizePositive() const;

    QPointer<TerminalController> controller_;
    TerminalSurfaceOptions configuration_;
    std::shared_ptr<TerminalCallbackBridge> bridge_ = std::make_shared<TerminalCallbackBridge>();
    TerminalSurface surface_;
    std::shared_ptr<InMemoryTerminalSession> boundSession_;  // the session `surface_` was made for
    std::optional<TerminalViewportMetrics> lastMetrics_;
    std::optional<Size> syncedViewSize_;
    bool isDisplayVisible_ = true;
    bool pendingImmediateTick_ = true;
    bool pendingRefresh_ = true;
    bool ticking_ = false;
    QTimer displayLink_;  // one tick on the next turn of the event loop, then stopped
    QTimer idleRelease_;  // restarted by every tick of a held link
    bool displayLinkHeld_ = false;
    std::optional<double> resizeThrottleInterval_;
    bool resizeThrottleArmed_ = false;
    bool resizeThrottleTrailing_ = false;
    int resizeThrottleGeneration_ = 0;
    bool pendingRebuild_ = false;
};

}  // namespace quorrel::view
