#pragma once

// The editable state of one move sheet (what moves where, when, what is left behind and the
// preflight report) with the rules that decide what the sheet may do with a report, and the
// command lines of the preflight and of the move.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Model/MovePlan.h"
#include "Tolvane/Store/AppSheet.h"

namespace tolvane {

struct MoveSheetState {
    PendingMove pending;
    std::string when = "idle";    // "idle" or "now"
    std::set<std::string> leave;  // ids of failing checks left behind
    std::optional<MoveReport> report;

    // The report holds a check that the move has to wait for.
    bool afterBlockers() const;
    // The report allows the move with the current choice of `leave`.
    bool canMove() const;
    // "move host:name --to DEST --when WHEN [--leave a,b] [--after-blockers] --detach".
    CLICommands::Line argv() const;
};

// "move check host:name --to DEST --when WHEN".
CLICommands::Line moveCheckArgs(const PendingMove& pending, const std::string& when);

// A check's severity (its grade) is "fail" or "wait".
bool checkFails(const Check& check);
bool checkWaits(const Check& check);

// The failing checks of a report that may be left behind: leavable and with an id, in order.
std::vector<Check> leavableChecks(const MoveReport& report);

}  // namespace tolvane
