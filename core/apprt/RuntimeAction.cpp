/*
 * Builds the host actions whose values need converting on the way out. Each function starts from
 * `plain` with its tag, then fills the matching member of the payload. Optional numbers become
 * signed ones with -1 for "none", and text travels as a borrowed pointer with a length.
 */
#include "apprt/RuntimeAction.h"

#include <algorithm>

namespace quorrel::apprt::action {

namespace {

// Keeps "none" apart from a real zero: an empty optional gives -1, while 0 stays 0.
std::int64_t orMinusOne(std::optional<std::uint64_t> v) { return v ? static_cast<std::int64_t>(*v) : -1; }

}  // namespace

quorrel_action_s progressReport(quorrel_action_progress_report_state_e state, std::optional<std::uint8_t> percent) {
    quorrel_action_s a = plain(QUORREL_ACTION_PROGRESS_REPORT);
    a.action.progress_report.state = state;
    // Capping at 100 comes before the narrowing, so 200 is sent as 100 and cannot turn negative
    // and be mistaken for the missing value.
    a.action.progress_report.progress =
        percent ? static_cast<std::int8_t>(std::min<std::uint8_t>(*percent, 100)) : std::int8_t{-1};
    return a;
}

quorrel_action_s commandFinished(std::optional<std::uint8_t> exitCode, std::uint64_t durationNs) {
    quorrel_action_s a = plain(QUORREL_ACTION_COMMAND_FINISHED);
    // Sixteen bits hold all exit codes from 0 to 255 beside -1; in eight signed bits 255 and
    // "none" would coincide.
    a.action.command_finished.exit_code = exitCode ? static_cast<std::int16_t>(*exitCode) : std::int16_t{-1};
    a.action.command_finished.duration = durationNs;
    return a;
}

quorrel_action_s searchTotal(std::optional<std::uint64_t> total) {
    quorrel_action_s a = plain(QUORREL_ACTION_SEARCH_TOTAL);
    a.action.search_total = orMinusOne(total);
    return a;
}

quorrel_action_s searchSelected(std::optional<std::uint64_t> index) {
    quorrel_action_s a = plain(QUORREL_ACTION_SEARCH_SELECTED);
    a.action.search_selected = orMinusOne(index);
    return a;
}

quorrel_action_s keySequence(quorrel_key_trigger_tag_e kind, std::uint32_t key, std::uint16_t mods) {
    quorrel_action_s a = plain(QUORREL_ACTION_KEY_SEQUENCE);
    a.action.key_sequence.active = true;
    a.action.key_sequence.trigger_tag = kind;
    // A Unicode trigger is cut to 21 bits, so 0x200041 becomes 0x41; other kinds keep the full key
    // value.
    a.action.key_sequence.trigger_key = kind == QUORREL_KEY_TRIGGER_UNICODE ? key & 0x1FFFFFu : key;
    a.action.key_sequence.trigger_mods = mods;
    return a;
}

// Uses the same tag as keySequence but does not set `active`, which is how the host tells the end
// from a step.
quorrel_action_s keySequenceEnd() { return plain(QUORREL_ACTION_KEY_SEQUENCE); }

quorrel_action_s keyTable(quorrel_action_key_table_tag_e kind, std::string_view name) {
    quorrel_action_s a = plain(QUORREL_ACTION_KEY_TABLE);
    a.action.key_table.tag = kind;
    // For other kinds a given name is ignored, and pointer and length stay as `plain` left them.
    if (kind == QUORREL_KEY_TABLE_ACTIVATE) {
        a.action.key_table.name = name.data();
        a.action.key_table.len = name.size();
    }
    return a;
}

quorrel_action_s childExited(std::uint32_t exitCode, std::uint64_t runtimeMs) {
    quorrel_action_s a = plain(QUORREL_ACTION_CHILD_EXITED);
    a.action.child_exited.exit_code = exitCode;
    a.action.child_exited.runtime_ms = runtimeMs;
    return a;
}

quorrel_action_s openUrl(quorrel_action_open_url_kind_e kind, std::string_view url) {
    quorrel_action_s a = plain(QUORREL_ACTION_OPEN_URL);
    a.action.open_url.kind = kind;
    // A string_view need not end in a zero, so the host must go by `len`.
    a.action.open_url.url = url.data();
    a.action.open_url.len = url.size();
    return a;
}

}  // namespace quorrel::apprt::action
