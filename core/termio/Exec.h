#pragma once
// The child-process backend: the program's argument list, environment and
// working directory (decided by `init` before the io thread starts), and the
// pseudo-terminal and child once `start` has run on the io thread.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/EnvMap.h"
#include "os/Passwd.h"
#include "termio/Command.h"
#include "termio/TermioError.h"

namespace quorrel {

struct ExecOptions {
    std::optional<Command> command;  // none: the shell command "sh"
    EnvMap env;
    std::vector<std::pair<std::string, std::string>> envOverride;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> resourcesDir;
    std::string term = "xterm-quorrel";
    std::uint8_t integrationMode = 1;  // 0 none, 1 detect, 2 bash, 3 elvish, 4 fish, 5 nushell, 6 zsh
    std::uint8_t integrationFeatures = 1 | 4 | 32;
    std::optional<bool> cursorBlink;
    // Where the running executable is; unset: read from the system.
    std::optional<std::string> executablePath;
    // The process's own HOME (bash's HISTFILE); unset: read from the process.
    std::optional<std::string> processHome;
    // The account database, asked for the home directory when HOME is unset.
    passwd::Lookup passwdLookup = &::getpwuid_r;
};

struct ExecSize {
    std::uint32_t widthPx = 0;
    std::uint32_t heightPx = 0;
    std::uint16_t columns = 80;
    std::uint16_t rows = 24;
};

class Exec {
public:
    static std::expected<Exec, TermioError> init(ExecOptions options);

    Exec() = default;
    Exec(Exec&& o) noexcept { *this = std::move(o); }
    Exec& operator=(Exec&& o) noexcept;
    ~Exec();

    // Configuration.
    std::optional<std::string> cwd;
    std::optional<EnvMap> env;
    std::vector<std::string> argv;

    // Run time.
    int ptyMaster = -1;
    int ptySlave = -1;
    bool ptyOpen = false;
    std::optional<pid_t> pid;
    ExecSize size;

    // Opens the pseudo-terminal and starts the child. On failure nothing
    // stays open. Errors: OpenptyFailed, OutOfMemory, SystemResources,
    // Unexpected.
    std::expected<void, TermioError> startChild();

    // Ends the child and its process group: SIGHUP every 10 ms, SIGKILL after
    // about a second, until the child is reaped and nothing of its group runs
    // (a job that ignores the hang-up included). That runs on the process's
    // reaper thread: the call returns at once, with no status then; where the
    // reaper cannot be had it ends the child here and returns its wait status.
    std::optional<int> killCommand() noexcept;
};

// What the child writes to the terminal when its program could not be
// executed, built in `out` without allocating: it runs between fork and exec.
std::string_view execFailureText(int err, std::span<char> out) noexcept;

// The exit code of a wait status: the exit status, or 128 plus the signal.
std::uint32_t exitCodeOf(int status) noexcept;

}  // namespace quorrel
