#pragma once

// Backend commands that name a unit, pane or history entry from the sidebar.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/CLI.h"

namespace tolvane {

class TolvaneStore;

namespace SidebarCommand {

// The words of `line`; a refused name (one the tool would read as an option) shows the
// store's error toast instead and gives none.
std::optional<std::vector<std::string>> words(TolvaneStore& store, const CommandLine& line);
// Runs `line` through the store without waiting, unless a name in it was refused.
void perform(TolvaneStore& store, const CommandLine& line, const std::string& host);

}  // namespace SidebarCommand
}  // namespace tolvane
