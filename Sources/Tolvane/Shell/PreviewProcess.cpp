/*
 * Swaps the process's standard preferences for an in-memory set and keeps the one hook that is
 * called with the application. prepare must run before anything reads the preferences, which
 * Launcher ensures by calling it ahead of the audit and the application.
 */
#include "Tolvane/Shell/PreviewProcess.h"

#include <memory>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane::PreviewProcess {

void prepare(const Environment& env) {
    auto defaults = std::make_unique<MemoryPreferences>();
    defaults->set("AppleAccentColor", std::int64_t{4});
    defaults->set("AppleHighlightColor", std::string("0.698039 0.843137 1.000000 Blue"));
    const auto appearance = lookup(env, "TOLVANE_APPEARANCE");
    const auto theme = lookup(env, "TOLVANE_THEME");
    // An explicit theme wins over the appearance. Without one, "light" gives tolvane-light, and
    // any other value or none gives tolvane-dark.
    defaults->set("theme", std::string(theme ? *theme : appearance == "light" ? "tolvane-light" : "tolvane-dark"));
    defaults->set("lightTheme", std::string("tolvane-light"));
    defaults->set("darkTheme", std::string("tolvane-dark"));
    defaults->set("appearance", std::string(appearance ? *appearance : "system"));
    defaults->set("paletteRecents", std::vector<std::string>{});
    const auto icon = lookup(env, "TOLVANE_ICON");
    defaults->set("appIcon", std::string(icon ? *icon : "ink"));
    defaults->set("explorerHidden", false);
    Preferences::setStandard(std::move(defaults));
}

namespace {

ShowHook& hook() {
    static ShowHook shown;
    return shown;
}

}  // namespace

void setShowHook(ShowHook h) { hook() = std::move(h); }

void showIfRequested(TolvaneApp& app, const Environment& env) {
    // With no hook set this does nothing.
    if (hook()) hook()(app, env);
}

}  // namespace tolvane::PreviewProcess
