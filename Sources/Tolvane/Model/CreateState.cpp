/*
 * Reads and writes the new-session form and its draft as JSON, extracts the unit from a start
 * reply, and makes display names for runtimes. Reading goes through small helpers that check
 * presence and type before they touch a value, so bad input gives an empty optional. A draft nests
 * the form, which in turn nests the model selection, and a failure in an inner value fails the
 * outer one.
 */
#include "Tolvane/Model/CreateState.h"

#include <cctype>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

namespace {

// A missing key and a value of another type both return false, and out keeps what it held.
bool readText(const nlohmann::json& json, const char* key, std::string& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// One element that is not a string fails the whole list; out may then hold the elements before it,
// so callers must drop it on false.
bool readTexts(const nlohmann::json& json, const char* key, std::vector<std::string>& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_array()) return false;
    out.clear();
    for (const auto& element : *it) {
        if (!element.is_string()) return false;
        out.push_back(element.get<std::string>());
    }
    return true;
}

bool readBool(const nlohmann::json& json, const char* key, bool& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

}  // namespace

// The keys must match those fromJSON asks for: a field written here but not read there is lost,
// and one read there but not written here makes stored drafts fail to load.
nlohmann::json CreateState::toJSON() const {
    return nlohmann::json{
        {"kind", kind},     {"name", name},         {"host", host},           {"runtime", runtime}, {"cwd", cwd},
        {"prompt", prompt}, {"worktree", worktree}, {"role", role},           {"ref", ref},         {"tier", tier},
        {"flags", flags},   {"command", command},   {"model", model.toJSON()}};
}

std::optional<CreateState> CreateState::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    CreateState s;
    std::vector<std::string> flags;
    // The chain stops at the first field that fails, leaving s partly filled; it is discarded on
    // the next line. Keys not asked for are ignored.
    const bool read =
        readText(json, "kind", s.kind) && readText(json, "name", s.name) && readText(json, "host", s.host) &&
        readText(json, "runtime", s.runtime) && readText(json, "cwd", s.cwd) && readText(json, "prompt", s.prompt) &&
        readBool(json, "worktree", s.worktree) && readText(json, "role", s.role) && readText(json, "ref", s.ref) &&
        readText(json, "tier", s.tier) && readTexts(json, "flags", flags) && readTexts(json, "command", s.command);
    if (!read) return std::nullopt;
    // Flags arrive as a list and become a set, so duplicates collapse and the order is sorted:
    // ["b", "a", "b"] is written back as ["a", "b"].
    s.flags = std::set<std::string>(flags.begin(), flags.end());
    const auto model = json.find("model");
    if (model == json.end()) return std::nullopt;
    auto selection = ModelSelection::fromJSON(*model);
    if (!selection) return std::nullopt;
    s.model = std::move(*selection);
    return s;
}

std::string NewSessionDraft::jsonText() const {
    return dumpJSON(nlohmann::json{{"state", state.toJSON()}, {"text", text}, {"folderExplicit", folderExplicit}});
}

std::optional<NewSessionDraft> NewSessionDraft::parse(std::string_view text) {
    // The last argument turns off exceptions, so malformed text comes back as a discarded value
    // that the next line catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    NewSessionDraft draft;
    if (!readText(json, "text", draft.text) || !readBool(json, "folderExplicit", draft.folderExplicit)) {
        return std::nullopt;
    }
    const auto state = json.find("state");
    if (state == json.end()) return std::nullopt;
    auto read = CreateState::fromJSON(*state);
    if (!read) return std::nullopt;
    draft.state = std::move(*read);
    return draft;
}

std::optional<StartSessionResult> StartSessionResult::from(const JSONValue& data) {
    const auto* object = data.asObject();
    if (!object) return std::nullopt;
    StartSessionResult result;
    // A missing unit, or one that is not an object, still gives a result, so callers have to check
    // unit separately from the result itself.
    if (const JSONValue* unit = data.member("unit"); unit && unit->asObject()) result.unit = unit->decode<Unit>();
    return result;
}

// Looks at data alone and not at ok or error; checking whether the command succeeded is up to the
// caller.
std::optional<StartSessionResult> StartSessionResult::from(const Envelope& envelope) {
    if (!envelope.data) return std::nullopt;
    return from(*envelope.data);
}

std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t') {
            start = true;
            continue;
        }
        // Bytes of 0x80 and above belong to multi-byte UTF-8 characters and are copied as they
        // are, but still end the start of a word. Only a blank or tab begins a new one: "my-tool
        // BETA" becomes "My-tool Beta".
        if (u < 0x80) c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

// The comparison is exact, so "claude" gives "Claude Code" while "CLAUDE" falls through to
// "Claude".
std::string runtimeDisplayName(std::string_view runtime) {
    if (runtime == "claude") return "Claude Code";
    if (runtime == "codex") return "Codex";
    return capitalized(runtime);
}

}  // namespace tolvane
