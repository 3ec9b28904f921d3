// The kernel's view of who owns a pty: tcgetpgrp and tcgetattr on the
// master, /proc for the programs of the foreground group below the child.

#include "termio/PtyOwner.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

namespace quorrel {

namespace {

// The processes looked at below the child, at most: a holder is found well within it.
constexpr std::size_t maxProcesses = 4096;
// A leader with more children than this is walked each time.
constexpr std::size_t maxLeaderChildren = 256;

// A small /proc file, read whole into `buf` with plain calls (this runs for
// every process below the terminal); its length, or none.
template <std::size_t N>
std::optional<std::size_t> readSmall(const char* path, std::array<char, N>& buf) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t len = 0;
    while (len < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + len, buf.size() - len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        len += std::size_t(n);
    }
    ::close(fd);
    return len;
}

struct ProcessStat {
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    pid_t terminalGroup = -1;  // the foreground group of its terminal; -1 for none
    long threads = 0;
    unsigned long long started = 0;
    bool exited = false;  // a zombie its parent has not reaped: it holds nothing
};

// The parent, process group, session, terminal's group, threads and start of `pid`, from /proc/PID/stat; none
// when it is gone.
std::optional<ProcessStat> processStat(pid_t pid) {
    std::array<char, 64> path;
    std::snprintf(path.data(), path.size(), "/proc/%d/stat", int(pid));
    std::array<char, 1024> stat;
    const auto len = readSmall(path.data(), stat);
    if (!len) return std::nullopt;
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const std::string_view text(stat.data(), *len);
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0, tpgid = -1, threads = 0;
    unsigned long long started = 0;
    const std::string fields(text.substr(close + 1));
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
    // priority nice num_threads itrealvalue starttime
    const int n =
        std::sscanf(fields.c_str(), " %c %ld %ld %ld %*d %ld %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %ld %*d %llu",
                    &state, &ppid, &pgrp, &session, &tpgid, &threads, &started);
    if (n < 4) return std::nullopt;
    return ProcessStat{pid_t(ppid),
                       pid_t(pgrp),
                       pid_t(session),
                       n >= 5 ? pid_t(tpgid) : -1,
                       n >= 6 ? threads : 0,
                       n >= 7 ? started : 0,
                       state == 'Z' || state == 'X'};
}

std::optional<pid_t> processGroup(pid_t pid) {
    const auto s = processStat(pid);
    return s ? std::optional(s->group) : std::nullopt;
}

// The children `children` lists (a /proc/PID/task/TID/children), read a piece at a time: a process may have
// thousands of them.
void childrenListed(const char* children, std::vector<pid_t>& out) {
    const int fd = ::open(children, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::array<char, 4096> list;
    long child = 0;
    bool digits = false;
    while (true) {
        const ssize_t n = ::read(fd, list.data(), list.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (std::size_t i = 0; i < std::size_t(n); ++i) {
            const char c = list[i];
            if (c >= '0' && c <= '9') {
                child = child * 10 + (c - '0');
                digits = true;
            } else if (digits) {
                out.push_back(pid_t(child));
                child = 0;
                digits = false;
            }
        }
    }
    if (digits) out.push_back(pid_t(child));
    ::close(fd);
}

// The children of every thread of `pid` (`threads` of them, 0 when not known).
void childrenOf(pid_t pid, long threads, std::vector<pid_t>& out) {
    std::array<char, 96> path;
    if (threads == 1) {
        std::snprintf(path.data(), path.size(), "/proc/%d/task/%d/children", int(pid), int(pid));
        return childrenListed(path.data(), out);
    }
    std::array<char, 64> task;
    std::snprintf(task.data(), task.size(), "/proc/%d/task", int(pid));
    DIR* dir = ::opendir(task.data());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::snprintf(path.data(), path.size(), "%s/%s/children", task.data(), e->d_name);
        childrenListed(path.data(), out);
    }
    ::closedir(dir);
}

// A process's program and arguments; the arguments past the first 64 KiB
// are not read (a holder's name and its flags come first).
HolderProcess programOf(pid_t pid) {
    std::array<char, 64> path;
    HolderProcess p;
    std::array<char, PATH_MAX> exe;
    std::snprintf(path.data(), path.size(), "/proc/%d/exe", int(pid));
    if (const ssize_t n = ::readlink(path.data(), exe.data(), exe.size() - 1); n > 0)
        p.exe.assign(exe.data(), std::size_t(n));
    std::snprintf(path.data(), path.size(), "/proc/%d/cmdline", int(pid));
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return p;
    std::string text;
    std::array<char, 4096> buf;
    while (text.size() < 65536) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf.data(), std::size_t(n));
    }
    ::close(fd);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        p.args.emplace_back(text, at, end - at);
        at = end + 1;
    }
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

