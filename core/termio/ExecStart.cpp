// Opening the pseudo-terminal and starting the child.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "os/Log.h"
#include "termio/ChildReaper.h"
#include "termio/Exec.h"

namespace quorrel {

namespace {

// Between fork and exec only async-signal-safe calls may run: these write
// straight to the child's stderr, which is the terminal.
void childWrite(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t w = ::write(2, p, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return;
        }
        p += w;
        n -= std::size_t(w);
    }
}

// Text built in a caller's buffer, cut short when it is full.
struct ChildText {
    std::span<char> out;
    std::size_t size = 0;

    void add(std::string_view text) noexcept {
        // size never exceeds out.size(), so the subtraction cannot wrap; text past the end is
        // dropped.
        const std::size_t n = std::min(text.size(), out.size() - size);
        std::memcpy(out.data() + size, text.data(), n);
        size += n;
    }
    // The errno's name without its E, or its number when it has none.
    void addErrno(int e) noexcept {
        const std::string_view name = log::errnoShortName(e);
        if (!name.empty()) {
            add(name);
            return;
        }
        std::array<char, 16> digits;
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), e);
        add({digits.data(), std::size_t(r.ptr - digits.data())});
    }
};

bool dupOnto(int fd, int target) noexcept {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) return false;
    // dup2 onto the same number does nothing and would leave close-on-exec set, so a slave that
    // already is 0, 1 or 2 would vanish at exec. Clearing the flag first covers that case.
    if (flags & FD_CLOEXEC) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    while (::dup2(fd, target) < 0)
        if (errno != EINTR) return false;
    return true;
}

// Searches `path` (colon-separated, empty parts skipped) for `name`.
int execSearch(const char* name, const char* path, char* const argv[], char* const envp[]) noexcept {
    std::array<char, 1024> buf;
    const std::size_t nameLen = std::strlen(name);
    bool sawAccess = false;
    int last = ENOENT;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, ':');
        const std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
        if (len > 0) {
            // The slash and the terminator take two of the 1024 bytes: 1000 for the directory and
            // 22 for the name just fit, and one more ends the search.
            if (len + nameLen > 1022) return ENAMETOOLONG;
            std::memcpy(buf.data(), p, len);
            buf[len] = '/';
            std::memcpy(buf.data() + len + 1, name, nameLen);
            buf[len + 1 + nameLen] = '\0';
            ::execve(buf.data(), argv, envp);
            last = errno;
            // A denied match does not stop the search, but it is what gets reported if no later
            // directory works: EACCES in the first and ENOENT in the second returns EACCES.
            if (last == EACCES) sawAccess = true;
            else if (last != ENOENT && last != ENOTDIR) return last;
        }
        if (!end) break;
        p = end + 1;
    }
    return sawAccess ? EACCES : last;
}

// Runs in the forked child and never returns: execve replaces it or _exit ends it. The terminal
// goes onto 0 to 2 first, so later messages have somewhere to go and closing the higher
// descriptors cannot cut it off. A null cwd or fileLimit leaves what the child inherited.
[[noreturn]] void runChild(int slave, int master, const char* cwd, const rlimit* fileLimit, char* const argv[],
                           char* const envp[], const char* searchPath) noexcept {
    for (int target = 0; target < 3; ++target)
        if (!dupOnto(slave, target)) ::_exit(1);
    // Nothing of the application (sockets, pipes, files) leaks into the
    // program: only 0-2 stay open.
    if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (cwd) (void)::chdir(cwd);
    if (fileLimit) (void)::setrlimit(RLIMIT_NOFILE, fileLimit);
    // Ignored signals and the signal mask both survive exec, so without this reset and the empty
    // mask below the program would start with the application's settings.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGABRT, SIGALRM, SIGBUS, SIGCHLD, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGSEGV, SIGTRAP,
                    SIGTERM, SIGQUIT})
        (void)::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY,
    // which acts on the slave now at descriptor 0.
    if (::setsid() < 0) {
        childWrite("error(io_exec): error initializing child: error.ProcessGroupFailed\n");
    } else if (::ioctl(0, TIOCSCTTY, 0) != 0) {
        std::array<char, 160> buf;
        ChildText text{buf};
        text.add("error(pty): error setting controlling terminal errno=");
        text.addErrno(errno);
        childWrite({buf.data(), text.size});
        childWrite("\nerror(io_exec): error initializing child: error.SetControllingTerminalFailed\n");
    }
    (void)slave;
    (void)master;
    int err;
    // A name with a slash is used as a path; a bare one is looked up in searchPath, fixed by
    // startChild before the fork. Both calls return only on failure.
    if (std::strchr(argv[0], '/')) {
        ::execve(argv[0], argv, envp);
        err = errno;
    } else {
        err = execSearch(argv[0], searchPath, argv, envp);
    }
    std::array<char, 160> buf;
    childWrite(execFailureText(err, buf));
    ::_exit(1);
}

struct FileLimit {
    rlimit value{};
    bool read = false;
};

// The descriptor limit the process started with, before anything raised it.
const FileLimit& startupFileLimit() {
    // The first call fixes the value for the life of the process. If getrlimit fails, read stays
    // false and startChild passes null, so the child's limit is not touched.
    static const FileLimit limit = [] {
        FileLimit l;
        l.read = ::getrlimit(RLIMIT_NOFILE, &l.value) == 0;
        return l;
    }();
    return limit;
}

}  // namespace

std::string_view execFailureText(int err, std::span<char> out) noexcept {
    if (err == ENOENT)
        return "Requested executable not found. Please verify the command is on\nthe PATH and try again.\n";
    // This text lives in out, so the view is valid only as long as the caller's buffer; the
    // message above is a literal and has no such limit.
    ChildText text{out};
    text.add("exec syscall failed with unexpected error: E");
    text.addErrno(err);
    text.add("\n");
    return {out.data(), text.size};
}

