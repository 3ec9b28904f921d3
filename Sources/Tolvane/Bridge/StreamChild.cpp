#include "Tolvane/Bridge/StreamChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <type_traits>

#include "Tolvane/Bridge/ChildProcess.h"

namespace tolvane {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Puts `fd` on `target` in the child; dup2 onto itself would leave close-on-exec set.
void placeFd(int fd, int target) {
    if (fd == target) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, target);
    }
}

// Starts the stream in its own process group, so stopping it reaches everything it started,
// and with a parent-death signal, so it ends with the application even after a crash.
// The error is the errno of the failed start.
std::expected<pid_t, int> spawnStream(const std::string& executable, const std::vector<std::string>& args,
                                      const Environment& env, int in, int out) {
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argStorage{executable};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    for (const auto& [key, value] : env) envStorage.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return std::unexpected(errno);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null);
        return std::unexpected(error);
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the application is already gone
        struct sigaction initial {};
        initial.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &initial, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        placeFd(in, 0);
        placeFd(out, 1);
        placeFd(null, 2);
        ::execve(executable.c_str(), argv.data(), envp.data());
        int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(null);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected(forkError);
    }
    // The report pipe closes on exec; bytes on it are the errno of a failed exec.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ChildProcess::wait(pid);
        return std::unexpected(error);
    }
    return pid;
}

// SIGTERM to the stream's group now; SIGKILL when it has not ended after `grace`; then reaped.
// The waiting happens on a thread of its own so the feed never blocks.
void terminateInBackground(pid_t pid, int pidfd, double grace) {
    if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
    std::thread([pid, pidfd, grace] {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace));
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
            } else {
                ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 20)));
            }
        }
        if (!ended) {
            // Still running, so its id (and its group's) is still ours to signal.
            if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
            ChildProcess::wait(pid);
        }
        if (pidfd >= 0) ::close(pidfd);
    }).detach();
}

// Notifiers may be let go from inside their own signal: delete them once it has returned.
template <class T>
void dispose(T*& object) {
    if (!object) return;
    if constexpr (std::is_same_v<T, QSocketNotifier>) object->setEnabled(false);
    if constexpr (std::is_same_v<T, QTimer>) object->stop();
    object->deleteLater();
    object = nullptr;
}

}  // namespace

std::expected<void, int> StreamChild::start(const std::string& executable, const std::vector<std::string>& args,
                                            const Environment& env, Callbacks callbacks) {
    stop();
    Shell::ignoreSigpipe();
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    std::expected<pid_t, int> started = std::unexpected(0);
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        started = std::unexpected(errno);
    } else {
        started = spawnStream(executable, args, env, in[0], out[1]);
    }
    closeFd(in[0]);
    closeFd(out[1]);
    if (!started) {
        closeFd(in[1]);
        closeFd(out[0]);
        return std::unexpected(started.error());
    }
    callbacks_ = std::move(callbacks);
    pid_ = *started;
    reaped_ = false;
    stdin_ = in[1];
    stdout_ = out[0];
    ::fcntl(stdin_, F_SETFL, ::fcntl(stdin_, F_GETFL) | O_NONBLOCK);
    ::fcntl(stdout_, F_SETFL, ::fcntl(stdout_, F_GETFL) | O_NONBLOCK);

    readNotifier_ = new QSocketNotifier(stdout_, QSocketNotifier::Read, context_);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, context_, [this] { readAvailable(64); });
    pidfd_ = openPidfd(pid_);
    if (pidfd_ >= 0) {
        exitNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, context_);
        QObject::connect(exitNotifier_, &QSocketNotifier::activated, context_, [this] { checkExit(); });
    } else {
        exitPoll_ = new QTimer(context_);
        QObject::connect(exitPoll_, &QTimer::timeout, context_, [this] { checkExit(); });
        exitPoll_->start(50);
    }
    return {};
}

std::expected<void, int> StreamChild::write(std::string_view bytes) {
    if (stdin_ < 0) return std::unexpected(EBADF);
    const ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size())) return {};
    return std::unexpected(n < 0 ? errno : EAGAIN);
}

// Reads at most `rounds` chunks, so one busy stream cannot starve its thread's other work.
// Returns false at end of file or on an error.
bool StreamChild::readAvailable(int rounds) {
    std::array<char, 64 * 1024> chunk;
    for (int i = 0; i < rounds && stdout_ >= 0; ++i) {
        const ssize_t n = ::read(stdout_, chunk.data(), chunk.size());
        if (n > 0) {
            // The callback may stop the child; the copy keeps it alive for this call.
            const auto callback = callbacks_.chunk;
            if (callback) callback(std::string_view(chunk.data(), static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        delete readNotifier_;
        readNotifier_ = nullptr;
        closeFd(stdout_);
        const auto end = callbacks_.end;
        if (end) end();
        return false;
    }
    return true;
}

void StreamChild::checkExit() {
    if (pid_ <= 0 || reaped_) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
    reaped_ = true;
    dispose(exitNotifier_);
    dispose(exitPoll_);
    // What the child wrote before it ended is still in the pipe: read it before reporting.
    while (stdout_ >= 0 && readAvailable(1024)) {
        pollfd p{stdout_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
    }
    if (pid_ <= 0) return;  // stopped by a callback
    const auto exit = callbacks_.exit;
    if (exit) exit(ChildProcess::terminationStatus(status));
}

void StreamChild::stop() {
    callbacks_ = {};
    dispose(readNotifier_);
    closeFd(stdout_);
    closeFd(stdin_);
    dispose(exitNotifier_);
    dispose(exitPoll_);
    if (pid_ > 0 && !reaped_) {
        terminateInBackground(pid_, pidfd_, killGrace_);
        pidfd_ = -1;
    }
    closeFd(pidfd_);
    pid_ = -1;
}

}  // namespace tolvane
