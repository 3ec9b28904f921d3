#pragma once

// The context menu of a host header: permissions, defaults, doctor, reap, evacuate, remove.

#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"

namespace tolvane {

class TolvaneStore;

namespace HostMenu {

// Six entries in menu order; "Remove Host…" is disabled for the local machine.
std::vector<TMenuItem> items(const std::string& host, TolvaneStore& store);

}  // namespace HostMenu
}  // namespace tolvane
