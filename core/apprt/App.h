#pragma once
// The core's per-host application: registered surfaces, focus, the app mailbox and the
// conditional state configurations are evaluated against.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "apprt/AppMailbox.h"
#include "apprt/SurfaceLimits.h"
#include "config/Config.h"
#include "input/KeyboardLayout.h"
#include "os/Error.h"

namespace quorrel::apprt {

// A surface as the app sees it.
class AppSurface {
public:
    virtual ~AppSurface() = default;
    virtual std::expected<void, Error> handleMessage(const SurfaceMessage& msg) = 0;
    virtual std::expected<void, Error> updateConfig(const config::Config& config) = 0;
    // Asks the host to close the surface (with or without confirmation).
    virtual void requestClose() = 0;
    // Handles a bounded share of what its threads left for the host thread; run once at the
    // end of every tick. True when more waits for the next turn.
    virtual bool poll() { return false; }
};

class App {
public:
    explicit App(std::function<void()> wakeup) : mailbox(std::move(wakeup)) {
        keyboardLayout.setSource(input::platformKeyboardLayoutSource());
    }

    void addSurface(AppSurface* surface);
    // Moves the last entry into the freed slot; clears focus when it was this one.
    void removeSurface(AppSurface* surface);
    bool hasSurface(const void* surface) const;
    const std::vector<AppSurface*>& surfaces() const { return surfaces_; }

    AppMailbox mailbox;
    AppSurface* focused = nullptr;
    config::ConditionalState conditional;
    bool firstSurface = true;
    // The last desktop notification delivered, shared by every surface.
    NotificationGate notifications;
    // Decides whether alt counts as alt while `macos-option-as-alt` is unset.
    input::KeyboardLayout keyboardLayout;

private:
    std::vector<AppSurface*> surfaces_;
};

}  // namespace quorrel::apprt
