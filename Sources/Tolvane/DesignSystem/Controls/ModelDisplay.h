#pragma once

// The display record of a model id: readable name, provider name, logo brand and tooltip.

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "Tolvane/Model/Models.h"

namespace tolvane {

struct ModelDisplay {
    QString name;
    QString providerName;
    std::optional<QString> brand;  // chooses the provider logo ("openai", "anthropic")
    QString identifier;

    // From a model id, its provider id (empty for the runtime's own models), the runtime and
    // the host's roster: the roster entry's label and provider name where it has them.
    static ModelDisplay make(std::string_view model, std::string_view provider, std::string_view runtime,
                             const std::vector<ModelEntry>& models);

    // A raw id as words: "gpt-9-2-lite" gives "GPT 9.2 Lite"; an id with no words gives
    // "Custom model".
    static QString readable(const QString& id);

    // "Provider · Name", a line break and "Model ID: id"; the name alone without an id.
    QString help() const {
        if (identifier.isEmpty()) return name;
        return providerName + QStringLiteral(" \u00B7 ") + name + QStringLiteral("\nModel ID: ") + identifier;
    }
};

}  // namespace tolvane
