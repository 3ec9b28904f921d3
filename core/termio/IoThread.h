#pragma once
// A surface's "io" thread: starts the backend (the child on a pseudo-terminal,
// or nothing for a host-fed surface), then drains the io queue on every
// wake-up, writes every byte that goes to the child, coalesces resizes,
// watches the child's exit and its termios, and stops the child when the
// surface closes.
//
// Usage (the surface):
//   IoThread io;                                   // loop and wake-ups exist now
//   IoQueue queue; IoWriter writer(io, queue);     // senders may push already
//   IoTermio termio(alloc, TermioLinks{..., writer}, IoHandlerLinks{...});
//   io.start(termio, mailbox);                     // the thread runs
//   ...
//   io.stop();                                     // stop wake-up and join

#include <pthread.h>
#include <sys/types.h>
#include <termios.h>
#include <uv.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "termio/IoQueue.h"
#include "termio/IoReader.h"
#include "termio/IoStreamHandler.h"
#include "termio/SurfaceMessage.h"
#include "termio/Termio.h"
#include "termio/TermioError.h"
#include "termio/TypedLine.h"
#include "termio/WriteBacklog.h"

namespace quorrel {

using IoTermio = Termio<IoStreamHandler>;

class IoThread final : public IoWakeup {
public:
    static constexpr std::uint64_t resizeCoalesceMs = 25;
    // How soon a resize waiting for the road's carried work is looked at again.
    static constexpr std::uint64_t resizeRecheckMs = 2;
    static constexpr std::uint64_t syncResetMs = 1000;
    static constexpr std::uint64_t selectionScrollMs = 15;
    static constexpr std::uint64_t termiosPollMs = 200;
    static constexpr std::uint64_t idleMemoryCheckMs = 5'000;
    static constexpr std::size_t inputFileLimit = 10'485'760;
    // How often the pty's mode is looked at again while replies are held for it.
    static constexpr std::uint64_t replyHoldCheckMs = 15;
    // The first command of a tmux session waits for the user's keys to pause this long.
    static constexpr std::uint64_t typingPauseMs = 300;

    IoThread();
    ~IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // The io queue's wake-up: any thread, collapses repeated notifications.
    std::expected<void, Error> notify() noexcept override;

    std::expected<void, TermioError> start(IoTermio& termio, AppMailbox& mailbox);
    // Closes the io queue and the mailbox (so that no reader waits on them
    // any more), ends the loop, stops the child and the readers, joins.
    // Idempotent.
    void stop() noexcept;

    // The pseudo-terminal's master side once the child runs, else -1; any
    // thread. It stays open until the session is destroyed.
    int ptyMaster() const noexcept { return ptyMaster_.load(std::memory_order_acquire); }

    // Queues bytes for the child (io thread only): the host's callback, or
    // writes to the pseudo-terminal in `lane`, CR as CR LF with `linefeed`.
    // Replies past the backlog's bound are dropped (logged once per episode).
    // A reply's `mark` numbers a tmux viewer command, reported once handed over;
    // its `group` is the process group it answers (0: not known), and
    // `askedCanonical` tells the output it answers was read as the pty
    // gathered lines.
    std::expected<void, TermioError> queueWrite(std::span<const std::uint8_t> bytes, bool linefeed,
                                                WriteLane lane = WriteLane::input, std::uint64_t mark = 0,
                                                pid_t group = 0, bool askedCanonical = false);

    // Bytes held for the child and not written yet; any thread.
    std::size_t pendingWrites() const noexcept { return pendingWrites_.load(std::memory_order_relaxed); }
    // Write system calls made to the pty so far; any thread.
    std::size_t writeCalls() const noexcept { return writeCalls_.load(std::memory_order_relaxed); }
    static constexpr std::size_t replyLimit = WriteBacklog::replyLimit;

private:
    static void threadMain(void* self);
    void run();
    std::expected<void, TermioError> startBackend();
    std::expected<void, TermioError> startExec(Exec& exec);
    std::expected<void, TermioError> feedInput();
    void stopBackend() noexcept;
    void showErrorScreen(TermioError err) noexcept;

