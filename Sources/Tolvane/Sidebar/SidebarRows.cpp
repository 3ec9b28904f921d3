/*
 * Turns the store and shell state into the flat list of sidebar rows, in display order. build puts
 * the page rows first, then one section for each host that passes the filter: header, notices,
 * units, arriving moves, other terminals. The helpers append to one shared vector, so the order of
 * the calls is the order on screen. The selection key and the time are fixed once in build and
 * handed down, so that all rows agree on them. Store and shell are only read here; the optional
 * tree cache is the one argument that may change besides the output.
 */
#include "Tolvane/Sidebar/SidebarRows.h"

#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Model/Unicode.h"
#include "Tolvane/Sidebar/MovePhase.h"
#include "Tolvane/Sidebar/PanelNav.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Sidebar/SidebarTreeCache.h"
#include "Tolvane/Sidebar/UnitChips.h"
#include "Tolvane/Store/NeedsYou.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::SidebarRows {

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;
using T = P::TokenName;

// The result points into the store's own map, so use it before the frames change. Null means that
// no frame is held for this host, and callers treat that as still loading or leave the detail out.
const HostStatus* frameOf(const std::string& host, const TolvaneStore& store) {
    const auto found = store.frames().find(host);
    return found == store.frames().end() ? nullptr : &found->second;
}

// The break goes in front of a line, and only once there is text, so {"a", "b"} gives "a\nb" and
// an empty first line leaves no blank line at the top.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// A runtime not named here passes through unchanged and shows under its raw value.
std::string runtimeName(const std::string& runtime) {
    if (runtime == "codex") return "Codex";
    if (runtime == "claude") return "Claude";
    return runtime;
}

// The menu chord wins over the plain chord. Empty means neither is set, which unitTooltip turns
// into a help line without a key.
std::string detailsKey() {
    const Shortcut& row = Shortcuts::find(ShortcutID::details);
    const auto& chord = row.menuChord ? row.menuChord : row.chord;
    return chord ? chord->text().toStdString() : std::string();
}

// No key is set, so a message row can never be the selected one; the id still has to be unique in
// the list.
SidebarRow message(std::string id, std::string text, int topPadding = 0) {
    SidebarRow row;
    row.kind = Kind::message;
    row.id = std::move(id);
    row.title = std::move(text);
    row.titleColor = T::text2;
    row.topPadding = topPadding;
    row.minHeight = 24;
    return row;
}

// The number n is part of the id, as in "notice:h:3", so each sort of notice needs its own. A
// notice then keeps its identity when the others of the same host come or go.
SidebarRow notice(const std::string& host, int n, SidebarIcon icon, std::string text, T color,
                  std::string tooltip = {}) {
    SidebarRow row;
    row.kind = Kind::notice;
    row.id = "notice:" + host + ":" + std::to_string(n);
    row.host = host;
    row.icon = icon;
    row.title = std::move(text);
    row.titleColor = color;
    row.tooltip = std::move(tooltip);
    row.minHeight = 24;
    return row;
}

SidebarRow header(const std::string& host, const TolvaneStore& store, const ShellState& shell) {
    SidebarRow row;
    row.kind = Kind::hostHeader;
    row.id = "host:" + host;
    row.host = host;
    row.topPadding = 12;
    row.minHeight = 28;
    row.title = foreignLabel(store.label(host));
    row.titleColor = T::text2;
    row.titleSemibold = true;
    row.titleSize = 11;
    row.open = !shell.collapsedHosts().contains(host);
    row.opacity = store.isStale(host) ? 0.7 : 1;
    row.tooltip = hostTooltip(host, store);
    const auto perms = store.permissions(host);
    // Unknown permissions become an empty mode, which matches neither name below, so such a host
    // gets a mark only through its note.
    const std::string mode = perms && perms->mode ? *perms->mode : "";
    const auto note = hostStaleNote(host, store);
    // Only these two modes are spelled out in the header. A note turns the text to the warning
    // colour and takes over the tooltip: "auto" reads in text3 by itself and in warnFg with a
    // note, while "unattended" warns either way.
    if (mode == "auto" || mode == "unattended") {
        row.trailing = Trailing::mode;
        row.trailingText = PermissionMark::label(mode).toStdString();
        row.trailingColor = mode == "unattended" || note ? T::warnFg : T::text3;
        row.markTooltip = note ? *note : "Permissions: " + row.trailingText;
    } else if (note) {
        row.trailing = Trailing::mode;  // a dot alone
        row.trailingColor = T::warnDot;
        row.markTooltip = *note;
    }
    return row;
}

