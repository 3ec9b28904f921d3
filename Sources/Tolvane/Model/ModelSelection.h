#pragma once

// The operator's choice of model, effort, context limit and provider, and its command flags.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// Four texts; the empty text means "no choice". Never trimmed or parsed here.
struct ModelSelection {
    std::string model;
    std::string effort;
    std::string context;
    std::string provider;

    bool operator==(const ModelSelection&) const = default;
    bool empty() const { return model.empty() && effort.empty() && context.empty() && provider.empty(); }

    // The options of every chosen field: --model M --provider P, --effort E, --ctx-limit C.
    std::vector<std::string> flags() const;
    // The options of the fields that differ from `previous`, the provider first.
    std::vector<std::string> changedFlags(const ModelSelection& previous) const;

    // "context.<runtime>.limit_pct" for the field "context", else "models.<runtime>.<role>.<field>".
    static std::string configKey(std::string_view runtime, std::string_view role, std::string_view field);

    // All four keys, empty strings included.
    nlohmann::json toJSON() const;
    // Each key on its own: a missing or non-string value gives the empty text. Fails only
    // when the input is not an object.
    static std::optional<ModelSelection> fromJSON(const nlohmann::json& json);
    std::string jsonText() const;
    static std::optional<ModelSelection> parse(std::string_view text);
};

// When a model change of a running unit takes effect.
namespace ModelApply {

struct Option {
    std::string_view value;  // the word after "--apply"
    std::string_view label;
};

inline constexpr Option options[] = {
    {"idle", "At next idle"},
    {"next-restart", "At next restart"},
    {"now", "Now"},
};

// The label of a timing; any other text comes back unchanged.
std::string label(std::string_view value);

}  // namespace ModelApply

}  // namespace tolvane
