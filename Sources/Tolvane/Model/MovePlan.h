#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// What the workspace carry holds.
struct CarryCounts {
    std::optional<std::int64_t> commits;
    std::optional<std::int64_t> staged;
    std::optional<std::int64_t> unstaged;
    std::optional<std::int64_t> untracked;
    std::optional<std::int64_t> ignored;
    std::optional<double> mb;
    std::optional<std::vector<std::string>> ignored_examples;
};
TOLVANE_RECORD(CarryCounts, commits, staged, unstaged, untracked, ignored, mb, ignored_examples)
TOLVANE_RECORD_EXTERN(CarryCounts)

// A path that does not travel, with the reason; hashable.
struct PathWhy {
    std::optional<std::string> path;
    std::optional<std::string> why;
};
TOLVANE_RECORD(PathWhy, path, why)
TOLVANE_RECORD_EXTERN(PathWhy)

// The plan of one move.
struct MovePlan {
    struct Session {
        std::optional<std::string> runtime;
        std::optional<std::string> strategy;  // absent reads as "resume"
        std::optional<std::string> id;
        std::optional<std::int64_t> bytes;
    };
    struct Workspace {
        std::optional<std::string> mode;
        std::optional<std::string> branch;
        std::optional<std::string> lands_at;
        std::optional<std::string> repo;
        std::optional<std::string> history;
        std::optional<double> history_mb;
        std::optional<CarryCounts> carry;
        std::optional<std::vector<PathWhy>> not_carried;
        std::optional<std::vector<PathWhy>> left_behind;
    };
    struct ModelPick {
        std::optional<std::string> value;
        std::optional<std::string> source;
        std::optional<bool> changed;
    };
    // Permission modes of the two hosts: "ask", "auto" or "unattended".
    struct Perms {
        std::optional<std::string> source;
        std::optional<std::string> dest;
    };

    std::optional<Session> session;
    std::optional<Workspace> workspace;
    std::optional<std::vector<std::string>> deps;
    std::optional<std::vector<std::string>> stops;
    std::optional<std::vector<std::string>> waits_for;
    std::optional<ModelPick> model;
    std::optional<Perms> permissions;
    std::optional<std::int64_t> decisions;
    std::optional<std::int64_t> estimated_seconds;
};
TOLVANE_RECORD(MovePlan::Session, runtime, strategy, id, bytes)
TOLVANE_RECORD(MovePlan::Workspace, mode, branch, lands_at, repo, history, history_mb, carry, not_carried, left_behind)
TOLVANE_RECORD(MovePlan::ModelPick, value, source, changed)
TOLVANE_RECORD(MovePlan::Perms, source, dest)
TOLVANE_RECORD(MovePlan, session, workspace, deps, stops, waits_for, model, permissions, decisions, estimated_seconds)
TOLVANE_RECORD_EXTERN(MovePlan)

// The data of `move check` for one destination.
struct MoveReport {
    std::optional<std::string> verdict;  // "ok", "warn", "wait", "fail"
    std::optional<std::string> unit;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> when;  // "idle" or "now"
    std::optional<MovePlan> plan;
    std::optional<std::vector<Check>> checks;
};
TOLVANE_RECORD(MoveReport, verdict, unit, from, to, when, plan, checks)
TOLVANE_RECORD_EXTERN(MoveReport)

// The verdict for one destination host.
struct HostCheck {
    std::optional<std::string> verdict;
    std::optional<std::string> headline;
    std::optional<std::string> lands_at;
    std::optional<std::vector<Check>> checks;
};
TOLVANE_RECORD(HostCheck, verdict, headline, lands_at, checks)
TOLVANE_RECORD_EXTERN(HostCheck)

// The data of `move check --to all`; `hosts` is read whole, keyed by host id.
struct MoveCheckAll {
    std::optional<std::string> unit;
    std::optional<std::string> from;
    std::optional<CheckReport> source;
    std::optional<std::map<std::string, HostCheck>> hosts;
};
TOLVANE_RECORD(MoveCheckAll, unit, from, source, hosts)
TOLVANE_RECORD_EXTERN(MoveCheckAll)

// The data of `evacuate --dry-run`.
struct EvacuatePlan {
    // One unit: moves to `to`, or stays for `reason` when `to` is absent.
    struct Item {
        std::optional<std::string> unit;
        std::optional<std::string> to;
        std::optional<std::string> reason;
    };

    std::optional<std::vector<Item>> plan;
    std::optional<std::vector<Item>> units;
};
TOLVANE_RECORD(EvacuatePlan::Item, unit, to, reason)
TOLVANE_RECORD(EvacuatePlan, plan, units)
TOLVANE_RECORD_EXTERN(EvacuatePlan)

// `plan` when present (even empty), else `units`, else none.
std::vector<EvacuatePlan::Item> items(const EvacuatePlan& plan);

}  // namespace tolvane
