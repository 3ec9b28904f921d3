/*
 * Turns a model choice into command flags, config keys and JSON, and reads it back from JSON.
 * flags writes out a whole choice, while changedFlags writes only the difference from an earlier
 * one. parse leads into fromJSON and jsonText into toJSON, so text and JSON values share the same
 * four keys.
 */
#include "Tolvane/Model/ModelSelection.h"

#include "Tolvane/Model/JSONValue.h"

namespace tolvane {

std::vector<std::string> ModelSelection::flags() const {
    std::vector<std::string> out;
    // A provider without a model gives no flag here, unlike in changedFlags, where it is compared
    // by itself.
    if (!model.empty()) {
        // The provider travels with the model, an empty one included.
        out.insert(out.end(), {"--model", model, "--provider", provider});
    }
    if (!effort.empty()) out.insert(out.end(), {"--effort", effort});
    if (!context.empty()) out.insert(out.end(), {"--ctx-limit", context});
    return out;
}

std::vector<std::string> ModelSelection::changedFlags(const ModelSelection& previous) const {
    std::vector<std::string> out;
    // A change back to the runtime's own provider is sent as an empty argument.
    if (provider != previous.provider) out.insert(out.end(), {"--provider", provider});
    // A cleared model, effort or context gives no flag; only the provider can be sent empty. From
    // model "a", provider "p" to both empty, the result is just --provider and an empty argument.
    if (model != previous.model && !model.empty()) out.insert(out.end(), {"--model", model});
    if (effort != previous.effort && !effort.empty()) out.insert(out.end(), {"--effort", effort});
    if (context != previous.context && !context.empty()) out.insert(out.end(), {"--ctx-limit", context});
    return out;
}

std::string ModelSelection::configKey(std::string_view runtime, std::string_view role, std::string_view field) {
    // The context limit is kept per runtime, so `role` plays no part in this key.
    if (field == "context") return "context." + std::string(runtime) + ".limit_pct";
    return "models." + std::string(runtime) + "." + std::string(role) + "." + std::string(field);
}

nlohmann::json ModelSelection::toJSON() const {
    return {{"model", model}, {"effort", effort}, {"context", context}, {"provider", provider}};
}

std::string ModelSelection::jsonText() const { return dumpJSON(toJSON()); }

std::optional<ModelSelection> ModelSelection::parse(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which must be
    // checked before use.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return fromJSON(json);
}

std::optional<ModelSelection> ModelSelection::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto text = [&](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The values are matched by position, so their order must follow the fields as declared:
    // model, effort, context, provider.
    return ModelSelection{text("model"), text("effort"), text("context"), text("provider")};
}

std::string ModelApply::label(std::string_view value) {
    for (const Option& option : options)
        if (option.value == value) return std::string(option.label);
    return std::string(value);
}

}  // namespace tolvane
