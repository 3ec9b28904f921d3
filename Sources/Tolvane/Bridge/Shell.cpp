/*
 * Runs short-lived child processes to their end and collects their output, next to small helpers
 * for search paths, quoting and the home folder. Both runSync overloads and the awaited run end up
 * in runUntil, one poll loop that feeds input, drains both outputs and watches for exit,
 * cancellation and the time limit. Awaited runs go through the pool and are counted in a RunBatch,
 * whose token endRuns uses to stop them. The child must stay unreaped until the last signal to its
 * group has been sent, so release comes last on each way out after a successful start.
 */
#include "Tolvane/Bridge/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "Tolvane/Bridge/ChildProcess.h"
#include "Tolvane/Bridge/ShellCancel.h"

extern char** environ;

namespace tolvane::Shell {

namespace {

constexpr std::string_view builtInPath = "/usr/bin:/bin:/usr/sbin:/sbin";
constexpr std::array<std::string_view, 2> frontFolders = {"/opt/homebrew/bin", "/usr/local/bin"};
constexpr size_t chunk = 65536;
// Bounds one pass to 64 reads of 65536 bytes, 4 MiB per stream, so a child that never stops
// writing cannot keep the loop from its exit, cancel and deadline checks.
constexpr int readsPerPass = 64;

bool isSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
}

// Empty parts are dropped: "/a::/b" gives "/a" and "/b", and an empty text gives no parts. The
// loop ends because start moves past the text's size after the last part.
std::vector<std::string> splitNonEmpty(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

using Clock = std::chrono::steady_clock;

double secondsUntil(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Resetting to -1 makes a second call do nothing, which the clean-up in runUntil relies on.
// Without it a later close could hit an unrelated descriptor that had been given the same number.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string repairUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

ShellResult cancelledResult(std::string out) { return {cancelledStatus, std::move(out), "cancelled", false}; }

// The child, its pidfd (when the kernel gives one) and whether it has ended. An ended child
// stays a zombie until the run is done with its process group: while it is not reaped its
// pid, and so the group's number, cannot be given to anyone else, so a signal to the group
// never reaches a stranger.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    bool ended = false;
    int status = 0;

    // Notes whether the child has ended, without reaping it.
    bool poll() {
        if (ended) return true;
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 while the child is still running and then leaves
        // si_pid at the zero set above, so only the pid comparison tells the two apart. WNOWAIT is
        // what keeps the zombie.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            ended = true;
            // The exit status, or the number of the signal that ended it.
            status = info.si_status;
        }
        return ended;
    }

    // Waits up to `seconds` for the child to end.
    bool waitFor(double seconds) {
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // The child is checked before the clock, so even a wait of zero seconds notices one that
        // has already ended.
        while (!poll()) {
            double left = secondsUntil(deadline);
            if (left <= 0) return false;
            // A pidfd wakes the poll on exit, so the sleep can cover all the time left; without
            // one the naps are 10 ms. Rounding up turns 0.0004 s into 1 ms instead of a busy loop
            // of zero waits.
            int ms = static_cast<int>(std::ceil(std::min(left, pidfd >= 0 ? left : 0.01) * 1000));
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, ms);
            } else {
                ::poll(nullptr, 0, ms);
            }
        }
        return true;
    }

    // Once no more signals go to the group: reaps the child now when it has ended, else on a
    // thread of its own.
    void release() {
        // An ended child is a zombie, so reaping it takes no time. One that outlasted the wait
        // after SIGKILL would block this thread, hence the background reaper.
        if (ended) {
            ChildProcess::wait(pid);
        } else {
            ChildProcess::reapInBackground(pid);
        }
        if (pidfd >= 0) ::close(pidfd);
        pidfd = -1;
    }
};

}  // namespace

// A front folder already listed keeps its place: "/usr/local/bin:/bin" becomes
// "/opt/homebrew/bin:/usr/local/bin:/bin". A value that is present but empty does not fall back to
// the built-in path and yields the two front folders alone.
std::string path(const std::optional<std::string>& value) {
    const std::string source = value ? *value : std::string(builtInPath);
    const auto entries = splitNonEmpty(source, ':');
    std::vector<std::string> result;
    for (auto folder : frontFolders) {
        if (std::find(entries.begin(), entries.end(), folder) == entries.end()) {
            result.emplace_back(folder);
        }
    }
    result.insert(result.end(), entries.begin(), entries.end());
    std::string joined;
    for (size_t i = 0; i < result.size(); ++i) {
        if (i) joined += ':';
        joined += result[i];
    }
    return joined;
}

