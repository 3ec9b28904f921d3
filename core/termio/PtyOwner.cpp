// The kernel's view of who owns a pty: tcgetpgrp and tcgetattr on the
// master, /proc for the child's program and its children's process groups.

#include "termio/PtyOwner.h"

#include <limits.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

namespace quorrel {

namespace {

std::string_view baseName(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string resolved(const std::string& path) {
    std::array<char, PATH_MAX> buf;
    return ::realpath(path.c_str(), buf.data()) ? std::string(buf.data()) : path;
}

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

}  // namespace

const std::vector<std::string>& systemShells() {
    static const std::vector<std::string> shells = [] {
        std::vector<std::string> out;
        std::ifstream in("/etc/shells");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] != '/') continue;
            out.push_back(line);
            out.push_back(resolved(line));
        }
        return out;
    }();
    return shells;
}

bool isShellProgram(std::string_view path, std::span<const std::string> shells) {
    const std::string_view name = baseName(path);
    if (name.empty() || name == "tmux" || name == "screen") return false;
    return std::any_of(shells.begin(), shells.end(),
                       [&](const std::string& s) { return s == path || baseName(s) == name; });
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

bool KernelPtyOwner::shellHoldsTerminal() const noexcept {
    try {
        if (child_ <= 0 || foreground() != child_) return false;
        const std::string proc = "/proc/" + std::to_string(child_);
        std::array<char, PATH_MAX> exe;
        const ssize_t n = ::readlink((proc + "/exe").c_str(), exe.data(), exe.size() - 1);
        if (n <= 0 || !isShellProgram(std::string_view(exe.data(), std::size_t(n)), systemShells())) return false;
        // A shell without job control (sh -c) runs its commands in its own
        // group: one of them may be what prints.
        std::ifstream children(proc + "/task/" + std::to_string(child_) + "/children");
        for (long pid = 0; children >> pid;)
            if (processGroup(pid_t(pid)) == child_) return false;
        return true;
    } catch (const std::exception&) {  // out of memory reading /proc: follow as before
        return false;
    }
}

}  // namespace quorrel
