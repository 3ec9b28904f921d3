#pragma once

// A model choice of a session (model, effort, context window, provider) and the backend flags
// it turns into; every empty part stands for the backend's default.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct ModelSelection {
    std::string model;
    std::string effort;
    std::string context;
    std::string provider;

    bool operator==(const ModelSelection&) const = default;
    bool empty() const { return model.empty() && effort.empty() && context.empty() && provider.empty(); }

    // "--model" M "--provider" P (when a model is set), "--effort" E, "--ctx-limit" C.
    std::vector<std::string> flags() const;
    // The flags of the parts that differ from `previous`, in the order provider, model, effort,
    // context; the provider whenever it differs, the others only with a non-empty new value.
    std::vector<std::string> changedFlags(const ModelSelection& previous) const;

    // Always all four keys, as strings.
    nlohmann::json toJSON() const;
    std::string jsonText() const;
    // The value must be an object; a missing or non-string key reads as empty.
    static std::optional<ModelSelection> fromJSON(const nlohmann::json& json);
    static std::optional<ModelSelection> parse(std::string_view text);
};

}  // namespace tolvane