// Appends up to four notices in a fixed order. Status may be null, which leaves only the drop line
// possible, since the other three need a frame.
void notices(const std::string& host, const HostStatus* status, const TolvaneStore& store, double now,
             std::vector<SidebarRow>& out) {
    const std::string label = foreignLabel(store.label(host));
    // The feed must be up for this row. While it is down the cause is not the single host, and the
    // header's lower opacity alone marks the stale state.
    if (status && store.feedUp() && store.isStale(host)) {
        const auto seen = store.lastSeen().find(host);
        const auto since = seen == store.lastSeen().end() ? std::nullopt : std::optional<double>(seen->second);
        out.push_back(notice(host, 1, SidebarIcon::warning, "Not reporting · " + Fmt::elapsed(since, now), T::warnFg,
                             "No frame from " + label + " for two intervals · rows show their last state"));
    }
    // An error alone is not enough: the host must also be reported as not reachable.
    if (status && status->error && status->reachable == false) {
        auto row =
            notice(host, 2, SidebarIcon::none, foreignLabel(status->error->message.value_or("Host error")), T::text2);
        row.titleSize = 12;
        row.titleLines = 2;
        out.push_back(std::move(row));
    }
    if (status && status->framework) {
        const auto codes = warningCodes(*status->framework);
        std::optional<std::string> code;
        // The order of this list is the priority. If both codes are present, framework_missing is
        // found first and the !code test keeps the second from replacing it.
        for (const char* wanted : {"framework_missing", "framework_incompatible"}) {
            if (!code && std::find(codes.begin(), codes.end(), wanted) != codes.end()) code = wanted;
        }
        if (code) {
            // The host's own message is preferred; the sentence below is used only when the code
            // comes without one.
            const std::string why = warningMessage(*status->framework, *code)
                                        .value_or("The framework was not found on " + label +
                                                  ", so lane roles are off until it is installed or compatible");
            out.push_back(notice(host, 3, SidebarIcon::puzzle, "Framework unavailable", T::text2,
                                 why + " · Settings › Defaults"));
        }
    }
    // During a drag each host except the one the unit comes from tells whether it would take the
    // drop.
    if (store.drag() && store.drag()->host != host) {
        SidebarIcon icon = SidebarIcon::none;
        T color = T::text2;
        // This stays a statement of its own because dropLine writes icon and color. Inside the
        // call to notice, those two arguments could be read before they were set.
        std::string text = dropLine(host, store, icon, color);
        out.push_back(notice(host, 4, icon, std::move(text), color));
    }
}

// The level wins over the status, and a check with neither counts as "info". Lower case lets
// dropLine compare plainly, so "WARN" and "warn" are the same.
std::string checkLevel(const Check& check) {
    std::string level = check.level.value_or(check.status.value_or("info"));
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 must
    // become unsigned first.
    for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return level;
}

