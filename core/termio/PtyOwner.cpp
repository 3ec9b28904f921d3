// The kernel's view of who owns a pty: tcgetpgrp and tcgetattr on the
// master, /proc for the programs of the foreground group below the child.

#include "termio/PtyOwner.h"

#include <dirent.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <fstream>
#include <sstream>

namespace quorrel {

namespace {

// The processes looked at below the child, at most: a holder is found well within it.
constexpr std::size_t maxProcesses = 4096;

// The process group of `pid`, from /proc/PID/stat; none when it is gone.
std::optional<pid_t> processGroup(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (!(fields >> state >> ppid >> pgrp)) return std::nullopt;
    return pid_t(pgrp);
}

// The children of every thread of `pid`.
void childrenOf(pid_t pid, std::vector<pid_t>& out) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(task.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream children(task + "/" + e->d_name + "/children");
        for (long child = 0; children >> child;) out.push_back(pid_t(child));
    }
    ::closedir(dir);
}

HolderProcess programOf(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    HolderProcess p;
    std::array<char, PATH_MAX> exe;
    if (const ssize_t n = ::readlink((proc + "/exe").c_str(), exe.data(), exe.size() - 1); n > 0)
        p.exe.assign(exe.data(), std::size_t(n));
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');) p.args.push_back(std::move(arg));
    return p;
}

}  // namespace

const std::vector<std::string>& systemShells() {
    static const std::vector<std::string> shells = [] {
        std::vector<std::string> out;
        std::ifstream in("/etc/shells");
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == '/') out.push_back(line);
        return out;
    }();
    return shells;
}

std::optional<pid_t> KernelPtyOwner::foreground() const noexcept {
    const pid_t fg = ::tcgetpgrp(master_);
    if (fg <= 0) return std::nullopt;
    return fg;
}

// On Linux the master's settings are the slave's.
std::optional<bool> KernelPtyOwner::canonical() const noexcept {
    termios attrs{};
    if (::tcgetattr(master_, &attrs) != 0) return std::nullopt;
    return (attrs.c_lflag & ICANON) != 0;
}

TerminalHolder KernelPtyOwner::holder() const noexcept {
    const auto fg = foreground();
    if (!fg) return {};
    try {
        // The group's processes below the terminal's own, however deep: a
        // wrapper shell that does not exec leaves the user's shell a
        // grandchild in a group of its own.
        std::vector<HolderProcess> group;
        std::vector<pid_t> todo{child_ > 0 ? child_ : *fg};
        bool leaderSeen = false;
        for (std::size_t at = 0; at < todo.size() && at < maxProcesses; ++at) {
            const pid_t pid = todo[at];
            if (processGroup(pid) == *fg) {
                group.push_back(programOf(pid));
                leaderSeen = leaderSeen || pid == *fg;
            }
            childrenOf(pid, todo);
        }
        // A leader its parent left behind is no longer below the child.
        if (!leaderSeen && processGroup(*fg) == *fg) group.push_back(programOf(*fg));
        return {*fg, holderKind(group, systemShells())};
    } catch (const std::exception&) {  // out of memory reading /proc: not known
        return {*fg, HolderKind::unknown};
    }
}

}  // namespace quorrel
