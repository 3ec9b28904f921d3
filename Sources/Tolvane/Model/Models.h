#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/Record.h"

namespace tolvane {

// One model that a runtime or a provider offers; identified by `id` (absent included).
struct ModelEntry {
    std::optional<std::string> provider;
    std::optional<std::string> provider_name;
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::int64_t> window;
    std::optional<std::string> window_source;  // "assumed" when not reported
    std::optional<double> compact_pct;
    std::optional<std::vector<std::string>> efforts;
    std::optional<std::string> default_effort;
    std::optional<bool> hidden;
    std::optional<std::int64_t> priority;  // lower first; absent counts as 100
    std::optional<std::vector<std::string>> sources;
};
TOLVANE_RECORD(ModelEntry, provider, provider_name, id, label, window, window_source, compact_pct, efforts,
               default_effort, hidden, priority, sources)
TOLVANE_RECORD_EXTERN(ModelEntry)

// One runtime on one host; only an explicit `installed` false means not installed.
struct RuntimeRoster {
    std::optional<bool> installed;
    std::optional<std::string> version;
    std::optional<bool> logged_in;
    std::optional<std::string> default_model;
    std::optional<std::string> default_source;
    std::optional<std::vector<ModelEntry>> models;
};
TOLVANE_RECORD(RuntimeRoster, installed, version, logged_in, default_model, default_source, models)
TOLVANE_RECORD_EXTERN(RuntimeRoster)

// What one host offers, per runtime name ("claude", "codex"); the map is read whole.
struct HostRoster {
    std::optional<std::string> id;
    std::optional<std::map<std::string, RuntimeRoster>> runtimes;
};
TOLVANE_RECORD(HostRoster, id, runtimes)
TOLVANE_RECORD_EXTERN(HostRoster)

// The data of `models ls`.
struct ModelsList {
    std::optional<std::vector<HostRoster>> hosts;
};
TOLVANE_RECORD(ModelsList, hosts)
TOLVANE_RECORD_EXTERN(ModelsList)

// The default settings of one runtime for one role.
struct DefaultRow {
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> effort;
    std::optional<std::int64_t> ctx_window;
    std::optional<std::int64_t> ctx_limit;
    std::optional<std::map<std::string, std::string>> sources;  // "ctx_limit": "config:..." or "derived:..."
};
TOLVANE_RECORD(DefaultRow, model, provider, effort, ctx_window, ctx_limit, sources)
TOLVANE_RECORD_EXTERN(DefaultRow)

// The data of `models defaults`: per runtime, per role (the role "default" for the rest).
struct ModelsDefaults {
    std::optional<std::string> host;
    std::optional<std::map<std::string, std::string>> role_runtimes;
    std::optional<std::map<std::string, std::map<std::string, DefaultRow>>> runtimes;
};
TOLVANE_RECORD(ModelsDefaults, host, role_runtimes, runtimes)
TOLVANE_RECORD_EXTERN(ModelsDefaults)

// The row of `runtime` for `role`, else that runtime's "default" row, else none.
std::optional<DefaultRow> row(const ModelsDefaults& defaults, std::string_view runtime, std::string_view role);

// One configured model API provider; it never carries the key itself, only `key_present`.
struct ProviderRecord {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> base_url;
    std::optional<std::string> wire_api;  // "responses" or "chat"
    std::optional<bool> key_present;
    std::optional<std::vector<ModelEntry>> models;
};
TOLVANE_RECORD(ProviderRecord, id, name, base_url, wire_api, key_present, models)
TOLVANE_RECORD_EXTERN(ProviderRecord)

// The data of `providers ls`.
struct ProvidersList {
    std::optional<std::vector<ProviderRecord>> providers;
};
TOLVANE_RECORD(ProvidersList, providers)
TOLVANE_RECORD_EXTERN(ProvidersList)

}  // namespace tolvane