    void drain() noexcept;
    std::expected<void, TermioError> handle(IoMessage& m);
    std::expected<void, TermioError> colorSchemeReport(bool force, pid_t group, bool canonical = false);
    std::expected<void, TermioError> changeConfig(TermioConfig& config);
    std::expected<void, TermioError> clearScreen(bool history);
    bool clearScreenLocked(bool history);
    std::expected<void, TermioError> focused(bool focus);
    std::expected<void, TermioError> sendSizeReport(std::uint8_t style, pid_t group, bool canonical = false);
    void applyResize() noexcept;
    void beginResize() noexcept;
    void termiosCheck() noexcept;
    void armTermiosTimer() noexcept;
    // The pty's settings when `key` is a single byte for an open pty.
    std::optional<termios> keySettings(std::span<const std::uint8_t> key) noexcept;
    bool interruptStalledInput(std::uint8_t key, const termios& attrs) noexcept;
    bool isInterruptKey(std::uint8_t key, const termios& attrs) noexcept;
    void endTerminalTyping(bool signals) noexcept;
    bool repliesMuted(const IoMessage& m) noexcept;
    void userKey(std::span<const std::uint8_t> bytes) noexcept;
    // Parses what the road carries without new output (a session answered
    // for, what a refused one swallowed) and handles what it queued.
    void runCarried() noexcept;
    struct HolderWatch;
    void watchHolder(std::uint64_t id, pid_t pid) noexcept;
    void unwatchHolder() noexcept;
    void holderExited(std::uint64_t id) noexcept;
    HolderWatch* holderWatch_ = nullptr;
    // Drops the tmux viewer's commands held for sessions no longer followed,
    // or every one held once the tmux client no longer owns the terminal.
    void dropEndedTmuxCommands() noexcept;
    // The pty's foreground process group now; 0 when it cannot be told.
    pid_t foregroundNow() const noexcept;
    // The group a reply message answers: the road's stamp, else the one now.
    pid_t groupOf(const IoMessage& m) const noexcept;
    // True when `group` is known and no longer holds the terminal.
    bool gaveTerminalBack(pid_t group) const noexcept;
    // Before each write, and on a timer while replies are held: holds the
    // replies while the pty gathers lines, then drops the replies held for
    // programs that have given the terminal back (whatever holds it now, the
    // shell, would take them for typed input). The mode is asked before the
    // group: a shell that takes the terminal back sets its group before it
    // reads raw, so raw seen here is never the shell's with the program's
    // group seen after it.
    void settleReplies(bool tick = false) noexcept;
    // Holds the replies while the pty gathers lines: the line discipline
    // would take them into the line being edited and echo them, and the
    // shell would read them as typed once the program that asked is gone.
    // They go once the program reads raw; the tmux viewer's commands and
    // what is queued before them go in order as ever.
    void holdRepliesWhileCanonical(bool tick = false) noexcept;
    void replyHoldTick() noexcept;
    // A reply asked for as the pty reads raw, while replies asked for as it
    // gathered lines wait (held, or not written yet): the program holding the terminal asks
    // anew once it reads raw, so what was asked before is not its own (a
    // job's queries the reader took in only after the shell had the
    // terminal back look like the shell's). Those held go; what the holder
    // asked raw stays and goes at once (a shell asks two things in a row).
    void dropRepliesAskedBeforeRaw(const IoMessage& m) noexcept;
    // Replies to the output read so far, or up to where the reader next
    // finds the pty empty, are dropped as they come; with
    // `askedCanonicalOnly`, those asked as the pty gathered lines only.
    void muteRepliesToOutputSoFar(bool askedCanonicalOnly = false) noexcept;
    // The tmux viewer's first command of a session is held until the user's
    // input has gone out and no key came for `typingPauseMs`, so that it
    // never lands between two keys; any command waits while the user's line
    // is begun. It is dropped if its session ends first.
    std::expected<void, TermioError> holdTmuxCommand(std::span<const std::uint8_t> bytes, std::uint64_t mark,
                                                     pid_t group, bool first);
    void releaseHeldTmux() noexcept;
    // Something that held the command back may have changed: input went out, a session ended.
    void heldTmuxMayGo() noexcept;
    std::uint64_t nowNs() const noexcept;
    void submitWrite() noexcept;
    void publishPendingWrites() noexcept;
    // Tells the stream handler which of the tmux viewer's commands went to the child; with
    // `writing`, those the write about to be made begins too.
    void publishHandedOver(bool writing = false) noexcept;
    void onWritable() noexcept;
    void onChildExit() noexcept;
    void post(SurfaceMessage m) noexcept;
    Exec* exec() noexcept;
    Terminal& terminal() noexcept { return *termio_->stream.handler.links.terminal; }
    CountedMutex& mutex() noexcept { return termio_->links().rendererState.mutex; }