// An empty word becomes '' so that it still counts as an argument.
std::string q(std::string_view word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), isSafe)) return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quoting reopened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string join(const std::vector<std::string>& words) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) joined += ' ';
        joined += q(words[i]);
    }
    return joined;
}

std::string homeDirectory() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string expandTilde(const std::string& text) {
    if (text == "~") return homeDirectory();
    // Dropping only the tilde keeps the slash, so "~/a" becomes the home folder plus "/a". A form
    // such as "~name" is returned unchanged.
    if (text.starts_with("~/")) return homeDirectory() + text.substr(1);
    return text;
}

void ignoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string timeoutMessage(double limit) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), limit);
    std::string number(buffer.data(), ec == std::errc() ? end : buffer.data());
    // to_chars writes 30.0 as "30", which gains ".0" here, while 2.5 stays as it is. The letters
    // in the set leave exponent forms, "inf" and "nan" alone.
    if (number.find_first_of(".eEn") == std::string::npos) number += ".0";
    return "timed out after " + number + " s";
}

namespace {

// Each pass writes some input, drains the outputs, checks for exit, then cancellation, then the
// deadline, and sleeps in poll until something changes. A null cancel means that nothing but the
// child's end or the time limit stops the run.
ShellResult runUntil(const std::string& executable, const std::vector<std::string>& args,
                     const std::optional<Environment>& env, double timeout, const std::optional<std::string>& input,
                     const ShellGraces& graces, const ShellCancel* cancel) {
    ignoreSigpipe();
    if (cancel && cancel->cancelled()) return cancelledResult({});

    // Index 0: standard output, 1: standard error.
    int readEnds[2] = {-1, -1};
    int writeEnds[2] = {-1, -1};
    int inRead = -1;
    int inWrite = -1;
    auto closeAll = [&] {
        for (int i = 0; i < 2; ++i) {
            closeFd(readEnds[i]);
            closeFd(writeEnds[i]);
        }
        closeFd(inRead);
        closeFd(inWrite);
    };
    // The error arrives by value, read from errno before closeAll runs, since close may overwrite
    // errno.
    auto startFailure = [&](int error) {
        closeAll();
        return ShellResult{-1, {}, ChildProcess::describe(error), false};
    };

    for (int i = 0; i < 2; ++i) {
        int fds[2];
        // Close-on-exec is set as the pipe is made, so a child started at the same moment on
        // another thread cannot inherit these ends. A stray copy of a write end would hold back
        // end of file here.
        if (pipe2(fds, O_CLOEXEC) != 0) return startFailure(errno);
        readEnds[i] = fds[0];
        writeEnds[i] = fds[1];
    }
    if (input) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return startFailure(errno);
        inRead = fds[0];
        inWrite = fds[1];
    }

    ChildProcess::Spawn spawn{executable, args, env, inRead, writeEnds[0], writeEnds[1], true};
    auto started = ChildProcess::start(spawn);
    if (!started) return startFailure(started.error());

    Child child;
    child.pid = *started;
    child.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
    // The parent must drop its copies of the child's ends. While it held a write end, the outputs
    // would never reach end of file; while it held the input's read end, writing to a vanished
    // reader would not fail with EPIPE.
    closeFd(writeEnds[0]);
    closeFd(writeEnds[1]);
    closeFd(inRead);
    for (int fd : readEnds) fcntl(fd, F_SETFL, O_NONBLOCK);
    // A child that does not read its input would otherwise block the write below, and its output
    // would no longer be drained.
    if (inWrite >= 0) fcntl(inWrite, F_SETFL, fcntl(inWrite, F_GETFL) | O_NONBLOCK);

    // The conditional yields a string of its own, and binding it to a const reference keeps it
    // alive until the function returns.
    const std::string& in = input ? *input : std::string();
    size_t written = 0;
    bool writing = inWrite >= 0;
    std::string buffers[2];
    bool eof[2] = {false, false};
    std::vector<char> scratch(chunk);
    bool exited = false;
    std::optional<Clock::time_point> exitedAt;
    // A limit that is not finite counts as 1e9 seconds. The clamp keeps the conversion to clock
    // ticks in range: in nanoseconds that is 1e18, below the 64-bit maximum of about 9.2e18.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                             std::isfinite(timeout) ? std::clamp(timeout, -1e9, 1e9) : 1e9));

