#pragma once

// What a finished lane recorded: its commits as text, the note lines (blocked, assumed,
// denied) and the web links of its result.

#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/JSONValue.h"

namespace tolvane::LaneResult {

struct RecordedLink {
    std::string label;
    QUrl url;  // http or https only
    bool operator==(const RecordedLink&) const = default;
};

// One commit per line ("sha", else "id", else the element's text); none when there are none.
std::optional<std::string> commitText(const std::optional<JSONValue>& result);
// "BLOCKED: ", "ASSUMED(…)" and "Denied: " lines of the result, then of each run of `exec`
// in key order; repeated lines are dropped.
std::vector<std::string> noteLines(const std::optional<JSONValue>& result, const std::optional<JSONValue>& exec);
// The http and https links of "links", "commits" and "chips", each address once.
std::vector<RecordedLink> links(const std::optional<JSONValue>& result);

}  // namespace tolvane::LaneResult
