// A unit's activity as the interface shows it: its colour and its tooltip.
#pragma once

#include <optional>
#include <string>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/Model/Activity.h"

class QColor;

namespace tolvane {

// The status colour of an activity.
P::TokenName colorToken(Activity activity);
QColor color(Activity activity);

// The busy states whose dot pulses.
bool pulses(Activity activity);

struct ActivityInfo {
    Activity activity = Activity::unknown;
    std::string reason;                    // the backend's short reason; empty when none
    std::optional<double> since;           // when the state began, Unix seconds
    std::optional<std::string> runtime;    // "claude", "codex" or another runtime
    std::optional<std::string> staleNote;  // the host is stale: leads the tooltip, dims the dot

    // "Claude · Working · 1m into this turn — editing", then the activity's meaning; a stale
    // note comes first.
    std::string tooltip(double now) const;
    std::string tooltip() const;
};

}  // namespace tolvane
