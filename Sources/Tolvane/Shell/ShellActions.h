#pragma once

// The commands of the shortcut table run against the store: the least set the menus, toolbar
// and toasts of the shell need until the keyboard layer completes them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace ShellActions {

// Runs the command; `n` is the 1-based number of a ranged command, 0 otherwise.
void perform(ShortcutID id, TolvaneStore& store, int n = 0);
void perform(ShortcutID id, TolvaneStore& store, ShellState& shell, int n = 0);
// Whether the command can run now.
bool enabled(ShortcutID id, const TolvaneStore& store);
bool enabled(ShortcutID id, const TolvaneStore& store, const ShellState& shell);
// The host and unit of the selected sidebar row.
std::optional<std::pair<std::string, Unit>> currentUnit(const TolvaneStore& store, const ShellState& shell);
std::optional<std::pair<std::string, Unit>> currentUnit(const TolvaneStore& store);
// Open decisions that carry a recommended option, without those whose delivery is unknown.
std::vector<std::pair<std::string, Decision>> recommendations(const TolvaneStore& store);
// The units of the sidebar, in its order.
std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store);

}  // namespace ShellActions

}  // namespace tolvane
