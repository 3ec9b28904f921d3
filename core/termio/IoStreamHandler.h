#pragma once
// The stream handler of a surface's I/O session. Actions that only change the
// terminal go to the terminal's own handler; this one adds what the live
// session does on top: replies queued for the io thread, mode side effects
// carried out by the io thread, and messages for the application thread.
//
// Every action runs with the renderer-state mutex held by the caller
// (Termio::processOutput); a full io queue or application mailbox is waited
// on with that mutex released. Replies never wait on the child reading them:
// the io thread drops them past its bound instead.

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/Error.h"
#include "renderer/RendererThread.h"
#include "terminal/parser/StreamAction.h"
#include "terminal/parser/StreamHandler.h"
#include "terminal/screen/Terminal.h"
#include "terminal/tmux/TmuxViewer.h"
#include "termio/IoMessage.h"
#include "termio/IoWriter.h"
#include "termio/PtyOwner.h"
#include "termio/SurfaceMessage.h"
#include "termio/SwallowedOutput.h"
#include "termio/TermioConfig.h"

namespace quorrel {

inline constexpr std::string_view coreName = "quorrel";
inline constexpr std::string_view coreVersion = "0.1.0";

struct IoHandlerLinks {
    Terminal* terminal = nullptr;
    const SizeRecord* size = nullptr;
    IoWriter* writer = nullptr;
    AppMailbox* mailbox = nullptr;
    CountedMutex* rendererMutex = nullptr;  // held by the caller of every action
    RendererWakeup* rendererWakeup = nullptr;
    std::pmr::memory_resource* alloc = std::pmr::new_delete_resource();
};

struct IoStreamHandler {
    explicit IoStreamHandler(IoHandlerLinks links) noexcept;
    IoStreamHandler(const IoStreamHandler&) = delete;
    IoStreamHandler& operator=(const IoStreamHandler&) = delete;

    IoHandlerLinks links;
    TerminalStreamHandler base;  // the terminal-only actions
    std::string answerback;
    std::uint64_t clipboardWriteLimit = 67'108'864;
    OscColorReportFormat colorReportFormat = OscColorReportFormat::bits16;
    ClipboardWritePolicy clipboardWrite = ClipboardWritePolicy::ask;
    bool messaged = false;  // a message for the io thread was queued
    bool titleSet = false;  // the window title came from the program

