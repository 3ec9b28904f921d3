/*
 * Waits until the backend's tmux socket has no server, then runs a tmux server in the foreground
 * and hands on its exit status. runServer fills the settings from the process environment and
 * passes them to serve, which picks the tmux binary, derives the socket arguments, probes in a
 * loop and starts the child last. Probe and server get the same socket arguments, so both address
 * one socket.
 */
#include "Tolvane/Bridge/TmuxHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Bridge/ChildProcess.h"

namespace tolvane::TmuxHost {

namespace {

// Also takes a path whose last parts do not exist yet; when resolving fails, the path comes back
// as given, so the comparison still has something to work on.
std::string resolved(const std::string& path) {
    std::error_code ignored;
    auto canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

std::string valueOf(const Environment& env, const char* key) {
    auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
}

void say(const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::optional<std::string> findTmux(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        if (isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> socketArguments(const Environment& env) {
    std::string socket = valueOf(env, "TOLVANE_TMUX_SOCKET");
    if (socket.empty()) {
        const std::string custom = valueOf(env, "TOLVANE_HOME");
        if (!custom.empty()) {
            auto home = env.find("HOME");
            // A custom home that resolves to the user's own .tolvane directory counts as the
            // default and needs no explicit socket.
            const std::string user = home != env.end() ? home->second : Shell::homeDirectory();
            // Sessions of another backend home must not land on the default socket.
            if (resolved(user + "/.tolvane") != resolved(Shell::expandTilde(custom))) {
                return std::unexpected(
                    std::string("Tolvane: TOLVANE_TMUX_SOCKET is required for a custom TOLVANE_HOME"));
            }
        }
        socket = "tolvane";
    }
    socket = Shell::expandTilde(socket);
    // A slash makes the value a path: "work" gives -L work, while "~/t.sock" has been expanded by
    // now and gives -S.
    if (socket.find('/') != std::string::npos) return std::vector<std::string>{"-S", socket};
    return std::vector<std::string>{"-L", socket};
}

int serve(const Settings& settings) {
    const auto tmux = findTmux(settings.tmuxCandidates);
    if (!tmux) {
        say("Tolvane: tmux not found; install tmux 3.2 or newer");
        return 1;
    }
    const auto socket = socketArguments(settings.env);
    if (!socket) {
        say(socket.error());
        return 1;
    }

    for (;;) {
        auto probe = *socket;
        // With -N tmux does not start a server for the command, so the probe cannot create what it
        // looks for.
        probe.insert(probe.end(), {"-N", "list-sessions"});
        const ShellResult result = Shell::runSync(*tmux, probe, std::nullopt, settings.probeLimit, std::nullopt);
        const std::string& err = result.err;
        // The decision rests on tmux's error text, not on its exit status. A result without one of
        // these texts means waiting and probing again.
        if (err.find("no server running") != std::string::npos || err.find("error connecting") != std::string::npos ||
            err.find("No such file") != std::string::npos) {
            break;
        }
        // A probe that runs out of time ends the mode with status 1 instead of counting as a free
        // socket.
        if (result.timedOut) return 1;
        if (settings.pause) {
            settings.pause();
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(15));
        }
    }

    auto args = *socket;
    // No user configuration is read, and -D keeps the server from becoming a daemon, so the wait
    // below lasts as long as the server does.
    args.insert(args.end(), {"-f", "/dev/null", "-D"});
    auto started = ChildProcess::start({*tmux, args, std::nullopt, -1, -1, -1, false});
    if (!started) {
        say("Tolvane: " + ChildProcess::describe(started.error()));
        return 1;
    }
    return ChildProcess::wait(*started);
}

void runServer() {
    Shell::ignoreSigpipe();
    Settings settings;
    settings.env = processEnvironment();
    std::exit(serve(settings));
}

}  // namespace tolvane::TmuxHost
