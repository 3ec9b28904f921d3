/*
 * Turns the optional fields of a move plan into display strings, without widgets or state. Missing
 * counts and sizes read as zero, while an absent note, example list or estimate comes back as
 * nullopt so that callers can leave the line out.
 */
#include "Tolvane/Hosts/Moves/MovePlanText.h"

#include <QString>

#include "Tolvane/Hosts/PermissionMode.h"

namespace tolvane::MovePlanText {

namespace {

// One decimal, whatever the locale.
std::string oneDecimal(double value) { return QString::number(value, 'f', 1).toStdString(); }

std::string count(const std::optional<std::int64_t>& value) { return std::to_string(value.value_or(0)); }

// Empty both for missing text and for text that permissionMode gives no mode for; permissionNote
// words the two alike.
std::optional<PermissionMode> modeOf(const std::optional<std::string>& text) {
    return text ? permissionMode(*text) : std::nullopt;
}

}  // namespace

std::optional<Note> permissionNote(const MoveReport& report, const std::string& from, const std::string& to) {
    if (!report.plan || !report.plan->permissions) return std::nullopt;
    const MovePlan::Perms& perms = *report.plan->permissions;
    // Compares the raw values before they are parsed. Two missing modes are equal and give no
    // note, while two different strings give one even if neither is recognised.
    if (perms.source == perms.dest) return std::nullopt;
    const auto source = modeOf(perms.source);
    const auto dest = modeOf(perms.dest);
    Note note;
    note.text = (source ? PermissionModes::label(*source) : "Unknown") + " on " + from + " · " +
                (dest ? PermissionModes::label(*dest) : "unknown") + " on " + to;
    note.info = dest ? PermissionModes::description(*dest) + ". What can go wrong: " + PermissionModes::warning(*dest)
                     : "Review destination permissions. What can go wrong: ";
    return note;
}

std::string carryCounts(const CarryCounts& carry) {
    return count(carry.commits) + " commits · " + count(carry.staged) + " staged · " + count(carry.unstaged) +
           " unstaged · " + count(carry.untracked) + " untracked · " + count(carry.ignored) + " ignored · " +
           oneDecimal(carry.mb.value_or(0)) + " MB";
}

std::optional<std::string> ignoredExamples(const CarryCounts& carry) {
    if (!carry.ignored_examples || carry.ignored_examples->empty()) return std::nullopt;
    std::string out;
    for (const auto& example : *carry.ignored_examples) out += (out.empty() ? "" : ", ") + example;
    return out;
}

std::vector<PathWhy> leftPaths(const MovePlan& plan) {
    std::vector<PathWhy> out;
    if (!plan.workspace) return out;
    // The paths not carried come first, then those left behind, each in the plan's order. Either
    // list may be missing, and a path found in both appears twice.
    for (const auto* list : {&plan.workspace->not_carried, &plan.workspace->left_behind}) {
        if (*list) out.insert(out.end(), (*list)->begin(), (*list)->end());
    }
    return out;
}

std::string leaveLabel(const Check& check) {
    return "Leave behind · " + check.title.value_or(check.message.value_or(check.id.value_or("")));
}

// Tests only for presence, so a detail that is an empty string still wins over the remedy.
std::optional<std::string> leaveInfo(const Check& check) { return check.detail ? check.detail : check.remedy; }

std::optional<std::string> estimate(const std::optional<std::int64_t>& seconds) {
    if (!seconds || *seconds <= 0) return std::nullopt;
    // Whole minutes, rounded down: 59 gives "~59 s", while 60 and 119 both give "~1 min".
    if (*seconds > 59) return "~" + std::to_string(*seconds / 60) + " min";
    return "~" + std::to_string(*seconds) + " s";
}

// The strategy and the history size are always added, so the result has at least two parts: an
// empty plan gives "resume" and "0.0 MB history". The other parts appear only when the plan has
// them.
std::vector<std::string> summary(const MovePlan& plan) {
    std::vector<std::string> out;
    out.push_back(plan.session && plan.session->strategy ? *plan.session->strategy : "resume");
    if (plan.workspace && plan.workspace->repo && !plan.workspace->repo->empty()) out.push_back(*plan.workspace->repo);
    out.push_back(oneDecimal(plan.workspace ? plan.workspace->history_mb.value_or(0) : 0) + " MB history");
    if (plan.model && plan.model->value && !plan.model->value->empty()) out.push_back("model " + *plan.model->value);
    for (const auto& dep : plan.deps.value_or(std::vector<std::string>{})) out.push_back("installs " + dep);
    if (auto time = estimate(plan.estimated_seconds)) out.push_back(*time);
    return out;
}

}  // namespace tolvane::MovePlanText