    // The number of the tmux viewer's latest command that went to the child
    // (or was given up): the io thread stores it before the write that
    // carries the command, the output road reads it. A live tmux answers a
    // command only after reading it, so a reply block beyond the commands
    // handed over makes the viewer stop following.
    std::atomic<std::uint64_t> tmuxCommandsHandedOver{0};
    // The viewer's commands queued for the child and not handed over yet, at
    // most; past it the viewer stops following.
    static constexpr std::uint64_t maxTmuxCommandsWaiting = 32;
    // The viewer's commands one session may type with no key from the user
    // in between: enough to attach to as many panes as the viewer keeps (four
    // captures each) with room for windows that come and go. Past it the
    // viewer stops following: a stream that answers each command once it is
    // typed passes for a live tmux, and would otherwise type on for ever.
    static constexpr std::uint64_t maxTmuxCommandsWithoutKey = 4 * tmux::TmuxViewer::maxPanes + 64;
    // Counts the user's writes other than mouse reports; the io thread
    // bumps it, any thread reads it.
    std::atomic<std::uint64_t> userInputs{0};
    // Counts those typed at a quiet terminal: no more output since the
    // user's previous key than an echo's worth (a line recalled from the
    // shell's history and its prompt redrawn). Only these arm the next entry
    // into control mode. The io thread bumps it.
    std::atomic<std::uint64_t> quietKeys{0};
    static constexpr std::uint64_t echoBytes = 256;
    // Output bytes handed to the stream so far; the output road stores it.
    std::atomic<std::uint64_t> outputRead{0};
    // The io thread counts each key of the user's (any write but a mouse
    // report) here.
    void userKey() noexcept;
    // The io thread: the user entered a line they had begun, after the
    // viewer's commands numbered up to `commandsTaken` had gone, while
    // `group` held the terminal. In a followed session the tmux client
    // answers it with a block of its own, in that order, which the viewer
    // does not take for its own reply.
    void userLineEntered(std::uint64_t commandsTaken, pid_t group = 0) noexcept;
    static constexpr std::size_t maxUserLines = 64;
    // Who owns the pty, asked as a program enters control mode: a tmux client
    // the kernel names is followed, an entry while the shell the terminal
    // started holds the terminal comes from a background job and is refused,
    // and any other is the user's to answer. The io thread puts the kernel's
    // answer here once the child runs, unless one is given; under the mutex.
    std::shared_ptr<const PtyOwner> ptyOwner;
    // The holder walked last for it, reused by repeated entries; the output road's.
    HolderCache holderCache;
    // The foreground process group when the followed session began (the
    // tmux client, or ssh for one on another machine); 0 when none or not
    // known. Once the terminal has another, tmux is gone and the viewer's
    // commands still held would reach whatever took it back.
    std::atomic<pid_t> tmuxClient{0};
    // The viewer's commands numbered up to this belong to sessions no
    // longer followed: the io thread drops any it still holds.
    std::atomic<std::uint64_t> tmuxCommandsEnded{0};
    // Stops following the session (the user's interrupt); under the mutex.
    void stopFollowingTmux(std::string_view why) noexcept;
    // Whether the viewer command `mark` still belongs to a session being
    // followed; under the mutex.
    bool tmuxCommandLive(std::uint64_t mark) const noexcept {
        return tmuxViewer && tmuxViewer->state() != tmux::TmuxViewer::State::defunct && mark > tmuxViewerStart_ &&
               mark <= tmuxCommandsSent_;
    }

    // The foreground group the output about to be handed over was read
    // under, when the reader knows it (0: not known); set by the reader.
    std::atomic<pid_t> outputGroup{0};
    std::atomic<bool> outputCanonical{false};
    // The output road calls this before each read it hands over, with the
    // read's length. Replies are stamped with where the read begins and the
    // group it was read under.
    void beginOutput(std::size_t len, std::uint64_t nowNs = 0) noexcept {
        readAt_ = outputTaken_;
        readNs_ = nowNs;
        readGroup_ = outputGroup.load(std::memory_order_relaxed);
        readCanonical_ = outputCanonical.load(std::memory_order_relaxed);
        groupAsked_ = false;
        outputTaken_ += len;
        outputRead.store(outputTaken_, std::memory_order_release);
    }

    void vt(const StreamAction& action) noexcept;
    void apcPutSlice(std::span<const std::uint8_t> bytes) noexcept { base.apcPutSlice(bytes); }
    std::size_t dcsPutSlice(std::span<const std::uint8_t> bytes) noexcept;
    void finishImageJob(kitty::ImageJob& job) noexcept { base.finishImageJob(job); }

    // While an image's job runs without the lock (its image already stored
    // and placed), the output road parses on, but a graphics or glyph command
    // waits for the job, and replies wait behind the image's own, in their
    // order. Past `maxHeldReplyBytes` held the road waits for the job too.
    static constexpr std::size_t maxHeldReplyBytes = 1u << 16;
    void holdForImage() noexcept {
        base.hold_apc = true;
        holdingReplies_ = true;
    }
    bool waitsForImage() const noexcept { return base.apcWaiting() || heldReplyBytes_ >= maxHeldReplyBytes; }
    // The job ended: it is finished and its reply queued, then the held
    // replies follow; with no job (the terminal closes) they are dropped.
    void endHoldForImage(kitty::ImageJob* job) noexcept;
    bool apcWaiting() const noexcept { return base.apcWaiting(); }
    bool deletesLeft() const noexcept { return base.deletesLeft(); }
    void resumeDeletes() noexcept { base.resumeDeletes(); }
    void resumeApc() noexcept { base.resumeApc(); }

    // The configuration copies the handler keeps.
    void applyConfig(const TermioConfig& config);

