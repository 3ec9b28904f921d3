#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/HostHealth.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Move.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// What a unit supports; "Refresh Context" and "Auto Nudges" need `refresh`.
struct UnitCaps {
    std::optional<bool> refresh;
    std::optional<bool> inbox;
    std::optional<bool> restart;
    std::optional<bool> oneshot;
};
TOLVANE_RECORD(UnitCaps, refresh, inbox, restart, oneshot)
TOLVANE_RECORD_EXTERN(UnitCaps)

// The permission mode of a unit or a foreign pane, compared with its host's.
struct UnitPermissions {
    std::optional<std::string> mode;
    std::optional<std::string> source;
    std::optional<bool> matches_host;
    std::optional<bool> exceeds_host;
    std::optional<JSONValue> pending;
    std::optional<JSONValue> degraded;
};
TOLVANE_RECORD(UnitPermissions, mode, source, matches_host, exceeds_host, pending, degraded)
TOLVANE_RECORD_EXTERN(UnitPermissions)

struct UnitFramework {
    std::optional<std::vector<Chip>> chips;
};
TOLVANE_RECORD(UnitFramework, chips)
TOLVANE_RECORD_EXTERN(UnitFramework)

struct RefreshState {
    std::optional<std::string> phase;
    std::optional<double> cooldown_until;
};
TOLVANE_RECORD(RefreshState, phase, cooldown_until)
TOLVANE_RECORD_EXTERN(RefreshState)

// One agent session that the backend manages; identified by `id` (absent included).
struct Unit {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> host;
    std::optional<std::string> role;  // "orchestrator", "agent", "lane"
    std::optional<std::string> kind;  // "command", "runner", ...
    std::optional<JSONValue> result;
    std::optional<UnitCaps> caps;
    std::optional<std::string> runtime;
    std::optional<std::string> server;
    std::optional<std::string> target;
    std::optional<std::string> pane_id;
    std::optional<std::string> origin;
    std::optional<std::string> activity;  // a raw value of Activity
    std::optional<std::string> reason;
    std::optional<double> since;
    std::optional<Blocked> blocked;
    std::optional<std::string> last_message;
    std::optional<bool> owns_worktree;
    std::optional<std::string> session_id;
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> model_source;
    std::optional<std::string> model_warning;
    std::optional<std::string> effort;
    std::optional<std::string> tier;
    std::optional<std::string> weight;
    std::optional<std::int64_t> ctx_tokens;
    std::optional<std::int64_t> ctx_window;
    std::optional<std::int64_t> ctx_limit;
    std::optional<std::string> ctx_limit_source;
    std::optional<UnitPermissions> permissions;
    std::optional<JSONValue> pending;
    std::optional<bool> auto_;
    std::optional<std::string> parent;
    std::optional<std::string> dir;
    std::optional<double> started;
    std::optional<UnitFramework> framework;
    std::optional<RefreshState> refresh;
    std::optional<MoveInfo> move;
    std::optional<std::string> moved_from;
    std::optional<double> moved_at;
    std::optional<std::vector<std::string>> move_notes;
    std::optional<std::string> on_move;  // "refuse" forbids dragging
    std::optional<MessageQueue> queue;
    std::optional<AttachmentSupport> attachment_support;
    std::optional<bool> interrupt_supported;
};
TOLVANE_RECORD(Unit, id, name, host, role, kind, result, caps, runtime, server, target, pane_id, origin, activity,
               reason, since, blocked, last_message, owns_worktree, session_id, model, provider, model_source,
               model_warning, effort, tier, weight, ctx_tokens, ctx_window, ctx_limit, ctx_limit_source, permissions,
               pending, auto_, parent, dir, started, framework, refresh, move, moved_from, moved_at, move_notes,
               on_move, queue, attachment_support, interrupt_supported)
TOLVANE_RECORD_EXTERN(Unit)

// `name`, else the last non-empty ":"-piece of `id`, else "?".
std::string displayName(const Unit& unit);

// A move holds the unit: `move` is present and its state is "active" or absent.
bool isLeased(const Unit& unit);

// Whether the unit may be dragged onto another host.
bool isDraggable(const Unit& unit);

// A change waits for the unit's next idle point.
bool hasPending(const Unit& unit);

}  // namespace tolvane
