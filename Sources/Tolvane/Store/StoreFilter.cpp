// The sidebar filter tests of the store: whether the filter is in force and what passes it.

#include <QLocale>
#include <QString>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The filter text without spaces and tabs at its ends (line breaks stay).
QString trimmedFilter() {
    const QString text = QString::fromStdString(ShellState::shared().filterText());
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

bool containsFilter(const std::string& value, const QString& filter) {
    const QLocale locale;
    return locale.toLower(QString::fromStdString(value)).contains(locale.toLower(filter));
}

}  // namespace

bool TolvaneStore::filterActive() const { return !trimmedFilter().isEmpty(); }

bool TolvaneStore::matchesFilter(const std::vector<std::optional<std::string>>& any) const {
    const QString filter = trimmedFilter();
    if (filter.isEmpty()) return true;
    for (const auto& value : any) {
        if (value && containsFilter(*value, filter)) return true;
    }
    return false;
}

bool TolvaneStore::hostMatchesFilter(const std::string& host) const {
    const auto frame = frames().find(host);
    if (frame == frames().end()) return false;
    const QString filter = trimmedFilter();
    for (const Unit& unit : frame->second.units.value_or(std::vector<Unit>{})) {
        if (containsFilter(displayName(unit), filter)) return true;
    }
    for (const OtherPane& pane : frame->second.other.value_or(std::vector<OtherPane>{})) {
        if (containsFilter(title(pane), filter)) return true;
    }
    return false;
}

}  // namespace tolvane