    uv_loop_t loop_{};
    uv_async_t wakeup_{};
    uv_async_t stopAsync_{};
    uv_timer_t syncTimer_{};
    uv_timer_t selectionTimer_{};
    uv_timer_t resizeTimer_{};
    uv_timer_t termiosTimer_{};
    uv_timer_t exitPollTimer_{};
    uv_timer_t idleMemoryTimer_{};
    uv_timer_t heldTmuxTimer_{};
    uv_timer_t replyHoldTimer_{};
    uv_poll_t writePoll_{};
    uv_poll_t exitPoll_{};
    bool writePollInit_ = false;
    bool writePolling_ = false;
    bool exitPollInit_ = false;

    IoTermio* termio_ = nullptr;
    AppMailbox* mailbox_ = nullptr;
    std::optional<pthread_t> thread_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> ptyMaster_{-1};

    // Thread data.
    bool drainOnly_ = false;
    bool linefeedMode_ = false;
    bool inspectorFlag_ = false;
    std::optional<SizeRecord> pendingResize_;
    bool resizeUnfinished_ = false;  // begun, and waiting for the road (see applyResize)
    bool selectionScrollActive_ = false;
    WriteBacklog backlog_;
    // Replies to output before this point (bytes of output read) are
    // dropped: the user interrupted before the reader had read it. While
    // `muteUntilCaughtUp_`, the point is where the reader next finds the pty
    // empty, and every reply until then is dropped.
    std::uint64_t muteBefore_ = 0;
    // The same for replies asked as the pty gathered lines only.
    std::uint64_t canonicalMuteBefore_ = 0;
    bool muteUntilCaughtUp_ = false;
    bool catchUpCanonicalOnly_ = false;
    std::uint64_t catchUpAsk_ = 0;  // the ask the reader is to answer while muted
    ReadProgress readProgress_;
    std::atomic<std::size_t> pendingWrites_{0};
    std::atomic<std::size_t> writeCalls_{0};
    int pidfd_ = -1;
    int quitPipeWrite_ = -1;
    std::optional<pthread_t> readerThread_;
    std::uint64_t startTimeNs_ = 0;
    bool exited_ = false;
    bool termiosPolling_ = true;
    std::uint8_t termiosState_ = 3;
    bool passwordPosted_ = false;  // the last password_input posted
    // When the user's latest key was typed.
    std::optional<std::uint64_t> lastKeyNs_;
    // The user's latest key of a line entered it or threw it away (or none came yet).
    bool lineEmpty_ = true;
    LineKeys lineKeys_;
    std::shared_ptr<const PtyOwner> ptyOwner_;  // the handler's, for this thread
    // The foreground group last seen while replies were held; 0: none held.
    pid_t heldForeground_ = 0;
    // Looks of the reply-hold timer that found the pty raw while replies were held.
    int rawLooks_ = 0;
    // Commands numbered up to this are dropped, never written.
    std::uint64_t tmuxDroppedThrough_ = 0;
    struct HeldCommand {
        std::vector<std::uint8_t> bytes;
        std::uint64_t mark = 0;
        bool linefeed = false;
        pid_t group = 0;
        bool first = false;  // the session's first: it waits for a pause in the typing too
    };
    std::optional<HeldCommand> heldTmux_;
};

}  // namespace quorrel
