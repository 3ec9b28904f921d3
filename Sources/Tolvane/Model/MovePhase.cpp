#include "Tolvane/Model/MovePhase.h"

#include <map>

namespace tolvane::MovePhase {

std::string label(const std::optional<std::string>& phase) {
    static const std::map<std::string, std::string> words{
        {"quiesce", "waiting for idle"}, {"freeze", "stopping"},   {"snapshot", "packing"},
        {"transfer", "copying"},         {"prepare", "rebuilding"}, {"start", "starting"},
        {"verify", "verifying"},         {"go", "handing over"},   {"release", "cleaning up"},
    };
    if (!phase) return "moving";
    const auto it = words.find(*phase);
    return it == words.end() ? *phase : it->second;
}

std::string explanation(const MoveRecord& move) {
    if (move.state == "frozen")
        return "Not running anywhere. Work is safe on " + move.from.value_or("source") + ". " +
               move.to.value_or("Destination") + " can't be reached to confirm it stopped.";
    if (move.state == "release_pending")
        return "Running on " + move.to.value_or("destination") + ". Cleanup on " + move.from.value_or("source") +
               " didn't finish.";
    // Every other state ends here, an absent one included, so call this only for moves that need
    // attention. The recorded failed phase wins over the current one: failed "transfer" with phase
    // "release" reads "Move failed at transfer".
    return "Move failed at " + move.failed_phase.value_or(move.phase.value_or("unknown")) + ": " +
           move.error.value_or("see details") + ". Still on " + move.from.value_or("source") + ", work intact.";
}

}  // namespace tolvane::MovePhase
