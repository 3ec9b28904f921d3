#pragma once

// Which units and panes the sidebar lists, in which order, and how the arrow keys open and
// close its groups. No state: every call reads the store and the shell state afresh.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Sidebar/SessionTree.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace SidebarTree {

// The list, or an empty one, without copying it.
template <class T>
const std::vector<T>& orEmpty(const std::optional<std::vector<T>>& list) {
    static const std::vector<T> empty;
    return list ? *list : empty;
}

// "unit:" + host + ":" + display name; "pane:" + host + ":" + pane reference.
std::string unitKey(const std::string& host, const Unit& unit);
std::string paneKey(const std::string& host, const OtherPane& pane);

SessionTree tree(const std::string& host, const TolvaneStore& store);
// The host's unit rows as the sidebar lists them; collapsed hosts are the caller's business.
std::vector<SessionTree::Row> rows(const std::string& host, const TolvaneStore& store, const ShellState& shell);
std::vector<SessionTree::Row> rows(const std::string& host, const TolvaneStore& store);
// The host's foreign panes, narrowed by the filter (open or closed group alike).
std::vector<OtherPane> panes(const std::string& host, const TolvaneStore& store, const ShellState& shell);

// The units of the sidebar's unit rows, host by host: the order of stepping and numbering.
std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store, const ShellState& shell);
std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store);

// The keys of the unit and pane rows in display order (page rows excluded).
std::vector<std::string> order(const TolvaneStore& store, const ShellState& shell);
std::vector<std::string> order(const TolvaneStore& store);

// The right (`expand`) or left arrow on the selected row; false lets the key go on.
bool disclose(bool expand, TolvaneStore& store, ShellState& shell);
bool disclose(bool expand, TolvaneStore& store);

}  // namespace SidebarTree
}  // namespace tolvane
