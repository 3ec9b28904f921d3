#pragma once

// Words for a move's phase and a sentence for a move that needs the operator.

#include <optional>
#include <string>

#include "Tolvane/Model/Move.h"

namespace tolvane::MovePhase {

// "waiting for idle", "copying", ...; "moving" without a phase; other names unchanged.
std::string label(const std::optional<std::string>& phase);
// What happened and where the work is, with host ids as they are.
std::string explanation(const MoveRecord& move);

}  // namespace tolvane::MovePhase