    // A mode change with its side effects for the live session.
    std::expected<void, Error> setMode(Mode mode, bool enabled) noexcept;

    // Queues a message for the io thread and marks it for one wake-up.
    void queue(const IoMessage& message) noexcept;
    // Queues bytes for the child: inline, or an exact-size copy; a tmux
    // viewer command with its number.
    std::expected<void, Error> reply(std::string_view bytes, std::uint64_t tmuxCommand = 0,
                                     bool waitsForTyping = false) noexcept;
    // Posts to the application thread; waits for room with the mutex released.
    void post(SurfaceMessage message) noexcept;

    // A clipboard write of many megabytes costs more to copy than a slice
    // may hold the mutex. While `deferLargePosts` is set (by the output road,
    // which ends the slice after the action), such a write is left in
    // `largePost`; its text stays in the parser's buffer until the stream is
    // fed again, and `postLarge` copies and posts it without the mutex.
    static constexpr std::size_t largePostBytes = 1u << 16;
    struct LargePost {
        ClipboardKind kind = ClipboardKind::standard;
        std::string_view text;
    };
    bool deferLargePosts = false;
    std::optional<LargePost> largePost;
    void postLarge(const LargePost& post) noexcept;

    // OSC actions.
    void windowTitle(std::string_view title) noexcept;
    std::expected<void, Error> reportPwd(std::string_view url) noexcept;
    std::expected<void, Error> colorOperation(const ColorOperationList& items, OscTerminator terminator) noexcept;
    void desktopNotification(std::string_view title, std::string_view body) noexcept;
    std::expected<void, Error> clipboardContents(std::uint8_t kind, std::string_view data) noexcept;
    std::expected<void, Error> semanticPrompt(const osc::SemanticPrompt& mark) noexcept;
    std::expected<void, Error> kittyClipboard(std::string_view metadata, std::optional<std::string_view> payload,
                                              OscTerminator terminator) noexcept;

    // DECRQSS and XTGETTCAP answers, queued for the child; tmux control mode
    // through the viewer, whose commands are queued for the child the same way.
    std::expected<void, Error> dcsCommand(DcsCommand& command) noexcept;
    std::unique_ptr<tmux::TmuxViewer> tmuxViewer;
    // Where the viewer's panes run their heavy image jobs (see
    // `TmuxViewer::runningJobsWith`); set by the output road while it may
    // let the mutex go, and handed to a viewer made meanwhile.
    tmux::TmuxViewer::JobRunner* tmuxJobs = nullptr;
    // The meter of the road's current hold (see `TmuxViewer::meteringHoldsWith`), set and
    // handed over the same way.
    WorkMeter* tmuxHold = nullptr;
    // The viewer is feeding a capture reply or a line of output over several holds of the
    // mutex: the output road parses nothing more until it is in, and calls
    // `resumeTmux` once per hold to feed more of it.
    bool tmuxCarrying() const noexcept { return tmuxViewer && tmuxViewer->carrying(); }
    void resumeTmux() noexcept;
    // An XTGETTCAP request of many names is answered over several holds the
    // same way: nothing more is parsed until every name is answered.
    bool answersLeft() const noexcept { return capabilitiesAsked_.has_value(); }
    void resumeAnswers() noexcept;
    // A control-mode session that is not followed takes in what would have
    // been shown: its own protocol is dropped, the rest (the shell's echo
    // among it) is due at once, each read's bytes with that read's stamp, and
    // the output road parses it as ordinary output before what follows, a
    // run at a time within its holds. What does not read as control mode
    // gives the session up: the rest of the string is plain output.
    bool swallowedDue() const noexcept { return swallowed_.due(); }
    // Such a session's DEL is output like any other byte of it, not dropped
    // as in a string.
    bool dcsTakesDel() const noexcept { return swallowing(); }
    // Such a session whose string another sequence cut (the shell's echo
    // toggling a mode as a line is entered) goes on in plain output: the
    // output road hands the text between sequences to `sortPlain`, which
    // takes the bytes up to the next ESC and returns how many; the session's
    // lines there are dropped the same way, until it exits, a bare ST ends
    // it, another session starts or it stays quiet for `quietPlainNs`.
    bool sortsPlain() const noexcept { return sortsPlain_; }
    std::size_t sortPlain(std::span<const std::uint8_t> bytes) noexcept;
    // The parser took the ESC that `sortPlain` stopped at: `next` is the byte after it.
    void plainEscape(std::uint8_t next) noexcept;
    static constexpr std::uint64_t quietPlainNs = 30'000'000'000;
    // The next run to show, read under one stamp, which the replies to it
    // carry until `endSwallowed`.
    std::span<const std::uint8_t> beginSwallowed() noexcept;
    enum class SwallowedLeft : std::uint8_t {
        more,
        ended,
        givenUp,  // the string is left: what follows it is plain output
    };
    // `taken` bytes of the run were parsed; the read's own stamp is back.
    SwallowedLeft endSwallowed(std::size_t taken) noexcept;
    // Who holds the terminal is read from /proc (the foreground group's
    // members, or every process below it once the leader is gone): an entry into control mode leaves that to the output
    // road while `deferHolderWalk` is set (by the road, which ends the slice after the action). The road takes
    // `holderAsked`, runs `walkHolder` with the mutex let go and hands the answer to `holderFound` under it again,
    // which acts only if the entry it was asked for is still the one under way.
    struct HolderAsk {
        std::uint64_t entry = 0;
        std::shared_ptr<const PtyOwner> owner;
        HolderCache* cache = nullptr;  // the surface's, walked on the road alone
    };
    struct HolderAnswer {
        std::uint64_t entry = 0;
        TerminalHolder holder;
    };
    bool deferHolderWalk = false;
    std::optional<HolderAsk> holderAsked;
    static HolderAnswer walkHolder(const HolderAsk& ask) noexcept;
    std::expected<void, Error> holderFound(const HolderAnswer& answer) noexcept;

