/*
 * Finds a default row by runtime, then by role; the fallback covers roles only, so an unknown
 * runtime gives none, and the caller receives a copy.
 */
#include "Tolvane/Model/Models.h"

namespace tolvane {

std::optional<DefaultRow> row(const ModelsDefaults& defaults, std::string_view runtime, std::string_view role) {
    if (!defaults.runtimes) return std::nullopt;
    const auto rows = defaults.runtimes->find(std::string(runtime));
    if (rows == defaults.runtimes->end()) return std::nullopt;
    if (auto it = rows->second.find(std::string(role)); it != rows->second.end()) return it->second;
    if (auto it = rows->second.find("default"); it != rows->second.end()) return it->second;
    return std::nullopt;
}

}  // namespace tolvane
