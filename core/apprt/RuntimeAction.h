#pragma once
// Actions the core asks its host to perform, in the exported form.

#include <cstdint>

#include "quorrel.h"

namespace quorrel::apprt::action {

inline quorrel_action_s plain(quorrel_action_tag_e tag) {
    quorrel_action_s a{};
    a.tag = tag;
    return a;
}

inline quorrel_action_s openConfig(std::uint32_t flag) {
    quorrel_action_s a = plain(QUORREL_ACTION_OPEN_CONFIG);
    a.action.open_config.flag = flag;
    return a;
}

inline quorrel_action_s reloadConfig(bool soft) {
    quorrel_action_s a = plain(QUORREL_ACTION_RELOAD_CONFIG);
    a.action.reload_config.soft = soft;
    return a;
}

inline quorrel_action_s configChange(quorrel_config_t config) {
    quorrel_action_s a = plain(QUORREL_ACTION_CONFIG_CHANGE);
    a.action.config_change.config = config;
    return a;
}

inline quorrel_target_s appTarget() {
    quorrel_target_s t{};
    t.tag = QUORREL_TARGET_APP;
    return t;
}

inline quorrel_target_s surfaceTarget(quorrel_surface_t surface) {
    quorrel_target_s t{};
    t.tag = QUORREL_TARGET_SURFACE;
    t.target.surface = surface;
    return t;
}

}  // namespace quorrel::apprt::action
