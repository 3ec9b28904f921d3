#include "Tolvane/Model/Activity.h"

namespace tolvane {

namespace {

struct ActivityWords {
    std::string_view raw;
    std::string_view title;
};

constexpr std::array<ActivityWords, 13> words = {{
    {"needs_you", "Needs you"},
    {"asked", "Asked a question"},
    {"starting", "Starting"},
    {"working", "Working"},
    {"refreshing", "Refreshing context"},
    {"moving", "Moving"},
    {"idle", "Idle"},
    {"running", "Running"},
    {"shell", "Shell"},
    {"done", "Finished"},
    {"failed", "Failed"},
    {"stopped", "Stopped"},
    {"unknown", "Unknown"},
}};

}  // namespace

std::string_view rawValue(Activity activity) { return words[static_cast<size_t>(activity)].raw; }

std::string_view title(Activity activity) { return words[static_cast<size_t>(activity)].title; }

std::optional<Activity> activityFromRaw(std::string_view raw) {
    for (Activity a : allActivities) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

}  // namespace tolvane
