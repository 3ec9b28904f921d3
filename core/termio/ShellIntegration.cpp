// Recognising the shell and injecting its integration.

#include "termio/ShellIntegration.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/Log.h"

namespace quorrel {

namespace {

// Paths built here must stay shorter than this: a length of 1023 passes, 1024 gives NoSpaceLeft.
constexpr std::size_t scriptPathBufferSize = 1024;

// Takes the errno of the failed call as an argument, so callers must pass it before another call
// can change it. Codes other than ENOENT and EACCES are all logged as Unexpected.
void unableToOpen(std::string_view path, int err) noexcept {
    const std::string_view name = err == ENOENT ? "FileNotFound" : err == EACCES ? "AccessDenied" : "Unexpected";
    log::emit(log::Scope::shell_integration, log::Level::warning, "unable to open ", path, ": ", log::ErrorValue(name));
}

// Tries the directory by really opening it, so a missing one and one without read permission both
// give false, with a warning logged.
bool canOpenDir(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) {
        unableToOpen(path, errno);
        return false;
    }
    ::closedir(d);
    return true;
}

bool canOpenFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        unableToOpen(path, errno);
        return false;
    }
    ::close(fd);
    return true;
}

// A direct command already has its words apart; a shell line is split by shellWords first, so the
// rest of the code can treat both forms alike.
std::vector<std::string> wordsOf(const Command& c) {
    return c.form == Command::Form::direct ? c.args : shellWords(c.line);
}

// Trailing slashes go first, so "/usr/bin/fish/" gives "fish"; a word of slashes alone gives an
// empty name, which matches no shell.
std::string_view lastComponent(std::string_view w) {
    while (!w.empty() && w.back() == '/') w.remove_suffix(1);
    const auto slash = w.rfind('/');
    return slash == std::string_view::npos ? w : w.substr(slash + 1);
}

std::optional<Shell> detect(std::string_view first) {
    // Only this exact spelling is turned away: "/usr/bin/bash" or a plain "bash" goes on to the
    // name check below. A forced shell never comes through here.
    if (first == "/bin/bash") return std::nullopt;
    const std::string_view name = lastComponent(first);
    if (name == "bash") return Shell::bash;
    if (name == "fish") return Shell::fish;
    if (name == "zsh") return Shell::zsh;
    if (name == "elvish") return Shell::elvish;
    if (name == "nu") return Shell::nushell;
    return std::nullopt;
}

// A line of quoted words; empty words are skipped.
struct LineBuilder {
    std::string line;
    void add(std::string_view word, bool raw = false) {
        if (word.empty()) return;
        if (!line.empty()) line.push_back(' ');
        line += raw ? std::string(word) : shellQuote(word);
    }
};

// Matches a cluster of short options holding c, such as "-c" or "-lc". A lone "-" and long options
// such as "--rcfile" do not match.
bool singleDashWithC(std::string_view w) {
    return w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('c') != std::string_view::npos;
}

// Rebuilds the command line with --posix after the program, and moves the startup options it takes
// out of the line into QUORREL_BASH_ variables. Bash in interactive POSIX mode reads the file
// named by ENV, which is how the script gets loaded.
std::expected<std::optional<ShellIntegration>, TermioError> setupBash(std::string_view R,
                                                                      const std::vector<std::string>& words,
                                                                      EnvMap& env,
                                                                      std::optional<std::string_view> processHome) {
    // A forced shell skips the empty check in setupShellIntegration, so words may be empty here.
    if (words.empty()) return std::nullopt;
    LineBuilder b;
    b.add(words[0]);
    b.add("--posix");
    std::string inject = "1";
    std::optional<std::string> rcfile;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--norc") inject += " --norc";
        else if (w == "--noprofile") inject += " --noprofile";
        else if (w == "--rcfile" || w == "--init-file") {
            // The file name is consumed with its option, so neither reaches the new line; an
            // option at the very end has no name and is dropped.
            if (i + 1 < words.size()) rcfile = words[++i];
        } else if (w == "--posix" || singleDashWithC(w)) {
            // Leaves before env has been touched, so the caller's command and environment stay as
            // they were.
            return std::nullopt;
        } else if (w == "--" || w == "-") {
            // Starts at the separator itself, which is kept. What follows is copied unexamined, so
            // a "-c" behind it no longer turns the integration away.
            for (; i < words.size(); ++i) b.add(words[i]);
            break;
        } else {
            b.add(w);
        }
        // Repeated options add up: "1" with four "--norc" is 29 characters and passes, a fifth
        // makes 36 and fails. One of each option gives 20.
        if (inject.size() > 32) return std::unexpected(TermioError::WriteFailed);
    }
    // ENV is overwritten further down, so its present value has to be saved first; the copy is
    // removed again if the script cannot be opened.
    if (auto e = env.get("ENV")) env.put("QUORREL_BASH_ENV", std::string(*e));
    const std::string script = std::string(R) + "/shell-integration/bash/quorrel.bash";
    if (script.size() >= scriptPathBufferSize) return std::unexpected(TermioError::NoSpaceLeft);
    if (!canOpenFile(script)) {
        env.remove("QUORREL_BASH_ENV");
        return std::nullopt;
    }
    env.put("ENV", script);
    env.put("QUORREL_BASH_INJECT", inject);
    if (rcfile) env.put("QUORREL_BASH_RCFILE", *rcfile);
    // Applies only when HISTFILE is unset and a home is known; a value the user set, even an empty
    // one, is kept.
    if (!env.get("HISTFILE") && processHome && !processHome->empty()) {
        const std::string hist = std::string(*processHome) + "/.bash_history";
        if (hist.size() >= scriptPathBufferSize) return std::unexpected(TermioError::NoSpaceLeft);
        env.put("HISTFILE", hist);
        env.put("QUORREL_BASH_UNEXPORT_HISTFILE", "1");
    }
    return ShellIntegration{Command::shell(std::move(b.line)), Shell::bash};
}

