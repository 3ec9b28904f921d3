#pragma once
// The process-wide record that quorrel_init fills once and every later export reads.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::apprt {

enum class InitError : std::uint8_t {
    OutOfMemory,
    InvalidAction,
    MultipleActions,
    NoSpaceLeft,
    RegexInit,
};
std::string_view errorName(InitError e) noexcept;

// Command-line actions the core recognises; this program only records them.
enum class CliAction : std::uint8_t {
    ssh,
    boo,
    help,
    version,
    new_tab,
    ssh_cache,
    show_face,
    list_fonts,
    new_window,
    list_themes,
    list_colors,
    edit_config,
    show_config,
    list_actions,
    crash_report,
    list_keybinds,
    explain_config,
    validate_config,
    toggle_quick_terminal,
};

// The action named in `args`, if any. "-e" ends the scan.
std::expected<std::optional<CliAction>, InitError> findCliAction(std::span<const std::string_view> args);

// TMPDIR, else TMP, else "/tmp", without trailing slashes.
std::string tmpDir(const std::function<std::optional<std::string_view>(std::string_view)>& getenv);

// Raising the soft limit of open files, over injectable limit calls.
struct FileLimitOps {
    static constexpr std::uint64_t infinity = ~std::uint64_t{0};
    std::function<bool(std::uint64_t& soft, std::uint64_t& hard)> get;
    std::function<bool(std::uint64_t soft, std::uint64_t hard)> set;
};
FileLimitOps systemFileLimitOps();
// False when the limits could not be read.
bool raiseFileLimit(const FileLimitOps& ops);

// The resources directory: `override` when set and not empty, else the first
// ancestor of `exeDir` whose "Contents/Resources" or "share" holds our terminfo
// entry, joined with "quorrel". `exists` tests a path.
std::expected<std::optional<std::string>, InitError> findResourcesDir(
    std::optional<std::string_view> override, std::string_view exeDir,
    const std::function<bool(const std::string&)>& exists);

struct GlobalState {
    std::vector<std::string> env;  // "NAME=value", as it was at init
    std::vector<std::string> args;
    std::optional<CliAction> action;
    unsigned workerThreads = 0;
    std::string tmpDir;
    std::optional<std::string> resourcesDir;
    bool initialized = false;

    std::optional<std::string_view> getenv(std::string_view name) const;
};

// The record; empty until quorrel_init succeeds.
GlobalState& globalState();

// Runs every initialisation step against the given arguments and environment.
std::expected<void, InitError> initGlobalState(std::span<const std::string_view> args, char** environ);

}  // namespace quorrel::apprt
