// Deciding the child's arguments, environment and working directory.

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "os/Log.h"
#include "termio/Exec.h"
#include "termio/IoStreamHandler.h"
#include "termio/ShellIntegration.h"

namespace quorrel {

namespace {

// Builds an Exec from ExecOptions without starting anything: first the environment, then the
// argument list, then the working directory. init edits the map inside its own copy of the options
// and moves it into the result at the end. The order of steps matters, since later settings
// replace earlier ones and shell integration may swap the command before argv is derived from it.
// Paths built from the resources directory must stay below 1024 characters: a longer terminfo path
// fails the call, while a longer data or manual path is skipped with a warning.
constexpr std::size_t pathBufferSize = 1024;

void info(std::string_view a, std::string_view b = {}) noexcept {
    log::emit(log::Scope::io_exec, log::Level::info, a, b);
}
void warn(std::string_view a) noexcept { log::emit(log::Scope::io_exec, log::Level::warning, a); }

// The path without its last component, trailing slashes ignored; "" when
// there is none.
std::string parentOf(std::string_view p) {
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    // "/usr/share/quorrel/" gives "/usr/share", while "/quorrel" has its only slash at position 0
    // and gives "".
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(p.substr(0, slash));
}

std::optional<std::string> executablePath() {
    std::array<char, PATH_MAX + 1> buf{};
    char* real = ::realpath("/proc/self/exe", buf.data());
    if (!real) {
        log::emit(log::Scope::io_exec, log::Level::warning,
                  "failed to get quorrel exe path err=", log::ErrorValue("FileNotFound"));
        return std::nullopt;
    }
    return std::string(real);
}

// Where bash keeps its history: the process's own HOME, else the account
// database's home directory; none when neither knows one.
std::expected<std::optional<std::string>, TermioError> historyHome(const ExecOptions& o) {
    if (o.processHome) return o.processHome;
    // An empty HOME counts as unset and falls through to the account database.
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
    auto entry = passwd::get(std::pmr::get_default_resource(), o.passwdLookup);
    if (!entry) return std::unexpected(TermioError::OutOfMemory);
    if (!entry->home) return std::nullopt;
    return std::string(*entry->home);
}

// Appends at the end, so programs already found on PATH keep winning. Parts are compared whole:
// with "/opt/q/bin2:/usr/bin", adding "/opt/q/bin" still appends, while adding "/usr/bin" changes
// nothing.
void appendPath(EnvMap& env, const std::string& dir) {
    const auto cur = env.get("PATH");
    if (!cur || cur->empty()) {
        env.put("PATH", dir);
        return;
    }
    std::string_view rest = *cur;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        if (part == dir) return;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    env.put("PATH", std::string(*cur) + ":" + dir);
}

// Mode 0 does not get here, because init handles it as disabled. A value without a case, such as
// 1, forces no shell.
std::optional<Shell> forcedShell(std::uint8_t mode) {
    switch (mode) {
    case 2: return Shell::bash;
    case 3: return Shell::elvish;
    case 4: return Shell::fish;
    case 5: return Shell::nushell;
    case 6: return Shell::zsh;
    default: return std::nullopt;
    }
}

}  // namespace

std::expected<Exec, TermioError> Exec::init(ExecOptions o) {
    try {
        EnvMap& env = o.env;
        // 1. Resources and terminal type.
        if (!o.resourcesDir) {
            warn("quorrel terminfo not found, using xterm-256color");
            warn("the terminfo SHOULD exist on macos, please ensure");
            warn("you're using a valid app bundle.");
            env.put("TERM", "xterm-256color");
            env.put("COLORTERM", "truecolor");
        } else {
            const std::string& R = *o.resourcesDir;
            info("found Quorrel resources dir: ", R);
            env.put("QUORREL_RESOURCES_DIR", R);
            env.put("TERM", o.term);
            env.put("COLORTERM", "truecolor");
            // Terminfo is a sibling of the resources directory: "/usr/share/quorrel" leads to
            // "/usr/share/terminfo". TERM, set just above, names the entry that programs look up
            // there.
            const std::string terminfo = parentOf(R) + "/terminfo";
            if (terminfo.size() >= pathBufferSize) return std::unexpected(TermioError::NoSpaceLeft);
            env.put("TERMINFO", terminfo);
        }
        // 2. Program directory.
        const std::optional<std::string> exe = o.executablePath ? o.executablePath : executablePath();
        if (exe) {
            const std::string bin = parentOf(*exe);
            if (!bin.empty()) {
                env.put("QUORREL_BIN_DIR", bin);
                appendPath(env, bin);
            }
        }
        // 3. Data and manual directories.
        if (o.resourcesDir) {
            const std::string d = *o.resourcesDir + "/..";
            if (d.size() >= pathBufferSize) {
                log::emit(log::Scope::io_exec, log::Level::warning, "error building ", "XDG_DATA_DIRS",
                          "; err=", log::ErrorValue(TermioError::NoSpaceLeft));
            } else {
                const auto cur = env.get("XDG_DATA_DIRS");
                // Setting the variable replaces the defaults programs use when it is unset, so
                // those two are spelled out first. An empty value gets d alone, since joining with
                // a colon would add an empty entry.
                if (!cur) env.put("XDG_DATA_DIRS", "/usr/local/share:/usr/share:" + d);
                else if (cur->empty()) env.put("XDG_DATA_DIRS", d);
                else env.put("XDG_DATA_DIRS", std::string(*cur) + ":" + d);
            }
            const std::string m = *o.resourcesDir + "/../man";
            if (m.size() >= pathBufferSize) {
                log::emit(log::Scope::io_exec, log::Level::warning, "error building ", "MANPATH",
                          "; man pages may not be available; err=", log::ErrorValue(TermioError::NoSpaceLeft));
            } else {
                // With MANPATH unset the value starts with a colon, which man-db reads as its own
                // default path, so the system's pages stay reachable.
                env.put("MANPATH", std::string(env.get("MANPATH").value_or("")) + ":" + m);
            }
        }
        // 4. Program identity.
        env.put("TERM_PROGRAM", std::string(coreName));
        env.put("TERM_PROGRAM_VERSION", std::string(coreVersion));
        // An inherited value would make programs take this terminal for a VTE one.
        env.remove("VTE_VERSION");
        // 5, 6. Command and feature list.
        Command command = o.command ? *o.command : Command::shell("sh");
        if (auto features = shellFeatureList(o.integrationFeatures, o.cursorBlink))
            env.put("QUORREL_SHELL_FEATURES", *features);
        // 7. Shell integration.
        if (o.integrationMode == 0) {
            info("shell integration disabled by configuration");
        } else if (!o.resourcesDir) {
            warn("no resources dir set, shell integration disabled");
        } else {
            auto home = historyHome(o);
            if (!home) return std::unexpected(home.error());
            auto r = setupShellIntegration(*o.resourcesDir, command, env, forcedShell(o.integrationMode), *home);
            if (!r) return std::unexpected(r.error());
            if (!*r) {
                warn("shell could not be detected, no automatic shell integration will be injected");
            } else {
                log::emit(log::Scope::io_exec, log::Level::info,
                          "shell integration automatically injected shell=", log::Tag{shellName((*r)->shell)});
                command = std::move((*r)->command);
            }
        }
        // 8. Overrides win over everything above.
        for (auto& [name, value] : o.envOverride) env.put(name, value);
        // 9, 10. No login wrapper here: `login -f` needs privileges an
        // application does not have, so the command runs directly.
        Exec e;
        // The line stays one argument, so /bin/sh does the splitting and expansion: "ls -l | wc"
        // becomes {"/bin/sh", "-c", "ls -l | wc"}.
        if (command.form == Command::Form::shell) e.argv = {"/bin/sh", "-c", command.line};
        else e.argv = command.args;
        // startChild and runChild read argv[0] without a check, so the list must not be empty.
        if (e.argv.empty()) e.argv = {"/bin/sh"};
        // 11. Working directory.
        if (o.workingDirectory) {
            e.cwd = *o.workingDirectory;
            // Set after the overrides, so a configured directory also replaces a PWD given there.
            // startChild removes it again if the directory cannot be reached.
            env.put("PWD", *o.workingDirectory);
        }
        // env refers into o, so every change to it has to come before this move.
        e.env = std::move(env);
        return e;
    } catch (const std::bad_alloc&) {
        return std::unexpected(TermioError::OutOfMemory);
    }
}

}  // namespace quorrel
