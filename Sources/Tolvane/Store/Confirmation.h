#pragma once

// The two-press confirmation of commands that are hard to undo: the first press arms the
// command in the shell state and shows a toast; a second one within four seconds runs it.

#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace ShellActions {

inline constexpr double confirmWindow = 4.0;
// Arms the command, or runs `action` when the same command with the same key (the message
// unless given) was armed less than four seconds ago.
void confirm(ShortcutID id, TolvaneStore& store, ShellState& shell, const std::string& message, const std::string& verb,
             std::function<void()> action, std::optional<std::string> key = std::nullopt);
void confirm(ShortcutID id, TolvaneStore& store, const std::string& message, const std::string& verb,
             std::function<void()> action);
void disarm(TolvaneStore& store, ShellState& shell);
void disarm(TolvaneStore& store);

}  // namespace ShellActions

}  // namespace tolvane
