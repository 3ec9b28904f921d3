/*
 * Connects the host's callbacks with the app's surfaces and mailbox. The host calls tick, which
 * drains the messages queued so far through handle, then polls the registered surfaces and asks
 * for another wakeup when work is left. Requests to the host, whether they come from a binding, a
 * message or a configuration change, go out through performAction. A configuration change reaches
 * the surfaces first and the app's own copy last.
 */
#include "apprt/EmbeddedApp.h"

#include "apprt/ConfigClone.h"
#include "apprt/RuntimeAction.h"
#include "os/Log.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

// Returns nothing for a tag that is not app-scoped, so the caller can tell it belongs to a
// surface. A new app-scoped tag needs a case here and another in performAppAction; without the
// first it falls into the default unnoticed.
std::optional<AppAction> appActionFor(input::ActionTag tag) {
    using T = input::ActionTag;
    switch (tag) {
    case T::ignore: return AppAction::ignore;
    case T::unbind: return AppAction::unbind;
    case T::new_window: return AppAction::new_window;
    case T::show_gtk_inspector: return AppAction::show_gtk_inspector;
    case T::open_config: return AppAction::open_config;
    case T::reload_config: return AppAction::reload_config;
    case T::close_all_windows: return AppAction::close_all_windows;
    case T::toggle_quick_terminal: return AppAction::toggle_quick_terminal;
    case T::toggle_visibility: return AppAction::toggle_visibility;
    case T::check_for_updates: return AppAction::check_for_updates;
    case T::undo: return AppAction::undo;
    case T::redo: return AppAction::redo;
    case T::quit: return AppAction::quit;
    default: return std::nullopt;
    }
}

// The wakeup lambda captures this, so the object must stay at one address; create hands it out
// behind a unique_ptr. A host without a wakeup callback is simply not woken.
EmbeddedApp::EmbeddedApp(const quorrel_runtime_callbacks_s& callbacks, config::Config config)
    : callbacks_(callbacks), config_(std::move(config)), app_([this] {
          if (callbacks_.wakeup) callbacks_.wakeup(callbacks_.userdata);
      }) {}

std::unique_ptr<EmbeddedApp> EmbeddedApp::create(const quorrel_runtime_callbacks_s& callbacks,
                                                 const config::Config& config) {
    // Cloned before anything is constructed, so a failure leaves nothing to undo and the caller
    // gets null.
    auto copy = cloneConfig(config);
    if (!copy) {
        log::emit(log::Scope::embedded_window, log::Level::error,
                  "error initializing app err=", log::ErrorValue(copy.error()));
        return nullptr;
    }
    return std::unique_ptr<EmbeddedApp>(new EmbeddedApp(callbacks, std::move(*copy)));
}

bool EmbeddedApp::performAction(quorrel_target_s target, const quorrel_action_s& action) {
    if (!callbacks_.action) return false;
    return callbacks_.action(handle(), target, action);
}

bool EmbeddedApp::newWindow(const void* parent) {
    // The parent is looked up by address and not dereferenced here. One that is no longer
    // registered turns the request into a plain app-targeted one.
    auto target =
        parent && app_.hasSurface(parent) ? action::surfaceTarget(const_cast<void*>(parent)) : action::appTarget();
    return performAction(target, action::plain(QUORREL_ACTION_NEW_WINDOW));
}

// The flag matters for open_config alone, and there just its lowest bit: 3 sends 1, 2 sends 0.
bool EmbeddedApp::performAppAction(AppAction code, std::uint32_t flag) {
    auto send = [&](quorrel_action_s a) { return performAction(action::appTarget(), a); };
    switch (code) {
    case AppAction::ignore:
    case AppAction::unbind: return false;  // nothing to send
    case AppAction::new_window: return newWindow(nullptr);
    case AppAction::show_gtk_inspector: return send(action::plain(QUORREL_ACTION_SHOW_GTK_INSPECTOR));
    case AppAction::open_config: return send(action::openConfig(flag & 1u));
    case AppAction::reload_config: return send(action::reloadConfig(false));
    case AppAction::close_all_windows: return send(action::plain(QUORREL_ACTION_CLOSE_ALL_WINDOWS));
    case AppAction::toggle_quick_terminal: return send(action::plain(QUORREL_ACTION_TOGGLE_QUICK_TERMINAL));
    case AppAction::toggle_visibility: return send(action::plain(QUORREL_ACTION_TOGGLE_VISIBILITY));
    case AppAction::check_for_updates: return send(action::plain(QUORREL_ACTION_CHECK_FOR_UPDATES));
    case AppAction::undo: return send(action::plain(QUORREL_ACTION_UNDO));
    case AppAction::redo: return send(action::plain(QUORREL_ACTION_REDO));
    case AppAction::quit: return send(action::plain(QUORREL_ACTION_QUIT));
    }
    // Reached when the code holds a value outside the enumeration.
    return false;
}

