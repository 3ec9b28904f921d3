#pragma once
// The core's log sink. Every message of the core goes through here; it goes to
// syslog, to standard error, to both or to neither, as `QUORREL_LOG` chose at
// initialisation (see `configure`).
//
// Usage:
//   #include "os/Log.h"
//   namespace log = quorrel::log;
//   log::emit(log::Scope::page_list, log::Level::warning,
//             "split failed rows=", rows, " err=", log::ErrorValue(err));
//
// A message is a sequence of pieces written in order: string literals and
// `std::string_view`s are copied unchanged, integers are written in decimal,
// and the small value wrappers below give the other text forms. A type of your
// own becomes loggable by declaring, in its namespace,
//   void logFormat(quorrel::log::Writer& w, const YourType& v);
// Messages that have a fixed wording of their own are functions in
// os/LogSites.h; prefer those where one exists.
//
// Nothing here ever fails or throws towards the caller; a message whose
// destinations are off costs one byte load.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

#include "os/Error.h"

namespace quorrel::log {

enum class Level : std::uint8_t { error, warning, info };

// The word that starts a standard-error line.
std::string_view levelWord(Level level) noexcept;

// Modules that log. `default_` stands for "no scope": its messages carry none.
// clang-format off
#define QUORREL_LOG_SCOPES(X)                                   \
    X(default_, "default")                                      \
    X(app, "app")                                               \
    X(cf_release_thread, "cf_release_thread")                   \
    X(cli, "cli")                                               \
    X(config, "config")                                         \
    X(discovery, "discovery")                                   \
    X(embedded_window, "embedded_window")                       \
    X(font_codepoint_resolver, "font_codepoint_resolver")       \
    X(font_collection, "font_collection")                       \
    X(font_face, "font_face")                                   \
    X(font_shaper, "font_shaper")                               \
    X(font_shared_grid_set, "font_shared_grid_set")             \
    X(generic_renderer, "generic_renderer")                     \
    X(io_exec, "io_exec")                                       \
    X(io_handler, "io_handler")                                 \
    X(io_thread, "io_thread")                                   \
    X(io_writer, "io_writer")                                   \
    X(kitty_clipboard, "kitty_clipboard")                       \
    X(kitty_desktop_notification, "kitty_desktop_notification") \
    X(kitty_gfx, "kitty_gfx")                                   \
    X(kitty_text_sizing, "kitty_text_sizing")                   \
    X(metal, "metal")                                           \
    X(mouse_encode, "mouse_encode")                             \
    X(os, "os")                                                 \
    X(os_open, "os-open")                                       \
    X(os_locale, "os_locale")                                   \
    X(osc, "osc")                                               \
    X(osc_color, "osc_color")                                   \
    X(osc_context_signal, "osc_context_signal")                 \
    X(osc_hyperlink, "osc_hyperlink")                           \
    X(osc_kitty_color, "osc_kitty_color")                       \
    X(osc_rxvt_extension, "osc_rxvt_extension")                 \
    X(page_list, "page_list")                                   \
    X(parser, "parser")                                         \
    X(passwd, "passwd")                                         \
    X(pty, "pty")                                               \
    X(renderer_image, "renderer_image")                         \
    X(renderer_overlay, "renderer_overlay")                     \
    X(renderer_thread, "renderer_thread")                       \
    X(screen, "screen")                                         \
    X(search_screen, "search_screen")                           \
    X(search_terminal, "search_terminal")                       \
    X(search_thread, "search_thread")                           \
    X(shell_integration, "shell_integration")                   \
    X(stream, "stream")                                         \
    X(stream_terminal, "stream_terminal")                       \
    X(surface, "surface")                                       \
    X(tempdir, "tempdir")                                       \
    X(terminal, "terminal")                                     \
    X(terminal_apc, "terminal_apc")                             \
    X(terminal_dcs, "terminal_dcs")                             \
    X(terminal_mem, "terminal_mem")                             \
    X(terminal_tmux, "terminal_tmux")                           \
    X(terminal_tmux_viewer, "terminal_tmux_viewer")             \
    X(wuffs_jpeg, "wuffs_jpeg")                                 \
    X(wuffs_png, "wuffs_png")                                   \
    X(wuffs_swizzler, "wuffs_swizzler")                         \
    X(vorpa, "vorpa")
// clang-format on

enum class Scope : std::uint8_t {
#define QUORREL_LOG_SCOPE_ENUM(id, text) id,
    QUORREL_LOG_SCOPES(QUORREL_LOG_SCOPE_ENUM)
#undef QUORREL_LOG_SCOPE_ENUM
        count_
};

inline constexpr std::size_t scopeCount = static_cast<std::size_t>(Scope::count_);

std::string_view scopeName(Scope scope) noexcept;

// ---------------------------------------------------------------------------
// Destinations

inline constexpr std::uint8_t destStderr = 1;  // keyword "stderr"
inline constexpr std::uint8_t destSyslog = 2;  // keyword "macos"

// The process-wide destination set: 0 until `configure` runs.
std::uint8_t destinations() noexcept;

// Reads a `QUORREL_LOG` value (nullopt when the variable is absent) into a
// destination set. Unusable values give syslog only.
std::uint8_t parseDestinations(std::optional<std::string_view> value) noexcept;

// The initialisation step: sets the destination set from `QUORREL_LOG`.
// Runs before other threads exist.
void configure(std::optional<std::string_view> quorrelLog) noexcept;

// The process-wide lock of standard error, recursive: every writer of
// standard error in the core takes it so whole lines never interleave.
std::recursive_mutex& stderrLock() noexcept;

// ---------------------------------------------------------------------------
// Formatting

// Where the pieces of one message go. `write` never fails towards the
// formatter; a writer that failed drops the rest quietly.
class Writer {
public:
    virtual void write(std::string_view bytes) noexcept = 0;
    void writeChar(char c) noexcept { write(std::string_view(&c, 1)); }

protected:
    ~Writer() = default;
};

template <class E>
concept NamedError = requires(E e) {
    { errorName(e) } -> std::convertible_to<std::string_view>;
};

// An error value: "error." and its name.
struct ErrorValue {
    std::string_view name;
    constexpr explicit ErrorValue(std::string_view n) noexcept : name(n) {}
    template <NamedError E>
    constexpr ErrorValue(E e) noexcept : name(errorName(e)) {}  // NOLINT: implicit on purpose
};

// An enumeration tag: "." and the tag name.
struct Tag {
    std::string_view name;
};

// An enumeration value without a name: "@enumFromInt(" decimal ")".
struct UnnamedEnum {
    std::int64_t value;
};

// A code point in lower-case hexadecimal without leading zeros.
struct Hex {
    std::uint64_t value;
};

// An errno value by its symbolic name without the leading E ("NOTTY"); the
// bare decimal number when the platform has no name for it.
struct ErrnoName {
    int value;
};

// An errno value as an enumeration tag (".NOTTY"), or `UnnamedEnum` form.
struct ErrnoTag {
    int value;
};

// "NOTTY" for ENOTTY; empty when the platform knows no name. Only reads a
// constant table, so a child may call it between fork and exec.
std::string_view errnoShortName(int value) noexcept;

void logFormat(Writer& w, std::string_view text) noexcept;
void logFormat(Writer& w, const char* text) noexcept;
void logFormat(Writer& w, ErrorValue e) noexcept;
void logFormat(Writer& w, Tag t) noexcept;
void logFormat(Writer& w, UnnamedEnum e) noexcept;
void logFormat(Writer& w, Hex h) noexcept;
void logFormat(Writer& w, ErrnoName e) noexcept;
void logFormat(Writer& w, ErrnoTag e) noexcept;
void logFormat(Writer& w, bool b) noexcept;
void formatSigned(Writer& w, std::int64_t v) noexcept;
void formatUnsigned(Writer& w, std::uint64_t v) noexcept;

template <std::integral I>
requires(!std::same_as<I, bool> && !std::same_as<I, char>) void logFormat(Writer& w, I v) noexcept {
    if constexpr (std::is_signed_v<I>) formatSigned(w, static_cast<std::int64_t>(v));
    else formatUnsigned(w, static_cast<std::uint64_t>(v));
}

template <class T>
concept Loggable = requires(Writer& w, const T& v) {
    logFormat(w, v);
};

// A type-erased reference to one loggable value; lives only for the call.
class Value {
public:
    template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Value> && Loggable<T>) Value(const T& v)
    noexcept  // NOLINT: implicit on purpose
        : object_(static_cast<const void*>(&v)),
          format_([](Writer& w, const void* p) noexcept { logFormat(w, *static_cast<const T*>(p)); }) {}

