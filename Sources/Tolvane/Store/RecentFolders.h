#pragma once

// The recently used session folders of each host, most recent first.

#include <string>
#include <vector>

namespace tolvane {

class Preferences;

namespace RecentFolders {

inline constexpr size_t limit = 8;

std::vector<std::string> list(const std::string& host, const Preferences& defaults);
// Moves `folder` to the front of the host's list, keeping at most eight.
void use(const std::string& folder, const std::string& host, Preferences& defaults);

}  // namespace RecentFolders
}  // namespace tolvane
