/*
 * Copies a configuration by replaying its recorded steps instead of copying fields.
 */
#include "apprt/ConfigClone.h"

#include "config/Loader.h"

namespace quorrel::apprt {

std::expected<config::Config, config::ConfigError> cloneConfig(const config::Config& source) {
    using config::Config;
    auto fresh = Config::makeDefault(source._upstream ? source._upstream : std::pmr::get_default_resource());
    if (!fresh) return std::unexpected(fresh.error());
    // Set before the replay, so the steps are parsed under the source's state and not the default
    // one.
    fresh->_conditional_state = source._conditional_state;
    Config::ReplayIterator it(*fresh, source._replay_steps);
    if (auto r = Config::parseArgs(*fresh, it); !r) return std::unexpected(r.error());
    // Has to follow the replay, as it works on the parsed values.
    if (auto r = Config::finalize(*fresh); !r) return std::unexpected(r.error());
    return std::move(*fresh);
}

}  // namespace quorrel::apprt
