// The one rule of the filter field: what a filter text keeps of a list of names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// The filter text without spaces and tabs at its ends (line breaks stay).
std::string trimmedFilterText(const std::string& text);
// Whether `text` contains the trimmed filter, case-insensitively under the user's locale.
bool filterTextContains(const std::string& text, const std::string& trimmed);
// True for a blank filter; else whether a present value contains it.
bool filterTextMatches(const std::vector<std::optional<std::string>>& any, const std::string& filter);

}  // namespace tolvane
