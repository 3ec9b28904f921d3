#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tolvane {

// The activity of an agent session, in display order.
enum class Activity {
    needsYou,
    asked,
    starting,
    working,
    refreshing,
    moving,
    idle,
    running,
    shell,
    done,
    failed,
    stopped,
    unknown,
};

inline constexpr std::array<Activity, 13> allActivities = {
    Activity::needsYou, Activity::asked,   Activity::starting, Activity::working, Activity::refreshing,
    Activity::moving,   Activity::idle,    Activity::running,  Activity::shell,   Activity::done,
    Activity::failed,   Activity::stopped, Activity::unknown,
};

// The word the backend sends for an activity.
std::string_view rawValue(Activity activity);

// Exact, case-sensitive match on the raw value; any other text gives nothing.
std::optional<Activity> activityFromRaw(std::string_view raw);

// The short label shown to the operator.
std::string_view title(Activity activity);

// One sentence on what the state means, for tooltips and legends.
std::string_view meaning(Activity activity);

}  // namespace tolvane
