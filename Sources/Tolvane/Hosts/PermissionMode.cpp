/*
 * Maps permission modes to and from their names, supplies their display texts, and judges a change
 * of mode by comparing ranks. The ranks of the old and the new mode decide when a change is to
 * apply and whether it needs confirmation. PermissionChange then turns the choice into command
 * words.
 */
#include "Tolvane/Hosts/PermissionMode.h"

namespace tolvane {

// The match is exact, so "Auto" is not recognised; callers choose their own fallback for that.
std::optional<PermissionMode> permissionMode(std::string_view name) {
    if (name == "ask") return PermissionMode::ask;
    if (name == "auto") return PermissionMode::auto_;
    if (name == "unattended") return PermissionMode::unattended;
    return std::nullopt;
}

std::string_view rawValue(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "ask";
    case PermissionMode::auto_: return "auto";
    case PermissionMode::unattended: return "unattended";
    }
    return "ask";
}

namespace PermissionModes {

std::string label(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "Asks first";
    case PermissionMode::auto_: return "Auto-review";
    case PermissionMode::unattended: return "Full Access";
    }
    return {};
}

std::string description(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "Agents ask before running tools";
    case PermissionMode::auto_: return "The runtime approves routine actions, asks about risky ones";
    case PermissionMode::unattended: return "Any command, no sandbox, no questions";
    }
    return {};
}

std::string warning(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "Work may wait for you at permission prompts.";
    case PermissionMode::auto_: return "The reviewer can approve a command you would have refused.";
    case PermissionMode::unattended:
        return "Commands can delete files, expose secrets or change remote services. Use only on a machine you "
               "would let a stranger type on.";
    }
    return {};
}

// An absent or unrecognised name ranks 0.
int rank(const std::optional<std::string>& mode) {
    const auto known = mode ? permissionMode(*mode) : std::nullopt;
    return known ? rank(*known) : 0;
}

// Only a step down in rank applies at idle; an equal or higher rank waits for the next restart.
std::string apply(const std::optional<std::string>& from, PermissionMode to) {
    return rank(to) < rank(from) ? "idle" : "next-restart";
}

}  // namespace PermissionModes

namespace PermissionApply {

const std::vector<std::pair<std::string, std::string>>& options() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"idle", "At next idle"}, {"next-restart", "At next restart"}, {"now", "Now"}};
    return table;
}

// An id outside the table is returned as it is.
std::string label(const std::string& id) {
    for (const auto& [option, text] : options()) {
        if (option == id) return text;
    }
    return id;
}

}  // namespace PermissionApply

bool PermissionChange::needsConfirmation() const {
    return PermissionModes::rank(mode) > PermissionModes::rank(previous);
}

// Confirmation is passed on only for a real run, a mode other than ask and a typed name equal to
// the host: for unattended on "box", typing "box" confirms and "Box" does not.
CLICommands::Line PermissionChange::argv(bool dryRun) const {
    const bool confirm = !dryRun && mode != PermissionMode::ask && typed == host;
    return CLICommands::hostSetPermissions(host, std::string(rawValue(mode)), apply, dryRun, confirm);
}

}  // namespace tolvane