std::uint32_t exitCodeOf(int status) noexcept {
    if (WIFEXITED(status)) return std::uint32_t(WEXITSTATUS(status));
    // Death by a signal follows the shell convention: SIGKILL, number 9, gives 137, while a plain
    // exit with 3 gives 3.
    if (WIFSIGNALED(status)) return 128u + std::uint32_t(WTERMSIG(status));
    return 1;
}

Exec& Exec::operator=(Exec&& o) noexcept {
    if (this == &o) return *this;
    cwd = std::move(o.cwd);
    env = std::move(o.env);
    argv = std::move(o.argv);
    // The source is left with no descriptors and no pid, so its destructor neither kills the child
    // nor closes the master now held here.
    ptyMaster = std::exchange(o.ptyMaster, -1);
    ptySlave = std::exchange(o.ptySlave, -1);
    ptyOpen = std::exchange(o.ptyOpen, false);
    pid = std::exchange(o.pid, std::nullopt);
    size = o.size;
    return *this;
}

Exec::~Exec() {
    (void)killCommand();
    if (ptyOpen && ptyMaster >= 0) ::close(ptyMaster);
}

std::expected<void, TermioError> Exec::startChild() {
    (void)startupFileLimit();
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.columns;
    // The kernel's field has 16 bits: 70000 is held at 65535 rather than wrapping to 4464.
    ws.ws_xpixel = std::uint16_t(std::min<std::uint32_t>(size.widthPx, 65535));
    ws.ws_ypixel = std::uint16_t(std::min<std::uint32_t>(size.heightPx, 65535));
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return std::unexpected(TermioError::OpenptyFailed);
    if (const int flags = ::fcntl(master, F_GETFD); flags < 0) {
        log::emit(log::Scope::pty, log::Level::warning, "error getting flags for master fd err=E",
                  log::ErrnoName{errno});
    } else if (::fcntl(master, F_SETFD, flags | FD_CLOEXEC) != 0) {
        log::emit(log::Scope::pty, log::Level::warning, "error setting CLOEXEC on master fd err=E",
                  log::ErrnoName{errno});
    }
    // The slave is handed to the child by dup2; no other child of the
    // process may inherit it.
    (void)::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // IUTF8 lets the kernel's line editing erase a whole multibyte character instead of one byte.
    termios attrs{};
    if (::tcgetattr(master, &attrs) != 0 || (attrs.c_iflag |= IUTF8, ::tcsetattr(master, TCSANOW, &attrs) != 0)) {
        ::close(master);
        ::close(slave);
        return std::unexpected(TermioError::OpenptyFailed);
    }
    // From here the destructor would close the master, so a failing path goes through closeAll,
    // which also resets the members and prevents a second close.
    ptyMaster = master;
    ptySlave = slave;
    ptyOpen = true;

    std::optional<std::string> childCwd = cwd;
    if (childCwd) {
        struct stat st {};
        // Checked in the parent, where logging is allowed. Only the local copy is reset: cwd keeps
        // what was configured, and the child stays in the application's directory.
        if (::stat(childCwd->c_str(), &st) != 0) {
            log::emit(log::Scope::io_exec, log::Level::warning, "cannot access cwd, ignoring: ",
                      log::ErrorValue(errno == ENOENT ? "FileNotFound" : "AccessDenied"));
            childCwd.reset();
            // PWD must not name a directory the child is not in.
            if (env) env->remove("PWD");
        }
    }

    auto closeAll = [&] {
        ::close(slave);
        ::close(master);
        ptyMaster = ptySlave = -1;
        ptyOpen = false;
    };
    std::vector<std::string> envStrings;
    std::vector<char*> argvPtrs, envPtrs;
    try {
        for (auto& a : argv) argvPtrs.push_back(a.data());
        argvPtrs.push_back(nullptr);
        if (env) {
            env->forEach([&](std::string_view name, std::string_view value) {
                envStrings.push_back(std::string(name) + "=" + std::string(value));
            });
            // Taken in a second pass: growing envStrings moves its strings, and pointers to short
            // ones, stored inside the string object, would dangle.
            for (auto& s : envStrings) envPtrs.push_back(s.data());
            envPtrs.push_back(nullptr);
        }
    } catch (const std::bad_alloc&) {
        closeAll();
        return std::unexpected(TermioError::OutOfMemory);
    }
    const char* path = std::getenv("PATH");
    const std::string searchPath = path ? path : "/usr/local/bin:/bin/:/usr/bin";
    char* const* envp = env ? envPtrs.data() : environ;
    const FileLimit& limit = startupFileLimit();

    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, as the closes may overwrite errno.
        const int err = errno;
        closeAll();
        return std::unexpected(err == ENOMEM || err == EAGAIN ? TermioError::SystemResources : TermioError::Unexpected);
    }
    if (child == 0)
        runChild(slave, master, childCwd ? childCwd->c_str() : nullptr, limit.read ? &limit.value : nullptr,
                 argvPtrs.data(), envp, searchPath.c_str());

    log::emit(log::Scope::io_exec, log::Level::info, "started subcommand path=", std::string_view(argv[0]),
              " pid=", child);
    // From now on killCommand can end the child. The parent's slave goes next: held open, it would
    // keep reads on the master from reporting that the last program has left.
    pid = child;
    ::close(slave);
    env.reset();
    return {};
}

std::optional<int> Exec::killCommand() noexcept {
    if (!pid) return std::nullopt;
    const pid_t child = *pid;
    // Cleared before the call, so a second call, such as the destructor's, finds nothing and
    // cannot signal a pid that has since been reused.
    pid.reset();
    return childreaper::end(child);
}

}  // namespace quorrel
