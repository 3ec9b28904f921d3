#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// Who asked a decision.
struct Asker {
    std::optional<std::string> kind;
    std::optional<std::string> unit;
    std::optional<std::string> label;
    std::optional<std::string> caller_host;
    std::optional<std::string> via_unit;
};
TOLVANE_RECORD(Asker, kind, unit, label, caller_host, via_unit)
TOLVANE_RECORD_EXTERN(Asker)

// A machine action carried by a decision; "host.add" is approved with `host approve`, not answered.
struct HostAction {
    std::optional<std::string> kind;
    std::optional<std::string> host_id;
    std::optional<std::string> ssh;
    std::optional<CheckReport> check;
    std::optional<CLIError> error;
};
TOLVANE_RECORD(HostAction, kind, host_id, ssh, check, error)
TOLVANE_RECORD_EXTERN(HostAction)

inline constexpr std::string_view hostAddAction = "host.add";

// A question that waits for the operator; identified by `id` (absent included).
struct Decision {
    std::optional<std::string> id;
    std::optional<std::string> host;
    std::optional<Asker> asker;
    std::optional<double> created;
    std::optional<std::string> status;  // "open", "moving", "delivery_unknown", ...
    std::optional<std::string> moving_from_status;
    std::optional<std::string> moving_to;
    std::optional<std::string> question;
    std::optional<std::string> recommendation;
    std::optional<std::vector<std::string>> options;
    std::optional<std::string> context;
    std::optional<std::string> answer;
    std::optional<std::string> delivery_hint;
    std::optional<bool> delivery_pending;
    std::optional<bool> asker_live;
    std::optional<double> age_s;
    std::optional<HostAction> action;
};
TOLVANE_RECORD(Decision, id, host, asker, created, status, moving_from_status, moving_to, question, recommendation,
               options, context, answer, delivery_hint, delivery_pending, asker_live, age_s, action)
TOLVANE_RECORD_EXTERN(Decision)

// One closed session of a host; identified by `id` (absent included).
struct HistoryEntry {
    std::optional<std::string> id;
    std::optional<std::string> host;
    std::optional<std::string> name;
    std::optional<std::string> role;
    std::optional<std::string> runtime;
    std::optional<std::string> cwd;
    std::optional<std::string> session_id;
    std::optional<double> started;
    std::optional<double> closed;
    std::optional<std::int64_t> exit;
    std::optional<std::string> last_line;
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> origin;
    std::optional<std::string> moved_to;
    std::optional<bool> resumable;
};
TOLVANE_RECORD(HistoryEntry, id, host, name, role, runtime, cwd, session_id, started, closed, exit, last_line, model,
               provider, origin, moved_to, resumable)
TOLVANE_RECORD_EXTERN(HistoryEntry)

// True when an answer was sent but its delivery was not confirmed, also while the asker moves.
bool isDeliveryUnknown(const Decision& decision);

}  // namespace tolvane
