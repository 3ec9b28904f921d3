// The sidebar filter tests of the store: whether the filter is in force and what passes it.
// The one copy of these rules; the sidebar passes its own window state's filter text.

#include <QLocale>
#include <QString>
#include <algorithm>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

std::string TolvaneStore::trimmedFilter(const ShellState& shell) { return trimmedFilter(shell.filterText()); }

std::string TolvaneStore::trimmedFilter(const std::string& text) {
    // Spaces and tabs only: line breaks stay.
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

bool TolvaneStore::containsFilter(const std::string& text, const std::string& trimmed) {
    const QLocale locale;
    return locale.toLower(QString::fromStdString(text)).contains(locale.toLower(QString::fromStdString(trimmed)));
}

bool TolvaneStore::filterActive(const ShellState& shell) { return !trimmedFilter(shell).empty(); }

bool TolvaneStore::matchesFilter(const std::vector<std::optional<std::string>>& any, const ShellState& shell) {
    return matchesFilterText(any, shell.filterText());
}

bool TolvaneStore::matchesFilterText(const std::vector<std::optional<std::string>>& any, const std::string& text) {
    const std::string filter = trimmedFilter(text);
    if (filter.empty()) return true;
    return std::any_of(any.begin(), any.end(),
                       [&](const auto& value) { return value && containsFilter(*value, filter); });
}

bool TolvaneStore::hostMatchesFilter(const std::string& host, const ShellState& shell) const {
    const std::string filter = trimmedFilter(shell);
    if (filter.empty()) return true;
    const auto frame = frames().find(host);
    if (frame == frames().end()) return false;
    for (const Unit& unit : frame->second.units.value_or(std::vector<Unit>{})) {
        if (containsFilter(displayName(unit), filter)) return true;
    }
    for (const OtherPane& pane : frame->second.other.value_or(std::vector<OtherPane>{})) {
        if (containsFilter(title(pane), filter)) return true;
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
