#pragma once
// Follows a tmux session in control mode: its windows, their layouts and a
// private terminal per pane. It writes nothing itself; every call returns the
// actions (tmux commands to send) for the io side to carry out.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/Log.h"
#include "terminal/parser/TmuxControl.h"
#include "terminal/screen/Terminal.h"
#include "terminal/tmux/TmuxError.h"
#include "terminal/tmux/TmuxLayout.h"

namespace quorrel::tmux {

inline constexpr log::Scope viewerScope = log::Scope::terminal_tmux_viewer;

class TmuxViewer {
public:
    enum class State : std::uint8_t { awaiting_first_block, awaiting_session, running, defunct };

    struct Window {
        std::uint64_t id = 0;
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        TmuxLayout layout;
    };

    struct Command {
        enum class Kind : std::uint8_t { list_windows, pane_history, pane_visible, list_panes, tmux_version, user };
        Kind kind = Kind::list_windows;
        std::uint64_t pane_id = 0;
        bool alternate = false;
        std::string text;  // `user` only

        // The text written to tmux, ending in a line feed.
        std::string format() const;
    };

    // Borrowed: valid until the next call into the viewer.
    struct Action {
        enum class Tag : std::uint8_t { exit, command, windows };
        Tag tag = Tag::exit;
        std::string_view text;
        std::span<const Window> windows;
    };

    struct Pane {
        std::uint64_t id = 0;
        std::unique_ptr<Terminal> terminal;
    };

    TmuxViewer(TerminalHandle io, std::pmr::memory_resource* alloc) noexcept;
    TmuxViewer(const TmuxViewer&) = delete;
    TmuxViewer& operator=(const TmuxViewer&) = delete;

    // One notification in; the actions to carry out, in order. Never fails:
    // a failure makes the viewer defunct and returns the single `exit`.
    std::span<const Action> next(const Notification& notification);

    State state() const noexcept { return state_; }
    std::uint64_t sessionId() const noexcept { return session_id_; }
    std::string_view version() const noexcept { return version_; }
    const std::vector<Window>& windows() const noexcept { return windows_; }
    const std::vector<Pane>& panes() const noexcept { return panes_; }
    Terminal* pane(std::uint64_t id) const noexcept;
    const std::deque<Command>& queue() const noexcept { return queue_; }

    // Reply blocks and pane output (also used by tests directly).
    std::expected<void, TmuxError> handleBlockOutput(std::string_view block, bool error);
    std::expected<void, TmuxError> syncPanes(std::vector<Window>&& windows);
    void handleOutput(std::uint64_t paneId, std::string_view bytes);
    std::expected<void, Error> loadPaneHistory(bool alternate, std::uint64_t paneId, std::string_view bytes);
    std::expected<void, Error> loadPaneVisible(bool alternate, std::uint64_t paneId, std::string_view bytes);

private:
    TerminalHandle io_;
    std::pmr::memory_resource* alloc_;
    std::uint64_t session_id_ = 0;
    std::string version_;
    std::deque<Command> queue_;
    std::vector<Window> windows_;
    std::vector<Pane> panes_;  // in the order panes first appeared
    State state_ = State::awaiting_first_block;
    // What the current call returns: its texts and actions.
    std::deque<std::string> texts_;
    std::vector<Action> actions_;

    std::span<const Action> running(const Notification& n);
    std::span<const Action> becomeDefunct(std::string_view why);
    void resetSession(std::uint64_t id);
    bool sendNext();
    std::expected<void, TmuxError> listWindows(std::string_view block);
    std::expected<void, TmuxError> listPanes(std::string_view block);
    std::expected<void, TmuxError> collectPanes(std::vector<Pane>& fresh, const TmuxLayout& cell);
    Pane* find(std::uint64_t id) noexcept;
};

void logFormat(log::Writer& w, const TmuxViewer::Action& action) noexcept;

}  // namespace quorrel::tmux
