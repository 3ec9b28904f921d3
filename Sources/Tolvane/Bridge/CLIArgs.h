#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane {

struct Envelope;

namespace CLIArgs {

// Options whose following word is their value.
inline constexpr std::array<std::string_view, 36> valueOptions = {
    "--host",   "--session",     "--around",   "--limit",     "--tail",      "--before",  "--full",  "--text",
    "--prompt", "--cwd",         "--model",    "--effort",    "--ctx-limit", "--runtime", "--role",  "--tier",
    "--apply",  "--fingerprint", "--as",       "--wait",      "--to",        "--when",    "--leave", "--ssh",
    "--label",  "--permissions", "--confirm",  "--dest-down", "--note",      "--attempt", "--code",  "--provider",
    "--name",   "--base-url",    "--wire-api", "--header",
};

bool takesValue(std::string_view word);

// The argument vector handed to the tool: option values that look like options are
// joined to their option with "=", "--host" and "--json" appended when absent, and
// everything from "--" on passed through untouched.
std::vector<std::string> full(const std::vector<std::string>& words, const std::optional<std::string>& host);

// The child environment: identity of the caller set, tmux and unit identity removed,
// the search path completed.
Environment environment(const Environment& base);

// The default time limit of a command in seconds.
double timeout(const std::vector<std::string>& words);

// The short label naming the command in messages: up to two words before any option.
std::string command(const std::vector<std::string>& words);

// The reply envelope in a tool's standard output: the last line that decodes as an
// envelope and carries "ok". Nothing when there is none.
std::optional<Envelope> envelope(std::string_view out);

}  // namespace CLIArgs
}  // namespace tolvane
