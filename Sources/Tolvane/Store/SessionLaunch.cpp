#include "Tolvane/Store/SessionLaunch.h"

#include <algorithm>

namespace tolvane {

void SessionLaunch::record(const std::string& step, double now) {
    const bool marked =
        std::any_of(timings.begin(), timings.end(), [&](const auto& mark) { return mark.first == step; });
    if (!marked) timings.emplace_back(step, now);
}

}  // namespace tolvane
