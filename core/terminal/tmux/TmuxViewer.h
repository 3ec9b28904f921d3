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
#include "terminal/kitty/ImageBudget.h"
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
        // `pane_refresh`: a pane's visible capture again, once its cursor is
        // known, loaded with the cursor left where it is.
        enum class Kind : std::uint8_t {
            list_windows,
            pane_history,
            pane_visible,
            list_panes,
            tmux_version,
            user,
            pane_refresh
        };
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
        // A `windows` action that repeats the one before it in a burst of
        // layout changes: not logged itself; the viewer logs how many came.
        bool repeat = false;
    };

    // A pane's terminal is made when something is first written into it (its
    // first capture), so a layout costs nothing until its panes have content;
    // it takes the size its layout gives (`cols`, `rows`) in the read of the
    // layout change as far as that read's resizes go, else when next written
    // into.
    struct Pane {
        std::uint64_t id = 0;
        std::uint16_t cols = 0;
        std::uint16_t rows = 0;
        std::unique_ptr<Terminal> terminal;
        // How far a new pane's captures and state have come. tmux sends a
        // pane's output ahead of the reply to any command it runs after
        // reading that output, so output before the first history capture's
        // reply is already in the capture: fed too, it would be there twice.
        // A visible capture does not tell where tmux's cursor is (and a reply
        // loses its blank rows), so output between it and the list-panes
        // that gives the cursor may land in the wrong place: the screen is
        // captured again once the cursor is known.
        enum class Sync : std::uint8_t { uncaptured, captured, shown, placed };
        Sync sync = Sync::uncaptured;
        bool fedWhileShown = false;
    };

    // What one session may hold. Pane terminals are never shown, so these
    // keep a stream from spending more on them than one terminal costs.
    static constexpr std::size_t maxWindows = 256;
    static constexpr std::size_t maxPanes = 256;
    // Per screen of one pane, and over both screens of every pane.
    static constexpr std::uint64_t maxPaneCells = std::uint64_t(1) << 20;
    static constexpr std::uint64_t maxSessionCells = std::uint64_t(1) << 22;
    // Layout text in one reply or change, and layout cells over all windows:
    // a real layout has fewer than two cells per pane.
    static constexpr std::size_t maxLayoutBytes = 256 * 1024;
    static constexpr std::size_t maxLayoutCells = 16 * 1024;
    // Commands waiting for tmux: four captures per pane and a few more.
    static constexpr std::size_t maxQueued = 4 * maxPanes + 8;
    // Scrollback each pane terminal keeps.
    static constexpr std::uint64_t paneScrollbackBytes = 10'000;
    // Pane work one read of program output may do, in cells built, cleared
    // or moved (rows, shifted cells, grapheme entries and image bytes
    // weighed as `WorkMeter` says). A few bytes can ask for a screenful of
    // work, so the work of a read is held to this whatever its bytes ask: a
    // long line or block is fed in pieces and feeding stops as soon as the
    // budget is spent, and the viewer stops following. A real pane's screen
    // is a few percent of it. An image job the road runs with the lock let go
    // (see `JobRunner`) is not this read's work: the image limit bounds it.
    static constexpr std::uint64_t readWorkCells = std::uint64_t(1) << 21;
    // Pane cells one read may resize (over every screen, at the larger of the
    // two sizes). A pane that is written into past it keeps its size until a
    // later read, so when many windows change size at once their panes are
    // resized over a few reads; a single resize larger than this (a pane of
    // more than 393,216 cells) stops the viewer like the budget above.
    static constexpr std::uint64_t readResizeCells = std::uint64_t(3) << 18;
    // A capture reply is tmux's answer, whatever its size: one larger than a
    // read may feed pauses between two actions once half the read's work is
    // done (the action in progress has the other half) and goes on in the
    // next read, before anything after it. Over all its reads it may do one
    // read's work and this much more per byte of it; a real capture does a few.
    static constexpr std::uint64_t carriedWorkPerByte = 64;

    // The pane work of the current read, and the cells it resized.
    struct PaneWork : WorkMeter {
        PaneWork() noexcept {
            budget = readWorkCells;
            takesPageWork = false;
        }
        std::uint64_t resized = 0;
        // Counts `n` more cells; false once the read is past its budget.
        bool add(std::uint64_t n) noexcept {
            charge(n);
            return !spent();
        }
    };

    // `imageLimit` is the configured image byte limit, which the images of
    // all pane terminals share.
    TmuxViewer(TerminalHandle io, std::pmr::memory_resource* alloc,
               std::uint64_t imageLimit = kitty::ImageStore::kDefaultLimit) noexcept;
    TmuxViewer(const TmuxViewer&) = delete;
    TmuxViewer& operator=(const TmuxViewer&) = delete;
    ~TmuxViewer();

    // One notification in; the actions to carry out, in order. Never fails:
    // a failure makes the viewer defunct and returns the single `exit`.
    std::span<const Action> next(const Notification& notification);

    State state() const noexcept { return state_; }
    std::uint64_t sessionId() const noexcept { return session_id_; }
    std::string_view version() const noexcept { return version_; }
    const std::vector<Window>& windows() const noexcept { return windows_; }
    const std::vector<Pane>& panes() const noexcept { return panes_; }
    // The pane's terminal; null for an unknown pane or one nothing was written into yet.
    Terminal* pane(std::uint64_t id) const noexcept;
    const kitty::ImageBudget& imageBudget() const noexcept { return images_; }
    // A new image limit for every pane terminal; images beyond it go.
    void setImageLimit(std::uint64_t limit) noexcept;
    const std::deque<Command>& queue() const noexcept { return queue_; }
    // Stops following the session now (the user interrupted what the
    // terminal types, or a stream keeps it typing): the queued commands go
    // and nothing more is sent. `why` is logged when not empty.
    void stopFollowing(std::string_view why) noexcept;
    // Called at the start of every read of program output: each read has
    // its own budget of pane work.
    void newRead() noexcept;
    // While the output road feeds the viewer: images the pane terminals
    // drop, and those of panes that go (their terminals hand them over as
    // they go), are put in `to` to be freed once the terminal's lock is let
    // go. Null: freed at once.
    void releasingTo(std::vector<kitty::KittyImage>* to) noexcept;
    const PaneWork& work() const noexcept { return work_; }
    // Where a pane's image that takes long to inflate or decode (an image
    // the pane's own output sends) does that work: with the terminal's lock
    // let go. The output road sets it while it may let the lock go.
    class JobRunner {
    public:
        // Runs `job` with the lock let go and takes the lock back; false
        // when the terminal closes meanwhile (the job then ends at its next
        // step, or is not run at all). The images in `dropped` (those the
        // job's store evicted to make room) are freed first, so the two are
        // never held at once.
        virtual bool runUnlocked(kitty::ImageJob& job, std::vector<kitty::KittyImage>* dropped) noexcept = 0;
        // Lets `job`'s memory go with the lock let go.
        virtual void freeUnlocked(kitty::ImageJob&& job) noexcept = 0;

    protected:
        ~JobRunner() = default;
    };
    // Null: such work runs where it is asked for, under the lock.
    void runningJobsWith(JobRunner* runner) noexcept { runner_ = runner; }
    // The meter of the current hold of the terminal's lock, while the output road holds it:
    // pane work is charged to it too, and a line of pane output that reaches its pause is
    // carried to the next hold (see `carrying`). Null: a line is fed whole.
    void meteringHoldsWith(WorkMeter* hold) noexcept { hold_ = hold; }
    // A capture reply, or a line of pane output, is being fed over several
    // reads or holds: nothing after it may be handed to `next` until `resume`
    // has fed the rest, and its bytes stay where they were until then (the
    // control-mode parser keeps them until its next byte).
    bool carrying() const noexcept { return carry_ != nullptr; }
    // Feeds more of the carried reply within the current read's work; once
    // it is all in, the next command goes out.
    std::span<const Action> resume();
    // For the io side's log line of each notification: true when `n` is of
    // the same kind as the one before it, so that a burst of them is logged
    // once; the viewer then logs how many more came. Once the viewer no
    // longer follows, always true: its own line counts whatever still comes.
    bool repeatsLastNotification(const Notification& n) noexcept {
        return state_ == State::defunct || notificationBurst_.repeated(tagName(n));
    }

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
    kitty::ImageBudget images_;  // declared first: it outlives the pane terminals
    std::vector<Pane> panes_;    // in the order panes first appeared
    State state_ = State::awaiting_first_block;
    PaneWork work_;
    std::vector<kitty::KittyImage>* image_garbage_ = nullptr;  // see releasingTo
    JobRunner* runner_ = nullptr;                              // see runningJobsWith
    WorkMeter* hold_ = nullptr;                                // see meteringHoldsWith
    // A stream can repeat some events at will: a burst of them is logged once with a count.
    LogBurst burst_{viewerScope, log::Level::info};  // the viewer's own events
    // The io side's line for each notification.
    LogBurst notificationBurst_{viewerScope, log::Level::info, "tmux control mode event cmd=."};
    // Whatever comes once the viewer no longer follows: one burst, counted
    // when the viewer goes.
    LogBurst defunctBurst_{viewerScope, log::Level::info};
    // What the current call returns: its texts and actions.
    std::deque<std::string> texts_;
    std::vector<Action> actions_;
    // The rest of a capture reply fed over several reads; declared after the
    // panes, since its stream writes into one of them.
    struct Carry;
    struct CarryDeleter {
        void operator()(Carry* c) const noexcept;
    };
    std::unique_ptr<Carry, CarryDeleter> carry_;

    std::span<const Action> running(const Notification& n);
    std::span<const Action> becomeDefunct(std::string_view why);
    std::span<const Action> overBudget();
    // An event that a stream can repeat at will is logged once, at info
    // level, with its details; repeats in a row are only counted, and the
    // count is logged at the next read (while following), at another event
    // or at the end.
    template <class... Details>
    void logEvent(std::string_view event, const Details&... details) {
        burst_.emit(event, details...);
    }
    void resetSession(std::uint64_t id);
    bool sendNext();
    std::expected<void, TmuxError> listWindows(std::string_view block);
    std::expected<void, TmuxError> listPanes(std::string_view block);
    std::expected<void, TmuxError> syncOwnPanes();
    // When `now` names the panes `before` did, in the same order and in no
    // more cells, and their new sizes are within bounds: takes the sizes and
    // is true. A window's resize then costs its own panes, not every window's.
    bool resizedOnly(const TmuxLayout& before, const TmuxLayout& now);
    // A window's layout text parsed, or the error logged and returned.
    std::expected<TmuxLayout, TmuxError> windowLayout(std::uint64_t id, std::string_view text) const;
    std::expected<void, TmuxError> installPanes(const std::vector<Window>& windows);
    bool enqueue(Command command);
    Pane* find(std::uint64_t id) noexcept;
    // The pane's terminal, made now if it has none yet and at its layout's
    // size; null for an unknown pane, when it cannot be made or resized, or
    // when the read has no budget left for it.
    Terminal* terminalFor(std::uint64_t id) noexcept;
    // Cells a pane's terminal costs to take its layout's size; 0 when it has it.
    static std::uint64_t resizeCells(const Pane& p) noexcept;
    // Gives every pane terminal its layout's size as far as this read's
    // resizes allow; the rest take it when next written into.
    void resizeWithinRead() noexcept;
    // Makes the screen `alternate` names active, counting a new one as built.
    std::expected<void, Error> paneScreen(Terminal& t, bool alternate) noexcept;
    // Feeds the carried reply as far as this read allows: true once it is
    // all in (and a history pushed into the scrollback), false to go on in
    // the next read; an error once it asks for more work than it may do.
    // `pause`: feed on to the budget instead of pausing at half of it.
    std::expected<bool, Error> feedCarry(bool pause);
    // Feeds the carried line of output up to `hold`'s pause (none: to its end), running its
    // image jobs on the way; true once it is all in, or once it ends with its pane.
    bool feedOutput(Carry& c, WorkMeter* hold);
    // Whether what is carried is a line of output (no command waits for its end).
    bool carriedOutput() const noexcept;
    std::expected<void, Error> loadPane(bool history, bool alternate, std::uint64_t paneId, std::string_view bytes,
                                        bool keepCursor = false);
    std::span<const Action> failedReply();
    // Runs the image job the pane's output left, with the lock let go and
    // within the image limit rather than the read's work, and ends its
    // command in the pane as one pass would have; the result is
    // dropped where the pane went or is no longer followed meanwhile, or
    // the terminal closes. True when the pane's output goes on.
    bool runPaneJob(std::uint64_t paneId, Terminal& t, kitty::ImageJob&& job) noexcept;
};

void logFormat(log::Writer& w, const TmuxViewer::Action& action) noexcept;

}  // namespace quorrel::tmux
