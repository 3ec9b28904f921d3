#pragma once

// The lists behind the Moves and History pages, rebuilt from the store on every use.

#include <string>
#include <vector>

#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Move.h"

namespace tolvane {

class TolvaneStore;

namespace PanelNav {

// The filters below are the sidebar's filter rule (`filterTextMatches`).

// Moves of every host, "done" ones left out, one per id, those that need the operator first,
// then newest first.
std::vector<MoveRecord> moves(const TolvaneStore& store, const std::string& filter);
// How many listed moves are frozen, rolled back or waiting for cleanup.
int moveCount(const TolvaneStore& store, const std::string& filter);

struct MoveRow {
    std::string id;  // the move's id, else "move-" and its position
    MoveRecord move;
};
std::vector<MoveRow> moveRows(const TolvaneStore& store, const std::string& filter);

// The unit name without a "from:" prefix; "unit" without one.
std::string moveName(const MoveRecord& move);
std::string moveState(const MoveRecord& move);
// What happened and where the work is, with host ids as they are.
std::string moveExplanation(const MoveRecord& move);
// "back at HH:mm" for a frozen move that heals itself, else the age, else "—".
std::string moveUpdated(const MoveRecord& move, double now);

struct HistoryRow {
    std::string id;  // host ":" entry id (or name)
    std::string host;
    HistoryEntry entry;
};
// Closed sessions of every host matching the filter by name (or id), most recently closed first.
std::vector<HistoryRow> historyRows(const TolvaneStore& store, const std::string& filter);

}  // namespace PanelNav

}  // namespace tolvane
