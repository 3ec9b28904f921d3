/*
 * Owns the core's app object and the one configuration it currently runs with, and replaces that
 * configuration when the theme, the settings, the colour scheme or the base source changes. A
 * change is resolved into a source, loaded and checked by prepare(), and only then stored and
 * handed to the app, so a refused one leaves the running state alone and is recorded as an issue.
 * The base source and its text are kept apart from the rendered result, so settings and theme are
 * layered on the same base each time. Wake-ups from the core are merged into single turns of the
 * event loop, which tick the app and notify the observers.
 */
#include "QuorrelTerminal/TerminalController.h"

#include <syslog.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/QuorrelRuntimeResources.h"
#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalCallbacks.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalFileStaging.h"

namespace quorrel::view {

namespace {

// Shared by all controllers in the process: the first constructor to run sets it and initializes
// the core, later ones skip that step. It is a plain bool, so constructors must not run at the
// same time on different threads.
bool runtimeInitialized = false;

// Takes an optional so callers can pass a managed path that may not be set. The error code
// overload keeps a file that cannot be removed from throwing, which matters in the destructor.
void removeQuietly(const std::optional<std::filesystem::path>& path) {
    std::error_code ignored;
    if (path) std::filesystem::remove(*path, ignored);
}

// Joins the core's messages into one line. An empty result means there was nothing to report, and
// prepare() takes that as success.
QString diagnosticsOf(quorrel_config_t config) {
    QStringList messages;
    const std::uint32_t count = quorrel_config_diagnostics_count(config);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const char* m = quorrel_config_get_diagnostic(config, i).message) messages << QString::fromUtf8(m);
    return messages.join(QStringLiteral(" | "));
}

// An empty word counts too: joined with spaces it would leave no trace, and the program would get
// one argument fewer.
bool splitByTheCore(const std::string& word) { return word.empty() || word.find_first_of(" \t") != std::string::npos; }

// Single quotes protect everything but a single quote, so each of those closes the quoting, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '' and so
// survives as an argument.
std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The configuration's command for `argv`: a direct command when the core would split every
// word where it is meant to, else a /bin/sh line with every word quoted. A word that cannot
// stand on a configuration line (a line break, a NUL) is refused.
std::string commandValueOf(const std::vector<std::string>& argv, QString& issue) {
    // One word that needs quoting switches the whole command to the shell form. {"ls", "-l"} gives
    // "direct:ls -l", while {"echo", "a b"} gives "shell:exec 'echo' 'a b'".
    bool quote = false;
    for (const auto& arg : argv) {
        // The explicit length of 3 keeps the NUL in the search set; built from the bare literal,
        // the view would end before it.
        if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            issue = QStringLiteral("the command has an argument the terminal cannot pass: %1")
                        .arg(QString::fromStdString(arg));
            return {};
        }
        quote = quote || splitByTheCore(arg);
    }
    // An empty `line` marks the first word. That holds because an empty argument forces quoting
    // and so adds two characters.
    std::string line;
    for (const auto& arg : argv) line += (line.empty() ? "" : " ") + (quote ? shellQuoted(arg) : arg);
    return (quote ? "shell:exec " : "direct:") + line;
}

}  // namespace

const std::string& TerminalController::defaultRenderedConfig() {
    static const std::string text = TerminalConfiguration::defaults().rendered();
    return text;
}

// Prefers the user's runtime directory, but only when the variable holds an absolute path. The
// fallback lies in the temporary directory that users share, so the user id is part of the name:
// "quorrel-1000" for user 1000 with no application name set.
std::filesystem::path TerminalController::managedConfigDirectory() {
    const QString app =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("quorrel") : QCoreApplication::applicationName();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / app.toStdString();
    return std::filesystem::temp_directory_path() / (app.toStdString() + "-" + std::to_string(::getuid()));
}

// Every call writes a file under a fresh UUID name, so the file behind the current configuration
// is not overwritten while a new one is being tried.
std::expected<std::filesystem::path, QString> TerminalController::writeManagedConfig(const std::string& contents) {
    const auto folder = TerminalFileStaging::ensurePrivate(managedConfigDirectory());
    if (!folder)
        return std::unexpected(QStringLiteral("failed to write generated quorrel config: ") +
                               QString::fromStdString(folder.error()));
    const QString name =
        QStringLiteral("quorrel-config-%1.conf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::filesystem::path path = *folder / name.toStdString();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write leaves no partial file under the final name.
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(contents.data(), qint64(contents.size())) != qint64(contents.size()) || !file.commit())
        return std::unexpected(QStringLiteral("failed to write generated quorrel config: ") + file.errorString());
    return path;
}

