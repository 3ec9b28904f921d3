#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Record.h"

namespace tolvane {

// One rate-limit window of a runtime account.
struct UsageWindow {
    std::optional<std::string> id;
    std::optional<double> used_percent;
    std::optional<double> reported_used_percent;
    std::optional<double> window_minutes;
    std::optional<double> resets_at;
    std::optional<double> observed_at;
    std::optional<std::string> freshness;  // "fresh" when current
    std::optional<std::string> state;      // "reset_passed" once the reset has passed
};
TOLVANE_RECORD(UsageWindow, id, used_percent, reported_used_percent, window_minutes, resets_at, observed_at, freshness,
               state)
TOLVANE_RECORD_EXTERN(UsageWindow)

// One runtime account with its plan limits.
struct UsageAccount {
    std::optional<std::string> runtime;
    std::optional<std::string> account;
    std::optional<std::string> plan;
    std::optional<double> observed_at;
    std::optional<std::vector<UsageWindow>> windows;
    std::optional<std::string> source;
};
TOLVANE_RECORD(UsageAccount, runtime, account, plan, observed_at, windows, source)
TOLVANE_RECORD_EXTERN(UsageAccount)

// The token use of one unit's session.
struct UsageUnit {
    std::optional<std::string> unit;
    std::optional<std::string> runtime;
    std::optional<std::string> session_id;
    std::optional<std::int64_t> tokens;
    std::optional<double> observed_at;
};
TOLVANE_RECORD(UsageUnit, unit, runtime, session_id, tokens, observed_at)
TOLVANE_RECORD_EXTERN(UsageUnit)

// The usage of one host.
struct HostUsage {
    std::optional<std::string> id;
    std::optional<std::vector<UsageAccount>> accounts;
    std::optional<std::vector<UsageUnit>> units;
    std::optional<std::int64_t> tokens;
    std::optional<bool> tokens_complete;  // the total is partial unless true
    std::optional<std::string> scope;
    std::optional<double> observed_at;
};
TOLVANE_RECORD(HostUsage, id, accounts, units, tokens, tokens_complete, scope, observed_at)
TOLVANE_RECORD_EXTERN(HostUsage)

// The usage of several hosts (the preview mode's usage fixtures).
struct UsageData {
    std::optional<std::vector<HostUsage>> hosts;
};
TOLVANE_RECORD(UsageData, hosts)
TOLVANE_RECORD_EXTERN(UsageData)

// The window's name: "Weekly", "Daily", "N-day", "N-hour", "N-minute", or "Limit" when the length
// is missing or has no whole number of minutes of at least one.
std::string label(const UsageWindow& window);

// `used_percent` while it can be trusted at `now` (seconds since 1970): fresh, observed at most
// 15 minutes ago and at most a minute ahead, before the reset, and within 0...100.
std::optional<double> currentPercent(const UsageWindow& window, double now);

}  // namespace tolvane
