#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane::ChildProcess {

// What a child gets. A descriptor of -1 means: standard input from the null device;
// standard output or error inherited from this process.
struct Spawn {
    std::string executable;
    std::vector<std::string> args;   // without argv[0], which is `executable`
    std::optional<Environment> env;  // absent: this process's environment
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    bool ownProcessGroup = false;  // so a time-out can end the whole group
};

// Starts the child with every signal disposition back at its default and no signal
// blocked (this process ignores SIGPIPE; tmux, sh and Python must not inherit that).
// The error is the errno of the failed start.
std::expected<pid_t, int> start(const Spawn& spawn);

// Turns a waitpid status into the termination status: the exit status, or the signal
// number for a process that a signal ended.
int terminationStatus(int waitStatus);

// Blocks until the child ends and returns its termination status (EINTR is retried).
int wait(pid_t pid);

// Reaps the child on a background thread, so a process nobody waits for never lingers
// as a zombie.
void reapInBackground(pid_t pid);

// The system's description of an errno value, independent of the locale.
std::string describe(int error);

}  // namespace tolvane::ChildProcess
