#include "Tolvane/Shell/PreviewProcess.h"

#include <memory>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane::PreviewProcess {

void prepare(const Environment& env) {
    auto defaults = std::make_unique<MemoryPreferences>();
    const auto appearance = lookup(env, "TOLVANE_APPEARANCE");
    const auto theme = lookup(env, "TOLVANE_THEME");
    defaults->set("theme", std::string(theme ? *theme : appearance == "light" ? "tolvane-light" : "tolvane-dark"));
    defaults->set("lightTheme", std::string("tolvane-light"));
    defaults->set("darkTheme", std::string("tolvane-dark"));
    defaults->set("appearance", std::string(appearance ? *appearance : "system"));
    const auto icon = lookup(env, "TOLVANE_ICON");
    defaults->set("appIcon", std::string(icon ? *icon : "ink"));
    Preferences::setStandard(std::move(defaults));
}

}  // namespace tolvane::PreviewProcess
