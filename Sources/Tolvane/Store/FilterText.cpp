/*
 * Trims the typed filter once and then tests each present value against it. Absent values never
 * match, while a blank filter matches everything, even an empty list.
 */
#include "Tolvane/Store/FilterText.h"

#include <QLocale>
#include <QString>
#include <algorithm>

namespace tolvane {

std::string trimmedFilterText(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

bool filterTextContains(const std::string& text, const std::string& trimmed) {
    const QLocale locale;
    // Both sides are lowercased by the same locale object, so they fold alike. An empty `trimmed`
    // counts as contained in every text.
    return locale.toLower(QString::fromStdString(text)).contains(locale.toLower(QString::fromStdString(trimmed)));
}

bool filterTextMatches(const std::vector<std::optional<std::string>>& any, const std::string& filter) {
    const std::string trimmed = trimmedFilterText(filter);
    if (trimmed.empty()) return true;
    return std::any_of(any.begin(), any.end(),
                       [&](const auto& value) { return value && filterTextContains(*value, trimmed); });
}

}  // namespace tolvane
