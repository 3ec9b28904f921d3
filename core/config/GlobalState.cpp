/*
 * Takes one snapshot of the process environment, on the first call of globalState, and then
 * answers lookups from it, either one key at a time by scanning the entries or as a whole map.
 */
#include "config/GlobalState.h"

#include <unistd.h>

namespace quorrel {

std::optional<std::string_view> GlobalState::getEnv(std::string_view key) const {
    for (const std::string& e : env) {
        const std::string_view entry(e);
        const auto eq = entry.find('=');
        // Needs an '=' and an exact key: "AB=1" does not match "A". The result is a view into env,
        // so it lasts no longer than that entry.
        if (eq != std::string_view::npos && entry.substr(0, eq) == key) return entry.substr(eq + 1);
    }
    return std::nullopt;
}

EnvMap GlobalState::envMap() const {
    EnvMap map;
    // The first entry of a key wins, as in the scan above.
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        const auto eq = it->find('=');
        if (eq == std::string::npos) continue;
        map.put(it->substr(0, eq), it->substr(eq + 1));
    }
    return map;
}

GlobalState GlobalState::fromProcess(std::vector<std::string> args) {
    GlobalState s;
    for (char** e = environ; e && *e; ++e) s.env.emplace_back(*e);
    s.args = std::move(args);
    if (auto dir = s.getEnv("QUORREL_RESOURCES_DIR"); dir && !dir->empty()) s.resourcesDir = std::string(*dir);
    return s;
}

GlobalState& globalState() {
    static GlobalState state = GlobalState::fromProcess();
    return state;
}

}  // namespace quorrel
