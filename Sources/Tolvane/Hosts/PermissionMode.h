#pragma once

// The three permission modes of a host, when a change of mode takes effect, and one requested
// change with the command line that carries it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvane/Bridge/CLICommands.h"

namespace tolvane {

// Declared in rank order: a later mode grants the agents more.
enum class PermissionMode { ask, auto_, unattended };

inline constexpr PermissionMode allPermissionModes[] = {PermissionMode::ask, PermissionMode::auto_,
                                                        PermissionMode::unattended};

// None for any string that is not one of the three wire names.
std::optional<PermissionMode> permissionMode(std::string_view name);
std::string_view rawValue(PermissionMode mode);

namespace PermissionModes {
std::string label(PermissionMode mode);
std::string description(PermissionMode mode);
std::string warning(PermissionMode mode);
// The rank of a reported mode: absent or unknown counts as "ask".
int rank(const std::optional<std::string>& mode);
inline int rank(PermissionMode mode) { return int(mode); }
// The default "--apply" of a change: "idle" when it lowers the mode, else "next-restart".
std::string apply(const std::optional<std::string>& from, PermissionMode to);
}  // namespace PermissionModes

namespace PermissionApply {
// (id, label) in menu order; the id is the wire value of "--apply".
const std::vector<std::pair<std::string, std::string>>& options();
// The label of an id, or the id itself when it is not an option.
std::string label(const std::string& id);
}  // namespace PermissionApply

// One requested change of a host's mode.
struct PermissionChange {
    std::string host;
    PermissionMode mode = PermissionMode::ask;
    std::string apply = "next-restart";
    std::string typed;                    // the confirmation field's text
    std::optional<std::string> previous;  // the mode the host had, as reported
    bool operator==(const PermissionChange&) const = default;

    // Raising the mode needs the host id typed.
    bool needsConfirmation() const;
    // "host set HOST --permissions MODE --apply WHEN", then "--dry-run", or "--confirm"
    // "MODE HOST" when the host id was typed exactly for a mode above "ask".
    CLICommands::Line argv(bool dryRun) const;
    // Whether two changes ask the same thing of the backend (typing and previous aside).
    bool sameRequest(const PermissionChange& other) const {
        return host == other.host && mode == other.mode && apply == other.apply;
    }
};

}  // namespace tolvane
