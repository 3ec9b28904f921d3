/*
 * Builds the tagged records through which the core asks its host to act, along with the target
 * that says whether the app or one surface is meant. The builders here go through `plain` and then
 * write the payload member that belongs to the tag; the host must read that same member. Pointers
 * and handles are stored as they are, with nothing copied, so what they refer to must live at
 * least as long as the host uses the action.
 */
#pragma once
// Actions the core asks its host to perform, in the exported form.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorrel.h"

namespace quorrel::apprt::action {

// Starts from an initialised record, so a tag without payload needs nothing more and the other
// builders write only the fields they use.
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

// Stores the handle itself; the config is neither cloned nor freed here.
inline quorrel_action_s configChange(quorrel_config_t config) {
    quorrel_action_s a = plain(QUORREL_ACTION_CONFIG_CHANGE);
    a.action.config_change.config = config;
    return a;
}

// For tags whose payload is a single number. The caller must pass such a tag, as nothing checks
// that it fits the member written. quitTimer relies on this one, sending 0 for start and 1 for
// stop.
inline quorrel_action_s u32(quorrel_action_tag_e tag, std::uint32_t value) {
    quorrel_action_s a = plain(tag);
    a.action.u32 = value;
    return a;
}

// quit_timer: start when the last surface went, stop when one is made.
inline quorrel_action_s quitTimer(bool start) { return u32(QUORREL_ACTION_QUIT_TIMER, start ? 0 : 1); }

// initial_size (points) and cell_size (pixels).
inline quorrel_action_s size(quorrel_action_tag_e tag, std::uint32_t width, std::uint32_t height) {
    // The tag alone tells the host which unit applies, since both kinds share one payload member.
    quorrel_action_s a = plain(tag);
    a.action.size = {width, height};
    return a;
}

// Four values of the same type: both minimums come before both maximums, and a swapped pair would
// compile unnoticed.
inline quorrel_action_s sizeLimit(std::uint32_t minW, std::uint32_t minH, std::uint32_t maxW, std::uint32_t maxH) {
    quorrel_action_s a = plain(QUORREL_ACTION_SIZE_LIMIT);
    a.action.size_limit = {minW, minH, maxW, maxH};
    return a;
}

// set_title, set_tab_title, set_window_title; `text` must stay valid for the callback.
inline quorrel_action_s title(quorrel_action_tag_e tag, const char* text) {
    // The three title tags share the `set_title` member, so the host reads it for each of them.
    quorrel_action_s a = plain(tag);
    a.action.set_title.title = text;
    return a;
}

// No link: a null url with length 0.
inline quorrel_action_s mouseOverLink(const char* url, std::size_t len) {
    quorrel_action_s a = plain(QUORREL_ACTION_MOUSE_OVER_LINK);
    a.action.mouse_over_link.url = url;
    a.action.mouse_over_link.len = len;
    return a;
}

// No length is sent, so the path must end in a zero and, like the title text, stay valid for the
// callback.
inline quorrel_action_s pwd(const char* path) {
    quorrel_action_s a = plain(QUORREL_ACTION_PWD);
    a.action.pwd.pwd = path;
    return a;
}

inline quorrel_action_s notification(const char* title, const char* body) {
    quorrel_action_s a = plain(QUORREL_ACTION_DESKTOP_NOTIFICATION);
    // Filled by position: the title must come first, as both members are plain strings.
    a.action.desktop_notification = {title, body};
    return a;
}

// `kind` is signed and passed on unchanged, unlike the three channels, which are limited to 0 to
// 255 by their type.
inline quorrel_action_s colorChange(std::int32_t kind, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    quorrel_action_s a = plain(QUORREL_ACTION_COLOR_CHANGE);
    a.action.color_change = {kind, r, g, b};
    return a;
}

inline quorrel_action_s gotoTab(std::int32_t tab) {
    quorrel_action_s a = plain(QUORREL_ACTION_GOTO_TAB);
    a.action.goto_tab = tab;
    return a;
}

// The needle travels without a length and so must be zero-terminated.
inline quorrel_action_s startSearch(const char* needle) {
    quorrel_action_s a = plain(QUORREL_ACTION_START_SEARCH);
    a.action.start_search.needle = needle;
    return a;
}

// The conversions that change a value on the way to the host.
quorrel_action_s progressReport(quorrel_action_progress_report_state_e state, std::optional<std::uint8_t> percent);
// The duration is in nanoseconds, whereas childExited takes milliseconds.
quorrel_action_s commandFinished(std::optional<std::uint8_t> exitCode, std::uint64_t durationNs);
quorrel_action_s searchTotal(std::optional<std::uint64_t> total);
quorrel_action_s searchSelected(std::optional<std::uint64_t> index);
// `kind` decides how `key` is treated: only a Unicode trigger is masked.
quorrel_action_s keySequence(quorrel_key_trigger_tag_e kind, std::uint32_t key, std::uint16_t mods);
quorrel_action_s keySequenceEnd();
// `name` must stay valid for the callback; only activation carries one.
quorrel_action_s keyTable(quorrel_action_key_table_tag_e kind, std::string_view name = {});
quorrel_action_s childExited(std::uint32_t exitCode, std::uint64_t runtimeMs);
// Borrows the text of `url`, which must stay valid for the callback.
quorrel_action_s openUrl(quorrel_action_open_url_kind_e kind, std::string_view url);

// Sets no surface; the host must look at the tag before reading the target.
inline quorrel_target_s appTarget() {
    quorrel_target_s t{};
    t.tag = QUORREL_TARGET_APP;
    return t;
}

// The handle is passed on without a null check and without taking ownership of the surface.
inline quorrel_target_s surfaceTarget(quorrel_surface_t surface) {
    quorrel_target_s t{};
    t.tag = QUORREL_TARGET_SURFACE;
    t.target.surface = surface;
    return t;
}

}  // namespace quorrel::apprt::action
