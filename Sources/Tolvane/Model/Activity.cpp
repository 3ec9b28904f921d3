/*
 * Answers lookups in one table that holds three texts per activity. The enum value is the table
 * index, so reading a text is a plain array access, while the way back from a raw text walks the
 * enum list and compares.
 */
#include "Tolvane/Model/Activity.h"

namespace tolvane {

namespace {

struct ActivityWords {
    std::string_view raw;
    std::string_view title;
    std::string_view meaning;
};

// The row order must equal the enum order. An activity inserted in the middle of the enum needs
// its row at the same place here, an entry in allActivities and both array sizes raised, or later
// activities read the wrong row.
constexpr std::array<ActivityWords, 13> words = {{
    {"needs_you", "Needs you", "Blocked on you: a permission or question dialog, or an open decision"},
    {"asked", "Asked a question", "Turn ended on a question; a guess from its last message, not a dialog"},
    {"starting", "Starting", "Launching; not ready for messages yet"},
    {"working", "Working", "Mid-turn: the agent is thinking or running tools"},
    {"refreshing", "Refreshing context", "Writing a handoff or clearing context; resumes by itself"},
    {"moving", "Moving", "Moving to another host; this row is the old copy"},
    {"idle", "Idle", "Turn finished; waiting for its next instruction"},
    {"running", "Running", "A program that isn't an agent (server, script)"},
    {"shell", "Shell", "A bare shell; no agent running"},
    {"done", "Finished", "Lane exited cleanly"},
    {"failed", "Failed", "Exited with an error"},
    {"stopped", "Stopped", "Process has exited; restart resumes it"},
    {"unknown", "Unknown", "Nothing readable on its screen right now"},
}};

}  // namespace

std::string_view rawValue(Activity activity) { return words[static_cast<size_t>(activity)].raw; }

std::string_view title(Activity activity) { return words[static_cast<size_t>(activity)].title; }

std::string_view meaning(Activity activity) { return words[static_cast<size_t>(activity)].meaning; }

std::optional<Activity> activityFromRaw(std::string_view raw) {
    for (Activity a : allActivities) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

}  // namespace tolvane
