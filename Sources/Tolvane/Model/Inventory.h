#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/HostHealth.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// One configured host as `host ls` lists it; identified by `id` (absent included).
struct InventoryHost {
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> ssh;
    std::optional<bool> local;
    std::optional<std::int64_t> slots;
    std::optional<std::int64_t> heavy_slots;
    std::optional<std::vector<std::string>> accepts;
    std::optional<std::vector<std::string>> tags;
    std::optional<HostPermissions> permissions;
    std::optional<bool> evacuate_target;
};
TOLVANE_RECORD(InventoryHost, id, label, ssh, local, slots, heavy_slots, accepts, tags, permissions, evacuate_target)
TOLVANE_RECORD_EXTERN(InventoryHost)

// The data of `host ls`.
struct HostList {
    std::optional<std::vector<InventoryHost>> hosts;
};
TOLVANE_RECORD(HostList, hosts)
TOLVANE_RECORD_EXTERN(HostList)

// The data of `host show`.
struct HostShow {
    std::optional<HostPermissions> permissions;
    std::optional<std::vector<std::string>> affected_units;
    std::optional<std::string> version;
    std::optional<bool> reachable;
};
TOLVANE_RECORD(HostShow, permissions, affected_units, version, reachable)
TOLVANE_RECORD_EXTERN(HostShow)

// One check of the doctor, a host, a framework or a planned move; hashable over all eleven fields.
// `command` is a fix the operator may copy; nothing here runs it.
struct Check {
    std::optional<std::string> id;
    std::optional<std::string> area;
    std::optional<std::string> level;
    std::optional<std::string> status;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> detail;
    std::optional<std::string> remedy;
    std::optional<std::vector<std::string>> command;
    std::optional<bool> operator_only;
    std::optional<bool> leavable;
};
TOLVANE_RECORD(Check, id, area, level, status, title, message, detail, remedy, command, operator_only, leavable)
TOLVANE_RECORD_EXTERN(Check)

// A verdict with its checks (`doctor`, `framework validate`, `host add`, `host check`, ...).
struct CheckReport {
    std::optional<std::string> verdict;
    std::optional<std::vector<Check>> checks;
};
TOLVANE_RECORD(CheckReport, verdict, checks)
TOLVANE_RECORD_EXTERN(CheckReport)

// The data of `host set --permissions`: a change of a host's mode, previewed or made.
struct PermissionPlan {
    // One unit the change leaves out.
    struct Skip {
        std::optional<std::string> unit;
        std::optional<std::string> reason;
    };

    std::optional<std::string> host;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> apply;
    std::optional<std::vector<std::string>> affected_units;
    std::optional<std::vector<std::string>> will_restart;
    std::optional<std::vector<std::string>> unchanged;
    std::optional<std::vector<Skip>> skipped;
    std::optional<std::string> undo;
    std::optional<bool> policy_stale;
};
TOLVANE_RECORD(PermissionPlan::Skip, unit, reason)
TOLVANE_RECORD(PermissionPlan, host, from, to, apply, affected_units, will_restart, unchanged, skipped, undo,
               policy_stale)
TOLVANE_RECORD_EXTERN(PermissionPlan)

// The grades of checks, most urgent first.
inline constexpr std::string_view gradeFail = "fail";
inline constexpr std::string_view gradeWait = "wait";
inline constexpr std::string_view gradeWarn = "warn";
inline constexpr std::string_view gradeInfo = "info";
inline constexpr std::string_view gradePass = "pass";

// `level`, else `status`, else "info", lower-cased.
std::string grade(const Check& check);

// Position of a grade in the order fail, wait, warn, info, pass; unknown grades rank with "info".
int gradeRank(std::string_view grade);

// The checks ordered by grade, the backend's order kept within one grade.
std::vector<Check> sortedByGrade(std::vector<Check> checks);

// The report of `host check` for one host: data["hosts"][hostID] read as a CheckReport.
std::optional<CheckReport> hostCheckReport(const JSONValue& data, std::string_view hostID);

}  // namespace tolvane
