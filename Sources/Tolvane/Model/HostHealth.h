#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// Machine figures of a host.
struct HostMetrics {
    std::optional<std::int64_t> cpus;
    std::optional<double> load1;
    std::optional<double> mem_gb;
    std::optional<double> mem_free_pct;  // callers use it only within 0...100; below 15 is low memory
    std::optional<double> disk_free_gb;
    std::optional<std::string> chip;
};
TOLVANE_RECORD(HostMetrics, cpus, load1, mem_gb, mem_free_pct, disk_free_gb, chip)
TOLVANE_RECORD_EXTERN(HostMetrics)

// Session slots of a host; every running orchestrator, agent or lane takes one.
struct HostCapacity {
    std::optional<std::int64_t> slots;
    std::optional<std::int64_t> used;
    std::optional<std::int64_t> heavy_slots;
    std::optional<std::int64_t> heavy_used;
    std::optional<std::int64_t> reserved;
    std::optional<std::vector<std::string>> accepts;
    std::optional<std::vector<std::string>> tags;
    std::optional<double> min_free_pct;
};
TOLVANE_RECORD(HostCapacity, slots, used, heavy_slots, heavy_used, reserved, accepts, tags, min_free_pct)
TOLVANE_RECORD_EXTERN(HostCapacity)

// The permission mode of a host: "ask", "auto" or "unattended". The three maps are read whole.
struct HostPermissions {
    std::optional<std::string> mode;
    std::optional<std::string> label;
    std::optional<double> changed_at;
    std::optional<std::string> changed_by;
    std::optional<std::string> previous;
    std::optional<bool> policy_stale;
    std::optional<std::map<std::string, std::vector<std::string>>> supported;
    std::optional<std::map<std::string, std::string>> degraded;
    std::optional<std::map<std::string, std::map<std::string, std::vector<std::string>>>> flags;
};
TOLVANE_RECORD(HostPermissions, mode, label, changed_at, changed_by, previous, policy_stale, supported, degraded, flags)
TOLVANE_RECORD_EXTERN(HostPermissions)

// The tmux server that holds the backend's sessions.
struct TmuxServer {
    std::optional<std::string> socket;
    std::optional<bool> running;
    std::optional<std::int64_t> pid;
    std::optional<std::string> hosted_by;  // "app" or "cli"; anything else means no server runs
    std::optional<std::string> service;
    std::optional<bool> rehost_pending;
};
TOLVANE_RECORD(TmuxServer, socket, running, pid, hosted_by, service, rehost_pending)
TOLVANE_RECORD_EXTERN(TmuxServer)

// Another tmux server on the host that the backend watches.
struct TmuxWatched {
    std::optional<std::string> name;
    std::optional<std::string> socket;
    std::optional<bool> running;
    std::optional<std::int64_t> panes;
};
TOLVANE_RECORD(TmuxWatched, name, socket, running, panes)
TOLVANE_RECORD_EXTERN(TmuxWatched)

struct HostTmux {
    std::optional<std::string> version;
    std::optional<TmuxServer> server;
    std::optional<std::vector<TmuxWatched>> watched;
    std::optional<bool> truncated;
};
TOLVANE_RECORD(HostTmux, version, server, watched, truncated)
TOLVANE_RECORD_EXTERN(HostTmux)

// A short status label; hashable (tolvane::hashOf, tolvane::RecordHash).
struct Chip {
    std::optional<std::string> text;
    std::optional<std::string> tone;
    std::optional<std::string> url;
    std::optional<std::string> hint;
};
TOLVANE_RECORD(Chip, text, tone, url, hint)
TOLVANE_RECORD_EXTERN(Chip)

// The framework installed on a host.
struct FrameworkStatus {
    std::optional<std::string> identity;
    std::optional<std::vector<Chip>> chips;
    std::optional<std::vector<JSONValue>> errors;
    std::optional<std::vector<JSONValue>> warnings;  // a code string, or an object with "code" and "message"
    std::optional<double> stale_s;
};
TOLVANE_RECORD(FrameworkStatus, identity, chips, errors, warnings, stale_s)
TOLVANE_RECORD_EXTERN(FrameworkStatus)

// The warning codes the app looks for, in this order.
inline constexpr std::string_view frameworkMissingCode = "framework_missing";
inline constexpr std::string_view frameworkIncompatibleCode = "framework_incompatible";

// The codes of the warnings, in order; warnings without a code contribute nothing.
std::vector<std::string> warningCodes(const FrameworkStatus& status);

// The "message" of the first warning with `code`; later warnings with the same code are not
// consulted.
std::optional<std::string> warningMessage(const FrameworkStatus& status, std::string_view code);

}  // namespace tolvane
