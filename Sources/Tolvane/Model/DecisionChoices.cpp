/*
 * Splits a decision's options into the recommended one and the numbered alternatives, and maps
 * digits and rows to answers. The label and the alternatives match options against the
 * recommendation by the same prefix test on normalized text, and the row and digit functions all
 * build on alternatives, so their numbering agrees.
 */
#include "Tolvane/Model/DecisionChoices.h"

#include <algorithm>

namespace tolvane::DecisionChoices {

namespace {

bool startsWith(const std::string& a, const std::string& b) { return a.compare(0, b.size(), b) == 0; }

// Both non-empty and one begins with the other.
bool sameAnswer(const std::string& option, const std::string& recommendation) {
    // The empty checks matter because an empty text is a prefix of everything. The test runs both
    // ways, so the recommendation "yes" matches the option "Yes, restart now" and the reverse.
    return !option.empty() && !recommendation.empty() &&
           (startsWith(option, recommendation) || startsWith(recommendation, option));
}

}  // namespace

std::string normalized(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    std::string out = text.substr(first, text.find_last_not_of(space) - first + 1);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool hasRecommendation(const Decision& decision) {
    return decision.recommendation && !decision.recommendation->empty();
}

std::vector<std::string> alternatives(const Decision& decision) {
    std::vector<std::string> out;
    const std::string rec = normalized(decision.recommendation.value_or(""));
    for (const std::string& option : decision.options.value_or(std::vector<std::string>{})) {
        if (!rec.empty() && sameAnswer(normalized(option), rec)) continue;
        out.push_back(option);
        if (int(out.size()) == shownAlternatives) break;
    }
    return out;
}

// The loop replaces the recommendation with the option's full wording, so "yes" can show as "Yes,
// restart now".
std::string recommendedLabel(const Decision& decision) {
    const std::string rec = normalized(decision.recommendation.value_or(""));
    std::string label = decision.recommendation.value_or("");
    for (const std::string& option : decision.options.value_or(std::vector<std::string>{})) {
        if (sameAnswer(normalized(option), rec)) {
            label = option;
            break;
        }
    }
    return decision.status == "moving" ? "Queue: " + label : label;
}

// With a recommendation and three alternatives the rows are 0 to 3, so the result is 3; without
// the recommendation they are 0 to 2, and with neither it is -1.
int highestRow(const Decision& decision) {
    const int shown = int(alternatives(decision).size());
    return hasRecommendation(decision) ? shown : shown - 1;
}

std::optional<std::string> alternativeForDigit(const Decision& decision, int n) {
    const auto alts = alternatives(decision);
    if (n < 1 || n > int(alts.size())) return std::nullopt;
    return alts[size_t(n - 1)];
}

// With a recommendation, row 0 becomes digit 0, which is out of range and gives nothing; without
// one, row 0 becomes digit 1, the first alternative.
std::optional<std::string> alternativeForRow(const Decision& decision, int row) {
    return alternativeForDigit(decision, hasRecommendation(decision) ? row : row + 1);
}

}  // namespace tolvane::DecisionChoices
