/*
 * Keeps each host's folders as one string list in the preferences, under a key that ends in the
 * host name, and rewrites the whole list on each use.
 */
#include "Tolvane/Store/RecentFolders.h"

#include <algorithm>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane::RecentFolders {

std::vector<std::string> list(const std::string& host, const Preferences& defaults) {
    return defaults.stringList("recentFolders." + host).value_or(std::vector<std::string>{});
}

void use(const std::string& folder, const std::string& host, Preferences& defaults) {
    std::vector<std::string> next{folder};
    for (auto& old : list(host, defaults)) {
        // Skipping the old entry keeps a reused folder from appearing twice.
        if (old != folder) next.push_back(std::move(old));
    }
    if (next.size() > limit) next.resize(limit);
    defaults.set("recentFolders." + host, std::move(next));
}

}  // namespace tolvane::RecentFolders
