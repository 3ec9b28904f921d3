#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

// The outcome of one short-lived child process.
struct ShellResult {
    std::int32_t status = 0;  // exit status; -1: start failed; -2: time limit passed
    std::string out;          // standard output, raw bytes
    std::string err;          // standard error as UTF-8 (invalid sequences repaired)
    bool timedOut = false;

    bool operator==(const ShellResult&) const = default;
};

// How long a run waits around its child beyond the time limit. The defaults are the
// production values; tests shorten them.
struct ShellGraces {
    double term = 0.5;  // after SIGTERM to the process group, before SIGKILL
    double kill = 1.0;  // after SIGKILL
    // After the child exited while someone (a daemonised grandchild) still holds its
    // output open: stop reading and report what was read rather than waiting for the
    // deadline and turning a finished command into a time-out.
    double exitedOutput = 1.0;
};

namespace Shell {

// Search path of a child: the given PATH value (the built-in path when absent), with
// /opt/homebrew/bin and /usr/local/bin put in front when missing.
std::string path(const std::optional<std::string>& value);

// One word quoted for a POSIX shell; words of safe characters stay bare.
std::string q(std::string_view word);

// Every word quoted by q, joined with single spaces.
std::string join(const std::vector<std::string>& words);

// The user's home folder: HOME when set, else the password database.
std::string homeDirectory();

// `text` with a leading "~" (alone or before "/") replaced by the user's home folder.
std::string expandTilde(const std::string& text);

// Ignores SIGPIPE for the whole process, once. A write to a pipe whose reader went away
// must fail with EPIPE, not end the application. Children get the default back.
void ignoreSigpipe();

// Runs `executable` (a path, not searched in PATH) to its end or its time limit, draining
// both output pipes without ever blocking on one. `env` absent: the process environment;
// `input` absent: standard input is the null device. Never throws.
ShellResult runSync(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<Environment>& env, double timeout, const std::optional<std::string>& input,
                    const ShellGraces& graces = {});

// runSync on the child-process pool, awaited without blocking the calling thread. The
// calling thread needs a running event loop. Only `endRuns` stops it before its end.
QCoro::Task<ShellResult> run(std::string executable, std::vector<std::string> args, std::optional<Environment> env,
                             double timeout, std::optional<std::string> input);

// Ends every run of `run` started so far, for quitting: each gets `grace` seconds to finish
// on its own, then its child's process group is killed and it returns cancelled. Blocks
// until all of them have returned, at most about `grace` plus the kill grace; true when they
// did. Runs started afterwards are not touched.
bool endRuns(double grace);

// The dedicated pool that child processes are run and waited on: at least 8 threads
// whatever the core count, so four gated runs plus probes never starve.
QThreadPool& pool();

// Runs `work` on the child-process pool and resumes the caller with its result.
template <class T>
QCoro::Task<T> onPool(std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool().start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await future;
}

// The time-out message: "timed out after 30.0 s".
std::string timeoutMessage(double limit);

}  // namespace Shell
}  // namespace tolvane
