/*
 * Builds the process-wide record from the arguments and environment, and sets up signals, logging,
 * the file limit, locale and regex library on the way. initGlobalState drives the rest: it copies
 * the environment first because the temporary directory, log setting and resources override are
 * all looked up in that copy. Parsing, limit raising and directory search take their inputs as
 * parameters or callbacks, so they run without touching the real system. A bad action, a regex
 * failure or an overlong path stops the sequence, while a missing resources directory or
 * translation domain does not.
 */
#include "apprt/GlobalState.h"

#include <libintl.h>
#include <oniguruma.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <thread>

#include "os/Locale.h"
#include "os/Log.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

std::string_view errorName(InitError e) noexcept {
    switch (e) {
    case InitError::OutOfMemory: return "OutOfMemory";
    case InitError::InvalidAction: return "InvalidAction";
    case InitError::MultipleActions: return "MultipleActions";
    case InitError::NoSpaceLeft: return "NoSpaceLeft";
    case InitError::RegexInit: return "RegexInit";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "Unexpected";
}

namespace {

// Names are stored without the leading '+', which findCliAction strips. Keep the array size equal
// to the number of rows: a larger size would add entries with empty names, and a bare "+" would
// then match them.
constexpr std::array<std::pair<std::string_view, CliAction>, 19> actionNames{{
    {"ssh", CliAction::ssh},
    {"boo", CliAction::boo},
    {"help", CliAction::help},
    {"version", CliAction::version},
    {"new-tab", CliAction::new_tab},
    {"ssh-cache", CliAction::ssh_cache},
    {"show-face", CliAction::show_face},
    {"list-fonts", CliAction::list_fonts},
    {"new-window", CliAction::new_window},
    {"list-themes", CliAction::list_themes},
    {"list-colors", CliAction::list_colors},
    {"edit-config", CliAction::edit_config},
    {"show-config", CliAction::show_config},
    {"list-actions", CliAction::list_actions},
    {"crash-report", CliAction::crash_report},
    {"list-keybinds", CliAction::list_keybinds},
    {"explain-config", CliAction::explain_config},
    {"validate-config", CliAction::validate_config},
    {"toggle-quick-terminal", CliAction::toggle_quick_terminal},
}};

// The file whose presence marks a directory as the resources tree in findResourcesDir.
constexpr std::string_view terminfoEntry = "terminfo/78/xterm-quorrel";
// Longest path the terminfo test builds, as the fixed buffer it stands for.
constexpr std::size_t maxPath = 4096;

// An empty handler is enough to replace the default action of SIGIO and SIGPIPE, which would end
// the process.
void ignoreSignal(int) {}

std::string executableDir() {
    std::error_code ec;
    // Resolves symlinks, so the search starts where the binary really lies. The error_code
    // overload reports failure without throwing; the empty string returned then makes
    // findResourcesDir give up without an error.
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

}  // namespace

// Ordinary arguments are skipped, so "+list-fonts" yields list_fonts wherever it stands before
// "-e". An unknown name such as "+foo", or "+" alone, gives InvalidAction.
std::expected<std::optional<CliAction>, InitError> findCliAction(std::span<const std::string_view> args) {
    std::optional<CliAction> found;
    for (std::string_view arg : args) {
        if (arg == "-e") break;
        std::optional<CliAction> here;
        if (arg == "--help" || arg == "-h") {
            here = CliAction::help;
        } else if (arg == "--version") {
            here = CliAction::version;
        } else if (arg.starts_with('+')) {
            auto name = arg.substr(1);
            for (auto [n, a] : actionNames)
                if (n == name) here = a;
            if (!here) return std::unexpected(InitError::InvalidAction);
        }
        if (!here) continue;
        // A second action is an error even when it repeats the first: "--help -h" gives
        // MultipleActions.
        if (found) return std::unexpected(InitError::MultipleActions);
        found = here;
    }
    return found;
}

std::string tmpDir(const std::function<std::optional<std::string_view>(std::string_view)>& getenv) {
    std::string dir(getenv("TMPDIR").value_or(getenv("TMP").value_or("/tmp")));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

FileLimitOps systemFileLimitOps() {
    // Translates the system's "unlimited" value to the one in FileLimitOps and back, so
    // raiseFileLimit never depends on how the platform encodes it.
    auto toU64 = [](rlim_t v) { return v == RLIM_INFINITY ? FileLimitOps::infinity : std::uint64_t{v}; };
    auto toRlim = [](std::uint64_t v) { return v == FileLimitOps::infinity ? RLIM_INFINITY : rlim_t{v}; };
    return FileLimitOps{
        .get =
            [toU64](std::uint64_t& soft, std::uint64_t& hard) {
                rlimit lim{};
                if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
                soft = toU64(lim.rlim_cur);
                hard = toU64(lim.rlim_max);
                return true;
            },
        .set =
            [toRlim](std::uint64_t soft, std::uint64_t hard) {
                rlimit lim{toRlim(soft), toRlim(hard)};
                return setrlimit(RLIMIT_NOFILE, &lim) == 0;
            },
    };
}

// The result only tells whether the limits could be read; a refused `set` still returns true and
// leaves the soft limit as it was.
bool raiseFileLimit(const FileLimitOps& ops) {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
    if (!ops.get(soft, hard)) return false;
    if (soft >= hard) return true;
    if (hard != FileLimitOps::infinity) {
        ops.set(hard, hard);
        return true;
    }
    // No finite ceiling: find the highest value the system accepts.
    std::uint64_t lower = soft;
    // Exclusive bound of the search: this value itself is never tried, so 1048575 is the most the
    // search can set. A soft limit already at or above the bound skips the loop.
    std::uint64_t upper = 1u << 20;
    while (lower + 1 < upper) {
        // With soft 1024 the first try is 1024 + 1047552 / 2 = 524800. Acceptance moves `lower`
        // there, refusal moves `upper`. Each success raises the limit and a refusal changes
        // nothing, so the limit in force ends at `lower`.
        std::uint64_t mid = lower + (upper - lower) / 2;
        if (ops.set(mid, hard)) lower = mid;
        else upper = mid;
    }
    return true;
}

// From "/usr/bin" it probes Contents/Resources and share under "/usr/bin", then under "/usr",
// where "/usr/share/terminfo/78/xterm-quorrel" would give "/usr/share/quorrel". An override is
// returned as given, without testing that it exists.
std::expected<std::optional<std::string>, InitError> findResourcesDir(
    std::optional<std::string_view> override, std::string_view exeDir,
    const std::function<bool(const std::string&)>& exists) {
    if (override && !override->empty()) return std::optional<std::string>(std::string(*override));
    if (exeDir.empty()) return std::optional<std::string>{};
    std::filesystem::path dir(exeDir);
    while (true) {
        for (std::string_view sub : {std::string_view("Contents/Resources"), std::string_view("share")}) {
            std::string base = dir.string();
            // Only the root ends in a slash here; the test avoids building "//share".
            if (!base.ends_with('/')) base += '/';
            base += sub;
            std::string probe = base + "/" + std::string(terminfoEntry);
            // Room is kept for a terminating zero: 4095 characters pass, 4096 end the whole search
            // with an error.
            if (probe.size() >= maxPath) return std::unexpected(InitError::NoSpaceLeft);
            if (exists(probe)) return std::optional<std::string>(base + "/quorrel");
        }
        // The root is its own parent and a single relative name has none; without both tests the
        // loop would not end.
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::optional<std::string>{};
        dir = dir.parent_path();
    }
}

// The view points into `env`, so it dies when the record is reset. With duplicate names the first
// entry wins.
std::optional<std::string_view> GlobalState::getenv(std::string_view name) const {
    for (const std::string& entry : env) {
        std::string_view e(entry);
        // Testing for '=' right after the name keeps a lookup of "TMP" from matching "TMPDIR=/x".
        // An entry with nothing after '=' counts as set and yields an empty view.
        if (e.size() > name.size() && e.starts_with(name) && e[name.size()] == '=') return e.substr(name.size() + 1);
    }
    return std::nullopt;
}

GlobalState& globalState() {
    // Built on first use, and that construction is thread-safe; later reads and writes of the
    // fields take no lock.
    static GlobalState state;
    return state;
}

std::expected<void, InitError> initGlobalState(std::span<const std::string_view> args, char** environ) {
    GlobalState& g = globalState();
    // A repeated init starts from an empty record, which invalidates views handed out by getenv
    // before.
    g = GlobalState{};
    for (char** e = environ; e && *e; ++e) g.env.emplace_back(*e);
    g.args.assign(args.begin(), args.end());

    unsigned cpus = std::thread::hardware_concurrency();
    // Leaves one CPU out: 8 give 7 workers, 1 gives 0. hardware_concurrency may report 0 when it
    // cannot tell, and the test keeps the unsigned subtraction from wrapping.
    g.workerThreads = cpus > 0 ? cpus - 1 : 0;

    struct sigaction sa {};
    sa.sa_handler = ignoreSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGIO, &sa, nullptr);
    sigaction(SIGPIPE, &sa, nullptr);

    g.tmpDir = tmpDir([&](std::string_view n) { return g.getenv(n); });

    auto action = findCliAction(args);
    if (!action) return std::unexpected(action.error());
    g.action = *action;

    log::configure(g.getenv("QUORREL_LOG"));

    // Replaces the handler installed above. Writing to a closed pipe now fails with EPIPE, and
    // unlike a handler, the ignored state is kept across exec.
    std::signal(SIGPIPE, SIG_IGN);

    log::emit(log::Scope::default_, log::Level::info, "quorrel version=", "0.1.0");
#ifdef NDEBUG
    log::emit(log::Scope::default_, log::Level::info, "quorrel build optimize=", "ReleaseFast");
#else
    log::emit(log::Scope::default_, log::Level::info, "quorrel build optimize=", "Debug");
#endif
    log::emit(log::Scope::default_, log::Level::info, "runtime=", "none");
    log::emit(log::Scope::default_, log::Level::info, "font_backend=", "freetype");
    log::emit(log::Scope::default_, log::Level::info, "renderer=", "OpenGL");
    log::emit(log::Scope::default_, log::Level::info, "libuv default backend=", "epoll");

    if (!raiseFileLimit(systemFileLimitOps()))
        log::emit(log::Scope::os, log::Level::warning, "failed to query file handle limit, may limit max windows");

    locale::ensureLocale();

    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    if (onig_initialize(encodings, 1) != ONIG_NORMAL) return std::unexpected(InitError::RegexInit);

    // F_OK tests existence only, not whether the entry can be read.
    auto resources = findResourcesDir(g.getenv("QUORREL_RESOURCES_DIR"), executableDir(),
                                      [](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; });
    if (!resources) return std::unexpected(resources.error());
    g.resourcesDir = *resources;

    if (g.resourcesDir) {
        // Translations sit beside the resources directory: "/usr/share/quorrel" leads to
        // "/usr/share/locale".
        std::string locale = std::filesystem::path(*g.resourcesDir).parent_path().string() + "/locale";
        if (bindtextdomain("local.quorrel", locale.c_str()) == nullptr)
            log::emit(log::Scope::default_, log::Level::warning,
                      "failed to init i18n, translations will not be available err=",
                      log::ErrorValue(std::string_view("Unexpected")));
    }
    // Set last, so an early error return leaves it false.
    g.initialized = true;
    return {};
}

}  // namespace quorrel::apprt