    // An entry under a holder the kernel does not name as a tmux client is
    // asked of the user (a `tmux_question` posted to the host, `open`), and
    // nothing is typed until the answer. Meanwhile the session's string is
    // held, not drawn, up to `maxHeldTmuxBytes`; past it the session is
    // refused (`too_large`). The session's end, a reset, or the holder's exit
    // (the io thread watches it) close the question (`closed`).
    static constexpr std::size_t maxHeldTmuxBytes = 4u << 20;
    bool askingTmux() const noexcept { return question_.has_value(); }
    std::optional<std::uint64_t> tmuxQuestion() const noexcept {
        return question_ ? std::optional(question_->id) : std::nullopt;
    }
    // The user's answer to question `id`, under the mutex: the session is
    // followed from its start, its held string given to the viewer first
    // (see `replayDue`), or refused, and so is every later entry of the same
    // holder process (unless not `remembered`: the terminal was reset). An
    // answer to a question no longer open does nothing.
    void tmuxAnswer(std::uint64_t id, bool follow, bool remembered = true) noexcept;
    // The holder asked about in `id` exited; under the mutex.
    void tmuxHolderGone(std::uint64_t id) noexcept;
    // A session followed once the user said so: its held string goes to the
    // viewer before anything read after it, up to `max` bytes a call; the
    // bytes it took.
    bool replayDue() const noexcept { return replaying_ && replayAt_ < held_.size(); }
    std::size_t replayHeld(std::size_t max) noexcept;
    // While set, under the mutex, messages for the io thread go here instead:
    // the io thread itself is parsing, and would wait on its own queue.
    std::vector<IoMessage>* ioSide = nullptr;
    // A long repeat (REP) is printed over several holds the same way.
    bool repeatsLeft() const noexcept { return base.repeatsLeft(); }
    void resumeRepeat() noexcept { base.resumeRepeat(); }
    // And a long full-screen scroll up.
    bool scrollsLeft() const noexcept { return base.scrollsLeft(); }
    void resumeScroll() noexcept { base.resumeScroll(); }
    // And a column switch's reflow.
    bool switchingColumns() const noexcept { return base.switchingColumns(); }
    void resumeColumnSwitch() noexcept { base.resumeColumnSwitch(); }
    bool foldsColumnSwitch() const noexcept { return base.foldsColumnSwitch(); }
    // And a resize from the host.
    bool resizingForHost() const noexcept { return base.resizingForHost(); }
    void resumeHostResize() noexcept { base.resumeHostResize(); }

private:
    bool tmuxFollowed() const noexcept;
    void tmuxLeft(bool followedBefore) noexcept;
    // Every command typed so far belongs to a session no longer followed.
    void tmuxCommandsDead() noexcept;
    // Refuses the session now starting: nothing of it is followed.
    void refuseTmux(std::string_view why) noexcept;
    // Answers names of the request until the hold's work is due to end.
    std::expected<void, Error> answerCapabilities() noexcept;

