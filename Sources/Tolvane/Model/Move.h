#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// The move as seen from one unit (source or arriving destination copy).
struct MoveInfo {
    std::optional<std::string> id;
    std::optional<std::string> role;  // "dest" on the arriving copy; anything else is the source side
    std::optional<std::string> phase;
    std::optional<std::string> peer;
    std::optional<std::string> state;  // "active" or absent: the move holds the unit
    std::optional<std::string> outcome;
    std::optional<std::string> failed_phase;
    std::optional<std::string> error;
    std::optional<std::string> hint;
    std::optional<std::vector<std::string>> warnings;
    std::optional<double> since;
    std::optional<double> self_heal_at;
};
TOLVANE_RECORD(MoveInfo, id, role, phase, peer, state, outcome, failed_phase, error, hint, warnings, since,
               self_heal_at)
TOLVANE_RECORD_EXTERN(MoveInfo)

// One move as a host lists it; identified by `id` (absent included).
struct MoveRecord {
    std::optional<std::string> id;
    std::optional<std::string> unit;  // may be written "from:name"
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> phase;
    std::optional<std::string> state;
    std::optional<std::string> outcome;
    std::optional<std::string> failed_phase;
    std::optional<std::string> error;
    std::optional<double> started;
    std::optional<double> updated;
    std::optional<std::string> hint;
    std::optional<double> self_heal_at;
};
TOLVANE_RECORD(MoveRecord, id, unit, from, to, phase, state, outcome, failed_phase, error, started, updated, hint,
               self_heal_at)
TOLVANE_RECORD_EXTERN(MoveRecord)

// The history of one move: the data of `move show`.
struct MoveShow {
    struct Event {
        std::optional<double> ts;
        std::optional<std::string> host;
        std::optional<std::string> phase;
        std::optional<std::string> status;
        std::optional<std::string> msg;
    };
    struct Phase {
        std::optional<std::string> name;
        std::optional<std::int64_t> ms;
    };
    // A recovery action. `command` is a command line or an array of its words, to be shown and
    // copied only; nothing here runs it.
    struct Recovery {
        std::optional<std::string> label;
        std::optional<JSONValue> command;
    };

    std::optional<std::string> id;
    std::optional<std::vector<Event>> events;
    std::optional<std::vector<Phase>> phases;
    std::optional<std::vector<Recovery>> recovery;
};
TOLVANE_RECORD(MoveShow::Event, ts, host, phase, status, msg)
TOLVANE_RECORD(MoveShow::Phase, name, ms)
TOLVANE_RECORD(MoveShow::Recovery, label, command)
TOLVANE_RECORD(MoveShow, id, events, phases, recovery)
TOLVANE_RECORD_EXTERN(MoveShow)

// The words of moves.
namespace MoveWords {
inline constexpr std::string_view active = "active";
inline constexpr std::string_view done = "done";
inline constexpr std::string_view frozen = "frozen";
inline constexpr std::string_view rolledBack = "rolled_back";
inline constexpr std::string_view releasePending = "release_pending";
inline constexpr std::string_view dest = "dest";

// The phases in the order a move passes through them.
inline constexpr std::array<std::string_view, 9> phases = {
    "quiesce", "freeze", "snapshot", "transfer", "prepare", "start", "verify", "go", "release",
};
}  // namespace MoveWords

// The unit is the arriving copy on the destination.
bool isDestination(const MoveInfo& move);

// The move is stuck: the unit runs on neither host.
bool isFrozen(const MoveInfo& move);

// The move has finished ("done"); it is no longer listed.
bool isFinished(const MoveRecord& move);

// "frozen", "rolled_back" or "release_pending": listed before all other moves, never arriving.
bool needsAttention(const MoveRecord& move);

// A move still running towards `hostID`.
bool isArriving(const MoveRecord& move, std::string_view hostID);

// A running move in a phase that must not be interrupted by idle sleep.
bool keepsAwake(const MoveRecord& move);

// The unit's name without a leading copy of `from` and ":".
std::string unitName(const MoveRecord& move);

// The step that the event reports failed ("failed", "error", "fail") or finished.
bool stepFailed(const MoveShow::Event& event);
bool stepFinished(const MoveShow::Event& event);

}  // namespace tolvane
