#pragma once
// Actions the core asks its host to perform, in the exported form.

#include <cstdint>
#include <optional>
#include <string_view>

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

// The conversions that change a value on the way to the host.
quorrel_action_s progressReport(quorrel_action_progress_report_state_e state, std::optional<std::uint8_t> percent);
quorrel_action_s commandFinished(std::optional<std::uint8_t> exitCode, std::uint64_t durationNs);
quorrel_action_s searchTotal(std::optional<std::uint64_t> total);
quorrel_action_s searchSelected(std::optional<std::uint64_t> index);
quorrel_action_s keySequence(quorrel_key_trigger_tag_e kind, std::uint32_t key, std::uint16_t mods);
quorrel_action_s keySequenceEnd();
// `name` must stay valid for the callback; only activation carries one.
quorrel_action_s keyTable(quorrel_action_key_table_tag_e kind, std::string_view name = {});
quorrel_action_s childExited(std::uint32_t exitCode, std::uint64_t runtimeMs);
quorrel_action_s openUrl(quorrel_action_open_url_kind_e kind, std::string_view url);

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