// Shows one unit of a host's tree. The numbered list is null while no digit hints are shown, and
// shown is the key of the selected row.
SidebarRow unitRow(const std::string& host, const SessionTree::Row& tree, const TolvaneStore& store,
                   const ShellState& shell, const std::vector<std::pair<std::string, Unit>>* numbered,
                   const std::string& shown, bool stale, double now) {
    const Unit& unit = *tree.unit;
    std::string name = displayName(unit);
    SidebarRow row;
    row.kind = Kind::unit;
    // The key must have the form that SidebarTree::unitKey gives, because selection is a plain
    // comparison of strings.
    row.key = row.id = "unit:" + host + ":" + name;
    row.host = host;
    // Each level of nesting adds 16 points, so a grandchild at depth 2 starts at 32.
    row.indent = tree.depth * 16;
    row.minHeight = 32;
    row.selected = row.key == shown;
    row.glyph = activityOf(unit.activity);
    row.glyphStale = stale;
    row.title = foreignLabel(name);
    row.titleColor = stale ? T::text2 : T::text;
    const bool dragged = store.drag() && store.drag()->host == host && store.drag()->name == name;
    // A unit is dimmed while it reports a move and also while it is being dragged. The host is
    // part of the drag test because another host may have a unit of the same name.
    row.opacity = unit.activity == "moving" || dragged ? 0.55 : 1;
    std::optional<size_t> position;
    if (numbered) {
        // The index counts over all hosts, not within this one, so both host and name have to
        // match.
        for (size_t i = 0; i < numbered->size(); ++i) {
            if ((*numbered)[i].first == host && displayName((*numbered)[i].second) == name) {
                position = i;
                break;
            }
        }
    }
    const int waiting = attention(host, unit, store);
    const auto ageText = age(unit, now);
    // Only one trailing item fits, and the first case that holds wins: child count, digit,
    // attention, age. A parent with 3 children at index 0 shows "3" and still uses up the first
    // digit, so the next unit shows 2.
    if (tree.childCount >= 1) {
        row.trailing = Trailing::children;
        row.trailingText = std::to_string(tree.childCount);
        row.open = shell.expandedParents().contains(host + ":" + name);
    } else if (position && *position <= 8) {
        row.trailing = Trailing::digit;
        row.trailingText = chordLabel(QStringLiteral("\u2318") + QString::number(*position + 1)).toStdString();
        row.trailingColor = T::text2;
    } else if (waiting >= 1) {
        row.trailing = Trailing::attention;
        row.trailingText = std::to_string(waiting);
        row.countTone = Tone::warn;
    } else if (ageText) {
        row.trailing = Trailing::age;
        row.trailingText = *ageText;
    }
    row.draggable = isDraggable(unit);
    // The name is moved out last, since the drag test, the search for the position and the key for
    // expanded parents all read it above.
    row.name = std::move(name);
    return row;
}

// Adds a row for each move that is on its way to this host. These rows have no key, so they cannot
// be selected.
void arriving(const std::string& host, const HostStatus& status, const ShellState& shell,
              std::vector<SidebarRow>& out) {
    for (const MoveRecord& move : SidebarTree::orEmpty(status.moves)) {
        if (move.to != host) continue;
        const std::string state = move.state.value_or("");
        // Moves in these states are not listed as arriving. A move without a state becomes an
        // empty string, passes this test and is shown.
        if (state == "rolled_back" || state == "frozen" || state == "release_pending" || state == "done") continue;
        if (!TolvaneStore::matchesFilter({move.unit, move.from, move.to}, shell)) continue;
        SidebarRow row;
        row.kind = Kind::arriving;
        row.id = "arriving:" + host + ":" + move.id.value_or("");
        row.host = host;
        row.minHeight = 32;
        row.glyph = Activity::moving;
        std::string name = move.unit.value_or("unit");
        // Keeps what follows the last colon, so "hostA:web" is shown as "web".
        if (const size_t colon = name.rfind(':'); move.unit && colon != std::string::npos)
            name = name.substr(colon + 1);
        row.title = foreignLabel(name);
        row.titleColor = T::text2;
        row.trailing = Trailing::phase;
        row.trailingText = MovePhase::label(move.phase);
        row.tooltip = "Arriving from " + foreignLabel(move.from.value_or("another host")) + " · " + row.trailingText;
        out.push_back(std::move(row));
    }
}

