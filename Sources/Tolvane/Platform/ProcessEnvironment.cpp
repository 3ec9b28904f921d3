/*
 * Copies the process's variables into an ordered map and answers lookups on such maps.
 */
#include "Tolvane/Platform/ProcessEnvironment.h"

#include <cstring>

extern char** environ;

namespace tolvane {

Environment processEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Splits at the first "=", so A=b=c gives b=c, and skips entries without a name.
        if (!eq || eq == *e) continue;
        env.emplace(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
    }
    return env;
}

// The view points into env and must not outlive that entry.
std::optional<std::string_view> lookup(const Environment& env, std::string_view name) {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return std::string_view(it->second);
}

bool equals(const Environment& env, std::string_view name, std::string_view value) {
    auto v = lookup(env, name);
    return v && *v == value;
}

}  // namespace tolvane
