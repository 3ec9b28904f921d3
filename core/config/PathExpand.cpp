/*
 * Turns configured paths into absolute ones, using the home directory for "~/" and a base
 * directory for other relative paths. Config::expandPaths notes the expansion as a replay step,
 * then sends each path field through Path::expand. A path that cannot be resolved becomes a
 * diagnostic plus an empty path and the run goes on, whereas an unusable base directory ends it
 * with an error. Path values are views, so new text is copied with dupZ into the caller's memory
 * resource before it is stored.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/Loader.h"
#include "os/EnvMap.h"
#include "os/HomeDir.h"
#include "os/Log.h"

namespace quorrel::config {

namespace {

// A home-joined path may be exactly this long; a path from realpath has to be shorter.
constexpr std::size_t kPathBuffer = 1024;

// The process environment, with an empty HOME treated as unset: an empty
// home would turn "~/x" into "/x".
EnvMap homeEnv() {
    EnvMap env = EnvMap::fromProcess();
    if (auto home = env.get("HOME"); home && home->empty()) env.remove("HOME");
    return env;
}

// home + rest, or the error to report.
std::expected<std::string, ConfigError> joinHome(std::string_view path) {
    // The home text may sit in this local buffer, so it is copied into a string before returning.
    std::array<char, os::homeBufferSize> buf{};
    auto home = os::homeDir(homeEnv(), std::span<char, os::homeBufferSize>(buf));
    if (!home || !*home || (*home)->empty()) return fail(ConfigError::HomeDetectionFailed);
    // Drops only the "~" and keeps the slash: home "/home/u" with "~/x" gives "/home/u/x". The
    // path must not be empty.
    const std::string_view rest = path.substr(1);
    if ((*home)->size() + rest.size() > kPathBuffer) return fail(ConfigError::BufferTooSmall);
    std::string out(**home);
    out += rest;
    return out;
}

// Works on the text alone, without looking at the disk or following links. Empty and "." parts
// vanish and ".." removes the part before it, so "/a/./b//../c" becomes "/a/c".
std::string normalize(std::string_view joined) {
    const bool absolute = !joined.empty() && joined.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= joined.size()) {
        const auto slash = joined.find('/', pos);
        const auto part = joined.substr(pos, slash == std::string_view::npos ? slash : slash - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

ConfigError resolveError(int e) {
    switch (e) {
    case EACCES: return ConfigError::AccessDenied;
    case ENOTDIR: return ConfigError::NotDir;
    case ENAMETOOLONG: return ConfigError::NameTooLong;
    case ELOOP: return ConfigError::SymLinkLoop;
    case ENOENT: return ConfigError::FileNotFound;
    default: return ConfigError::Unexpected;
    }
}

// The message is built first because it quotes the path that is then emptied. Throws bad_alloc
// when the diagnostic cannot be stored, so callers need a handler.
void giveUp(Path& path, Mr mr, ConfigDiagnosticList& diagnostics, std::string_view what, ConfigError err) {
    std::string m(what);
    m += path.path;
    m += ": error.";
    m += errorName(err);
    ConfigDiagnostic d{{}, "", dupZ(mr, m)};
    if (auto r = diagnostics.append(d); !r) throw std::bad_alloc();
    path.path = dupZ(mr, "");
    path.required = true;
}

}  // namespace

Result Path::expand(Path& path, Mr mr, std::string_view base, ConfigDiagnosticList& diagnostics) {
    try {
        const std::string_view v = path.path;
        // Also makes a repeated expansion harmless for paths that giveUp emptied or that are
        // already absolute.
        if (v.empty() || v.front() == '/') return {};
        if (v.starts_with("~/")) {
            auto joined = joinHome(v);
            if (!joined) giveUp(path, mr, diagnostics, "error expanding home directory for path ", joined.error());
            else path.path = dupZ(mr, *joined);
            return {};
        }
        // A file named without any directory is relative to the current one.
        std::string baseDir(base);
        if (baseDir.empty()) {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd)) return fail(resolveError(errno));
            baseDir = cwd;
        }
        // Opened only to prove that the base exists and is a directory. Without this, a missing
        // base would look like a missing file to realpath and take the ENOENT branch below.
        const int dir = ::open(baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return fail(resolveError(errno));
        ::close(dir);
        const std::string joined = baseDir + "/" + std::string(v);
        char resolved[PATH_MAX];
        if (::realpath(joined.c_str(), resolved)) {
            const std::string_view r(resolved);
            if (r.size() >= kPathBuffer)
                giveUp(path, mr, diagnostics, "error resolving file path ", ConfigError::NameTooLong);
            else path.path = dupZ(mr, r);
            return {};
        }
        // Saved at once, since later calls may change errno.
        const int e = errno;
        // A file that does not exist is no error here; it keeps a tidied path. Base "/etc/x" with
        // "../a.conf" gives "/etc/a.conf".
        if (e == ENOENT) {
            path.path = dupZ(mr, normalize(joined));
            return {};
        }
        giveUp(path, mr, diagnostics, "error resolving file path ", resolveError(e));
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

// Unlike Path::expand, a failure here is only logged and the text comes back unchanged.
std::string Path::expandHome(std::string_view path) {
    if (path.size() < 2 || !path.starts_with("~/")) return std::string(path);
    auto joined = joinHome(path);
    if (!joined) {
        log::emit(log::Scope::config, log::Level::warning, "failed to expand home directory in path \"", path,
                  "\": ", log::ErrorValue(joined.error()));
        return std::string(path);
    }
    return *joined;
}

Result WorkingDirectory::expandHome(WorkingDirectory& v, Mr mr) {
    if (v.kind != Kind::path) return {};
    try {
        const std::string out = Path::expandHome(v.path);
        // Compared first so that an unchanged path costs no further copy in the resource.
        if (out != v.path) v.path = dupZ(mr, out);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

Result Config::expandPaths(Config& c, std::string_view base) {
    try {
        // The replay step and the expansion both use this copy, so the step does not depend on the
        // caller's string staying alive.
        const auto copy = dupZ(c.arena(), base);
        // Recorded among the arguments in order, so a replay can expand the paths set up to this
        // point against this same base.
        c._replay_steps.push_back({ConfigReplayStep::Kind::expand, copy, {}, {}});
        auto one = [&](Path& p) { return Path::expand(p, c.arena(), copy, c._diagnostics); };
        if (c.background_image)
            if (auto r = one(*c.background_image); !r) return r;
        for (Path& p : c.config_file.list)
            if (auto r = one(p); !r) return r;
        for (Path& p : c.custom_shader.list)
            if (auto r = one(p); !r) return r;
        if (c.bell_audio_path)
            if (auto r = one(*c.bell_audio_path); !r) return r;
        for (Path& p : c.gtk_custom_css.list)
            if (auto r = one(p); !r) return r;
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

}  // namespace quorrel::config
