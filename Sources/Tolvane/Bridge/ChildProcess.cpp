/*
 * Starts child processes through posix_spawn and collects their end. start gives a pid that the
 * caller must reap once, either with wait or with reapInBackground, or the ended child stays a
 * zombie.
 */
#include "Tolvane/Bridge/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tolvane::ChildProcess {

namespace {

// Owns the C views that posix_spawn wants; the strings live in `storage`.
struct CStrings {
    std::vector<std::string> storage;
    std::vector<char*> pointers;

    // Call it once storage is complete: adding a string later can move the others and leave these
    // pointers dangling. The null at the end is how the child finds the end of the list.
    void seal() {
        pointers.clear();
        for (auto& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

}  // namespace

std::expected<pid_t, int> start(const Spawn& spawn) {
    CStrings argv;
    argv.storage.push_back(spawn.executable);
    argv.storage.insert(argv.storage.end(), spawn.args.begin(), spawn.args.end());
    argv.seal();

    CStrings envp;
    // An environment that is present but empty gives the child no variables at all; only an absent
    // one inherits.
    if (spawn.env) {
        for (const auto& [key, value] : *spawn.env) envp.storage.push_back(key + "=" + value);
        envp.seal();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spawn.stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, spawn.stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (spawn.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, spawn.stdoutFd, 1);
    if (spawn.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, spawn.stderrFd, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the two signal sets above would be ignored.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (spawn.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child leader of a new group whose id is its pid, so a signal to -pid
        // reaches its descendants in that group.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, spawn.executable.c_str(), &actions, &attr, argv.pointers.data(),
                               spawn.env ? envp.pointers.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself; errno is not consulted.
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

// The two ranges overlap: exit status 9 and an end by SIGKILL both give 9.
int terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return waitStatus;
}

int wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // Any other error, such as a child already reaped elsewhere, gives -1.
        if (errno != EINTR) return -1;
    }
    return terminationStatus(status);
}

void reapInBackground(pid_t pid) {
    std::thread([pid] { wait(pid); }).detach();
}

std::string describe(int error) {
    // strerrordesc_np is the untranslated text; strerror would follow LC_MESSAGES.
    const char* text = strerrordesc_np(error);
    // The text is null for a number the system does not know, which then reads like "error 9999".
    return text ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace tolvane::ChildProcess
