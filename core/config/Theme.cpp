/*
 * Finds the theme file for the current appearance, loads it into a new record and replays the
 * user's own settings on top, so that those win. applyTheme opens the file, either directly from
 * an absolute path or through ThemeDirIterator, and loadTheme then builds the record and swaps it
 * in. Keys outside kThemeKeys are refused while the file is parsed. Problems with finding or
 * opening the file are added to the existing record as diagnostics and leave its settings in
 * place.
 */
#include "config/Theme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "config/GlobalState.h"
#include "config/Loader.h"
#include "os/HomeDir.h"
#include "os/Log.h"

namespace quorrel::config {

namespace {

// Keys a theme may set: how things look, nothing that runs, reads or binds.
constexpr std::string_view kThemeKeys[] = {
    "background",
    "foreground",
    "palette",
    "palette-generate",
    "palette-harmonious",
    "selection-foreground",
    "selection-background",
    "cursor-color",
    "cursor-text",
    "cursor-opacity",
    "cursor-style",
    "minimum-contrast",
    "bold-color",
    "faint-opacity",
    "search-foreground",
    "search-background",
    "search-selected-foreground",
    "search-selected-background",
    "split-divider-color",
    "unfocused-split-fill",
    "unfocused-split-opacity",
    "window-titlebar-background",
    "window-titlebar-foreground",
    "background-opacity",
    "background-opacity-cells",
    "window-theme",
};

// Compares the whole key, up to the first "=", so "--palette=1=#ffffff" is looked up as "palette".
// An argument without "=" is all key.
bool themeMaySet(std::string_view arg) {
    if (!arg.starts_with("--")) return false;
    const auto body = arg.substr(2);
    const auto key = body.substr(0, body.find('='));
    for (auto k : kThemeKeys)
        if (k == key) return true;
    return false;
}

// Texts are copied into the record's arena because callers pass temporaries. Throws bad_alloc when
// the list cannot grow; applyTheme turns that into OutOfMemory.
void addDiagnostic(Config& c, ConfigDiagnostic::Location loc, std::string_view key, const std::string& message) {
    if (loc.kind == ConfigDiagnostic::Location::Kind::file) loc.path = dupZ(c.arena(), loc.path);
    ConfigDiagnostic d{loc, dupZ(c.arena(), key), dupZ(c.arena(), message)};
    if (auto r = c._diagnostics.append(d); !r) throw std::bad_alloc();
}

// Null lets the line through; otherwise the text says why it was refused.
const char* themeLineFilter(std::string_view arg) {
    return themeMaySet(arg) ? nullptr : "not allowed in a theme, ignored";
}

// Joins pieces into one text.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out.append(p);
    return out;
}

std::string quoted(std::string_view s) { return cat({"\"", s, "\""}); }

std::string_view kindName(mode_t m) {
    if (S_ISBLK(m)) return "block_device";
    if (S_ISCHR(m)) return "character_device";
    if (S_ISDIR(m)) return "directory";
    if (S_ISFIFO(m)) return "named_pipe";
    if (S_ISLNK(m)) return "sym_link";
    if (S_ISSOCK(m)) return "unix_domain_socket";
    return "unknown";
}

// Serves both failed opens and a failed fstat.
ConfigError openErrorName(int e) {
    switch (e) {
    case ENOENT: return ConfigError::FileNotFound;
    case EACCES:
    case EPERM: return ConfigError::AccessDenied;
    case ENOTDIR: return ConfigError::NotDir;
    case ENAMETOOLONG: return ConfigError::NameTooLong;
    case ELOOP: return ConfigError::SymLinkLoop;
    default: return ConfigError::Unexpected;
    }
}

// The caller owns the returned descriptor and has to close it.
std::expected<int, ConfigError> openReadOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(openErrorName(errno));
    return fd;
}

}  // namespace

