/*
 * Maps an activity to its colour token and its pulse, and composes the tooltip text. The tooltip
 * is built from optional pieces (stale note, runtime, heading, elapsed time, reason), each left
 * out with its separator when empty, and ends with the activity's meaning.
 */
#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"

#include <QDateTime>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/ColorLookup.h"

namespace tolvane {

P::TokenName colorToken(Activity activity) {
    using enum P::TokenName;
    switch (activity) {
    case Activity::needsYou:
    case Activity::failed: return badDot;
    case Activity::asked: return warnDot;
    case Activity::starting:
    case Activity::working:
    case Activity::refreshing:
    case Activity::running: return accent;
    case Activity::idle:
    case Activity::done: return okDot;
    case Activity::moving:
    case Activity::shell:
    case Activity::stopped:
    case Activity::unknown: return text3;
    }
    return text3;
}

QColor color(Activity activity) { return P::color(colorToken(activity)); }

bool pulses(Activity activity) {
    // `running` shares the accent colour with these states but stays still.
    return activity == Activity::starting || activity == Activity::working || activity == Activity::refreshing;
}

// Example: runtime "codex", asked, since 1000 and now 1300 gives "Codex · Asked a question · 5m
// ago", then the quoted reason on a line of its own, then the meaning.
std::string ActivityInfo::tooltip(double now) const {
    std::string prefix;
    if (runtime == "codex") prefix = "Codex \u00b7 ";
    else if (runtime == "claude") prefix = "Claude \u00b7 ";
    // Empty when `since` is not set, which drops the time part below.
    const std::string e = Fmt::elapsed(since, now);

    std::string head;
    std::string detail;
    switch (activity) {
    case Activity::asked:
        head = "Asked a question";
        if (!e.empty()) head += " \u00b7 " + e + " ago";
        if (!reason.empty()) detail = "\n\u201c" + reason + "\u201d";
        break;
    case Activity::idle:
        head = "Idle";
        if (!e.empty()) head += " \u00b7 " + e;
        break;
    case Activity::working:
        head = "Working";
        if (!e.empty()) head += " \u00b7 " + e + " into this turn";
        break;
    default: head = std::string(title(activity)); break;
    }
    // A question has already put its reason in quotes; the other states append it after a dash.
    if (activity != Activity::asked && !reason.empty()) detail = " \u2014 " + reason;

    std::string lines;
    if (staleNote) lines = *staleNote + "\n";
    lines += prefix + head + detail + "\n" + std::string(meaning(activity));
    return lines;
}

std::string ActivityInfo::tooltip() const {
    return tooltip(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

}  // namespace tolvane
