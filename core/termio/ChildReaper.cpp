// The process's reaper: one detached thread that ends the children handed to it, their
// groups with them.

#include "termio/ChildReaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "os/Log.h"
#include "os/Thread.h"

namespace quorrel::childreaper {

namespace {

// Whether a process of `group` still runs (a zombie has ended: its parent has yet to reap it).
bool groupRuns(pid_t group) noexcept {
#ifdef __linux__
    DIR* proc = ::opendir("/proc");
    if (!proc) return ::killpg(group, 0) == 0;
    bool runs = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        char path[sizeof entry->d_name + 16];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
        const char* at = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0, pgrp = 0;
        if (!at || std::sscanf(at + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z' && state != 'X') {
            runs = true;
            break;
        }
    }
    ::closedir(proc);
    return runs;
#else
    return ::killpg(group, 0) == 0;
#endif
}

constexpr useconds_t roundUs = 10'000;
constexpr int hangupRounds = 100, lastRound = 110;

// The rounds of a group's end, kept up by a shell of its own should the process go first (it
// quits right after its last terminal closed): it stops once the group is empty. Spawned, not
// forked: the process's memory is not copied, and the shell holds none of its descriptors.
constexpr char keeperScript[] =
    "i=0; while [ $i -lt 110 ]; do if [ $i -lt 100 ]; then s=HUP; else s=KILL; fi; "
    "kill -s $s -- -$1 2>/dev/null || exit 0; i=$((i + 1)); sleep 0.01; done";

pid_t spawnKeeper(pid_t group) noexcept {
    char groupText[16];
    std::snprintf(groupText, sizeof groupText, "%d", int(group));
    char sh[] = "/bin/sh", dashC[] = "-c", name[] = "quorrel-reaper", path[] = "PATH=/usr/bin:/bin";
    char script[sizeof keeperScript];
    std::snprintf(script, sizeof script, "%s", keeperScript);
    char* argv[] = {sh, dashC, script, name, groupText, nullptr};
    char* envp[] = {path, nullptr};
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&files) != 0) return -1;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return -1;
    }
    (void)posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    (void)posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    (void)posix_spawn_file_actions_adddup2(&files, 1, 2);
    (void)posix_spawn_file_actions_addclosefrom_np(&files, 3);
    // Its own session, every signal as by default and none blocked: the process's terminal
    // going away takes it along no more than it does the group.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    (void)posix_spawnattr_setsigmask(&attr, &none);
    (void)posix_spawnattr_setsigdefault(&attr, &all);
    (void)posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t keeper = -1;
    if (posix_spawn(&keeper, sh, &files, &attr, argv, envp) != 0) keeper = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return keeper;
}

// Reaps `pid` if it has ended; true once it is reaped (or is no child to wait for).
bool reap(pid_t pid, std::optional<int>* status = nullptr) noexcept {
    int s = 0;
    pid_t r;
    do r = ::waitpid(pid, &s, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid && status) *status = s;
    return r != 0;
}

// One child being ended, a round every 10 ms.
struct Ending {
    pid_t child = -1;
    bool keeps = false;  // a keeper shell ends the group should the process go first
    pid_t group = -1;
    bool known = false;  // the group has been told
    bool alone = false;  // only the child is signalled
    bool reaped = false;
    bool ended = false;  // the child is reaped and nothing of its group runs
    pid_t keeper = -1;
    int tries = 0;  // rounds spent waiting for the child to leave our group
    int round = 0;
    std::optional<int> status;

    // One round; true once the child is reaped, nothing of its group runs and the keeper,
    // if any, is reaped too.
    bool step() noexcept {
        if (!known) {
            const pid_t own = ::getpgid(0);
            group = ::getpgid(child);
            // A child that has not run setsid yet is still in our group; wait for it a
            // little, then never signal our own group.
            if (group == own && group >= 0 && tries < 100) {
                if (tries++ == 0) log::emit(log::Scope::io_exec, log::Level::warning, "pgid is our own, retrying");
                return false;
            }
            known = true;
            // The group is the child's while the child is unreaped, and stays so while a
            // process of it runs: it is signalled no longer than that.
            alone = group < 0 || group == own;
            if (group < 0) log::emit(log::Scope::io_exec, log::Level::warning, "error getting pgid for kill");
            if (keeps && !alone) keeper = spawnKeeper(group);
        }
        if (!ended) {
            // SIGHUP first; what ignores it gets SIGKILL after about 1 s.
            const int sig = round < hangupRounds ? SIGHUP : SIGKILL;
            if ((alone ? ::kill(child, sig) : ::killpg(group, sig)) != 0 && errno != EPERM && errno != ESRCH)
                log::emit(log::Scope::io_exec, log::Level::warning, "error killing process group pgid=", group,
                          " err=", log::ErrnoName{errno});
            reaped = reaped || reap(child, &status);
            ++round;
            // What the child started in its group goes with it; past the kill, what still
            // runs cannot be ended (it waits in the kernel).
            ended = reaped && (alone || !groupRuns(group) || round > lastRound);
        }
        if (keeper > 0 && reap(keeper)) keeper = -1;
        return ended && keeper <= 0;
    }
};

struct Reaper {
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<Ending> incoming;
    bool started = false;
};

// Never freed: the thread may still run while the process's statics are destroyed.
Reaper& reaper() {
    static Reaper* const r = new Reaper;
    return *r;
}

void run(void*) {
    ::pthread_setname_np(::pthread_self(), "reaper");
    Reaper& r = reaper();
    std::vector<Ending> ending;
    for (;;) {
        {
            std::unique_lock lock(r.mutex);
            if (ending.empty()) r.handed.wait(lock, [&] { return !r.incoming.empty(); });
            try {
                ending.insert(ending.end(), r.incoming.begin(), r.incoming.end());
                r.incoming.clear();
            } catch (const std::bad_alloc&) {}  // taken at the next round
        }
        std::erase_if(ending, [](Ending& e) { return e.step(); });
        if (!ending.empty()) ::usleep(roundUs);
    }
}

}  // namespace

std::optional<int> endHere(pid_t child) noexcept {
    Ending e{child};
    while (!e.step()) ::usleep(roundUs);
    return e.status;
}

std::optional<int> end(pid_t child) noexcept {
    Reaper& r = reaper();
    {
        std::lock_guard lock(r.mutex);
        if (!r.started) {
            // The thread takes no signal meant for the process.
            sigset_t all, old;
            sigfillset(&all);
            ::pthread_sigmask(SIG_SETMASK, &all, &old);
            r.started = os::startThread(&run, nullptr, true).has_value();
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
        if (r.started) {
            try {
                r.incoming.push_back(Ending{child, true});
                r.handed.notify_one();
                return std::nullopt;
            } catch (const std::bad_alloc&) {}
        }
    }
    return endHere(child);
}

}  // namespace quorrel::childreaper
