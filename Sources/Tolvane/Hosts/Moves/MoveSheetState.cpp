/*
 * Decides from a preflight report whether a move may go ahead, and builds the command lines for
 * the check and the move. The rules read the checks through one helper, so a report without a list
 * behaves like one with no checks. A waiting check does not stop a move by itself but makes argv
 * add a flag.
 */
#include "Tolvane/Hosts/Moves/MoveSheetState.h"

#include <algorithm>

namespace tolvane {

namespace {

// The static empty list gives the returned reference something that outlives the call.
const std::vector<Check>& checksOf(const MoveReport& report) {
    static const std::vector<Check> none;
    return report.checks ? *report.checks : none;
}

}  // namespace

bool checkFails(const Check& check) { return grade(check) == gradeFail; }
bool checkWaits(const Check& check) { return grade(check) == gradeWait; }

std::vector<Check> leavableChecks(const MoveReport& report) {
    std::vector<Check> out;
    for (const Check& check : checksOf(report)) {
        if (checkFails(check) && check.leavable == true && check.id) out.push_back(check);
    }
    return out;
}

bool MoveSheetState::afterBlockers() const { return report && std::ranges::any_of(checksOf(*report), checkWaits); }

// Unknown verdicts are refused, and so is a "fail" with no failing check to explain it. With one
// failing leavable check "disk", the result is false while leave is empty and true once it holds
// "disk".
bool MoveSheetState::canMove() const {
    if (!report || !report->verdict) return false;
    const std::string& verdict = *report->verdict;
    if (verdict != "ok" && verdict != "warn" && verdict != "wait" && verdict != "fail") return false;
    const auto& checks = checksOf(*report);
    if (verdict == "fail" && std::ranges::none_of(checks, checkFails)) return false;
    return std::ranges::all_of(checks, [this](const Check& check) {
        return !checkFails(check) || (check.leavable == true && leave.contains(check.id.value_or("")));
    });
}

CLICommands::Line MoveSheetState::argv() const {
    CommandLine line{"move"};
    line.name(pending.source.host + ":" + pending.source.name).option("--to", pending.to).option("--when", when);
    if (!leave.empty()) {
        std::string joined;
        for (const std::string& id : leave) joined += (joined.empty() ? "" : ",") + id;  // a set is sorted
        line.option("--leave", joined);
    }
    if (afterBlockers()) line.add("--after-blockers");
    return line.add("--detach").words();
}

CLICommands::Line moveCheckArgs(const PendingMove& pending, const std::string& when) {
    return CommandLine{"move", "check"}
        .name(pending.source.host + ":" + pending.source.name)
        .option("--to", pending.to)
        .option("--when", when)
        .words();
}

}  // namespace tolvane
