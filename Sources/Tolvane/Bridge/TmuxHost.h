#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane::TmuxHost {

// The windowless mode that owns the backend's tmux server: wait until no server answers
// on the socket, then run one in the foreground and end with its status.
struct Settings {
    Environment env;
    std::vector<std::string> tmuxCandidates = {"/opt/homebrew/bin/tmux", "/usr/local/bin/tmux", "/usr/bin/tmux"};
    double probeLimit = 5;
    // Between two probes while another server answers; by default 15 s on this thread.
    std::function<void()> pause;
};

// The first executable tmux of the candidates.
std::optional<std::string> findTmux(const std::vector<std::string>& candidates);

// "-L" and a socket name, or "-S" and a socket path; the error is the message to show.
std::expected<std::vector<std::string>, std::string> socketArguments(const Environment& env);

// Runs the mode and returns the exit status instead of ending the process. Messages go to
// standard error.
int serve(const Settings& settings);

// The process mode "--tmux-server": serve() with the process environment, then exit.
[[noreturn]] void runServer();

}  // namespace tolvane::TmuxHost
