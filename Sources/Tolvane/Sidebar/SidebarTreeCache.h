#pragma once

// The sidebar's unit trees kept from one refresh to the next: a frame changes one host, so
// only that host's tree is worked out again, not every host's of the fleet.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Sidebar/SessionTree.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

class SidebarTreeCache {
public:
    // The host's unit rows as `SidebarTree::rows` lists them, reused while the host's frame,
    // the expanded parents and the filter are those of the last call. The rows point into the
    // store's frame and stay valid until its next change.
    const std::vector<SessionTree::Row>& rows(const std::string& host, const TolvaneStore& store,
                                              const ShellState& shell);
    // Forgets the hosts not in `hosts` (removed from the inventory).
    void retain(const std::vector<std::string>& hosts);
    // How many host trees were worked out afresh since the cache was made.
    std::uint64_t rebuilt() const { return rebuilt_; }

private:
    struct Entry {
        std::uint64_t revision = 0;
        // The frame's unit list the rows point into: a guard besides the revision.
        const Unit* units = nullptr;
        size_t count = 0;
        std::vector<SessionTree::Row> rows;
    };
    std::map<std::string, Entry, std::less<>> hosts_;
    std::set<std::string> expanded_;
    std::string filter_;
    std::uint64_t rebuilt_ = 0;
};

}  // namespace tolvane