    void format(Writer& w) const noexcept { format_(w, object_); }

private:
    const void* object_;
    void (*format_)(Writer&, const void*) noexcept;
};

namespace detail {
// The body shared by every message: formats for each destination that is on.
void emitPieces(Scope scope, Level level, std::initializer_list<Value> pieces) noexcept;
extern std::atomic<std::uint8_t> destinationSet;
}  // namespace detail

// Emit one message: syslog first, then standard error.
template <class... Pieces>
inline void emit(Scope scope, Level level, const Pieces&... pieces) noexcept {
    if (detail::destinationSet.load(std::memory_order_relaxed) == 0) return;
    detail::emitPieces(scope, level, {Value(pieces)...});
}

// ---------------------------------------------------------------------------
// Once-per-key filter: true when `key` was newly added to the process-wide
// set of 16 keys (the caller then logs). 0xFFFFFFFF is never a key.
bool claimOnce(std::uint32_t key) noexcept;

// ---------------------------------------------------------------------------
// The syslog shim. A handle names the subsystem and the category (the
// scope); records carry both in their tag.
enum class SyslogType : std::uint8_t { fault = 0x11, error = 0x10, info = 0x01 };

SyslogType syslogType(Level level) noexcept;

struct SyslogHandle {
    char tag[64];  // "local.quorrel/<category>"
};

SyslogHandle* syslogCreate(std::string_view subsystem, std::string_view category) noexcept;
void syslogRelease(SyslogHandle* handle) noexcept;
bool syslogTypeEnabled(const SyslogHandle* handle, SyslogType type) noexcept;
void syslogWithType(const SyslogHandle* handle, SyslogType type, const char* text) noexcept;

// The handle of a scope, created on first use and kept for the process.
const SyslogHandle* scopeHandle(Scope scope) noexcept;

// ---------------------------------------------------------------------------
// Hooks for tests (tests/support/core/LogCapture.h wraps them).
namespace testing {
using SyslogHook = void (*)(const SyslogHandle* handle, SyslogType type, const char* text);
void setDestinations(std::uint8_t set) noexcept;
void setStderrFd(int fd) noexcept;             // where standard-error lines go (default 2)
void setSyslogHook(SyslogHook hook) noexcept;  // replaces the syslog socket while set
void resetOnceKeys() noexcept;
}  // namespace testing

}  // namespace quorrel::log
