/*
 * Holds the rules of the chat pane as functions over plain values; unit() is the one that reads
 * the store, and the rest work on what they are given. The height from promptHeight() is meant to
 * be passed on to noticeLimit() and popupLimit(), which share out what the composer leaves.
 * effectiveQueue() and feedCaughtUp() belong together: the first prefers the session's own queue,
 * the second tells when that copy can be dropped.
 */
#include "Tolvane/Chat/ChatPaneModel.h"

#include <algorithm>
#include <cctype>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ChatPaneModel {

namespace {

// A fixed ASCII set, independent of the locale. Bytes of multi-byte UTF-8 characters do not match,
// and a negative char is harmless here, unlike with std::isspace.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool hasWhite(std::string_view text) { return std::any_of(text.begin(), text.end(), isWhite); }

bool unconfirmed(const Decision& d) {
    if (!d.status) return false;
    // A decision being moved still counts if its delivery was unknown before the move.
    return *d.status == "delivery_unknown" ||
           (*d.status == "moving" && d.moving_from_status.value_or("") == "delivery_unknown");
}

bool hostAdd(const Decision& d) { return d.action && d.action->kind && *d.action->kind == hostAddAction; }

}  // namespace

std::optional<Unit> unit(const TolvaneStore& store, const TermTarget& term) {
    // Returns a copy, so callers do not hold a pointer into the store while it changes.
    if (const Unit* found = store.unit(term.host, term.target)) return *found;
    return std::nullopt;
}

std::vector<std::pair<std::string, Decision>> proposals(const std::vector<std::pair<std::string, Decision>>& decisions,
                                                        const TermTarget& term) {
    std::vector<std::pair<std::string, Decision>> out;
    for (const auto& [host, d] : decisions) {
        if (!hostAdd(d) && !unconfirmed(d)) continue;
        // The host is compared as well as the name, since units on two hosts can share a name.
        if (!d.asker || !d.asker->unit || *d.asker->unit != term.target || host != term.host) continue;
        out.emplace_back(host, d);
    }
    return out;
}

bool isBusy(const std::optional<std::string>& activity) {
    return activity && (*activity == "working" || *activity == "starting" || *activity == "refreshing");
}

// Expects a busy activity: whatever is not "working" or "starting" gets the last label.
std::string activityLabel(const std::string& activity) {
    if (activity == "working") return "Working";
    if (activity == "starting") return "Starting";
    return "Refreshing context";
}

bool isSlashWord(std::string_view draft) { return draft.starts_with("/") && !hasWhite(draft); }

bool slashOpen(std::string_view draft, const std::optional<std::string>& dismissed, bool focused, bool preview) {
    if (!isSlashWord(draft)) return false;
    // A dismissal holds for that exact text: closed at "/re", the popup can open again at "/res".
    if (dismissed && *dismissed == draft) return false;
    return focused || preview;
}

std::vector<ComposerCommand> slashMatches(std::string_view draft, const std::vector<ComposerCommand>& rows) {
    const std::string_view query = isSlashWord(draft) ? draft.substr(1) : std::string_view();
    return ComposerMatch::filter(rows, query);
}

std::optional<std::string> commandHint(std::string_view draft, const std::vector<ComposerCommand>& rows) {
    auto command = ComposerMatch::command(draft, rows);
    if (!command) return std::nullopt;
    // For a command named "clear", the draft "/clear " gives the hint, while "/clear" and "/clear
    // x" give none.
    if (draft != "/" + command->name + " ") return std::nullopt;
    return command->argument_hint;
}

// Level -2 gives 0.8, level 0 gives 1.0 and level 4 gives 1.4.
double zoom(int level) { return (std::clamp(level, -2, 4) + 10) / 10.0; }

double promptHeight(std::string_view draft, int zoomLevel) {
    const double lines = static_cast<double>(std::count(draft.begin(), draft.end(), '\n') + 1);
    // An empty draft counts as one line, 44, and is raised to 60; three lines give 84; seven give
    // 164 and are cut to 144. The zoom comes last, so it scales the bounds too.
    return std::min(std::max(lines * 20 + 24, 60.0), 144.0) * zoom(zoomLevel);
}

double noticeLimit(double paneHeight, double promptHeight, const std::optional<std::string>& activity) {
    const double busy = isBusy(activity) ? 36 : 0;
    // A pane of 600 with a prompt of 60 leaves 430, or 394 while busy; a pane of 200 would leave
    // 30 and gets the minimum of 100.
    return std::max(100.0, paneHeight - promptHeight - 110 - busy);
}

double popupLimit(double paneHeight, double promptHeight) {
    return std::max(80.0, std::min(300.0, paneHeight - promptHeight - 120));
}

bool sendDisabled(const SendState& s) {
    if (s.loading || s.sending) return true;
    // An empty draft is blank as well, because all_of is true for an empty range; attachments
    // alone are enough to send.
    const bool blank = std::all_of(s.draft.begin(), s.draft.end(), isWhite);
    if (blank && s.attachments == 0) return true;
    if (s.launchBusy) return true;
    return s.draft.starts_with("/") && !s.commandsReady;
}

bool sendActive(const SendState& s) { return !s.draft.empty() || s.attachments > 0; }

std::string commandLine(const std::vector<std::string>& args, const std::string& host) {
    if (args.empty()) return {};
    return "tolvane " + Shell::join(CLIArgs::full(args, host));
}

MessageQueue effectiveQueue(const std::optional<MessageQueue>& override, const std::optional<Unit>& unit) {
    if (override) return *override;
    if (unit && unit->queue) return *unit->queue;
    MessageQueue empty;
    empty.revision = 0;
    // The list is created empty, so callers find a list without messages, not a missing one.
    empty.messages.emplace();
    return empty;
}

bool feedCaughtUp(const std::optional<MessageQueue>& override, const std::optional<MessageQueue>& feed) {
    // An override without a revision cannot be compared and gives way at once. A feed without one
    // counts as 0, so it does not replace a copy of revision 1.
    if (!override || !override->revision) return true;
    const std::int64_t revision = feed && feed->revision ? *feed->revision : 0;
    return revision >= *override->revision;
}

}  // namespace tolvane::ChatPaneModel