// Adds the group row and, when it is open, one row for each pane. Without a listed pane even the
// group row is left out.
void panes(const std::string& host, const HostStatus& status, const TolvaneStore& store, const ShellState& shell,
           const std::string& shown, std::vector<SidebarRow>& out) {
    // This list is already filtered, so the count on the group row is that of the matches: with 2
    // of 5 panes matching it reads "2".
    const auto listed = SidebarTree::panes(host, store, shell);
    if (listed.empty()) return;
    const bool open = shell.openPanes().contains(host);
    SidebarRow group;
    group.kind = Kind::otherTerminals;
    group.id = "panes:" + host;
    group.host = host;
    group.minHeight = 32;
    group.title = "Other Terminals";
    group.titleColor = T::text2;
    group.trailing = Trailing::count;
    // Either flag means that the frame did not carry all panes, so the count is only a lower bound
    // and 40 is written as "40+".
    const bool cut = status.truncated == true || (status.tmux && status.tmux->truncated == true);
    group.trailingText = std::to_string(listed.size()) + (cut ? "+" : "");
    group.open = open;
    group.tooltip =
        "Terminal sessions on " + foreignLabel(store.label(host)) + " outside Tolvane. Select a row to attach.";
    out.push_back(std::move(group));
    // A filter shows its matches even in a closed group. SidebarTree::order follows the same rule
    // and has to change along with this one.
    if (!open && !TolvaneStore::filterActive(shell)) return;
    const bool stale = store.isStale(host);
    for (const OtherPane& pane : listed) {
        SidebarRow row;
        row.kind = Kind::pane;
        row.key = row.id = SidebarTree::paneKey(host, pane);
        row.host = host;
        row.indent = 16;
        row.minHeight = 32;
        row.selected = row.key == shown;
        row.glyph = activityOf(pane.activity);
        row.glyphStale = stale;
        row.title = foreignLabel(title(pane));
        row.trailing = Trailing::status;
        row.trailingText = statusLabel(pane);
        row.trailingColor =
            pane.blocked || pane.activity == "needs_you" || pane.activity == "asked" ? T::warnFg : T::text2;
        row.tooltip = paneTooltip(pane);
        row.draggable = pane.runtime.has_value();
        // The row carries a copy of the whole pane, unlike a unit row, which keeps only a name.
        // The pane therefore takes part in the comparison of old and new rows.
        row.pane = pane;
        out.push_back(std::move(row));
    }
}

void section(const std::string& host, const TolvaneStore& store, const ShellState& shell,
             const std::vector<std::pair<std::string, Unit>>* numbered, const std::string& shown, double now,
             SidebarTreeCache* trees, std::vector<SidebarRow>& out) {
    out.push_back(header(host, store, shell));
    const bool filtering = TolvaneStore::filterActive(shell);
    // A collapsed host shows its header and nothing else, not even its notices. A filter overrides
    // the collapse so that matches are not hidden.
    if (shell.collapsedHosts().contains(host) && !filtering) return;
    const HostStatus* status = frameOf(host, store);
    notices(host, status, store, now, out);
    // Units, moves and panes all come from the frame, so without one the section ends at a
    // spinner. This return also guards the dereferences of status below.
    if (!status) {
        auto row = message("loading:" + host, "Loading…");
        row.icon = SidebarIcon::spinner;
        row.host = host;
        out.push_back(std::move(row));
        return;
    }
    const bool stale = store.isStale(host);
    std::vector<SessionTree::Row> fresh;
    // With a cache this vector stays empty, so the tree is not worked out twice.
    if (!trees) fresh = SidebarTree::rows(host, store, shell);
    for (const auto& tree : trees ? trees->rows(host, store, shell) : fresh) {
        out.push_back(unitRow(host, tree, store, shell, numbered, shown, stale, now));
    }
    arriving(host, *status, shell, out);
    // A list that is absent and one that is empty count the same. The line is left out while
    // filtering, where an empty section may only mean that nothing matched, and when all hosts are
    // empty.
    const bool noUnits = !status->units || status->units->empty();
    const bool noPanes = !status->other || status->other->empty();
    if (noUnits && noPanes && !store.allHostsEmpty() && !filtering) out.push_back(message("empty:" + host, "No units"));
    panes(host, *status, store, shell, shown, out);
}

