/*
 * Ranks checks by grade so that failures sort first and passes last, and finds a check by id.
 */
#include "Tolvane/Setup/CheckGrouping.h"

#include <algorithm>

namespace tolvane::CheckGrouping {

std::string grade(const Check& check) { return tolvane::grade(check); }

bool passed(const Check& check) { return CheckGrouping::grade(check) == "pass"; }

int rank(const std::string& grade) {
    if (grade == "fail") return 0;
    if (grade == "wait") return 1;
    if (grade == "warn") return 2;
    if (grade == "pass") return 4;
    // An unlisted grade falls between warn and pass.
    return 3;
}

std::vector<Check> sorted(std::vector<Check> checks) {
    // Stable, so checks of equal rank keep their given order.
    std::stable_sort(checks.begin(), checks.end(), [](const Check& a, const Check& b) {
        return rank(CheckGrouping::grade(a)) < rank(CheckGrouping::grade(b));
    });
    return checks;
}

const Check* find(const std::vector<Check>& checks, const std::string& id) {
    auto it = std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return c.id == id; });
    // Points into the caller's vector, so it is valid only while that vector is unchanged.
    return it == checks.end() ? nullptr : &*it;
}

}  // namespace tolvane::CheckGrouping
