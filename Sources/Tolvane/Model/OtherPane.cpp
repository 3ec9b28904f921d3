/*
 * Derives a pane's reference, title and status text from optional fields, with title falling back
 * on paneRef when there is no session or target.
 */
#include "Tolvane/Model/OtherPane.h"

#include "Tolvane/Model/Activity.h"
#include "Tolvane/Model/Unicode.h"

namespace tolvane {

std::string paneRef(const OtherPane& pane) {
    if (pane.id) return *pane.id;
    return pane.server.value_or("default") + ":" + pane.pane_id.value_or("");
}

std::string title(const OtherPane& pane) {
    if (pane.session) return *pane.session;
    if (pane.target) return *pane.target;
    return paneRef(pane);
}

std::string statusLabel(const OtherPane& pane) {
    const auto activityIs = [&](std::string_view word) { return pane.activity && unicodeEquals(*pane.activity, word); };
    // The order matters: a block outranks whatever activity is reported.
    if (pane.blocked) return "Waiting for input";
    if (activityIs("needs_you") || activityIs("asked")) return "Waiting for input";
    // Without a runtime, "working" is not called an agent and falls through to the activity lookup
    // below.
    if (pane.runtime && (activityIs("working") || activityIs("running"))) return "Running agent";
    if (!pane.runtime && activityIs("shell")) return "Idle shell";
    const auto activity = activityFromRaw(pane.activity.value_or(""));
    if (!activity) return "Unknown";
    return std::string(tolvane::title(*activity));
}

}  // namespace tolvane