// Without a count (nothing heard from the feed yet) the row shows none rather than a 0.
SidebarRow page(SidebarPage which, const char* title, std::optional<int> count, bool warns, const std::string& shown) {
    SidebarRow row;
    row.kind = Kind::page;
    row.key = row.id = RowID::page(which).key();
    row.minHeight = 32;
    row.selected = row.key == shown;
    row.title = title;
    if (!count) return row;
    row.trailing = Trailing::count;
    row.trailingText = std::to_string(*count);
    // The warning tone needs a count of at least 1, so a page at 0 stays neutral even if it can
    // warn.
    row.countTone = warns && *count >= 1 ? Tone::warn : Tone::neutral;
    return row;
}

}  // namespace

Activity activityOf(const std::optional<std::string>& raw) {
    return raw ? activityFromRaw(*raw).value_or(Activity::unknown) : Activity::unknown;
}

std::string facts(const Unit& unit, bool contextSuffix) {
    std::vector<std::string> parts;
    if (unit.runtime) parts.push_back(runtimeName(*unit.runtime));
    if (unit.model) parts.push_back(*unit.model);
    if (unit.effort) parts.push_back(*unit.effort);
    // Context appears only with a known limit: used tokens without a limit are dropped, while a
    // limit without used tokens stands alone, without the "of".
    if (unit.ctx_limit) {
        parts.push_back((unit.ctx_tokens ? Fmt::tokens(*unit.ctx_tokens) + " of " : std::string()) +
                        Fmt::tokens(*unit.ctx_limit) + (contextSuffix ? " context" : ""));
    }
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

// An outdated policy hides the reasons for a degraded state, as only one note is shown. No value
// means there is nothing to warn about, and header picks its mark by that.
std::optional<std::string> hostStaleNote(const std::string& host, const TolvaneStore& store) {
    const auto perms = store.permissions(host);
    if (!perms) return std::nullopt;
    if (perms->policy_stale == true) return foreignLabel(host) + " hasn't received the change yet (unreachable)";
    if (!perms->degraded || perms->degraded->empty()) return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& [runtime, reason] : *perms->degraded)
        lines.push_back(foreignLabel(runtime) + ": " + foreignLabel(reason));
    // Sorting makes the text independent of the order in the container. The text ends up in the
    // header's markTooltip, where a mere change of order would count as a changed row.
    std::sort(lines.begin(), lines.end());
    return joinLines(lines);
}

std::string hostTooltip(const std::string& host, const TolvaneStore& store) {
    const std::string label = store.label(host);
    std::string first = foreignLabel(label);
    // The id is added in brackets only if the label differs from it, so a host without a label of
    // its own is not named twice.
    if (label != host) first += " (" + foreignLabel(host) + ")";
    for (const InventoryHost& entry : store.inventory()) {
        if (entry.id == host && entry.local == true) first += " · this computer";
        if (entry.id == host) break;
    }
    const auto perms = store.permissions(host);
    // The view refers to the string inside perms, so perms must stay alive until the label has
    // been made.
    const auto mode = perms && perms->mode ? std::optional<std::string_view>(*perms->mode) : std::nullopt;
    std::vector<std::string> lines{first, "Permissions: " + PermissionMark::label(mode).toStdString()};
    if (const HostStatus* status = frameOf(host, store)) {
        const auto pct = status->metrics ? status->metrics->mem_free_pct : std::nullopt;
        // A value that is not finite or lies outside 0 to 100 gives no line at all. The test comes
        // before the cast, which is undefined for such values as NaN; 41.6 becomes "42% memory
        // free".
        if (pct && std::isfinite(*pct) && *pct >= 0 && *pct <= 100) {
            lines.push_back(std::to_string(static_cast<long long>(std::round(*pct))) + "% memory free");
        }
        // Needs a known total, while a missing used count reads as 0. With 3 of 8 used, 2 heavy
        // slots and no heavy count, the line is "3 of 8 slots · heavy 0 of 2".
        if (status->capacity && status->capacity->slots) {
            const auto& cap = *status->capacity;
            std::string line = std::to_string(cap.used.value_or(0)) + " of " + std::to_string(*cap.slots) + " slots";
            if (cap.heavy_slots && *cap.heavy_slots >= 1) {
                line += " · heavy " + std::to_string(cap.heavy_used.value_or(0)) + " of " +
                        std::to_string(*cap.heavy_slots);
            }
            lines.push_back(line);
        }
    }
    if (store.isStale(host)) lines.push_back("Not reporting");
    return joinLines(lines);
}

