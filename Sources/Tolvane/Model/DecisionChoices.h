#pragma once

// How a decision's answers are numbered: the recommendation row, then the alternatives; digit n
// always answers alternative n. Shared by the decision card and the keyboard commands.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Decision.h"

namespace tolvane::DecisionChoices {

// At most this many alternatives are offered.
inline constexpr int shownAlternatives = 9;

// Trimmed of white space and line breaks, lower-cased (ASCII).
std::string normalized(const std::string& text);
// A recommendation is present and not the empty string (blanks count).
bool hasRecommendation(const Decision& decision);
// The options other than the recommended one, in order; the first nine of them.
std::vector<std::string> alternatives(const Decision& decision);
// The recommendation row's label: the matching option as written, else the recommendation,
// with "Queue: " in front while the decision moves.
std::string recommendedLabel(const Decision& decision);
// The highest row number (row 0 is the recommendation when there is one); -1 without rows.
int highestRow(const Decision& decision);
// The alternative that digit n (1-based) answers.
std::optional<std::string> alternativeForDigit(const Decision& decision, int n);
// The alternative that row r answers; none for the recommendation row.
std::optional<std::string> alternativeForRow(const Decision& decision, int row);

}  // namespace tolvane::DecisionChoices
