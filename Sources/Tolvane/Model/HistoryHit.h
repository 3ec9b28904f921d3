#pragma once

// A hit of the search across conversations and one page of search replies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Record.h"

namespace tolvane {

struct HistoryHit {
    static constexpr bool requiredFailsRecord = true;

    std::string host;
    std::string unit;  // compared with a unit's display name
    std::string session_id;
    std::string event_id;
    std::string snippet;
    std::optional<double> ts;
    // Marked parts of `snippet`: [start, end) in Unicode scalars; only pairs mark anything.
    std::optional<std::vector<std::vector<std::int64_t>>> ranges;

    std::string id() const { return host + "|" + unit + "|" + session_id + "|" + event_id; }
};
TOLVANE_RECORD(HistoryHit, host, unit, session_id, event_id, snippet, ts, ranges)
TOLVANE_RECORD_EXTERN(HistoryHit)

// The data of a `search` reply.
struct HistorySearchPage {
    std::optional<std::vector<HistoryHit>> results;
    std::optional<std::string> before;  // cursor towards earlier history
    std::optional<bool> complete;       // false: the index was still being built
    std::optional<std::vector<std::string>> warnings;
};
TOLVANE_RECORD(HistorySearchPage, results, before, complete, warnings)
TOLVANE_RECORD_EXTERN(HistorySearchPage)

}  // namespace tolvane