void EmbeddedApp::handle(const AppMessage& msg, bool& stop) {
    // The value is a surface address for kinds 1, 2 and 4 but the argument of openConfig for kind
    // 0, so the pointer must not be used before the kind is known.
    auto* surface = reinterpret_cast<AppSurface*>(static_cast<std::uintptr_t>(msg.value));
    // The low three bits pick the kind: tags 4 and 12 both give 4. Kinds 3, 5, 6 and 7 end in the
    // default and count as quit.
    switch (msg.tag & 7u) {
    case 0: performAction(action::appTarget(), action::openConfig(static_cast<std::uint32_t>(msg.value))); return;
    case 1: newWindow(surface); return;
    case 2:
        if (app_.hasSurface(surface)) surface->requestClose();
        return;
    case 4:
        if (!app_.hasSurface(surface)) return;  // freed since it was posted
        if (auto r = surface->handleMessage(msg.message); !r) {
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error app tick err=", log::ErrorValue(r.error()));
            stop = true;
        }
        return;
    default:
        log::emit(log::Scope::app, log::Level::info, "quit message received, short circuiting mailbox drain");
        performAction(action::appTarget(), action::plain(QUORREL_ACTION_QUIT));
        stop = true;
        return;
    }
}

void EmbeddedApp::tick() {
    // No more than was queued when the turn began: posters refill the ring while it drains,
    // and the host thread must get back to its own events.
    bool stop = false;
    for (std::uint32_t queued = app_.mailbox.size(); queued > 0 && !stop; --queued) {
        auto msg = app_.mailbox.pop();
        if (!msg) break;
        handle(*msg, stop);
    }
    // After a quit or an error the surfaces are not polled and no wakeup is requested; whatever is
    // still queued waits for a later tick.
    if (stop) return;
    // With 3 messages queued at the start and 2 posted during the drain, 3 are handled and 2
    // remain, so the host is woken. Below, poll stands before the || so that it runs even when
    // left is already true.
    bool left = app_.mailbox.size() > 0;
    // A surface whose notice found the mailbox full still has its messages waiting.
    for (std::size_t i = 0; i < app_.surfaces().size(); ++i) left = app_.surfaces()[i]->poll() || left;
    if (left && callbacks_.wakeup) callbacks_.wakeup(callbacks_.userdata);
}

font::SharedGridSet& EmbeddedApp::gridSet() {
    // Neither the check nor the creation takes a lock, so two threads must not make the first call
    // at once.
    if (!gridSet_) gridSet_ = std::make_unique<font::SharedGridSet>();
    return *gridSet_;
}

void EmbeddedApp::setColorScheme(quorrel_color_scheme_e scheme) {
    if (scheme != QUORREL_COLOR_SCHEME_LIGHT && scheme != QUORREL_COLOR_SCHEME_DARK) return;
    auto theme = scheme == QUORREL_COLOR_SCHEME_DARK ? config::ConditionalState::Theme::dark
                                                     : config::ConditionalState::Theme::light;
    // Announcing the current theme again must not cost a reload.
    if (app_.conditional.theme == theme) return;
    // Stored before the action goes out: a host that answers it with updateConfig at once gets the
    // configuration evaluated for the new theme.
    app_.conditional.theme = theme;
    performAction(action::appTarget(), action::reloadConfig(true));
}

// A surface that reports an error ends the update early: surfaces before it in the list have the
// new configuration, and config_ keeps the old one.
void EmbeddedApp::updateConfig(const config::Config& config) {
    for (AppSurface* surface : app_.surfaces()) {
        if (auto r = surface->updateConfig(config); !r) {
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error updating config err=", log::ErrorValue(r.error()));
            return;
        }
    }
    std::optional<config::Config> next;
    // Three outcomes: an error is logged, an empty result means no conditional change, and a value
    // is the evaluated configuration. The first two leave next empty, so the given configuration
    // is cloned below.
    if (auto evaluated = config.changeConditionalState(app_.conditional); !evaluated) {
        log::emit(log::Scope::app, log::Level::warning,
                  "failed to apply conditional state to config err=", log::ErrorValue(evaluated.error()));
    } else if (*evaluated) {
        next = std::move(**evaluated);
    }
    if (!next) {
        auto copy = cloneConfig(config);
        if (!copy) {
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error updating config err=", log::ErrorValue(copy.error()));
            return;
        }
        next = std::move(*copy);
    }
    config_ = std::move(*next);
    // The host receives a pointer to the member, which is why config_ is replaced first.
    performAction(action::appTarget(), action::configChange(&config_));
}

}  // namespace quorrel::apprt
