#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane {

// Where the backend tool may live, in the order it is looked for.
namespace CLILocator {

// TOLVANE_CLI, then the stored override (blank-trimmed), then the backend home's
// bin/tolvane; "~" expanded. Never empty; not tested for existence.
std::vector<std::string> candidates(const Environment& env, const std::optional<std::string>& override);

// The first candidate that is an executable regular file; absent when none is.
std::optional<std::string> firstExecutable(const std::vector<std::string>& candidates);

// Text with spaces, tabs and the other Unicode space separators removed from both ends;
// line breaks stay.
std::string trimBlanks(const std::string& text);

}  // namespace CLILocator

namespace TolvanePaths {

// The backend home: TOLVANE_HOME ("~" expanded) when set and not empty, else ~/.tolvane.
std::string home(const Environment& env);

// The application's own support folder, $XDG_DATA_HOME/Tolvane (~/.local/share/Tolvane by
// default). Not created here.
std::string support();

}  // namespace TolvanePaths

// Whether `path` is a regular file this process may execute.
bool isExecutableFile(const std::string& path);

}  // namespace tolvane
