#pragma once

// The backend command line that starts a launch's form: `start`, `lane` with a role, or
// `lane run` with a command.

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Model/CreateState.h"

namespace tolvane::LaunchCommand {

// `plainSession` starts a lane form as a plain session ("--role lane"). Words from outside go
// in by the bridge's name rule, so a name or reference beginning with "-" fails the line.
CLICommands::Line argv(const CreateState& state, bool plainSession);

}  // namespace tolvane::LaunchCommand
