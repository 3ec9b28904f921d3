#pragma once

// Which view each sheet request of the store shows, and what that view is given.

#include <optional>
#include <string>

#include "Tolvane/Hosts/PermissionMode.h"
#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/AppSheet.h"

namespace tolvane {

class TSheet;
class TolvaneStore;

// The sheet views of the sheet requests.
enum class SheetView {
    removeHost,
    permissions,
    models,
    hostHealth,
    move,
    evacuate,
    moveDetail,
    checks,
    unitText,
    adopt,
    addHost,
    shortcuts,
    historySearch,
};

// A sheet view with its inputs.
struct SheetRoute {
    SheetView view;
    std::string host;
    std::optional<InventoryHost> hostRecord;  // removeHost
    std::optional<PermissionChange> change;   // permissions, permissionUndo
    std::optional<Unit> unit;                 // models, send, rename
    bool rename = false;                      // unitText
    std::optional<PendingMove> pending;       // move
    std::optional<OtherPane> pane;            // adopt
    std::string initialFilter;                // shortcuts
};

// The change a host's permissions sheet opens with. A current mode that is none of the three
// names is not offered as the mode to return to: sent back, the backend would refuse it.
PermissionChange permissionChange(const std::string& host, const std::optional<std::string>& current);
PermissionChange permissionUndoChange(const std::string& host, const std::string& target,
                                      const std::optional<std::string>& current);

SheetRoute routeSheet(const AppSheet& sheet, const TolvaneStore& store);

// The sheet view for a request, built fresh.
TSheet* appSheetView(const AppSheet& sheet, TolvaneStore& store);

}  // namespace tolvane
