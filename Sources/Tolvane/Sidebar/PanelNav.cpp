/*
 * Gathers moves and closed sessions from the latest frame of each host, then filters and sorts
 * them into lists. The move count and the move rows both build on the same filtered list, so they
 * agree on which moves are included. The text functions take one record and derive its name,
 * state, explanation and age from optional fields, with a fallback for each missing one.
 */
#include "Tolvane/Sidebar/PanelNav.h"

#include <algorithm>
#include <set>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/Sidebar/MovePhase.h"
#include "Tolvane/Store/FilterText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PanelNav {

namespace {

// A move with neither time counts as 0 and sorts after the dated ones in its group.
double moveTime(const MoveRecord& m) { return m.updated.value_or(m.started.value_or(0)); }

}  // namespace

std::vector<MoveRecord> moves(const TolvaneStore& store, const std::string& filter) {
    std::vector<MoveRecord> out;
    std::set<std::string> seen;
    for (const std::string& host : store.hosts()) {
        const auto frame = store.frames().find(host);
        // A host may be listed before it has a frame, or have a frame without moves; both are
        // skipped.
        if (frame == store.frames().end() || !frame->second.moves) continue;
        for (const MoveRecord& m : *frame->second.moves) {
            if (isFinished(m)) continue;
            if (!filterTextMatches({m.unit, m.from, m.to}, filter)) continue;
            // Two hosts can report the same move, and the first host in store order wins. Moves
            // without an id can't be compared, so they are all kept.
            if (m.id && !seen.insert(*m.id).second) continue;
            out.push_back(m);
        }
    }
    // Attention comes before time: a frozen move updated at 100 precedes a running one updated at
    // 900. Ties keep the host order.
    std::stable_sort(out.begin(), out.end(), [](const MoveRecord& a, const MoveRecord& b) {
        if (needsAttention(a) != needsAttention(b)) return needsAttention(a);
        return moveTime(a) > moveTime(b);
    });
    return out;
}

int moveCount(const TolvaneStore& store, const std::string& filter) {
    return int(std::ranges::count_if(moves(store, filter), [](const MoveRecord& m) { return needsAttention(m); }));
}

std::vector<MoveRow> moveRows(const TolvaneStore& store, const std::string& filter) {
    std::vector<MoveRow> rows;
    std::set<std::string> ids;
    for (const MoveRecord& m : moves(store, filter)) {
        // The position is counted from zero in the sorted list, so a third row without an id
        // becomes "move-2". If that id is taken it becomes "move-2+".
        std::string id = m.id.value_or("move-" + std::to_string(rows.size()));
        // A positional id may meet a real one; the table needs them distinct.
        while (!ids.insert(id).second) id += "+";
        rows.push_back({id, m});
    }
    return rows;
}

std::string moveName(const MoveRecord& move) {
    if (!move.unit) return "unit";
    // The colon is part of the test, so from "h1" turns "h1:web" into "web" but leaves "h10:web"
    // alone.
    if (move.from && move.unit->starts_with(*move.from + ":")) return move.unit->substr(move.from->size() + 1);
    return *move.unit;
}

std::string moveState(const MoveRecord& move) {
    // The phase that failed is preferred, as `phase` is only the fallback for a stopped move.
    const auto& failedOr = move.failed_phase ? move.failed_phase : move.phase;
    if (move.state == "frozen") return "Frozen at " + MovePhase::label(failedOr);
    if (move.state == "rolled_back") return "Rolled back at " + MovePhase::label(failedOr);
    if (move.state == "release_pending") return "Cleanup pending";
    return "Moving \u00B7 " + MovePhase::label(move.phase);
}

std::string moveExplanation(const MoveRecord& move) {
    if (move.state == "frozen")
        return "Not running anywhere. Work is safe on " + move.from.value_or("source") + ". " +
               move.to.value_or("Destination") + " can't be reached to confirm it stopped.";
    if (move.state == "release_pending")
        return "Running on " + move.to.value_or("destination") + ". Cleanup on " + move.from.value_or("source") +
               " didn't finish.";
    // This text serves every state other than the two above, and it shows the raw phase name, not
    // its display word.
    return "Move failed at " + move.failed_phase.value_or(move.phase.value_or("unknown")) + ": " +
           move.error.value_or("see details") + ". Still on " + move.from.value_or("source") + ", work intact.";
}

std::string moveUpdated(const MoveRecord& move, double now) {
    // Without a heal time, a frozen move shows its age like the others.
    if (move.state == "frozen" && move.self_heal_at) return "back at " + Fmt::clock(move.self_heal_at);
    const std::string e = Fmt::elapsed(move.updated ? move.updated : move.started, now);
    return e.empty() ? "\u2014" : e + " ago";
}

std::vector<HistoryRow> historyRows(const TolvaneStore& store, const std::string& filter) {
    std::vector<HistoryRow> rows;
    for (const std::string& host : store.hosts()) {
        const auto frame = store.frames().find(host);
        if (frame == store.frames().end() || !frame->second.history) continue;
        for (const HistoryEntry& e : *frame->second.history) {
            // The filter looks at the name first, while the row id below prefers the entry id.
            if (!filterTextMatches({e.name.value_or(e.id.value_or(""))}, filter)) continue;
            rows.push_back({host + ":" + e.id.value_or(e.name.value_or("")), host, e});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
        // An entry without a closing time counts as 0 and goes last.
        return a.entry.closed.value_or(0) > b.entry.closed.value_or(0);
    });
    return rows;
}

}  // namespace tolvane::PanelNav
