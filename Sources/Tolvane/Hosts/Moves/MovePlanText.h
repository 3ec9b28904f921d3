#pragma once

// The words the move sheet shows for a preflight report: the permission-change note, what the
// workspace carry copies, what stays behind, and the one-line summary of the plan.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/MovePlan.h"

namespace tolvane::MovePlanText {

struct Note {
    std::string text;  // "Asks first on mac · Full Access on box"
    std::string info;  // the destination mode's consequence and risk
};
// Only when the plan's permission modes differ (one absent and one present counts).
std::optional<Note> permissionNote(const MoveReport& report, const std::string& from, const std::string& to);

// "3 commits · 0 staged · 2 unstaged · 1 untracked · 0 ignored · 12.4 MB".
std::string carryCounts(const CarryCounts& carry);
// The ignored examples joined with ", "; none when there are none.
std::optional<std::string> ignoredExamples(const CarryCounts& carry);

// `not_carried` followed by `left_behind`.
std::vector<PathWhy> leftPaths(const MovePlan& plan);
// "Leave behind · " and the check's title, else message, else id.
std::string leaveLabel(const Check& check);
// The check's detail, else its remedy.
std::optional<std::string> leaveInfo(const Check& check);

// strategy · repo · "N.N MB history" · model · installs … · estimate.
std::vector<std::string> summary(const MovePlan& plan);
// "~N min" above 59 seconds, "~N s" above 0, else none.
std::optional<std::string> estimate(const std::optional<std::int64_t>& seconds);

}  // namespace tolvane::MovePlanText
