#pragma once

// The small builders that preview screens share: find a unit of the store by name, open it as
// the sidebar does, empty every host, and lay out a synthetic project folder on disk.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Tolvane/Model/Unit.h"
#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace PreviewFixtures {

using UnitPair = std::pair<std::string, Unit>;  // host id and unit

// "unit:", the host, ":" and the unit's display name.
std::string unitRowID(const UnitPair& pair);

// The first unit of the store with this name, else the store's first unit, else none.
std::optional<UnitPair> unit(const TolvaneStore& store, std::string_view name);

// Selects and shows the unit; a running lane (programmatic, not a command, not finished, no
// result) is marked as taken over by the operator.
void openUnit(TolvaneStore& store, ShellState& shell, std::string_view name);

// Empties the unit, pane, decision, history and move lists of every host frame and zeroes its
// used slots; the hosts stay.
void clearUnits(TolvaneStore& store);

// Creates the synthetic project folder (never overwriting) and returns its "src" folder. The
// base is CFFIXED_USER_HOME when set, else a folder of this user's own.
std::string explorerTree(const Environment& env);

// Where the synthetic folder goes without CFFIXED_USER_HOME: a private per-user folder.
std::string explorerBase(const Environment& env);

}  // namespace PreviewFixtures
}  // namespace tolvane
