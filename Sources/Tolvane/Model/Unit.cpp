/*
 * Answers questions about a unit from its optional fields: its name, whether a move holds it,
 * whether it may be dragged and whether a change waits. The drag check builds on the lease check.
 */
#include "Tolvane/Model/Unit.h"

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

std::string displayName(const Unit& unit) {
    if (unit.name) return *unit.name;
    if (unit.id) {
        const std::string& id = *unit.id;
        size_t end = id.size();
        // Walks back over empty pieces: for "a:b::" `end` goes 5, 4, 3, and the piece from 2 to 3
        // gives "b".
        while (end > 0) {
            const size_t colon = id.rfind(':', end - 1);
            const size_t start = colon == std::string::npos ? 0 : colon + 1;
            if (start < end) return id.substr(start, end - start);
            if (colon == std::string::npos) break;
            end = colon;
        }
    }
    return "?";
}

bool isLeased(const Unit& unit) {
    if (!unit.move) return false;
    if (unit.move->state && !unicodeEquals(*unit.move->state, MoveWords::active)) return false;
    return true;
}

bool isDraggable(const Unit& unit) {
    if (unit.activity) {
        for (std::string_view word : {"stopped", "done", "failed", "moving"}) {
            if (unicodeEquals(*unit.activity, word)) return false;
        }
    }
    if (isLeased(unit)) return false;
    if (unit.on_move && unicodeEquals(*unit.on_move, "refuse")) return false;
    return true;
}

bool hasPending(const Unit& unit) {
    if (!unit.pending || unit.pending->isNull()) return false;
    // An empty object means nothing waits, but an empty array or `false` still counts as pending.
    if (const auto* members = unit.pending->asObject()) return !members->empty();
    return true;
}

}  // namespace tolvane
