/*
 * Feeds settings from argument lists, files and recorded steps through one argument loop that sets
 * config fields and notes most problems as diagnostics instead of stopping. File lines are first
 * reshaped into the loop's "--key=value" form, so a source only has to offer a next method. As the
 * loop runs, it copies each argument into the config's arena and appends it as a replay step.
 * changeConditionalState replays these steps onto a fresh config when a condition that matters has
 * changed, so their order is part of the result.
 */
#include "config/Loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "os/Log.h"

namespace quorrel::config {

namespace {

namespace log = quorrel::log;

// An argument list fed straight to the loop (no replay steps behind it).
class ListSource {
public:
    explicit ListSource(std::span<const std::string_view> args) : args_(args) {}
    std::optional<std::string_view> next() {
        if (i_ >= args_.size()) return std::nullopt;
        return args_[i_++];
    }

private:
    std::span<const std::string_view> args_;
    std::size_t i_ = 0;
};

// Only a source that reads a named file has a place to report; list and replay sources yield the
// default location. The path is still the iterator's own, and record copies it.
template <class Source>
ConfigDiagnostic::Location locationOf(Source& src) {
    if constexpr (std::is_same_v<Source, Config::LineIterator>) {
        if (!src.path().empty()) return {ConfigDiagnostic::Location::Kind::file, 0, src.path(), src.lineNumber()};
    }
    return {};
}

void appendStep(Config& c, ConfigReplayStep step) { c._replay_steps.push_back(step); }

// Path and key are copied into the arena because they may point into a line buffer that the next
// read overwrites. The message is stored as it is, so callers must pass text that lives as long as
// the config. A failed append is thrown, so that it leaves the same way as a failed copy.
ConfigDiagnostic record(Config& c, ConfigDiagnostic::Location loc, std::string_view key, std::string_view message) {
    if (loc.kind == ConfigDiagnostic::Location::Kind::file) loc.path = dupZ(c.arena(), loc.path);
    ConfigDiagnostic d{loc, dupZ(c.arena(), key), message};
    if (auto r = c._diagnostics.append(d); !r) throw std::bad_alloc();
    return d;
}

// A problem with a line that never became an argument: replaying the arguments would not find it
// again, so the replay carries it to every record rebuilt from them (a theme, a light/dark switch).
void recordKept(Config& c, ConfigDiagnostic::Location loc, std::string_view key, std::string_view message) {
    ConfigReplayStep step;
    step.kind = ConfigReplayStep::Kind::diagnostic;
    step.diagnostic = record(c, loc, key, message);
    appendStep(c, step);
}

std::string_view messageFor(Config& c, ConfigError err, std::string_view key, OptText value) {
    std::string m;
    if (err == ConfigError::ValueRequired || err == ConfigError::InvalidValue) {
        // Out of memory while building the long form: the plain words still say it.
        try {
            m = err == ConfigError::ValueRequired ? "value required" : "invalid value \"";
            if (err == ConfigError::InvalidValue) {
                m += value ? *value : std::string_view("null");
                m += '"';
            }
            Config::writeValidValues(key, m);
            return dupZ(c.arena(), m);
        } catch (const std::bad_alloc&) {
            return err == ConfigError::ValueRequired ? "value required" : "invalid value";
        }
    }
    switch (err) {
    case ConfigError::InvalidField: return "unknown field";
    default:
        m = "unknown error error.";
        m += errorName(err);
        break;
    }
    return dupZ(c.arena(), m);
}

template <class Source>
void commandFlag(Config& c, Source& src) {
    // The flag is recorded as its own kind and the words after it as plain arguments, so a replay
    // hands out "-e" first and ends up here again. Everything left in the source belongs to the
    // command, even words that start with "--".
    appendStep(c, {ConfigReplayStep::Kind::command_flag, {}, {}, {}});
    Command cmd(c.arena());
    cmd.kind = Command::Kind::direct;
    while (auto arg = src.next()) {
        const auto copy = dupZ(c.arena(), *arg);
        appendStep(c, {ConfigReplayStep::Kind::arg, copy, {}, {}});
        cmd.args.push_back(copy);
    }
    if (cmd.args.empty()) {
        record(c, locationOf(src), "", "missing command after -e");
        return;
    }
    c.initial_command.emplace(std::move(cmd));
    // These override what earlier arguments chose; only a shell integration of none is kept.
    c.gtk_single_instance = GtkSingleInstance::false_;
    c.quit_after_last_window_closed = true;
    c.quit_after_last_window_closed_delay.reset();
    if (c.shell_integration != ShellIntegration::none) c.shell_integration = ShellIntegration::detect;
}

template <class Source>
Result argLoop(Config& c, Source& src) {
    try {
        while (auto next = src.next()) {
            const std::string_view arg = *next;
            if (arg == "-e") {
                commandFlag(c, src);
                return {};
            }
            // Copied first, since the source may reuse its buffer while fields may keep views of
            // the text. The step is added before any check, so a replay meets a bad argument again
            // and reports it anew; that is why the diagnostics below use record and not
            // recordKept.
            const auto copy = dupZ(c.arena(), arg);
            appendStep(c, {ConfigReplayStep::Kind::arg, copy, {}, {}});
            if (copy.size() < 2 || !copy.starts_with("--")) {
                record(c, locationOf(src), copy, "invalid field");
                continue;
            }
            const std::string_view body = copy.substr(2);
            // "--a=b=c" gives key a and value b=c. "--a=" has an empty value and "--a" has none,
            // and parseIntoField is told the two apart.
            const auto eq = body.find('=');
            const std::string_view key = body.substr(0, eq);
            const OptText value = eq == std::string_view::npos ? OptText{} : OptText(body.substr(eq + 1));
            auto r = Config::parseIntoField(c, key, value);
            if (r) continue;
            if (r.error() == ConfigError::OutOfMemory) return r;
            if (compatibilityHandler(c, key, value)) {
                log::emit(log::Scope::cli, log::Level::info, "compatibility handler for ", key,
                          " handled error, you may be using a deprecated field: ", log::ErrorValue(r.error()));
                continue;
            }
            record(c, locationOf(src), key, messageFor(c, r.error(), key, value));
        }
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

ConfigError openError(int e) {
    switch (e) {
    case EACCES:
    case EPERM: return ConfigError::AccessDenied;
    case ENOTDIR: return ConfigError::NotDir;
    case ENAMETOOLONG: return ConfigError::NameTooLong;
    case ELOOP: return ConfigError::SymLinkLoop;
    case ENOENT: return ConfigError::FileNotFound;
    default: return ConfigError::Unexpected;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::string_view> Config::ReplayIterator::next() {
    // Gives only argument text to the loop and carries out the other steps on the target along the
    // way. The loop asks for more only after it has dealt with the last argument, so an expand
    // step or a diagnostic takes effect at its recorded place.
    while (index_ < steps_.size()) {
        const ConfigReplayStep& step = steps_[index_++];
        switch (step.kind) {
        case ConfigReplayStep::Kind::arg: return step.text;
        case ConfigReplayStep::Kind::command_flag: return std::string_view("-e");
        case ConfigReplayStep::Kind::expand:
            if (auto r = Config::expandPaths(*target_, step.text); !r)
                log::emit(log::Scope::config, log::Level::warning,
                          "error expanding paths err=", log::ErrorValue(r.error()));
            break;
        case ConfigReplayStep::Kind::conditional_arg: {
            bool pass = true;
            for (const ConfigCondition& cond : step.conditions) {
                const ConditionalState s = target_->_conditional_state;
                const std::string_view current =
                    cond.key == ConfigCondition::Key::theme
                        ? std::string_view(s.theme == ConditionalState::Theme::dark ? "dark" : "light")
                        : (s.os < osNames().size() ? osNames()[s.os] : std::string_view());
                const bool equal = current == cond.value;
                // The conditions must all hold, and an empty list passes. With op eq, value dark
                // and a light theme, equal is false where true is wanted, so the argument is
                // skipped; with the opposite op the same values would pass.
                if (equal != (cond.op == ConfigCondition::Op::eq)) pass = false;
            }
            if (pass) return step.text;
            break;
        }
        case ConfigReplayStep::Kind::diagnostic: {
            // The step may belong to another config, as in changeConditionalState, so the texts
            // are copied into the target's arena instead of being shared.
            ConfigDiagnostic d = step.diagnostic;
            try {
                if (d.location.kind == ConfigDiagnostic::Location::Kind::file)
                    d.location.path = dupZ(target_->arena(), d.location.path);
                d.key = dupZ(target_->arena(), d.key);
                d.message = dupZ(target_->arena(), d.message);
            } catch (const std::bad_alloc&) {
                log::emit(log::Scope::config, log::Level::warning,
                          "error cloning diagnostic err=", log::ErrorValue(ConfigError::OutOfMemory));
                break;
            }
            if (auto r = target_->_diagnostics.append(d); !r)
                log::emit(log::Scope::config, log::Level::warning,
                          "error appending diagnostic err=", log::ErrorValue(r.error()));
            // Kept among the new record's steps too: a theme's record is rebuilt again for the
            // other side of a light/dark pair, and that rebuild must still report it.
            ConfigReplayStep kept = step;
            kept.diagnostic = d;
            appendStep(*target_, kept);
            break;
        }
        }
    }
    return std::nullopt;
}

int Config::LineIterator::readByte() {
    if (readPos_ >= readLen_) {
        // End and failure both read as -1 and both stick; the separate flags let callers tell them
        // apart.
        if (eof_ || readFailed_) return -1;
        ssize_t n;
        do n = ::read(fd_, readBuf_.data(), readBuf_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            readFailed_ = true;
            log::emit(log::Scope::cli, log::Level::warning, "cannot read from \"", path_,
                      "\": ", log::ErrorValue(ConfigError::ReadFailed));
            return -1;
        }
        if (n == 0) {
            eof_ = true;
            return -1;
        }
        readPos_ = 0;
        readLen_ = static_cast<std::size_t>(n);
    }
    // Without the cast a byte of 0xFF would turn into -1 where char is signed, and look like the
    // end.
    return static_cast<unsigned char>(readBuf_[readPos_++]);
}

bool Config::LineIterator::skipByteOrderMark() {
    // Fill the buffer; a mark can only be at the very start.
    int b = readByte();
    if (b < 0) return false;
    // Puts back the byte that filling the buffer took. The test then looks at the buffer's first
    // bytes, so this must run before any other read.
    --readPos_;
    if (readLen_ - readPos_ >= 3 && static_cast<unsigned char>(readBuf_[0]) == 0xEF &&
        static_cast<unsigned char>(readBuf_[1]) == 0xBB && static_cast<unsigned char>(readBuf_[2]) == 0xBF) {
        readPos_ = 3;
        return true;
    }
    return false;
}

std::vector<std::uint64_t> Config::LineIterator::takeOverlongLines() { return std::exchange(overlong_, {}); }

std::optional<std::string_view> Config::LineIterator::next() {
    while (true) {
        // Text goes in from offset 2, so the buffer's first two bytes stay as they are and head
        // the returned argument, where argLoop looks for "--". The result is a view of this buffer
        // and lasts only until the next call.
        std::size_t len = 2;
        bool any = false;
        bool tooLong = false;
        int b;
        while ((b = readByte()) >= 0 && b != '\n') {
            any = true;
            if (len < lineBuf_.size()) lineBuf_[len++] = static_cast<char>(b);
            else tooLong = true;
        }
        // A final line without a newline still counts, because any is true. After a read failure
        // the part read so far is dropped, as it may be cut short.
        if (readFailed_ || (!any && b < 0)) return std::nullopt;
        ++line_;
        if (tooLong) {
            // An overlong line is skipped alone: the lines after it still count.
            log::emit(log::Scope::cli, log::Level::warning, "cannot read from \"", path_,
                      "\": ", log::ErrorValue(ConfigError::WriteFailed), " (line ", line_, " skipped)");
            overlong_.push_back(line_);
            continue;
        }
        std::string_view text(lineBuf_.data() + 2, len - 2);
        auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!text.empty() && isTrim(text.front())) text.remove_prefix(1);
        while (!text.empty() && isTrim(text.back())) text.remove_suffix(1);
        if (text.empty() || text.front() == '#') continue;
        std::string_view key = text, value;
        const auto eq = text.find('=');
        std::size_t out = 2;
        // Pieces move left within the same buffer and can overlap their old place, hence memmove.
        // Key goes before value: the written part never passes the old '=', so the value is still
        // intact when its turn comes. A line such as name = "a b" becomes name=a b.
        auto put = [&](std::string_view s) {
            std::memmove(lineBuf_.data() + out, s.data(), s.size());
            out += s.size();
        };
        if (eq != std::string_view::npos) {
            key = trimBlank(text.substr(0, eq));
            value = trimBlank(text.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            put(key);
            lineBuf_[out++] = '=';
            put(value);
        } else {
            put(text);
        }
        return std::string_view(lineBuf_.data(), out);
    }
}

Result Config::parseArgs(Config& config, ReplayIterator& it) { return argLoop(config, it); }

Result Config::parseArgs(Config& config, std::span<const std::string_view> args) {
    ListSource src(args);
    return argLoop(config, src);
}

namespace {
// Wraps the line iterator so overlong lines become diagnostics, not arguments.
class CheckedLines {
public:
    CheckedLines(Config& c, Config::LineIterator& it, Config::LineFilter filter) : filter_(filter), c_(c), it_(it) {}
    std::optional<std::string_view> next() {
        while (true) {
            auto line = it_.next();
            if (!line && it_.readFailed() && !reportedReadFailure_) {
                reportedReadFailure_ = true;
                recordKept(c_, locationOf(), "", "cannot read the rest of the file: error.ReadFailed");
            }
            // Overlong lines were passed over inside the same call, so each is reported with its
            // own number n; the iterator may already stand at a later line.
            for (std::uint64_t n : it_.takeOverlongLines()) {
                ConfigDiagnostic::Location loc{};
                if (!it_.path().empty()) loc = {ConfigDiagnostic::Location::Kind::file, 0, it_.path(), n};
                recordKept(c_, loc, "", "line too long (at most 4094 bytes), skipped");
            }
            if (line && filter_) {
                if (const char* refusal = filter_(*line)) {
                    const auto body = line->substr(2);
                    record(c_, locationOf(), body.substr(0, body.find('=')), refusal);
                    continue;
                }
            }
            return line;
        }
    }
    std::string_view path() const { return it_.path(); }
    std::uint64_t lineNumber() const { return it_.lineNumber(); }

private:
    ConfigDiagnostic::Location locationOf() const {
        if (it_.path().empty()) return {};
        return {ConfigDiagnostic::Location::Kind::file, 0, it_.path(), it_.lineNumber()};
    }
    bool reportedReadFailure_ = false;
    Config::LineFilter filter_;
    Config& c_;
    Config::LineIterator& it_;
};
// Has to stand before parseLines: its call of argLoop would otherwise use the primary template,
// which knows only LineIterator and would return no file location.
template <>
ConfigDiagnostic::Location locationOf<CheckedLines>(CheckedLines& src) {
    if (!src.path().empty()) return {ConfigDiagnostic::Location::Kind::file, 0, src.path(), src.lineNumber()};
    return {};
}
}  // namespace

Result Config::parseLines(Config& config, LineIterator& it, LineFilter filter) {
    CheckedLines lines(config, it, filter);
    try {
        return argLoop(config, lines);
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

// "/etc/app/config" gives "/etc/app", "/config" gives "/" and a bare "config" gives an empty view.
// Doubled and trailing slashes are ignored. The result points into the argument.
std::string_view dirName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    auto dir = path.substr(0, slash);
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir;
}

// The mark has to be skipped before the first line is read, or it would become part of that line.
// Paths are expanded after all lines are in, against the directory of this file. The descriptor
// stays the caller's to close.
Result Config::loadFile(Config& config, int fd, std::string_view path) {
    log::emit(log::Scope::default_, log::Level::info, "reading configuration file path=", path);
    LineIterator it(fd, path);
    if (it.skipByteOrderMark()) log::emit(log::Scope::config, log::Level::info, "skipping UTF-8 byte order mark");
    if (auto r = parseLines(config, it); !r) return r;
    return expandPaths(config, dirName(path));
}

// On success the caller owns the descriptor of a regular file that was not empty when checked. A
// missing file is returned without a log entry, so the caller decides whether it matters.
std::expected<int, ConfigError> ConfigFile::open(std::string_view path) {
    const std::string p(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT) return fail(ConfigError::FileNotFound);
        log::emit(log::Scope::config, log::Level::warning, "unexpected file open error path=", path,
                  " err=", log::ErrorValue(openError(e)));
        return fail(ConfigError::FileOpenFailed);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close and the logging may change errno.
        const int e = errno;
        ::close(fd);
        log::emit(log::Scope::config, log::Level::warning, "error getting file stat path=", path,
                  " err=", log::ErrorValue(openError(e)));
        return fail(ConfigError::FileOpenFailed);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ConfigError::NotAFile);
    }
    if (st.st_size == 0) {
        ::close(fd);
        return fail(ConfigError::FileIsEmpty);
    }
    return fd;
}

Result Config::loadOptionalFile(Config& config, std::string_view path) {
    auto fd = ConfigFile::open(path);
    if (!fd) {
        // Something that is not a regular file counts as success after a warning; missing and
        // empty files are still errors for the caller to sort out.
        if (fd.error() == ConfigError::NotAFile) {
            log::emit(log::Scope::config, log::Level::warning, "config-file ", path,
                      ": not reading because it is not a file");
            return {};
        }
        return fail(fd.error());
    }
    auto r = loadFile(config, *fd, path);
    ::close(*fd);
    return r;
}

// Returns an empty optional when no condition the settings depend on has changed, so the caller
// can keep this config. A switch of theme, for example, matters only if the theme bit is in
// _conditional_set. This config itself is not modified.
std::expected<std::optional<Config>, ConfigError> Config::changeConditionalState(ConditionalState state) const {
    bool same = true;
    if ((_conditional_set & conditionalTheme) && _conditional_state.theme != state.theme) same = false;
    if ((_conditional_set & conditionalOs) && _conditional_state.os != state.os) same = false;
    if (same) return std::optional<Config>{};
    auto fresh = makeDefault(_upstream);
    if (!fresh) return fail(fresh.error());
    // Must be set before the replay, because conditional steps read the state from the target.
    fresh->_conditional_state = state;
    ReplayIterator it(*fresh, _replay_steps);
    if (auto r = parseArgs(*fresh, it); !r) return fail(r.error());
    if (auto r = finalize(*fresh); !r) return fail(r.error());
    return std::optional<Config>(std::move(*fresh));
}

}  // namespace quorrel::config
