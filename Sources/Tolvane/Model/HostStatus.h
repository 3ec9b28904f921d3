#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HostHealth.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Move.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Record.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Model/Usage.h"

namespace tolvane {

// One recent event of a host; notified at most once, by ascending `seq`.
struct HostEvent {
    std::optional<std::int64_t> seq;
    std::optional<double> ts;
    std::optional<std::string> host;
    std::optional<std::string> type;   // "decision" marks an event about a decision
    std::optional<std::string> level;  // "urgent", "quiet", or an ordinary notification
    std::optional<std::string> unit;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> key;  // "decision:<id>" leads to that decision
    std::optional<JSONValue> data;
};
TOLVANE_RECORD(HostEvent, seq, ts, host, type, level, unit, title, body, key, data)
TOLVANE_RECORD_EXTERN(HostEvent)

// The status frame of one host: everything the backend reports about it at one moment.
// Only a value that is not a JSON object fails; any other defect costs one field or element.
struct HostStatus {
    std::optional<HostUsage> usage;
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<bool> reachable;
    std::optional<double> stale_s;
    std::optional<double> ts;
    std::optional<std::string> version;
    std::optional<std::string> os;
    std::optional<HostMetrics> metrics;
    std::optional<HostCapacity> capacity;
    std::optional<HostPermissions> permissions;
    std::optional<HostTmux> tmux;
    std::optional<std::vector<Unit>> units;
    std::optional<std::vector<OtherPane>> other;
    std::optional<std::vector<Decision>> decisions;
    std::optional<std::vector<HistoryEntry>> history;
    std::optional<std::vector<MoveRecord>> moves;
    std::optional<std::vector<HostEvent>> events;
    std::optional<FrameworkStatus> framework;
    std::optional<double> roster_at;
    std::optional<bool> config_stale;
    std::optional<bool> truncated;
    std::optional<BriefError> error;
};
TOLVANE_RECORD(HostStatus, usage, id, label, reachable, stale_s, ts, version, os, metrics, capacity, permissions, tmux,
               units, other, decisions, history, moves, events, framework, roster_at, config_stale, truncated, error)
TOLVANE_RECORD_EXTERN(HostStatus)

}  // namespace tolvane