// Counts the open decisions that this unit asked for in its own host's frame, plus one if it is
// blocked: two open decisions on a blocked unit give 3. A decision without a status counts as
// open.
int attention(const std::string& host, const Unit& unit, const TolvaneStore& store) {
    const std::string name = displayName(unit);
    int count = 0;
    if (const HostStatus* status = frameOf(host, store); status && status->decisions) {
        for (const Decision& decision : *status->decisions) {
            const bool open = !decision.status || *decision.status == "open";
            if (open && decision.asker && decision.asker->unit == name) ++count;
        }
    }
    return count + (unit.blocked ? 1 : 0);
}

// Only the five activities below show an age. No value, also for an empty elapsed text, lets
// unitRow leave its trailing edge blank.
std::optional<std::string> age(const Unit& unit, double now) {
    if (!unit.since) return std::nullopt;
    const std::string activity = unit.activity.value_or("");
    if (activity != "working" && activity != "idle" && activity != "asked" && activity != "starting" &&
        activity != "refreshing") {
        return std::nullopt;
    }
    std::string text = Fmt::elapsed(unit.since, now);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string unitTooltip(const Unit& unit, double now) {
    ActivityInfo info{activityOf(unit.activity), unit.reason.value_or(""), unit.since, std::nullopt, std::nullopt};
    const std::string full = info.tooltip(now);
    // Only the first line of the activity's tooltip is kept. Without a line break find returns
    // npos, and substr then takes the whole text.
    std::vector<std::string> lines{full.substr(0, full.find('\n'))};
    // The last message stands in only when there is no reason.
    if (unit.last_message && !unit.reason) lines.push_back(foreignLabel(*unit.last_message));
    if (const std::string line = facts(unit, true); !line.empty()) lines.push_back(line);
    for (const auto& chip : UnitChips::items(unit, now)) lines.push_back(chip.text.toStdString());
    const std::string key = detailsKey();
    lines.push_back(
        KeyCap::help(QStringLiteral("Details"), key.empty() ? std::nullopt : std::optional(QString::fromStdString(key)))
            .toStdString());
    return joinLines(lines);
}

std::string paneTooltip(const OtherPane& pane) {
    std::vector<std::string> lines{statusLabel(pane)};
    // The order here is the order of the lines, and absent values are skipped.
    for (const auto& value : {pane.activity_reason, pane.command, pane.cwd, pane.last_line}) {
        if (value) lines.push_back(foreignLabel(*value));
    }
    if (pane.adoptable && pane.adoptable->reason) lines.push_back(foreignLabel(*pane.adoptable->reason));
    return joinLines(lines);
}

// Gives the text for a drop on this host and sets icon and color on every path. A verdict of
// "fail" is handled first, then "wait"; a host without an entry is still being checked.
std::string dropLine(const std::string& host, const TolvaneStore& store, SidebarIcon& icon, P::TokenName& color) {
    const auto found = store.dropChecks().find(host);
    if (found == store.dropChecks().end()) {
        icon = SidebarIcon::spinner;
        color = T::text2;
        return "Checking…";
    }
    const HostCheck& check = found->second;
    const auto checks = check.checks.value_or(std::vector<Check>{});
    if (check.verdict == "fail") {
        icon = SidebarIcon::cross;
        color = T::badFg;
        if (check.headline) return *check.headline;
        // Without a headline the first failing check speaks for the verdict, by its title, else
        // its message, else its id.
        for (const Check& c : checks) {
            if (checkLevel(c) == "fail") return c.title.value_or(c.message.value_or(c.id.value_or("")));
        }
        return "Cannot move here";
    }
    if (check.verdict == "wait") {
        icon = SidebarIcon::clock;
        color = T::warnFg;
        return "Waits: " + check.headline.value_or("idle");
    }
    // Any verdict besides "fail" and "wait" ends here as a possible drop. Two checks at "warn"
    // give "Drop to move · 2 warnings" in the warning colour.
    const auto warnings =
        std::count_if(checks.begin(), checks.end(), [](const Check& c) { return checkLevel(c) == "warn"; });
    icon = SidebarIcon::dropHere;
    if (warnings == 0) {
        color = T::accent;
        return "Drop to move";
    }
    color = T::warnFg;
    return "Drop to move · " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

int needsYouCount(const TolvaneStore& store, const ShellState& shell) {
    // The page's own list: the count always matches the cards the page shows under the filter.
    return static_cast<int>(NeedsYou::items(store, shell.filterText()).size());
}

// Sums over all hosts and ignores the filter, unlike the counts of the other two pages.
int historyCount(const TolvaneStore& store) {
    int count = 0;
    for (const auto& [host, status] : store.frames())
        count += status.history ? static_cast<int>(status.history->size()) : 0;
    return count;
}

std::vector<SidebarRow> build(const TolvaneStore& store, const ShellState& shell, double now, SidebarTreeCache* trees) {
    const std::string shown = shell.shownKey(store);
    std::vector<SidebarRow> out;
    // Only a guess for reserve, so a wrong value costs time and not correctness. Two hosts with 10
    // units and none give 8 + 18 + 8 = 34.
    size_t expected = 8;
    for (const auto& [host, status] : store.frames()) expected += 8 + (status.units ? status.units->size() : 0);
    out.reserve(expected);
    const bool known = store.feedHeard();
    // Takes a function rather than a number, so that nothing is counted before the feed has been
    // heard.
    const auto counted = [known](auto count) { return known ? std::optional<int>(count()) : std::nullopt; };
    out.push_back(
        page(SidebarPage::needsYou, "Needs You", counted([&] { return needsYouCount(store, shell); }), true, shown));
    // Has to follow the first push directly, as back() means the Needs You row only until the next
    // one is added.
    out.back().topPadding = 8;
    out.push_back(page(SidebarPage::moves, "Moves",
                       counted([&] { return PanelNav::moveCount(store, shell.filterText()); }), true, shown));
    out.push_back(page(SidebarPage::history, "History", counted([&] { return historyCount(store); }), false, shown));
    const auto hosts = store.hosts();
    if (hosts.empty()) {
        auto row = message("no-hosts", "No machines yet", 12);
        row.titleSize = 11;
        out.push_back(std::move(row));
    }
    // Digit hints are worked out only while they are shown: they walk every host's tree.
    std::optional<std::vector<std::pair<std::string, Unit>>> numbered;
    if (store.showNumbers()) numbered = SidebarTree::visibleUnits(store, shell);
    bool listedAny = false;
    for (const std::string& host : hosts) {
        if (!store.hostMatchesFilter(host, shell)) continue;
        listedAny = true;
        section(host, store, shell, numbered ? &*numbered : nullptr, shown, now, trees, out);
    }
    // Gets the full list of hosts and not just those that matched, so that a filter does not
    // narrow what the cache is told to retain.
    if (trees) trees->retain(hosts);
    // Shown only if there are hosts and the filter let none through; without hosts the "No
    // machines yet" row already stands here.
    if (TolvaneStore::filterActive(shell) && !listedAny && !hosts.empty()) {
        out.push_back(message("no-matches", "No matches for “" + shell.filterText() + "”", 8));
    }
    return out;
}

}  // namespace tolvane::SidebarRows
