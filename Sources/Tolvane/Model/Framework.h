#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// One installed framework.
struct FrameworkEntry {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> source;
    std::optional<bool> active;
};
TOLVANE_RECORD(FrameworkEntry, name, version, source, active)
TOLVANE_RECORD_EXTERN(FrameworkEntry)

// The data of `framework ls`.
struct FrameworkList {
    std::optional<std::string> active;
    std::optional<std::vector<FrameworkEntry>> frameworks;
};
TOLVANE_RECORD(FrameworkList, active, frameworks)
TOLVANE_RECORD_EXTERN(FrameworkList)

// The reference a lane of a role takes; `type` "none" means no reference.
struct RoleRef {
    std::optional<std::string> type;
    std::optional<std::string> pattern;  // must match the whole reference
    std::optional<std::string> help;
};
TOLVANE_RECORD(RoleRef, type, pattern, help)
TOLVANE_RECORD_EXTERN(RoleRef)

struct RoleFlag {
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> help;
};
TOLVANE_RECORD(RoleFlag, name, type, help)
TOLVANE_RECORD_EXTERN(RoleFlag)

struct Role {
    std::optional<std::string> name;
    std::optional<std::string> kind;  // "lane", or absent, marks a role that can start a lane
    std::optional<std::string> summary;
    std::optional<RoleRef> ref;
    std::optional<std::vector<RoleFlag>> flags;
    std::optional<std::string> default_tier;
    std::optional<std::string> weight;
    std::optional<std::string> runtime;
    std::optional<std::string> requires_unattended;
    std::optional<std::string> name_template;
};
TOLVANE_RECORD(Role, name, kind, summary, ref, flags, default_tier, weight, runtime, requires_unattended, name_template)
TOLVANE_RECORD_EXTERN(Role)

// One value per agent runtime.
struct PerRuntime {
    std::optional<std::string> claude;
    std::optional<std::string> codex;
};
TOLVANE_RECORD(PerRuntime, claude, codex)
TOLVANE_RECORD_EXTERN(PerRuntime)

struct Tier {
    std::optional<std::string> name;
    std::optional<std::string> use;
    std::optional<PerRuntime> effort;
    std::optional<PerRuntime> model;
};
TOLVANE_RECORD(Tier, name, use, effort, model)
TOLVANE_RECORD_EXTERN(Tier)

// One setting; `default_` applies while `value` is absent. Types compared: "bool", "boolean",
// "number".
struct FrameworkSetting {
    std::optional<std::string> key;
    std::optional<std::string> type;
    std::optional<JSONValue> default_;
    std::optional<JSONValue> value;
    std::optional<std::vector<std::string>> enum_;
    std::optional<std::string> description;
};
TOLVANE_RECORD(FrameworkSetting, key, type, default_, value, enum_, description)
TOLVANE_RECORD_EXTERN(FrameworkSetting)

// The data of `framework describe`: the framework in use.
struct FrameworkDescribe {
    std::optional<std::string> identity;  // "name@version"
    std::optional<std::string> source;
    std::optional<std::vector<Role>> roles;
    std::optional<std::vector<Tier>> tiers;
    std::optional<std::vector<FrameworkSetting>> settings;
    std::optional<std::vector<JSONValue>> warnings;
};
TOLVANE_RECORD(FrameworkDescribe, identity, source, roles, tiers, settings, warnings)
TOLVANE_RECORD_EXTERN(FrameworkDescribe)

// The roles that can start a lane, in order; the first is the default role of a new lane.
std::vector<Role> laneRoles(const FrameworkDescribe& framework);

// The text of `identity` before its first "@"; "none" without an identity.
std::string name(const FrameworkDescribe& framework);

// Whether the role takes `ref` as a lane reference: the trimmed reference must be non-empty and
// the first match of the role's pattern must cover all of it. The pattern comes from the
// backend, so matching is bounded; a match that runs out of its budget counts as no match.
// A pattern that does not compile accepts every non-empty reference.
bool accepts(const Role& role, std::string_view ref);

}  // namespace tolvane
