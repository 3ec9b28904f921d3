/*
 * Keeps each host's row list between calls and rebuilds it only when something it was built from
 * differs. A change of the trimmed filter or the expanded parents empties the whole map; otherwise
 * an entry stands while the host's frame revision, unit pointer and unit count all match.
 */
#include "Tolvane/Sidebar/SidebarTreeCache.h"

#include <algorithm>

#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

const std::vector<SessionTree::Row>& SidebarTreeCache::rows(const std::string& host, const TolvaneStore& store,
                                                            const ShellState& shell) {
    // Expanding a parent or typing in the filter changes every host's listing.
    std::string filter = TolvaneStore::trimmedFilter(shell);
    if (filter != filter_ || shell.expandedParents() != expanded_) {
        hosts_.clear();
        filter_ = std::move(filter);
        expanded_ = shell.expandedParents();
    }
    const auto frame = store.frames().find(host);
    const bool listed = frame != store.frames().end() && frame->second.units;
    const Unit* units = listed ? frame->second.units->data() : nullptr;
    const size_t count = listed ? frame->second.units->size() : 0;
    const std::uint64_t revision = store.frameRevision(host);
    // `made` forces the first build: a fresh entry holds 0, null and 0, which could equal the
    // values of a host that has no frame.
    auto [entry, made] = hosts_.try_emplace(host);
    Entry& kept = entry->second;
    if (made || kept.revision != revision || kept.units != units || kept.count != count) {
        kept.revision = revision;
        kept.units = units;
        kept.count = count;
        kept.rows = SidebarTree::rows(host, store, shell);
        ++rebuilt_;
    }
    // Map nodes stay put when other hosts are added, so the reference lasts until this entry is
    // erased.
    return kept.rows;
}

void SidebarTreeCache::retain(const std::vector<std::string>& hosts) {
    std::erase_if(hosts_,
                  [&](const auto& entry) { return std::find(hosts.begin(), hosts.end(), entry.first) == hosts.end(); });
}

}  // namespace tolvane
