// The owner of one core app: its configuration, the host callbacks and the wake-up observers.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "QuorrelTerminal/TerminalSurfaceOptions.h"
#include "quorrel.h"

namespace quorrel::view {

class TerminalCallbackBridge;

class TerminalController : public QObject {
    Q_OBJECT
public:
    struct WakeupObserver {
        std::function<bool()> shouldProcess;
        std::function<void()> onWakeup;
    };

    // `configText` is core configuration text; empty gives the defaults.
    explicit TerminalController(const std::string& configText = {}, QObject* parent = nullptr);
    ~TerminalController() override;

    quorrel_app_t app() const { return app_; }
    const QString& lastIssue() const { return lastIssue_; }

    // A new surface whose userdata is `bridge`; null when the core refuses it.
    quorrel_surface_t createSurface(TerminalCallbackBridge& bridge, const TerminalSurfaceOptions& options,
                                    const std::function<void(quorrel_surface_config_s&)>& setup);
    void remove(TerminalCallbackBridge& bridge);

    void addWakeupObserver(const void* id, WakeupObserver observer) { observers_[id] = std::move(observer); }
    void removeWakeupObserver(const void* id) { observers_.erase(id); }
    // Runs on the main thread after a core wake-up: ticks once when any observer wants it.
    void handleWakeup();

private:
    static quorrel_runtime_callbacks_s callbacks(TerminalController* self);

    quorrel_app_t app_ = nullptr;
    std::string configText_;
    QString lastIssue_;
    std::map<const void*, WakeupObserver> observers_;
    std::atomic<bool> wakeupQueued_{false};
};

}  // namespace quorrel::view