// Turns a source into a finalized core configuration, or an error text. On success the caller owns
// `raw` and the managed file and passes both to adopt(); on failure both are already cleaned up
// here. Nothing in the controller changes, which lets callers try a source before committing to
// it.
TerminalController::Preparation TerminalController::prepare(const ConfigSource& source) {
    Prepared out;
    std::filesystem::path path;
    if (source.kind == ConfigSource::Kind::file) {
        // A file source is loaded from its own place and leaves `managedPath` unset, so the
        // clean-up code does not delete the user's file.
        path = std::filesystem::absolute(source.text).lexically_normal();
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::unexpected(QStringLiteral("failed to load quorrel config template: ") +
                                   QString::fromStdString(std::strerror(errno)));
        std::ostringstream text;
        text << in.rdbuf();
        out.contents = text.str();
    } else {
        out.contents = source.kind == ConfigSource::Kind::generated ? source.text : defaultRenderedConfig();
        auto written = writeManagedConfig(out.contents);
        if (!written) return std::unexpected(written.error());
        path = *written;
        out.managedPath = path;
    }
    out.raw = quorrel_config_new();
    if (!out.raw) {
        removeQuietly(out.managedPath);
        return std::unexpected(QStringLiteral("quorrel_config_new returned nil"));
    }
    quorrel_config_load_file(out.raw, path.c_str());
    quorrel_config_finalize(out.raw);
    // Asked after loading and finalizing, so whatever either step reports counts. A single message
    // rejects the whole configuration.
    if (const QString issues = diagnosticsOf(out.raw); !issues.isEmpty()) {
        quorrel_config_free(out.raw);
        removeQuietly(out.managedPath);
        return std::unexpected(QStringLiteral("quorrel config diagnostics: ") + issues);
    }
    return out;
}

// Starts with the given source, or the built-in default if that fails, takes the result as the
// base, layers settings and theme on it, and creates the app last so that it starts with the final
// configuration.
TerminalController::TerminalController(ConfigSource source, TerminalTheme theme, TerminalConfiguration configuration,
                                       QObject* parent)
    : QObject(parent),
      renderedConfig_(defaultRenderedConfig()),
      configuration_(std::move(configuration)),
      theme_(std::move(theme)) {
    if (!std::exchange(runtimeInitialized, true)) {
        // The core reads its resources directory once, in quorrel_init.
        QuorrelRuntimeResources::configureEnvironment();
        quorrel_init(0, nullptr);
    }
    configSource_ = source;
    applyInitialConfig(source);
    // Taken from the members and not from `source`, because applyInitialConfig() may have fallen
    // back to the default.
    baseSource_ = configSource_;
    baseTemplate_ = renderedConfig_;
    // A successful reconfigure() clears the last issue, which would hide why the initial source
    // was refused, so the first message is saved and put back.
    const QString firstIssue = lastIssue_;
    reconfigure();
    if (!firstIssue.isEmpty()) lastIssue_ = firstIssue;
    createApp();
}

// The default settings go into the base text and not into the configuration, which starts empty.
// Settings given later are therefore added after the defaults.
TerminalController::TerminalController(QObject* parent)
    : TerminalController(ConfigSource::generated(TerminalConfiguration::defaults().rendered()),
                         TerminalTheme::defaults(), {}, parent) {}

TerminalController::TerminalController(TerminalTheme theme,
                                       const std::function<void(TerminalConfiguration::Builder&)>& configure,
                                       QObject* parent)
    : TerminalController(
          ConfigSource::generated(TerminalConfiguration(TerminalConfiguration::defaults(), configure).rendered()),
          std::move(theme), {}, parent) {}

// The app goes before the configuration it was given, and the managed file goes last.
TerminalController::~TerminalController() {
    if (app_) quorrel_app_free(app_);
    if (config_) quorrel_config_free(config_);
    removeQuietly(managedPath_);
}

void TerminalController::recordIssue(const QString& issue) {
    lastIssue_ = issue;
    syslog(LOG_WARNING, "QuorrelTerminal configuration issue: %s", issue.toUtf8().constData());
}

// Takes over the handle and path without freeing the previous ones. A caller that replaces a live
// configuration must save those first, as applyToRuntime() does.
void TerminalController::adopt(const Prepared& prepared, const ConfigSource& source) {
    config_ = prepared.raw;
    managedPath_ = prepared.managedPath;
    renderedConfig_ = prepared.contents;
    configSource_ = source;
    lastIssue_.clear();
}

// The old configuration is freed only after the app has been given the new one, so the app is not
// left with a freed handle in between. The old managed file is removed last.
void TerminalController::applyToRuntime(const Prepared& prepared, const ConfigSource& source) {
    quorrel_config_t old = config_;
    const auto oldPath = managedPath_;
    // The app passes the configuration on to every one of its surfaces; telling each surface
    // again would apply it twice.
    if (app_) quorrel_app_update_config(app_, prepared.raw);
    adopt(prepared, source);
    if (old) quorrel_config_free(old);
    if (oldPath && oldPath != managedPath_) removeQuietly(oldPath);
}