    // Once the child has started, each return goes through here. No signal may be sent to the
    // group after release, because the pid can then be reused.
    auto finish = [&](ShellResult result) {
        closeAll();
        child.release();
        return result;
    };

    for (;;) {
        if (writing) {
            if (written < in.size()) {
                size_t n = std::min(chunk, in.size() - written);
                ssize_t r = ::write(inWrite, in.data() + written, n);
                if (r > 0) {
                    written += static_cast<size_t>(r);
                } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
                    // A failure such as EPIPE only ends the feeding; the child may still produce a
                    // useful answer, so the run goes on.
                    closeFd(inWrite);
                    writing = false;
                }
            }
            if (writing && written >= in.size()) {
                // Closing is the child's end of file; a program that reads to the end would
                // otherwise wait until the time limit. Input that is present but empty is closed
                // on the first pass.
                closeFd(inWrite);
                writing = false;
            }
        }

        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < readsPerPass && !eof[i]; ++k) {
                ssize_t r = ::read(readEnds[i], scratch.data(), scratch.size());
                if (r > 0) {
                    buffers[i].append(scratch.data(), static_cast<size_t>(r));
                } else if (r == 0) {
                    eof[i] = true;
                } else if (errno == EAGAIN || errno == EINTR) {
                    break;
                } else {
                    eof[i] = true;
                }
            }
        }

        if (!exited && child.poll()) {
            exited = true;
            exitedAt = Clock::now();
        }
        // An exit alone is not enough: output written just before it may still be in the pipes, so
        // both must reach end of file first.
        if (exited && eof[0] && eof[1]) {
            return finish({child.status, std::move(buffers[0]), repairUtf8(buffers[1]), false});
        }
        // secondsUntil is negative for a past moment: with a grace of 1.0, this holds once it
        // reaches -1.0, one second after the exit was noticed.
        if (exited && secondsUntil(*exitedAt) <= -graces.exitedOutput) {
            // The command is over; whoever still holds its pipes is not part of its answer.
            return finish({child.status, std::move(buffers[0]), repairUtf8(buffers[1]), false});
        }

        // Checked after the normal endings, so a command that has already finished reports its own
        // result even when cancelled in the same pass.
        if (cancel && cancel->cancelled()) {
            // Whoever asked is gone: end the whole group now rather than wait for the limit.
            ::kill(-child.pid, SIGKILL);
            child.waitFor(graces.kill);
            return finish(cancelledResult(std::move(buffers[0])));
        }

        double remaining = secondsUntil(deadline);
        if (remaining <= 0) {
            // End the whole process group: a grandchild holding our pipes goes too.
            if (!exited) {
                ::kill(-child.pid, SIGTERM);
                if (!child.waitFor(graces.term)) {
                    ::kill(-child.pid, SIGKILL);
                    child.waitFor(graces.kill);
                }
            } else {
                ::kill(-child.pid, SIGKILL);
            }
            // Output read so far is kept, while the message takes the place of whatever the child
            // wrote to standard error.
            return finish({-2, std::move(buffers[0]), timeoutMessage(timeout), true});
        }
        // After the exit, sleep no longer than the rest of the output grace: 0.3 s after it, 1.0 -
        // 0.3 leaves 0.7 s.
        if (exited) remaining = std::min(remaining, graces.exitedOutput + secondsUntil(*exitedAt));
        remaining = std::max(remaining, 0.0);

        // Five slots cover the most that can be watched at once: the cancel token, two outputs,
        // the input and the pidfd.
        pollfd fds[5];
        nfds_t count = 0;
        if (cancel && cancel->fd() >= 0) fds[count++] = {cancel->fd(), POLLIN, 0};
        for (int i = 0; i < 2; ++i) {
            // A stream at end of file is left out, since its hang-up would make poll return at
            // once each time. The pidfd of an exited child is dropped below for the same reason.
            if (!eof[i]) fds[count++] = {readEnds[i], POLLIN, 0};
        }
        if (writing) fds[count++] = {inWrite, POLLOUT, 0};
        if (!exited && child.pidfd >= 0) fds[count++] = {child.pidfd, POLLIN, 0};
        // Without a pidfd the exit is only noticed between naps, so keep them short.
        double nap = child.pidfd >= 0 || exited ? remaining : std::min(remaining, 0.05);
        ::poll(fds, count, static_cast<int>(std::ceil(nap * 1000)));
    }
}

}  // namespace

