#pragma once
// tmux control mode: the line protocol a `tmux -CC` client writes inside one
// long DCS string, turned into notifications and reply blocks.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "os/Error.h"
#include "os/Log.h"

namespace quorrel::tmux {

// Byte fields are views into the parser's buffer: valid until the next byte
// is put into the same parser or its string ends.
struct Enter {};
struct Exit {};
struct BlockEnd {
    std::string_view output;
};
struct BlockErr {
    std::string_view output;
};
struct Output {
    std::uint64_t pane_id = 0;
    std::string_view data;
};
struct SessionChanged {
    std::uint64_t id = 0;
    std::string_view name;
};
struct SessionsChanged {};
struct LayoutChange {
    std::uint64_t window_id = 0;
    std::string_view layout;
    std::string_view visible_layout;
    std::string_view raw_flags;
};
struct WindowAdd {
    std::uint64_t id = 0;
};
// A window of the session, or of another one ("%unlinked-window-close"), was closed.
struct WindowClose {
    std::uint64_t id = 0;
};
struct WindowRenamed {
    std::uint64_t id = 0;
    std::string_view name;
};
struct WindowPaneChanged {
    std::uint64_t window_id = 0;
    std::uint64_t pane_id = 0;
};
struct ClientDetached {
    std::string_view client;
};
struct ClientSessionChanged {
    std::string_view client;
    std::uint64_t session_id = 0;
    std::string_view name;
};

// The index of each alternative is its tag (0 to 13).
using Notification =
    std::variant<Enter, Exit, BlockEnd, BlockErr, Output, SessionChanged, SessionsChanged, LayoutChange, WindowAdd,
                 WindowRenamed, WindowPaneChanged, ClientDetached, ClientSessionChanged, WindowClose>;

std::string_view tagName(const Notification& n) noexcept;

// "terminal.tmux.control.Notification{ .<tag> = <payload> }".
void logFormat(log::Writer& w, const Notification& n) noexcept;

// The notification by tag and payload size only, for logs: pane output may
// carry anything the user typed or saw.
struct Summary {
    const Notification& n;
};
void logFormat(log::Writer& w, Summary s) noexcept;

// Text from tmux in a log line: its first `loggedTextBytes` and, when cut,
// its length.
inline constexpr std::size_t loggedTextBytes = 256;
struct LoggedText {
    std::string_view text;
};
void logFormat(log::Writer& w, LoggedText text) noexcept;

// An event logged last and how often it came again since it was logged or
// counted: a stream can repeat some events at will, and a burst of them is
// logged once, then counted. The count is logged at another event, when
// asked, or when the burst goes away.
struct LogBurst {
    log::Scope scope;
    log::Level level;
    std::string_view prefix;  // written before the event in the count
    std::string_view event;
    std::uint64_t repeats = 0;

    LogBurst(log::Scope s, log::Level l, std::string_view p = {}) noexcept : scope(s), level(l), prefix(p) {}
    // The count goes with the burst, so that it is logged once.
    LogBurst(LogBurst&& o) noexcept
        : scope(o.scope), level(o.level), prefix(o.prefix), event(o.event), repeats(std::exchange(o.repeats, 0)) {}
    LogBurst& operator=(LogBurst&& o) noexcept {
        if (this == &o) return *this;
        count();
        scope = o.scope;
        level = o.level;
        prefix = o.prefix;
        event = o.event;
        repeats = std::exchange(o.repeats, 0);
        return *this;
    }
    ~LogBurst() { count(); }

    // True when `e` repeats the last event (and is counted).
    bool repeated(std::string_view e) noexcept;
    // Logs how often the last event came again, if it did.
    void count() noexcept;
    // Logs `event` with its details unless it repeats the last event.
    template <class... Details>
    void emit(std::string_view e, const Details&... details) noexcept {
        if (!repeated(e)) log::emit(scope, level, e, details...);
    }
};

// A decimal number as tmux writes it ("+" first and "_" between digits
// accepted, "-" only before zero); nothing when empty, malformed or >= 2^64.
std::optional<std::uint64_t> parseNumber(std::string_view text) noexcept;

class ControlParser {
public:
    enum class State : std::uint8_t { idle, broken, notification, block };

    // `maxLine` bounds a notification line; a reply block may grow to
    // `maxBlock`, and a larger block is dropped without ending control mode.
    ControlParser(std::pmr::memory_resource* alloc, std::uint64_t maxLine, std::uint64_t maxBlock);

    // One byte of the string. Fails with OutOfMemory when a notification line
    // outgrows its limit (the parser is broken afterwards).
    std::expected<std::optional<Notification>, Error> put(std::uint8_t byte) noexcept;
    // The bytes at the front of `bytes` that only go into the current line,
    // taken at once: as many as `put` would keep one by one before a line
    // ends or a limit is met, 0 where the next byte needs `put`.
    std::size_t putText(std::span<const std::uint8_t> bytes) noexcept;

    State state() const noexcept { return state_; }

private:
    std::pmr::string buffer_;
    std::uint64_t max_line_;
    std::uint64_t max_block_;
    std::size_t line_start_ = 0;  // where the block's current line begins
    std::uint64_t dropped_ = 0;   // bytes of an oversized block thrown away
    State state_ = State::idle;
    LogBurst log_{log::Scope::terminal_tmux, log::Level::warning};

    std::optional<Notification> endLine() noexcept;
    std::optional<Notification> endBlockLine() noexcept;
    void breakDown() noexcept;
};

}  // namespace quorrel::tmux
