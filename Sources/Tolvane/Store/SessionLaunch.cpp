/*
 * Starts a launch's timing trace with the mark "new" and lets a step or the submission take effect
 * once, ignoring repeats.
 */
#include "Tolvane/Store/SessionLaunch.h"

#include <algorithm>
#include <chrono>

namespace tolvane {

namespace {

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SessionLaunch::SessionLaunch(CreateState form, std::optional<double> now) : state(std::move(form)) {
    timings.emplace_back("new", now.value_or(wallClock()));
}

void SessionLaunch::record(const std::string& step, double now) {
    if (!recorded(step)) timings.emplace_back(step, now);
}

bool SessionLaunch::recorded(const std::string& step) const {
    return std::any_of(timings.begin(), timings.end(), [&](const auto& mark) { return mark.first == step; });
}

// A repeated call leaves `expanded` alone, so a bar unfolded after submission stays open. Nothing
// is emitted here; views hear of it through `notify`.
void SessionLaunch::markSubmitted() {
    if (submitted) return;
    submitted = true;
    expanded = false;
}

}  // namespace tolvane

#include "moc_SessionLaunch.cpp"
