#pragma once
// The object behind quorrel_app_t: the app, the host's callbacks and the app's own
// copy of the configuration.

#include <cstdint>
#include <memory>
#include <optional>

#include "apprt/App.h"
#include "apprt/SurfaceCloser.h"
#include "font/SharedGridSet.h"
#include "input/Binding.h"
#include "quorrel.h"

namespace quorrel::apprt {

// App-scoped binding actions; every other binding action belongs to a surface.
enum class AppAction : std::uint8_t {
    ignore = 0,
    unbind = 1,
    new_window = 2,
    show_gtk_inspector = 3,
    open_config = 4,
    reload_config = 5,
    close_all_windows = 6,
    toggle_quick_terminal = 7,
    toggle_visibility = 8,
    check_for_updates = 9,
    undo = 10,
    redo = 11,
    quit = 12,
};
std::optional<AppAction> appActionFor(input::ActionTag tag);

class EmbeddedApp {
public:
    // Clones `config`; nothing when the clone fails (logged).
    static std::unique_ptr<EmbeddedApp> create(const quorrel_runtime_callbacks_s& callbacks,
                                               const config::Config& config);

    quorrel_app_t handle() { return this; }
    static EmbeddedApp* from(quorrel_app_t app) { return static_cast<EmbeddedApp*>(app); }

    // One turn of the host thread: the messages queued when it began, then a bounded share of
    // each surface's own; stops early at a quit message or an error. When work is left for
    // the next turn, the host is woken again.
    void tick();
    void setColorScheme(quorrel_color_scheme_e scheme);
    void updateConfig(const config::Config& config);

    // Sends an action to the host; false when the host did not perform it (or has no callback).
    bool performAction(quorrel_target_s target, const quorrel_action_s& action);
    // `new_window`, targeted at the parent when it is still registered.
    bool newWindow(const void* parent);
    // Sends what an app-scoped binding action stands for (target the app).
    bool performAppAction(AppAction code, std::uint32_t flag);

    const quorrel_runtime_callbacks_s& callbacks() const { return callbacks_; }
    const config::Config& config() const { return config_; }
    App& app() { return app_; }
    // Where freed surfaces end without holding up the host thread.
    SurfaceCloser& closer() { return closer_; }
    // The font grids shared by the app's surfaces, made when the first surface needs them.
    font::SharedGridSet& gridSet();

private:
    EmbeddedApp(const quorrel_runtime_callbacks_s& callbacks, config::Config config);
    void handle(const AppMessage& msg, bool& stop);

    quorrel_runtime_callbacks_s callbacks_;
    config::Config config_;
    App app_;
    std::unique_ptr<font::SharedGridSet> gridSet_;
    // Last, so that it goes first: surfaces still ending use the rest.
    SurfaceCloser closer_;
};

}  // namespace quorrel::apprt
