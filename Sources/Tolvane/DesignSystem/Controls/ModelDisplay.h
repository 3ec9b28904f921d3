#pragma once

// The display record of a model id, as far as menus and popup buttons use it.

#include <QString>
#include <optional>

namespace tolvane {

struct ModelDisplay {
    QString name;
    QString providerName;
    std::optional<QString> brand;  // chooses the provider logo ("openai", "anthropic")
    QString identifier;

    // "Provider · Name", a line break and "Model ID: id"; the name alone without an id.
    QString help() const {
        if (identifier.isEmpty()) return name;
        return providerName + QStringLiteral(" \u00B7 ") + name + QStringLiteral("\nModel ID: ") + identifier;
    }
};

}  // namespace tolvane
