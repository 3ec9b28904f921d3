#pragma once

// The values a lane's detail pane shows, read from the unit and the lane's `show` and `peek`
// replies; odd or missing members give the fallback texts.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane::LaneDetailText {

// Done, failed or stopped, or a result object with at least one member.
bool finished(const Unit& unit);
// The key of the loading task: a change restarts it from a clean state.
std::string taskKey(const TermTarget& term, const Unit& unit, bool chatVisible, int retry);

// The command line of "spec" "argv", each word quoted; "Loading command…" without one.
std::string commandLine(const std::optional<JSONValue>& detail);
std::string folderText(const Unit& unit, const std::string& hostLabel);
std::string elapsed(const Unit& unit, const std::optional<JSONValue>& detail, double now);
std::string exit(const Unit& unit, const std::optional<JSONValue>& detail);

// The detail's "result" unless absent or null, else the unit's.
std::optional<JSONValue> result(const Unit& unit, const std::optional<JSONValue>& detail);
std::string status(const Unit& unit, const std::optional<JSONValue>& result);
std::string summary(const std::optional<JSONValue>& result);
// The detail's "exec" when it is an object.
std::optional<JSONValue> exec(const std::optional<JSONValue>& detail);
// (run key, last message) of each run with a non-empty final message, in key order.
std::vector<std::pair<std::string, std::string>> finalResponses(const std::optional<JSONValue>& detail);

// The string elements of a `peek` reply's "lines".
std::vector<std::string> peekLines(const Envelope& reply);

}  // namespace tolvane::LaneDetailText
