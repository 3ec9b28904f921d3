// The sidebar filter tests of the store: whether the filter is in force and what passes it.
// The rule itself is FilterText's; the sidebar passes its own window state's filter text.

#include "Tolvane/Store/FilterText.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

std::string TolvaneStore::trimmedFilter(const ShellState& shell) { return trimmedFilterText(shell.filterText()); }

bool TolvaneStore::containsFilter(const std::string& text, const std::string& trimmed) {
    return filterTextContains(text, trimmed);
}

bool TolvaneStore::filterActive(const ShellState& shell) { return !trimmedFilter(shell).empty(); }

bool TolvaneStore::matchesFilter(const std::vector<std::optional<std::string>>& any, const ShellState& shell) {
    return filterTextMatches(any, shell.filterText());
}

bool TolvaneStore::hostMatchesFilter(const std::string& host, const ShellState& shell) const {
    const std::string filter = trimmedFilter(shell);
    if (filter.empty()) return true;
    const auto frame = frames().find(host);
    if (frame == frames().end()) return false;
    // Read in place: the host's units are not copied for a test.
    if (frame->second.units) {
        for (const Unit& unit : *frame->second.units) {
            if (containsFilter(displayName(unit), filter)) return true;
        }
    }
    if (frame->second.other) {
        for (const OtherPane& pane : *frame->second.other) {
            if (containsFilter(title(pane), filter)) return true;
        }
    }
    return false;
}

bool TolvaneStore::filterActive() const { return filterActive(ShellState::shared()); }

bool TolvaneStore::matchesFilter(const std::vector<std::optional<std::string>>& any) const {
    return matchesFilter(any, ShellState::shared());
}

bool TolvaneStore::hostMatchesFilter(const std::string& host) const {
    return hostMatchesFilter(host, ShellState::shared());
}

}  // namespace tolvane
