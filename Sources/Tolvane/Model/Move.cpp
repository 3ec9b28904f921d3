/*
 * Answers yes-or-no questions about moves and their events by comparing optional text fields with
 * fixed words, and shortens unit names. The tests all go through is and isAny, where an absent
 * field matches nothing.
 */
#include "Tolvane/Model/Move.h"

#include <initializer_list>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

namespace {

bool is(const std::optional<std::string>& field, std::string_view word) { return field && unicodeEquals(*field, word); }

bool isAny(const std::optional<std::string>& field, std::initializer_list<std::string_view> words) {
    for (auto word : words) {
        if (is(field, word)) return true;
    }
    return false;
}

}  // namespace

bool isDestination(const MoveInfo& move) { return is(move.role, MoveWords::dest); }

bool isFrozen(const MoveInfo& move) { return is(move.state, MoveWords::frozen); }

bool isFinished(const MoveRecord& move) { return is(move.state, MoveWords::done); }

bool needsAttention(const MoveRecord& move) {
    return isAny(move.state, {MoveWords::frozen, MoveWords::rolledBack, MoveWords::releasePending});
}

bool isArriving(const MoveRecord& move, std::string_view hostID) {
    // Defined by exclusion: a move with an absent or unfamiliar state still counts as arriving,
    // whereas keepsAwake demands "active".
    return is(move.to, hostID) && !isFinished(move) && !needsAttention(move);
}

bool keepsAwake(const MoveRecord& move) {
    return is(move.state, MoveWords::active) && isAny(move.phase, {"freeze", "snapshot", "transfer"});
}

std::string unitName(const MoveRecord& move) {
    if (!move.unit) return {};
    const std::string& unit = *move.unit;
    if (move.from) {
        // The colon belongs to the prefix, so with `from` "a" the unit "a:web" becomes "web" but
        // "ab:web" stays whole. Only one prefix is removed.
        const std::string prefix = *move.from + ":";
        if (unit.size() >= prefix.size() && unit.compare(0, prefix.size(), prefix) == 0) {
            return unit.substr(prefix.size());
        }
    }
    return unit;
}

bool stepFailed(const MoveShow::Event& event) { return isAny(event.status, {"failed", "error", "fail"}); }

bool stepFinished(const MoveShow::Event& event) { return isAny(event.status, {"done", "ok", "complete", "completed"}); }

}  // namespace tolvane
