#pragma once

// Dragging a unit or a foreign pane onto another host: the plain-text payload and the hand
// over to the store, which checks and confirms the move.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Store/AppSheet.h"

namespace tolvane {

class TolvaneStore;

namespace SidebarDrag {

// "tolvane-move", TAB, the host id, TAB, the unit's display name or the pane's reference.
std::string payload(const MoveSource& source);
// Exactly three TAB-separated parts, the first "tolvane-move", the others not empty.
std::optional<MoveSource> decode(std::string_view text);

// What a started drag and a drop do with the store. The defaults are the store's own: the
// drag-time move check, and the drop that opens the move sheet or refuses a failed host.
struct Hooks {
    std::function<void(TolvaneStore&, const MoveSource&)> begin;
    std::function<void(TolvaneStore&, const MoveSource&, const std::string& to)> drop;
};
Hooks& hooks();
void begin(TolvaneStore& store, const MoveSource& source);
void drop(TolvaneStore& store, const MoveSource& source, const std::string& to);

}  // namespace SidebarDrag
}  // namespace tolvane
