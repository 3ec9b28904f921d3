#pragma once

#include <string>

#include "Tolvane/Model/Unit.h"

// How the store classifies units for composing and take-over.
namespace tolvane::UnitRoles {

// A command unit: `kind` "command", or a lane without a runtime.
bool isCommand(const Unit& unit);
// Driven by a program rather than the operator: a lane, a child unit or a runner.
bool isProgrammatic(const Unit& unit);
// The session behind a unit: `session_id` and `started`, "unknown" for each one absent.
std::string takeoverIdentity(const Unit& unit);

}  // namespace tolvane::UnitRoles
