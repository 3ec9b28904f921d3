#pragma once

// The new-session form, the stored new-session draft and the reply of a start: plain values
// with their strict JSON forms.

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

struct CreateState {
    std::string kind = "agent";
    std::string name;
    std::string host = "local";
    std::string runtime;
    std::string cwd;
    std::string prompt;
    bool worktree = false;
    std::string role;
    std::string ref;
    std::string tier;
    std::set<std::string> flags;
    std::vector<std::string> command;
    ModelSelection model;

    bool operator==(const CreateState&) const = default;

    nlohmann::json toJSON() const;
    // Every one of the thirteen keys is required with its own type; anything else fails.
    static std::optional<CreateState> fromJSON(const nlohmann::json& json);
};

struct NewSessionDraft {
    CreateState state;
    std::string text;
    bool folderExplicit = false;

    bool operator==(const NewSessionDraft&) const = default;

    std::string jsonText() const;
    static std::optional<NewSessionDraft> parse(std::string_view text);
};

// The `data` of a reply to `start`, `lane` or `show`. A unit that does not read leaves the
// result without one; `data` that is not an object gives no result.
struct StartSessionResult {
    std::optional<Unit> unit;

    static std::optional<StartSessionResult> from(const JSONValue& data);
    static std::optional<StartSessionResult> from(const Envelope& envelope);
};

// "Claude Code" for "claude", "Codex" for "codex", any other runtime capitalised word by word.
std::string runtimeDisplayName(std::string_view runtime);
// Each blank-separated word with its first letter upper case and the rest lower case.
std::string capitalized(std::string_view text);

}  // namespace tolvane
