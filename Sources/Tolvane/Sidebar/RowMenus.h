#pragma once

// The context menus of unit rows and foreign-pane rows.

#include <functional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace RowMenus {

// Open, shell, message, details, model, refresh, nudges, restart and rename. The menus act
// on the values captured here, not on a later frame.
std::vector<TMenuItem> unitHead(const std::string& host, const Unit& unit, TolvaneStore& store, ShellState& shell,
                                std::function<void()> openDetails);
// Move details, copy name, host permissions, stop and close.
std::vector<TMenuItem> unitTail(const std::string& host, const Unit& unit, TolvaneStore& store);
// One entry per other host, each opening the move sheet for `name` (a unit or a pane).
std::vector<TMenuItem> moveItems(const std::string& host, const std::string& name, TolvaneStore& store);
// Whether the "Move To" submenu can be chosen.
bool canMove(bool movable, const TolvaneStore& store);
// Attach, adopt in place and adopt as orchestrator.
std::vector<TMenuItem> pane(const std::string& host, const OtherPane& pane, TolvaneStore& store, ShellState& shell);

}  // namespace RowMenus
}  // namespace tolvane