std::expected<std::optional<std::string>, ConfigError> ThemeDirIterator::next() {
    while (index_ < 2) {
        // Advanced before the work, so a location that is skipped is not tried again on the next
        // call.
        const int i = index_++;
        if (i == 0) {
            EnvMap env = globalState().envMap();
            // An empty HOME counts as unset, otherwise the themes directory would be built from an
            // empty home.
            if (auto home = env.get("HOME"); home && home->empty()) env.remove("HOME");
            const std::string_view sub[] = {"quorrel", "themes"};
            auto dir = xdg::configDir(std::pmr::get_default_resource(), env, sub);
            if (!dir) {
                // Only these two end the search. With any other error there is no user directory,
                // and the loop moves on to the resources.
                if (dir.error() == Error::OutOfMemory || dir.error() == Error::BufferTooSmall)
                    return fail(ConfigError::OutOfMemory);
                continue;
            }
            return std::optional<std::string>(std::string(*dir));
        }
        if (globalState().resourcesDir)
            return std::optional<std::string>(cat({*globalState().resourcesDir, "/themes"}));
    }
    // An empty optional marks the end, as distinct from an error.
    return std::optional<std::string>{};
}

namespace {

std::string joined(std::string_view dir, std::string_view name) {
    const std::string_view parts[] = {dir, name};
    return std::string(os::joinPath(std::pmr::get_default_resource(), parts));
}

// Reads the theme file into a fresh record and lays the user's settings over
// it; `config` becomes that record.
Result loadTheme(Config& config, int fd, const std::string& path, std::string_view side) {
    auto fresh = Config::makeDefault(config._upstream);
    if (!fresh) return fail(fresh.error());
    // Carried over before any parsing, so the new record is built for the same appearance.
    fresh->_conditional_state = config._conditional_state;
    Config::LineIterator it(fd, path);
    // An early return here leaves config untouched, because it is only replaced in the last step.
    if (auto r = Config::parseLines(*fresh, it, &themeLineFilter); !r) return r;

    Mr mr = fresh->arena();
    const ConfigCondition themeCond{ConfigCondition::Key::theme, ConfigCondition::Op::eq, dupZ(mr, side)};
    // Ties each argument read from the theme to this light or dark side. This has to come before
    // the user's steps are replayed, since those must not gain the condition.
    for (ConfigReplayStep& step : fresh->_replay_steps) {
        if (step.kind == ConfigReplayStep::Kind::command_flag) break;
        if (step.kind != ConfigReplayStep::Kind::arg && step.kind != ConfigReplayStep::Kind::conditional_arg) continue;
        // One slot for the theme condition plus those the step already had: a plain argument needs
        // 1, a step with two conditions needs 3.
        const std::size_t n = step.kind == ConfigReplayStep::Kind::arg ? 1 : step.conditions.size() + 1;
        // Allocated from the new record's arena, because its steps keep a span over this array.
        auto* conds =
            static_cast<ConfigCondition*>(mr->allocate(n * sizeof(ConfigCondition), alignof(ConfigCondition)));
        conds[0] = themeCond;
        for (std::size_t i = 1; i < n; ++i) conds[i] = step.conditions[i - 1];
        step.conditions = std::span<const ConfigCondition>(conds, n);
        step.kind = ConfigReplayStep::Kind::conditional_arg;
    }
    // Replayed after the theme, so a user's "background" overrides the theme's. The iterator reads
    // config's steps, which is why config may not be overwritten until parsing is done.
    Config::ReplayIterator replay(*fresh, config._replay_steps);
    if (auto r = Config::parseArgs(*fresh, replay); !r) return r;
    config = std::move(*fresh);
    return {};
}

}  // namespace

