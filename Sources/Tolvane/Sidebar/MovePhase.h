#pragma once

// The word the operator sees for a move's phase.

#include <optional>
#include <string>

namespace tolvane::MovePhase {

// "quiesce" reads "waiting for idle", "transfer" "copying" ...; an absent phase reads
// "moving" and an unknown one stays as it is.
std::string label(const std::optional<std::string>& phase);

}  // namespace tolvane::MovePhase