    std::optional<XtgettcapRequest> capabilitiesAsked_;
    // Replies held behind an image's job, and their bytes.
    bool holdingReplies_ = false;
    std::vector<IoMessage> heldReplies_;
    std::size_t heldReplyBytes_ = 0;
    std::uint64_t outputTaken_ = 0;
    std::uint64_t readAt_ = 0;
    std::uint64_t readNs_ = 0;  // when the read came, by the road's clock
    // The foreground process group the replies to this read carry, asked
    // of the kernel at the read's first reply.
    pid_t replyGroup() noexcept;
    pid_t replyGroup_ = 0;
    pid_t readGroup_ = 0;
    bool readCanonical_ = false;
    bool groupAsked_ = false;
    // The tmux viewer's commands queued for the child, numbered over every
    // viewer; the number before the current viewer's first; the reply blocks
    // the current viewer took while following.
    std::uint64_t tmuxCommandsSent_ = 0;
    std::uint64_t tmuxViewerStart_ = 0;
    std::uint64_t tmuxReplies_ = 0;
    // Control mode is followed only when the user has typed at a quiet
    // terminal since the last session ended, however it ended: a stream that
    // enters it over and over types at most one command per such key. The
    // user's quiet keys when the last session ended; none before the first.
    std::optional<std::uint64_t> tmuxEndedAtQuietKeys_;
    // The lines of `userLineEntered`, oldest first; under their own lock.
    std::mutex userLinesMutex_;
    struct UserLine {
        std::uint64_t commandsTaken = 0;
        pid_t group = 0;
        std::uint64_t inputs = 0;  // the user's writes by then
    };
    std::deque<UserLine> userLines_;
    // True when the reply block now read answers a line the user entered
    // (the viewer's commands before it are answered); that line is taken.
    bool userLineAnswered() noexcept;
    // The question open for the session now entered, and the holder it
    // names; the holder process the user refused last.
    struct Question {
        std::uint64_t id = 0;
        pid_t holder = 0;
        unsigned long long started = 0;
        std::uint64_t beganNs = 0;
    };
    std::optional<Question> question_;
    std::uint64_t questions_ = 0;
    struct Holder {
        pid_t pid = 0;
        unsigned long long started = 0;
        bool operator==(const Holder&) const = default;
    };
    std::optional<Holder> ignoredHolder_;
    // The session's string while it is asked about, by read.
    struct HeldMark {
        std::size_t at = 0;
        OutputStamp stamp;
        std::uint64_t ns = 0;
    };
    std::string held_;
    std::vector<HeldMark> heldMarks_;
    std::size_t replayAt_ = 0;  // how much of `held_` the viewer took
    bool replaying_ = false;
    bool heldProtocol_ = false;  // a line of the protocol was held
    // Bytes of the session's string for its parser, past the holding.
    std::size_t dcsFeed(std::span<const std::uint8_t> bytes) noexcept;
    void askTmux(const TerminalHolder& holder) noexcept;
    void holdTmux(std::span<const std::uint8_t> bytes) noexcept;
    void postQuestion(std::uint64_t id, TmuxQuestionState state, std::string_view holder = {}) noexcept;
    // Closes the open question with `state`; the session is refused, and
    // what it held is taken in as a refused session's is.
    void closeQuestion(TmuxQuestionState state) noexcept;
    void refuseHeld() noexcept;
    void dropHeld() noexcept;
    std::uint64_t holderAsks_ = 0;
    std::uint64_t entryAsked_ = 0;   // the ask the entry under way waits for; 0 for none
    std::uint64_t entryInputs_ = 0;  // the user's writes at the entry
    std::expected<void, Error> followTmux(pid_t client, bool clientHolds, bool asked = false) noexcept;
    bool inTmux_ = false;       // between control mode's start and its end
    bool tmuxRefused_ = false;  // this session is not followed
    // What the session not followed took in, and the stamp of the read being
    // parsed while a run of it is.
    SwallowedOutput swallowed_;
    bool swallowing() const noexcept { return inTmux_ && tmuxRefused_; }
    void swallow(std::span<const std::uint8_t> bytes) noexcept;
    bool sortsPlain_ = false;
    bool plainCut_ = false;  // the text before the ESC `sortPlain` stopped at was cut there
    void endPlain() noexcept;
    struct ReadStamp {
        std::uint64_t at = 0;
        pid_t group = 0;
        bool canonical = false;
        pid_t replyGroup = 0;
        bool groupAsked = false;
    };
    ReadStamp liveRead_;
    tmux::LogBurst tmuxRefusals_{tmux::viewerScope, log::Level::warning};
    // The user's writes when the viewer last typed, and what it typed since
    // the user's latest key.
    std::uint64_t tmuxKeyInputs_ = 0;
    std::uint64_t tmuxCommandsWithoutKey_ = 0;
    std::uint64_t outputAtLastKey_ = 0;  // io thread only
    void notTmux(std::string_view why) noexcept;
    std::expected<void, Error> enterTmux(const tmux::Notification& n) noexcept;
    void endTmux() noexcept;
    // Counts a command the viewer is about to type; false once past the bound.
    bool mayTypeTmuxCommand() noexcept;

