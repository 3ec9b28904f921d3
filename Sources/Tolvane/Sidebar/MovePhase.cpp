/*
 * Maps a phase name to its display word by a linear search of a small fixed table, with fallbacks
 * for an absent or unlisted phase.
 */
#include "Tolvane/Sidebar/MovePhase.h"

#include <array>
#include <string_view>
#include <utility>

namespace tolvane::MovePhase {

std::string label(const std::optional<std::string>& phase) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> words = {{
        {"quiesce", "waiting for idle"},
        {"freeze", "stopping"},
        {"snapshot", "packing"},
        {"transfer", "copying"},
        {"prepare", "rebuilding"},
        {"start", "starting"},
        {"verify", "verifying"},
        {"go", "handing over"},
        {"release", "cleaning up"},
    }};
    if (!phase) return "moving";
    for (const auto& [name, word] : words) {
        // The match is exact and case-sensitive, so "Freeze" isn't found and is returned
        // unchanged.
        if (*phase == name) return std::string(word);
    }
    return *phase;
}

}  // namespace tolvane::MovePhase