// Puts the integration directory in front of XDG_DATA_DIRS. Nothing when the
// directory cannot be opened.
std::expected<bool, TermioError> setupXdgDataDirs(std::string_view R, EnvMap& env) {
    const std::string x = std::string(R) + "/shell-integration";
    if (x.size() >= scriptPathBufferSize) return std::unexpected(TermioError::NoSpaceLeft);
    if (!canOpenDir(x)) return false;
    env.put("QUORREL_SHELL_INTEGRATION_XDG_DIR", x);
    const auto cur = env.get("XDG_DATA_DIRS");
    // Once the variable is set, programs no longer fall back to the standard's default
    // directories, so they are spelled out here.
    if (!cur) env.put("XDG_DATA_DIRS", x + ":/usr/local/share:/usr/share");
    else if (cur->empty()) env.put("XDG_DATA_DIRS", x);
    else env.put("XDG_DATA_DIRS", x + ":" + std::string(*cur));
    return true;
}

std::expected<std::optional<ShellIntegration>, TermioError> setupNushell(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    LineBuilder b;
    b.add(words[0]);
    // Added raw because it is already two words with their own quotes; shellQuote would make a
    // single word of it.
    b.add("--execute 'use quorrel *'", true);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--lsp" || w == "--command" || singleDashWithC(w)) return std::nullopt;
        if (w == "--" || w == "-") {
            for (; i < words.size(); ++i) b.add(words[i]);
            break;
        }
        b.add(w);
    }
    return ShellIntegration{Command::shell(std::move(b.line)), Shell::nushell};
}

}  // namespace

std::string_view shellName(Shell shell) noexcept {
    switch (shell) {
    case Shell::bash: return "bash";
    case Shell::elvish: return "elvish";
    case Shell::fish: return "fish";
    case Shell::nushell: return "nushell";
    case Shell::zsh: return "zsh";
    }
    return "bash";
}

// Names come out in a fixed order, separated by commas. The cursor is steady only when cursorBlink
// holds false; an unset value counts as blinking. For example, cursor and title with no
// cursorBlink give "cursor:blink,title". No known bit gives none rather than an empty string.
std::optional<std::string> shellFeatureList(std::uint8_t features, std::optional<bool> cursorBlink) {
    using namespace shellFeature;
    std::string out;
    auto add = [&](std::string_view name) {
        if (!out.empty()) out.push_back(',');
        out += name;
    };
    if (features & cursor) add(cursorBlink == false ? "cursor:steady" : "cursor:blink");
    if (features & path) add("path");
    if (features & sshEnv) add("ssh-env");
    if (features & sshTerminfo) add("ssh-terminfo");
    if (features & sudo) add("sudo");
    if (features & title) add("title");
    if (out.empty()) return std::nullopt;
    return out;
}

// An empty optional means the shell runs without integration, which is not an error; the error
// side is for paths that are too long, oversized bash options and exhausted memory. A forced shell
// is taken without looking at the command's name.
std::expected<std::optional<ShellIntegration>, TermioError> setupShellIntegration(
    std::string_view R, const Command& command, EnvMap& env, std::optional<Shell> forced,
    std::optional<std::string_view> processHome) {
    try {
        const std::vector<std::string> words = wordsOf(command);
        std::optional<Shell> shell = forced;
        if (!shell) {
            if (words.empty()) return std::nullopt;
            shell = detect(words[0]);
            if (!shell) return std::nullopt;
        }
        switch (*shell) {
        case Shell::bash: return setupBash(R, words, env, processHome);
        case Shell::zsh: {
            if (auto z = env.get("ZDOTDIR")) env.put("QUORREL_ZSH_ZDOTDIR", std::string(*z));
            const std::string z = std::string(R) + "/shell-integration/zsh";
            if (z.size() >= scriptPathBufferSize) return std::unexpected(TermioError::NoSpaceLeft);
            if (!canOpenDir(z)) return std::nullopt;
            env.put("ZDOTDIR", z);
            // Zsh reads its startup files from ZDOTDIR, so the command itself goes back unchanged.
            return ShellIntegration{command, Shell::zsh};
        }
        case Shell::fish:
        case Shell::elvish: {
            auto done = setupXdgDataDirs(R, env);
            if (!done) return std::unexpected(done.error());
            if (!*done) return std::nullopt;
            return ShellIntegration{command, *shell};
        }
        case Shell::nushell: {
            // The directory must be in place before the command is rebuilt, since the added "use
            // quorrel" has to find its module through it.
            auto done = setupXdgDataDirs(R, env);
            if (!done) return std::unexpected(done.error());
            if (!*done) return std::nullopt;
            return setupNushell(words);
        }
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(TermioError::OutOfMemory);
    }
    return std::nullopt;
}

}  // namespace quorrel
