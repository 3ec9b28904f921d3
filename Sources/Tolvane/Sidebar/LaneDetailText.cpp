/*
 * Turns a unit and its optional JSON reply into display strings, with a fallback wherever a member
 * is missing or of another type. Lookups in the detail go through one guarded helper, and several
 * texts depend on whether the unit counts as finished. The recorded result is picked first and
 * then handed to the status and summary texts. Nothing is stored here, so the same inputs give the
 * same text.
 */
#include "Tolvane/Sidebar/LaneDetailText.h"

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"

namespace tolvane::LaneDetailText {

namespace {

// Null stands for no value, a value that is no object, or an absent key, so callers need one check
// before testing the type.
const JSONValue* member(const std::optional<JSONValue>& value, std::string_view key) {
    return value && value->asObject() ? value->member(key) : nullptr;
}

std::optional<double> finishedAt(const std::optional<JSONValue>& detail) {
    const JSONValue* finished = member(detail, "finished");
    if (!finished || !finished->asNumber()) return std::nullopt;
    return *finished->asNumber();
}

}  // namespace

bool finished(const Unit& unit) {
    const std::string activity = unit.activity.value_or("");
    if (activity == "done" || activity == "failed" || activity == "stopped") return true;
    // An empty result object doesn't count, so a unit with activity "working" and result {} is
    // still running.
    return unit.result && unit.result->asObject() && !unit.result->asObject()->empty();
}

std::string taskKey(const TermTarget& term, const Unit& unit, bool chatVisible, int retry) {
    // The retry number is part of the key so that a retry changes it even when the unit hasn't. A
    // finished unit without chat on its first try ends in "|done|true|false|0".
    return term.id() + "|" + unit.activity.value_or("") + "|" + (finished(unit) ? "true" : "false") + "|" +
           (chatVisible ? "true" : "false") + "|" + std::to_string(retry);
}

std::string commandLine(const std::optional<JSONValue>& detail) {
    const JSONValue* spec = member(detail, "spec");
    const JSONValue* argv = spec && spec->asObject() ? spec->member("argv") : nullptr;
    // An empty "argv" array passes this check and gives an empty line, not the loading text.
    if (!argv || !argv->asArray()) return "Loading command…";
    std::string line;
    for (const JSONValue& word : *argv->asArray()) {
        if (!word.asString()) continue;
        line += (line.empty() ? "" : " ") + Shell::q(*word.asString());
    }
    return line;
}

std::string folderText(const Unit& unit, const std::string& hostLabel) {
    return "Folder: " + unit.dir.value_or("Unknown") + "\nHost: " + hostLabel;
}

std::string elapsed(const Unit& unit, const std::optional<JSONValue>& detail, double now) {
    const auto end = finishedAt(detail);
    // A finished unit without a recorded end is "Unknown", because counting to `now` would let its
    // time grow forever. Started at 1000 and finished at 1300, it is measured to 1300 whatever
    // `now` is.
    if (!unit.started || (finished(unit) && !end)) return "Unknown";
    return Fmt::elapsed(unit.started, end.value_or(now));
}

std::string exit(const Unit& unit, const std::optional<JSONValue>& detail) {
    const JSONValue* code = member(detail, "exit");
    // Only null falls through, so exit code 0 is shown as a code.
    if (code && !code->isNull()) return code->display();
    return finished(unit) ? "Unknown" : "Running";
}

std::optional<JSONValue> result(const Unit& unit, const std::optional<JSONValue>& detail) {
    const JSONValue* recorded = member(detail, "result");
    // Only an object replaces the unit's own result; a string or a number here is passed over.
    if (recorded && recorded->asObject()) return *recorded;
    return unit.result;
}

std::string status(const Unit& unit, const std::optional<JSONValue>& result) {
    const JSONValue* value = member(result, "status");
    if (value && value->asString()) return "Status: " + *value->asString();
    return "Status: " + unit.activity.value_or("Unknown");
}

std::string summary(const std::optional<JSONValue>& result) {
    const JSONValue* value = member(result, "summary");
    return value && value->asString() ? *value->asString() : "No result summary recorded";
}

std::optional<JSONValue> exec(const std::optional<JSONValue>& detail) {
    const JSONValue* value = member(detail, "exec");
    if (!value || !value->asObject()) return std::nullopt;
    return *value;
}

std::vector<std::pair<std::string, std::string>> finalResponses(const std::optional<JSONValue>& detail) {
    std::vector<std::pair<std::string, std::string>> out;
    // `exec` returns a copy, and the local keeps it alive while the loop refers into it.
    const auto runs = exec(detail);
    if (!runs) return out;
    for (const auto& [key, run] : *runs->asObject()) {
        const JSONValue* message = run.asObject() ? run.member("last_message") : nullptr;
        if (message && message->asString() && !message->asString()->empty())
            out.emplace_back(key, *message->asString());
    }
    return out;
}

std::vector<std::string> peekLines(const Envelope& reply) {
    std::vector<std::string> out;
    const JSONValue* lines = member(reply.data, "lines");
    if (!lines || !lines->asArray()) return out;
    for (const JSONValue& line : *lines->asArray()) {
        // Empty strings are kept, so blank terminal lines survive; elements of other types are
        // dropped.
        if (line.asString()) out.push_back(*line.asString());
    }
    return out;
}

}  // namespace tolvane::LaneDetailText