ShellResult runSync(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<Environment>& env, double timeout, const std::optional<std::string>& input,
                    const ShellGraces& graces) {
    return runUntil(executable, args, env, timeout, input, graces, nullptr);
}

ShellResult runSync(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<Environment>& env, double timeout, const std::optional<std::string>& input,
                    const ShellGraces& graces, const ShellCancel& cancel) {
    return runUntil(executable, args, env, timeout, input, graces, &cancel);
}

namespace {

// The runs of `run` started since the last `endRuns`, and the token that stops them.
struct RunBatch {
    ShellCancel cancel;
    int active = 0;  // guarded by RunRegistry::mutex
};

// The mutex guards both the current pointer and the count in each batch, including batches that
// are no longer current.
struct RunRegistry {
    std::mutex mutex;
    std::condition_variable ended;
    std::shared_ptr<RunBatch> current = std::make_shared<RunBatch>();
};

// Never destroyed: pool threads may still report to it while static objects go at exit.
RunRegistry& runRegistry() {
    static auto* registry = new RunRegistry;
    return *registry;
}

// Counting and picking the batch happen under one lock, so endRuns cannot swap batches in between
// and miss this run.
std::shared_ptr<RunBatch> joinRunBatch() {
    RunRegistry& registry = runRegistry();
    std::lock_guard lock(registry.mutex);
    ++registry.current->active;
    return registry.current;
}

void leaveRunBatch(RunBatch& batch) {
    RunRegistry& registry = runRegistry();
    {
        // Lowering the count under the mutex keeps endRuns from missing the wake-up between
        // testing the count and going to sleep.
        std::lock_guard lock(registry.mutex);
        --batch.active;
    }
    registry.ended.notify_all();
}

std::chrono::duration<double> runWaitFor(double value) { return std::chrono::duration<double>(std::max(value, 0.0)); }

}  // namespace

bool endRuns(double grace) {
    RunRegistry& registry = runRegistry();
    std::unique_lock lock(registry.mutex);
    // Runs that start from here on join the new batch, so neither the wait nor the cancel below
    // concerns them.
    std::shared_ptr<RunBatch> batch = std::exchange(registry.current, std::make_shared<RunBatch>());
    auto done = [&batch] { return batch->active == 0; };
    if (registry.ended.wait_for(lock, runWaitFor(grace), done)) return true;
    // Runs still queued on the pool see the token when their turn comes and return without
    // starting a child.
    batch->cancel.cancel();
    // A cancelled run kills its child and waits at most the kill grace to reap it.
    const ShellGraces graces;
    // The extra half second leaves room for the runs to return. With a grace of 2 s and the
    // default kill grace of 1 s, the whole call waits about 3.5 s at most.
    return registry.ended.wait_for(lock, runWaitFor(graces.kill + 0.5), done);
}

QThreadPool& pool() {
    static QThreadPool threads;
    static std::once_flag once;
    // Four cores still give 8 threads, and sixteen give 16.
    std::call_once(once, [] { threads.setMaxThreadCount(std::max(8, QThread::idealThreadCount())); });
    return threads;
}

// Arguments are taken by value because the coroutine outlives the call that started it. The work
// holds its own reference to the batch, so the token stays valid after endRuns has replaced the
// current one.
QCoro::Task<ShellResult> run(std::string executable, std::vector<std::string> args, std::optional<Environment> env,
                             double timeout, std::optional<std::string> input) {
    // Joined here, not on the pool: a run still queued there when quitting begins is ended too.
    std::shared_ptr<RunBatch> batch = joinRunBatch();
    // A named local: g++ 12 destroys lambda temporaries inside a co_await expression twice.
    std::function<ShellResult()> work = [executable = std::move(executable), args = std::move(args),
                                         env = std::move(env), timeout, input = std::move(input), batch] {
        ShellResult result = runUntil(executable, args, env, timeout, input, {}, &batch->cancel);
        leaveRunBatch(*batch);
        return result;
    };
    co_return co_await onPool<ShellResult>(std::move(work));
}

}  // namespace tolvane::Shell
