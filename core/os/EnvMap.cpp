#include "os/EnvMap.h"

#include <unistd.h>

namespace quorrel {

EnvMap EnvMap::fromProcess() {
    EnvMap env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        env.vars_.insert_or_assign(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

std::optional<std::string_view> EnvMap::get(std::string_view name) const {
    const auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return std::string_view(it->second);
}

void EnvMap::put(std::string name, std::string value) { vars_.insert_or_assign(std::move(name), std::move(value)); }

void EnvMap::remove(std::string_view name) {
    const auto it = vars_.find(name);
    if (it != vars_.end()) vars_.erase(it);
}

}  // namespace quorrel