    std::expected<void, Error> tmuxNotification(const tmux::Notification& n) noexcept;
    // Carries out the viewer's actions: its commands are queued for the child.
    std::expected<void, Error> tmuxActions(std::span<const tmux::TmuxViewer::Action> actions, std::uint64_t handedOver);
    std::expected<void, Error> sendKittyClipboardStatus(KittyClipboardStatus status, std::string_view id,
                                                        OscTerminator terminator) noexcept;
    std::expected<void, Error> abortKittyClipboardWrite(KittyClipboardStatus status, OscTerminator terminator) noexcept;
    std::expected<void, Error> kittyClipboardRead(const KittyClipboardRequest& request,
                                                  std::optional<std::string_view> payload, OscTerminator terminator);
    std::expected<void, Error> kittyClipboardData(const KittyClipboardRequest& request,
                                                  std::optional<std::string_view> payload, OscTerminator terminator);
    bool takeGrant(std::string_view password, bool forWrite) noexcept;
    void setMouseShape(MouseShape shape) noexcept;
    void requestMode(std::uint16_t number, bool ansi, std::uint8_t value) noexcept;
    void deviceStatus(std::uint16_t request) noexcept;
    void deviceAttributes(DeviceAttributeRequest request) noexcept;
    void fullReset() noexcept;
    void setAttribute(const SgrAttribute& attr) noexcept;
    void windowGridResize() noexcept;
};
static_assert(StreamHandler<IoStreamHandler> && TakesApcSlices<IoStreamHandler>);

// The grid that fits a size: screen less padding over the cell size, each at
// least 1 and at most 65,535; a zero cell size counts as one pixel.
struct Grid {
    std::uint16_t columns = 1;
    std::uint16_t rows = 1;
    std::uint32_t widthPx = 0;
    std::uint32_t heightPx = 0;
};
Grid gridOf(const SizeRecord& size) noexcept;

// The exit code of an OSC 133 D mark's options.
std::uint8_t promptExitCode(std::string_view options) noexcept;

}  // namespace quorrel
