#pragma once

// The sidebar's rows as plain values: what each row shows and how it reacts, derived from
// the store and the shell state on every update. The list paints them and compares a new
// list with the old one, so only rows whose values changed are drawn again.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/Model/Activity.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

class ShellState;
class SidebarTreeCache;
class TolvaneStore;

// The small vector marks of notices and drop lines.
enum class SidebarIcon { none, warning, puzzle, cross, clock, dropHere, spinner };

struct SidebarRow {
    enum class Kind { page, message, hostHeader, notice, unit, arriving, otherTerminals, pane };
    // What sits at the trailing edge.
    enum class Trailing { none, count, children, digit, attention, age, phase, status, mode };

    Kind kind = Kind::message;
    std::string id;   // identity in the list; the row key for selectable rows
    std::string key;  // the selection key; empty for rows that cannot be selected
    std::string host;
    int indent = 0;        // leading inset in points
    int topPadding = 0;    // points above the row's content
    double minHeight = 0;  // design points, times the zoom
    bool selected = false;
    double opacity = 1;

    std::optional<Activity> glyph;  // a status dot
    bool glyphStale = false;
    SidebarIcon icon = SidebarIcon::none;
    std::string title;
    P::TokenName titleColor = P::TokenName::text;
    bool titleSemibold = false;
    double titleSize = 13;  // points, times the zoom
    int titleLines = 1;

    Trailing trailing = Trailing::none;
    std::string trailingText;
    P::TokenName trailingColor = P::TokenName::text3;
    Tone countTone = Tone::neutral;
    bool open = false;  // a disclosure's state

    std::string tooltip;  // empty for unit rows: the list asks unitTooltip when one is shown
    // A host header's permission mark: what its tooltip and accessibility say (the note about
    // the host's permissions, else the mode).
    std::string markTooltip;
    bool draggable = false;
    // A unit row's display name; the unit itself is looked up in the store when a menu, a
    // tooltip or a drag needs it, so a frame costs no copy of the fleet.
    std::string name;
    std::optional<OtherPane> pane;

    bool operator==(const SidebarRow&) const = default;
};

namespace SidebarRows {

// Every row of the list in order, at `now` (seconds since 1970). With `trees`, the unit trees of
// the hosts whose frames did not change since its last build are reused; without, every tree is
// worked out.
std::vector<SidebarRow> build(const TolvaneStore& store, const ShellState& shell, double now,
                              SidebarTreeCache* trees = nullptr);

// An activity from its raw value; unknown when absent or not one of the states.
Activity activityOf(const std::optional<std::string>& raw);
// Runtime, model, effort and context joined with " · "; empty when the unit has none.
std::string facts(const Unit& unit, bool contextSuffix);

// The parts the rows are made of, for the views and tests that need them alone.
std::string hostTooltip(const std::string& host, const TolvaneStore& store);
std::optional<std::string> hostStaleNote(const std::string& host, const TolvaneStore& store);
int attention(const std::string& host, const Unit& unit, const TolvaneStore& store);
std::optional<std::string> age(const Unit& unit, double now);
std::string unitTooltip(const Unit& unit, double now);
std::string paneTooltip(const OtherPane& pane);
std::string dropLine(const std::string& host, const TolvaneStore& store, SidebarIcon& icon, P::TokenName& color);
int needsYouCount(const TolvaneStore& store, const ShellState& shell);
int historyCount(const TolvaneStore& store);

}  // namespace SidebarRows
}  // namespace tolvane
