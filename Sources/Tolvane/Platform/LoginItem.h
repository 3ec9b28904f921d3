#pragma once

// Opening at login: an XDG autostart entry for this copy of the application, written
// atomically into $XDG_CONFIG_HOME/autostart and removed when turned off.

#include <expected>
#include <string>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane::LoginItem {

// The autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::string folder(const Environment& env);
// The entry's path for an application id.
std::string file(const Environment& env, const std::string& appID);
// The entry's text: the executable quoted for the Exec key.
std::string entry(const std::string& executable);
// The Exec key's quoting of one argument.
std::string quoteExec(const std::string& argument);

bool enabled(const Environment& env, const std::string& appID);
// Writes or removes the entry; the error names what failed.
std::expected<void, std::string> set(const Environment& env, const std::string& appID, const std::string& executable,
                                     bool on);

}  // namespace tolvane::LoginItem