std::optional<GroupLeader> KernelPtyOwner::leader() const noexcept {
    const auto fg = foreground();
    if (!fg) return std::nullopt;
    try {
        std::array<char, 96> path;
        std::snprintf(path.data(), path.size(), "/proc/%d/stat", int(*fg));
        std::array<char, 1024> stat;
        const auto len = readSmall(path.data(), stat);
        if (!len || *len == stat.size()) return std::nullopt;
        const std::string_view text(stat.data(), *len);
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
        GroupLeader leader{*fg, 0, std::string(text.substr(open + 1, close - open - 1)), {}};
        long pgrp = 0, threads = 0;
        const std::string fields(text.substr(close + 1));
        // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
        // priority nice num_threads itrealvalue starttime
        const int n = std::sscanf(fields.c_str(),
                                  " %*c %*d %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %ld %*d %llu",
                                  &pgrp, &threads, &leader.started);
        // Another thread of the leader may start a program too: not told cheaply.
        if (n != 3 || pgrp != *fg || threads != 1) return std::nullopt;
        std::snprintf(path.data(), path.size(), "/proc/%d/task/%d/children", int(*fg), int(*fg));
        childrenListed(path.data(), leader.children);
        if (leader.children.size() > maxLeaderChildren) return std::nullopt;
        std::sort(leader.children.begin(), leader.children.end());
        return leader;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TerminalHolder HolderCache::holder(const std::shared_ptr<const PtyOwner>& owner) noexcept {
    if (!owner) return {};
    try {
        const auto before = owner->leader();
        const auto at = now();
        if (before && kept_ && kept_->owner.lock() == owner && kept_->leader == *before && at >= kept_->at &&
            at - kept_->at < maxAge)
            return kept_->holder;
        kept_.reset();
        const TerminalHolder walked = owner->holder();
        // What would follow a session or ask the user is walked each time.
        if (before && walked.kind == HolderKind::shell && walked.group == before->group && owner->leader() == before)
            kept_ = Kept{owner, *before, at, walked};
        return walked;
    } catch (const std::exception&) {
        kept_.reset();
        return owner->holder();
    }
}

namespace {

// A foreground group as walked: its processes, the processes they started
// outside it, and its leader's start and arguments when the leader was found.
struct GroupWalk {
    std::vector<HolderProcess> group;
    std::vector<pid_t> outside;
    pid_t session = 0;
    unsigned long long started = 0;
    std::vector<std::string> leaderArgs;
    bool leaderSeen = false;
};

void addMember(GroupWalk& walk, pid_t pid, pid_t fg, const ProcessStat& stat) {
    // A client that exited at once (`tmux -CC attach` with no server) names
    // nothing while its shell has not reaped it yet.
    if (stat.exited) return;
    walk.group.push_back(programOf(pid));
    if (pid != fg) return;
    walk.leaderSeen = true;
    walk.started = stat.started;
    walk.session = stat.session;
    walk.leaderArgs = walk.group.back().args;
}

// The group's processes below the terminal's own `child`, however deep: a
// wrapper shell that does not exec leaves the user's shell a grandchild in a
// group of its own. Reads every process below the terminal.
GroupWalk groupWalked(pid_t fg, pid_t child) {
    GroupWalk walk;
    std::vector<pid_t> todo{child > 0 ? child : fg};
    std::vector<pid_t> members;
    for (std::size_t at = 0; at < todo.size() && at < maxProcesses; ++at) {
        const pid_t pid = todo[at];
        const auto stat = processStat(pid);
        if (!stat) continue;  // gone, and its children with it
        if (stat->group == fg) {
            addMember(walk, pid, fg, *stat);
            members.push_back(pid);
            if (walk.session == 0) walk.session = stat->session;
        } else if (std::find(members.begin(), members.end(), stat->parent) != members.end()) {
            walk.outside.push_back(pid);
        }
        childrenOf(pid, stat->threads, todo);
    }
    // A leader its parent left behind is no longer below the child.
    if (!walk.leaderSeen)
        if (const auto stat = processStat(fg); stat && stat->group == fg) addMember(walk, fg, fg, *stat);
    return walk;
}

// The group's processes found from its leader while it lives: the leader,
// its parent's other children in the group when the parent is of the same
// session (the shell that started a pipeline as one job), and their children
// in the group, however deep. A process of another group is not entered (a
// shell's background jobs, however many). None when the leader is gone.
std::optional<GroupWalk> groupFromLeader(pid_t fg) {
    const auto leader = processStat(fg);
    if (!leader || leader->group != fg) return std::nullopt;
    std::vector<pid_t> todo;
    if (leader->parent > 1)
        if (const auto parent = processStat(leader->parent); parent && parent->session == leader->session)
            childrenOf(leader->parent, parent->threads, todo);
    const std::size_t siblings = todo.size();
    if (std::find(todo.begin(), todo.end(), fg) == todo.end()) todo.push_back(fg);
    GroupWalk walk;
    walk.session = leader->session;
    for (std::size_t at = 0; at < todo.size() && at < maxProcesses; ++at) {
        const pid_t pid = todo[at];
        const auto stat = pid == fg ? leader : processStat(pid);
        if (!stat) continue;
        if (stat->group != fg) {
            // The parent's other children are not the group's.
            if (at >= siblings) walk.outside.push_back(pid);
            continue;
        }
        addMember(walk, pid, fg, *stat);
        childrenOf(pid, stat->threads, todo);
    }
    return walk;
}

// What the group's processes started that is in the foreground of a
// terminal of its own (`script`, an editor's terminal), however deep: what
// it prints reaches this terminal through the program that made it. A
// process of the same session in another group is a job in the background,
// and what it started is not entered.
std::vector<HolderProcess> holdingBelow(const GroupWalk& walk, std::size_t walked) {
    std::vector<HolderProcess> below;
    std::vector<pid_t> todo = walk.outside;
    for (std::size_t at = 0; at < todo.size() && walked + at < maxProcesses; ++at) {
        const pid_t pid = todo[at];
        const auto stat = processStat(pid);
        if (!stat || stat->exited || stat->session == walk.session) continue;
        // The shell of a terminal of its own is often at its prompt, behind what it runs.
        if (stat->group == stat->terminalGroup) below.push_back(programOf(pid));
        childrenOf(pid, stat->threads, todo);
    }
    return below;
}

// Whether the group `fg` is the terminal's own: that of its child, or that
// of a shell the child started through wrappers that did not exec (`sh -c
// 'cd x; bash'`), which takes a group of its own. A shell started by a
// shell the user types at is a nested one.
bool terminalsOwnGroup(pid_t fg, pid_t child) {
    if (child <= 0) return false;
    if (processGroup(child) == fg) return true;
    const auto leader = processStat(fg);
    if (!leader) return false;
    pid_t parent = leader->parent;
    for (int depth = 0; depth < 8 && parent > 1; ++depth) {
        const HolderProcess p = programOf(parent);
        if (!isShell(p, systemShells()) || !runsCommand(p)) return false;
        if (parent == child) return true;
        const auto stat = processStat(parent);
        if (!stat) return false;
        parent = stat->parent;
    }
    return false;
}

}  // namespace

TerminalHolder KernelPtyOwner::holder() const noexcept {
    const auto fg = foreground();
    if (!fg) return {};
    try {
        auto found = groupFromLeader(*fg);
        const GroupWalk walk = found ? std::move(*found) : groupWalked(*fg, child_);
        const bool ownGroup = terminalsOwnGroup(*fg, child_);
        const std::vector<HolderProcess> below = holdingBelow(walk, walk.group.size());
        TerminalHolder holder{*fg, holderKind(walk.group, below, ownGroup, systemShells()), {}, walk.started};
        holder.clientHolds = std::any_of(walk.group.begin(), walk.group.end(), tmuxControlClient);
        if (holder.kind == HolderKind::other)
            holder.name = holderName(walk.leaderSeen || walk.group.empty() ? walk.leaderArgs : walk.group.front().args);
        return holder;
    } catch (const std::exception&) {  // out of memory reading /proc: not known
        return {*fg, HolderKind::unknown};
    }
}

}  // namespace quorrel