Result applyTheme(Config& config) {
    if (!config.theme) return {};
    try {
        Mr mr = config.arena();
        Theme& theme = *config.theme;
        // Both names are expanded before they are compared, so "~/t" and its written-out form
        // count as one theme.
        for (std::string_view* name : {&theme.light, &theme.dark}) {
            const std::string expanded = Path::expandHome(*name);
            if (expanded != *name) *name = dupZ(mr, expanded);
        }
        const bool same = theme.light == theme.dark;
        const bool dark = config._conditional_state.theme == ConditionalState::Theme::dark;
        const std::string name(dark ? theme.dark : theme.light);
        const std::string_view side = dark ? "dark" : "light";

        // Applied on the diagnostic exits too, so a light/dark pair is marked as depending on the
        // appearance even when this side did not load. After a successful load it has to run on
        // the new record, which replaced any earlier marks.
        auto finish = [&](Config& c) {
            if (!same) {
                if (c.window_theme == WindowTheme::auto_) c.window_theme = WindowTheme::system;
                c._conditional_set |= conditionalTheme;
            }
        };
        auto diag = [&](const std::string& m) { addDiagnostic(config, {}, "", m); };

        std::optional<int> fd;
        std::string path;
        if (!name.empty() && name.front() == '/') {
            path = name;
            auto opened = openReadOnly(path);
            if (!opened) {
                if (opened.error() == ConfigError::FileNotFound)
                    diag(cat({"failed to load theme from the path ", quoted(path)}));
                else
                    diag(cat(
                        {"failed to load theme from the path ", quoted(path), ": error.", errorName(opened.error())}));
                finish(config);
                return {};
            }
            fd = *opened;
        } else {
            // Takes the last path component, ignoring trailing slashes, and requires it to be the
            // whole name: "a/b" yields "b" and "nord/" yields "nord", so both are refused.
            std::string_view last = name;
            while (last.size() > 1 && last.back() == '/') last.remove_suffix(1);
            if (const auto slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
            if (last != name) {
                diag(cat({"theme ", quoted(name), " cannot include path separators unless it is an absolute path"}));
                finish(config);
                return {};
            }
            ThemeDirIterator dirs;
            while (true) {
                auto dir = dirs.next();
                if (!dir) return fail(dir.error());
                if (!*dir) break;
                path = joined(**dir, name);
                auto opened = openReadOnly(path);
                if (opened) {
                    fd = *opened;
                    break;
                }
                // Only a missing file moves the search on. Any other error stops it, so an
                // unreadable user theme is reported instead of being replaced by a bundled one of
                // the same name.
                if (opened.error() == ConfigError::FileNotFound) continue;
                diag(cat({"failed to load theme ", quoted(name), " from the file ", quoted(path), ": error.",
                          errorName(opened.error())}));
                finish(config);
                return {};
            }
            if (!fd) {
                // A second pass over the directories, giving one diagnostic for each path tried.
                dirs.restart();
                while (true) {
                    auto dir = dirs.next();
                    if (!dir) return fail(dir.error());
                    if (!*dir) break;
                    diag(cat({"theme ", quoted(name), " not found, tried path ", quoted(joined(**dir, name))}));
                }
                finish(config);
                return {};
            }
        }
        struct stat st {};
        // Checks the open descriptor, so the answer is about the very file that will be read. A
        // directory can be opened read-only and is only turned away here.
        if (::fstat(*fd, &st) != 0) {
            // Kept before close, which may overwrite errno.
            const int e = errno;
            ::close(*fd);
            diag(cat({"not reading theme from ", quoted(name), ": error.", errorName(openErrorName(e))}));
            finish(config);
            return {};
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(*fd);
            diag(cat({"not reading theme from ", quoted(name), ": it is a ", kindName(st.st_mode)}));
            finish(config);
            return {};
        }
        // LineIterator does not own the descriptor, so it is closed here. On success config holds
        // a new record, and theme and mr, taken from the old one, must not be used afterwards.
        auto r = loadTheme(config, *fd, path, side);
        ::close(*fd);
        if (!r) return r;
        finish(config);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

}  // namespace quorrel::config
