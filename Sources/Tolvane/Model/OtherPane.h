#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Record.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

// Whether and how the backend could take a foreign pane over as a unit.
struct Adoptable {
    std::optional<bool> in_place;
    std::optional<bool> reparent;
    std::optional<std::string> reason;
};
TOLVANE_RECORD(Adoptable, in_place, reparent, reason)
TOLVANE_RECORD_EXTERN(Adoptable)

// A tmux pane on a host that the backend sees but does not manage; identified by `id` (absent
// included).
struct OtherPane {
    std::optional<std::string> id;
    std::optional<std::string> server;
    std::optional<std::string> target;
    std::optional<std::string> session;
    std::optional<std::int64_t> window;
    std::optional<std::string> pane_id;
    std::optional<std::string> name;
    std::optional<std::string> command;
    std::optional<std::string> cwd;
    std::optional<std::string> runtime;
    std::optional<std::string> session_id;
    std::optional<std::string> activity;  // a raw value of Activity
    std::optional<std::string> activity_reason;
    std::optional<double> activity_since;
    std::optional<std::string> last_line;
    std::optional<Blocked> blocked;
    std::optional<UnitPermissions> permissions;
    std::optional<Adoptable> adoptable;
};
TOLVANE_RECORD(OtherPane, id, server, target, session, window, pane_id, name, command, cwd, runtime, session_id,
               activity, activity_reason, activity_since, last_line, blocked, permissions, adoptable)
TOLVANE_RECORD_EXTERN(OtherPane)

// `id`, else `server` (or "default") + ":" + `pane_id`: the name of the pane in backend commands.
std::string paneRef(const OtherPane& pane);

// `session`, else `target`, else the pane reference.
std::string title(const OtherPane& pane);

// A short status text: waiting for input, running agent, idle shell or the activity's title.
std::string statusLabel(const OtherPane& pane);

}  // namespace tolvane
