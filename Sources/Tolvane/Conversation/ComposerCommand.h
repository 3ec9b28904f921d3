#pragma once

// The slash commands of a unit's runtime: the record, the reply page of `unit-commands`, the
// sample list of mock mode and the two matching rules of the composer.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct ComposerCommand {
    std::string name;  // without the slash
    std::string description;
    std::string argument_hint;
    std::string source = "built-in";
    std::string group = "builtin";         // "builtin", "skill", anything else: custom
    std::string behavior = "unsupported";  // "send" (and unknown values), "terminal", "unsupported"
    std::string invocation;                // replaces the slash and the name when sent

    const std::string& id() const { return name; }
    bool operator==(const ComposerCommand&) const = default;

    // Every field on its own: a missing or mistyped one takes its default. Only a value that is
    // not an object fails.
    static std::optional<ComposerCommand> decode(const nlohmann::json& json);
    // The 25 samples that mock mode lists.
    static const std::vector<ComposerCommand>& examples();
};

// The data of the `unit-commands` reply.
struct ComposerCommandPage {
    std::optional<std::vector<ComposerCommand>> commands;
    std::optional<bool> mid_message;

    static std::optional<ComposerCommandPage> decode(const nlohmann::json& json);
};

namespace ComposerMatch {
// The popup's list for what follows the slash: exact, then prefix, then in-order letters;
// the backend order within each rank.
std::vector<ComposerCommand> filter(const std::vector<ComposerCommand>& commands, std::string_view query);
// The command a draft invokes: "/" and a name up to the first whitespace, compared exactly.
std::optional<ComposerCommand> command(std::string_view text, const std::vector<ComposerCommand>& commands);
}  // namespace ComposerMatch

}  // namespace tolvane
