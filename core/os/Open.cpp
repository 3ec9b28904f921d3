/*
 * Checks a target, spawns xdg-open with its standard error on a pipe, and leaves the rest to a
 * detached thread. open runs openAllowed first, so a refused target never reaches the spawn. The
 * child's pid and the pipe's read end then travel to the thread in a heap-allocated OpenerStart,
 * which the thread frees. It reads until the pipe ends and only then waits for the child, so a
 * child with much to say isn't blocked on a full pipe.
 */
#include "os/Open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include "os/Log.h"
#include "os/Thread.h"

namespace quorrel::os {

namespace {

// The child of one request; owned by its OpenerThread.
struct OpenerStart {
    pid_t pid;
    // Read end of the pipe, closed by run. A negative value makes run skip the reading and just
    // wait for the child.
    int stderrFd;
};

void logStderrLine(std::string_view line) {
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    log::emit(log::Scope::os_open, log::Level::warning, "open stderr=", line);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace OpenerThread {

void run(void* arg) {
    auto* start = static_cast<OpenerStart*>(arg);
    if (start->stderrFd >= 0) {
        std::array<char, 256> buf;
        std::size_t len = 0;
        while (true) {
            // Buffered lines go out before the next read, since one read may bring several. With
            // "a\nb\nc" (len 5), end is 2 and "b\nc" moves to the front; the next pass logs b and
            // leaves "c" with len 1.
            if (const void* nl = std::memchr(buf.data(), '\n', len)) {
                const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
                logStderrLine(std::string_view(buf.data(), end));
                std::memmove(buf.data(), buf.data() + end, len - end);
                len -= end;
                continue;
            }
            // Needed for progress as well: with a full buffer the read below would ask for 0
            // bytes, return 0 and pass for end of stream.
            if (len == buf.size()) {  // a long line goes out in 256-byte pieces
                logStderrLine(std::string_view(buf.data(), len));
                len = 0;
                continue;
            }
            const ssize_t n = ::read(start->stderrFd, buf.data() + len, buf.size() - len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // end of stream or error: a partial last line is dropped
            len += static_cast<std::size_t>(n);
        }
        ::close(start->stderrFd);
    }
    int status = 0;
    // Collects the exit status so that the child doesn't remain a zombie. The status itself isn't
    // used.
    while (::waitpid(start->pid, &status, 0) < 0 && errno == EINTR) {}
    delete start;
}

}  // namespace OpenerThread

bool openAllowed(std::string_view url) {
    if (url.empty() || url.front() == '-') return false;
    // The target is later passed as a C string, which would end at an embedded null and name
    // something other than what was checked.
    if (url.find('\0') != std::string_view::npos) return false;

    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    std::size_t i = 0;
    if (std::isalpha(static_cast<unsigned char>(url[0]))) {
        i = 1;
        while (i < url.size() &&
               (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
            ++i;
    }
    // "notes.txt:12" counts as having the scheme "notes.txt" and is refused below, while
    // "docs/a:b" stops at the slash and is treated as a path.
    const bool hasScheme = i > 0 && i < url.size() && url[i] == ':';
    std::string path;
    if (hasScheme) {
        std::string scheme(url.substr(0, i));
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme == "http" || scheme == "https" || scheme == "mailto") return true;
        if (scheme != "file") return false;
        std::string_view rest = url.substr(i + 1);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return false;
            if (slash == std::string_view::npos) return false;
            rest.remove_prefix(slash);
        }
        // Percent-decode the path to see the file it names.
        for (std::size_t k = 0; k < rest.size(); ++k) {
            // Both digits must lie inside rest and be hexadecimal, otherwise the % is kept as it
            // is. "%41" gives 4 * 16 + 1 = 65, the letter A.
            if (rest[k] == '%' && k + 2 < rest.size() && hexDigit(rest[k + 1]) >= 0 && hexDigit(rest[k + 2]) >= 0) {
                path += static_cast<char>(hexDigit(rest[k + 1]) * 16 + hexDigit(rest[k + 2]));
                k += 2;
            } else {
                path += rest[k];
            }
        }
        // The earlier null check saw the undecoded text, so a "%00" shows up only here.
        if (path.find('\0') != std::string::npos) return false;
    } else {
        path = url;
    }
    struct stat st {};
    // Directories pass too. A relative path is looked up from the process's current directory, and
    // a link to a missing file is refused because stat follows links.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::expected<void, Error> open(OpenKind kind, std::string_view url) {
    if (!openAllowed(url)) {
        log::emit(log::Scope::os_open, log::Level::warning, "refusing to open url=", url);
        return std::unexpected(Error::InvalidArgument);
    }
    // xdg-open takes no options besides its own informational ones, so
    // "-t" (open as text) has no counterpart, and it takes no "--" either:
    // the check above keeps the target from reading as an option.
    (void)kind;
    std::string target(url);
    char arg0[] = "xdg-open";
    char* argv[] = {arg0, target.data(), nullptr};

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of other programs; the child's standard error is a
    // dup2 copy, which doesn't inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::unexpected(errno == EMFILE || errno == ENFILE ? Error::SystemResources : Error::Unexpected);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored SIGPIPE would stay ignored across exec, so the child is given the default action
    // back.
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    // posix_spawnp returns its error code instead of setting errno. The parent's write end is
    // closed by now; left open, it would keep the reader from ever seeing end of stream.
    if (rc != 0) {
        ::close(pipeFds[0]);
        switch (rc) {
        case ENOENT: return std::unexpected(Error::FileNotFound);
        case EACCES: return std::unexpected(Error::AccessDenied);
        case ENOMEM: return std::unexpected(Error::OutOfMemory);
        case EAGAIN: return std::unexpected(Error::SystemResources);
        default: return std::unexpected(Error::Unexpected);
        }
    }

    auto* start = new (std::nothrow) OpenerStart{pid, pipeFds[0]};
    if (!start) {
        ::close(pipeFds[0]);
        return std::unexpected(Error::OutOfMemory);
    }
    // Once the thread has started it owns start and may already have freed it, so nothing after
    // this may touch it.
    if (auto thread = startThread(&OpenerThread::run, start, /*detached=*/true); !thread) {
        ::close(pipeFds[0]);
        delete start;
        return std::unexpected(thread.error());
    }
    return {};
}

}  // namespace quorrel::os