void TerminalController::applyInitialConfig(const ConfigSource& source) {
    auto prepared = prepare(source);
    if (prepared) return adopt(*prepared, source);
    recordIssue(prepared.error());
    // The fallback below would repeat the request that just failed, so there is nothing more to
    // try. Without a configuration no app is created, and createSurface() then returns null.
    if (source.kind == ConfigSource::Kind::none) return;
    const QString first = lastIssue_;
    if (auto fallback = prepare(ConfigSource::none())) {
        adopt(*fallback, ConfigSource::none());
        lastIssue_ = first;
    }
}

// Takes the theme, settings and scheme as arguments so that setters can work out a result before
// storing anything. With nothing to layer it returns the base source itself, so a file is loaded
// from its own path; otherwise the layers are rendered into a generated text.
TerminalController::Resolved TerminalController::resolve(const TerminalTheme& theme,
                                                         const TerminalConfiguration& configuration,
                                                         TerminalColorScheme scheme) const {
    const TerminalConfiguration& side = theme.side(scheme);
    if (configuration.commands().empty() && side.commands().empty()) return {baseSource_, baseTemplate_};
    std::string text = QuorrelConfigRenderer::render(baseTemplate_, configuration, side);
    return {ConfigSource::generated(text), text};
}

bool TerminalController::change(const Resolved& resolved, const WillChange& willChange,
                                const std::function<void()>& store) {
    // The core would get the same configuration again, so only the controller's own state is
    // updated. This happens, for example, when a new theme differs only in its dark side while the
    // light one is showing.
    if (resolved.source == configSource_) {
        if (willChange) willChange();
        store();
        renderedConfig_ = resolved.contents;
        return true;
    }
    auto prepared = prepare(resolved.source);
    if (!prepared) {
        recordIssue(prepared.error());
        return false;
    }
    // From here the change cannot be refused: observers are told first, while the old values are
    // still in place, and then the new ones are stored and applied.
    if (willChange) willChange();
    store();
    applyToRuntime(*prepared, resolved.source);
    return true;
}

bool TerminalController::reconfigure() {
    return change(resolve(theme_, configuration_, scheme_), {}, [] {});
}

bool TerminalController::setColorScheme(TerminalColorScheme scheme, const WillChange& willChange) {
    const auto tellApp = [this, scheme] {
        if (app_)
            quorrel_app_set_color_scheme(
                app_, scheme == TerminalColorScheme::dark ? QUORREL_COLOR_SCHEME_DARK : QUORREL_COLOR_SCHEME_LIGHT);
    };
    // The app is told even when the scheme is the same, for instance to pass on the initial one;
    // false then means that nothing changed here.
    if (scheme == scheme_) {
        tellApp();
        return false;
    }
    const bool ok = change(resolve(theme_, configuration_, scheme), willChange, [this, scheme] { scheme_ = scheme; });
    // Told after the matching colours are applied. If the new configuration was refused, the app
    // and `scheme_` both keep the old scheme.
    if (ok) tellApp();
    return ok;
}

bool TerminalController::setTheme(TerminalTheme theme, const WillChange& willChange) {
    if (theme == theme_) return false;
    // Resolved before the store step moves `theme` into the member, since the move leaves the
    // parameter without its contents.
    const Resolved r = resolve(theme, configuration_, scheme_);
    return change(r, willChange, [this, &theme] { theme_ = std::move(theme); });
}

bool TerminalController::setTerminalConfiguration(TerminalConfiguration configuration, const WillChange& willChange) {
    if (configuration == configuration_) return false;
    const Resolved r = resolve(theme_, configuration, scheme_);
    return change(r, willChange, [this, &configuration] { configuration_ = std::move(configuration); });
}

// Skips the equality test, so naming the same file again rereads it and picks up edits. The source
// must load by itself before it replaces the base.
bool TerminalController::updateConfigSource(ConfigSource source) {
    auto prepared = prepare(source);
    if (!prepared) {
        recordIssue(prepared.error());
        return false;
    }
    const std::string contents = prepared->contents;
    applyToRuntime(*prepared, source);
    // The base has to be in place before reconfigure(), which layers the current settings and
    // theme on these two members.
    baseSource_ = source;
    baseTemplate_ = contents;
    return reconfigure();
}

void TerminalController::createApp() {
    if (!config_) return;
    const quorrel_runtime_callbacks_s table = TerminalCallbacks::table(this);
    app_ = quorrel_app_new(&table, config_);
}

// Puts the command into the app's configuration as an extra line. An empty value from
// commandValueOf() means a refused word, since an accepted command has at least its prefix. The
// line feed before the key is needed because rendered settings end without one.
bool TerminalController::runDirect(const std::vector<std::string>& argv) {
    QString issue;
    const std::string value = commandValueOf(argv, issue);
    if (value.empty()) {
        recordIssue(issue);
        return false;
    }
    // The app's own command for the surfaces it makes from now on.
    const std::string text = renderedConfig_ + "\ncommand = " + value + "\n";
    const ConfigSource source = ConfigSource::generated(text);
    if (source == configSource_) return true;
    auto prepared = prepare(source);
    if (!prepared) {
        recordIssue(prepared.error());
        return false;
    }
    applyToRuntime(*prepared, source);
    return true;
}

quorrel_surface_t TerminalController::createSurface(TerminalCallbackBridge& bridge,
                                                    const TerminalSurfaceOptions& options,
                                                    const std::function<void(quorrel_surface_config_s&)>& setup) {
    if (!app_) return nullptr;
    // A host-managed session runs no program, so `argv` is ignored for it. Otherwise the command
    // must reach the app's configuration before the surface is created.
    if (!options.inMemorySession && !options.argv.empty() && !runDirect(options.argv)) return nullptr;
    quorrel_surface_config_s c = quorrel_surface_config_new();
    c.userdata = &bridge;
    c.context = options.context == TerminalSurfaceContext::split ? QUORREL_SURFACE_CONTEXT_SPLIT
                                                                 : QUORREL_SURFACE_CONTEXT_WINDOW;
    if (const auto& session = options.inMemorySession) {
        c.backend = QUORREL_SURFACE_IO_HOST_MANAGED;
        // A bare pointer that does not keep the session alive; its owner has to.
        c.receive_userdata = session.get();
        c.receive_buffer = InMemoryTerminalSession::receiveBufferCallback;
        c.receive_resize = InMemoryTerminalSession::receiveResizeCallback;
    } else {
        c.backend = QUORREL_SURFACE_IO_EXEC;
    }
    c.font_size = options.fontSize.value_or(0.0f);
    // Left alone when unset, so the value from quorrel_surface_config_new() stands.
    if (options.waitAfterCommand) c.wait_after_command = *options.waitAfterCommand;
    c.working_directory = options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
    // With `argv` given this stays null, as runDirect() has already put the command in the
    // configuration.
    c.command = options.argv.empty() && options.command ? options.command->c_str() : nullptr;
    std::vector<quorrel_env_var_s> env;
    for (const auto& [k, v] : options.environment) env.push_back({k.c_str(), v.c_str()});
    // Read after the loop, because push_back() can move the array. The array is local and its
    // strings belong to `options`, so the pointers in `c` are meant for this call only.
    c.env_vars = env.empty() ? nullptr : env.data();
    c.env_var_count = env.size();
    // Runs last, so the caller's changes win over every value set above.
    if (setup) setup(c);
    quorrel_surface_t surface = quorrel_surface_new(app_, &c);
    if (!surface) return nullptr;
    // Only bridges whose surface was created are listed, so a failed call leaves nothing to undo.
    bridges_.push_back(&bridge);
    if (options.inMemorySession) {
        options.inMemorySession->setSurface(surface);
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
                              [] { return std::string("in-memory session surface=set"); });
    }
    return surface;
}

// Only drops the pointer from the list; the bridge and its surface are not freed, and an unlisted
// bridge changes nothing.
void TerminalController::remove(TerminalCallbackBridge& bridge) { std::erase(bridges_, &bridge); }

void TerminalController::tick() {
    if (app_) quorrel_app_tick(app_);
}

void TerminalController::requestTurn() {
    // A core thread that posts as fast as it can would otherwise queue a turn per post. Queued
    // even on the main thread: the core may be inside a tick, and the turn then runs on a later
    // pass of the event loop, after the events already waiting.
    if (turnQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { handleWakeup(); }, Qt::QueuedConnection);
}

void TerminalController::handleWakeup() {
    // Cleared first: a wake-up during this turn (the core coming back for what it left) queues
    // the next one.
    turnQueued_.store(false);
    // Iterates over a copy, so a callback may add or remove observers; that takes effect on the
    // next turn.
    const auto snapshot = observers_;
    if (snapshot.empty()) return tick();
    // One willing observer is enough for a tick, and then all of them are notified. An observer
    // without `shouldProcess` does not count as willing.
    const bool wanted = std::any_of(snapshot.begin(), snapshot.end(), [](const auto& entry) {
        return entry.second.shouldProcess && entry.second.shouldProcess();
    });
    if (!wanted) {
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [] { return std::string("wakeup suspended"); });
        return;
    }
    tick();
    for (const auto& [id, o] : snapshot)
        if (o.onWakeup) o.onWakeup();
}

}  // namespace quorrel::view

#include "moc_TerminalController.cpp"
