// The io thread: start, loop, message handling, timers and stop.

#include "termio/IoThread.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "os/Log.h"
#include "os/LogSites.h"
#include "os/Thread.h"
#include "terminal/parser/Reports.h"
#include "termio/IoReader.h"
#include "termio/TermioText.h"
#include "termio/TypedLine.h"

namespace quorrel {

namespace {

// The bytes waiting to be read from a pty's end, those the kernel has not moved into its read
// buffer yet included: a write to the other end reaches it through a queue of the kernel's,
// which FIONREAD does not count and a poll empties first.
bool unreadBytes(int fd, int& unread) noexcept {
    pollfd p{fd, POLLIN, 0};
    (void)::poll(&p, 1, 0);
    return ::ioctl(fd, FIONREAD, &unread) == 0;
}

std::uint64_t monotonicNs() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

// A write to a pipe whose reader has gone fails with EPIPE on this thread
// instead of ending the process.
void blockSigpipe() noexcept {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

IoThread* self(void* data) { return static_cast<IoThread*>(data); }

template <class H>
IoThread* owner(H* handle) {
    return static_cast<IoThread*>(handle->data);
}

void warn(std::string_view text, TermioError err) noexcept {
    log::emit(log::Scope::io_thread, log::Level::warning, text, log::ErrorValue(err));
}

std::span<const std::uint8_t> bytesOf(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

IoThread::IoThread() {
    uv_loop_init(&loop_);
    uv_async_init(&loop_, &wakeup_, [](uv_async_t* h) { owner(h)->drain(); });
    uv_async_init(&loop_, &stopAsync_, [](uv_async_t* h) { uv_stop(h->loop); });
    for (uv_timer_t* t : {&syncTimer_, &selectionTimer_, &resizeTimer_, &termiosTimer_, &exitPollTimer_,
                          &idleMemoryTimer_, &heldTmuxTimer_, &replyHoldTimer_})
        uv_timer_init(&loop_, t);
    for (uv_handle_t* h :
         {(uv_handle_t*)&wakeup_, (uv_handle_t*)&stopAsync_, (uv_handle_t*)&syncTimer_, (uv_handle_t*)&selectionTimer_,
          (uv_handle_t*)&resizeTimer_, (uv_handle_t*)&termiosTimer_, (uv_handle_t*)&exitPollTimer_,
          (uv_handle_t*)&idleMemoryTimer_, (uv_handle_t*)&heldTmuxTimer_, (uv_handle_t*)&replyHoldTimer_,
          (uv_handle_t*)&writePoll_, (uv_handle_t*)&exitPoll_})
        h->data = this;
}

IoThread::~IoThread() {
    stop();
    auto close = [](uv_handle_t* h) {
        if (!uv_is_closing(h)) uv_close(h, nullptr);
    };
    for (uv_handle_t* h :
         {(uv_handle_t*)&wakeup_, (uv_handle_t*)&stopAsync_, (uv_handle_t*)&syncTimer_, (uv_handle_t*)&selectionTimer_,
          (uv_handle_t*)&resizeTimer_, (uv_handle_t*)&termiosTimer_, (uv_handle_t*)&exitPollTimer_,
          (uv_handle_t*)&idleMemoryTimer_, (uv_handle_t*)&heldTmuxTimer_, (uv_handle_t*)&replyHoldTimer_})
        close(h);
    if (writePollInit_) close((uv_handle_t*)&writePoll_);
    if (exitPollInit_) close((uv_handle_t*)&exitPoll_);
    unwatchHolder();
    uv_run(&loop_, UV_RUN_DEFAULT);
    uv_loop_close(&loop_);
    if (pidfd_ >= 0) ::close(pidfd_);
}

std::expected<void, Error> IoThread::notify() noexcept {
    if (uv_async_send(&wakeup_) != 0) return std::unexpected(Error::Unexpected);
    return {};
}

std::expected<void, TermioError> IoThread::start(IoTermio& termio, AppMailbox& mailbox) {
    termio_ = &termio;
    mailbox_ = &mailbox;
    auto t = os::startThread(&IoThread::threadMain, this, false);
    if (!t) return std::unexpected(termioError(t.error()));
    thread_ = *t;
    return {};
}

void IoThread::stop() noexcept {
    if (!thread_) return;
    stopped_ = true;
    // The reader drops what it has not parsed yet instead of finishing it.
    termio_->stopOutput();
    // Nobody drains these once we are gone: a reader waiting on either must
    // wake (and drop its message) before the join below waits for it.
    if (IoQueue* q = termio_->links().writer.queue()) q->close();
    mailbox_->close();
    // An image job off the reader ends at its next step, while the loop it may wake still runs.
    termio_->endImageJob();
    uv_async_send(&stopAsync_);
    ::pthread_join(*thread_, nullptr);
    thread_.reset();
    ptyMaster_.store(-1, std::memory_order_release);
}

void IoThread::threadMain(void* data) { self(data)->run(); }

void IoThread::run() {
    os::AltSignalStack altStack;
    ::pthread_setname_np(::pthread_self(), "io");
    blockSigpipe();
    // The wake-up and the stop are registered before the backend starts, so
    // that after a failed start the queue keeps draining and the thread
    // stays stoppable.
    if (auto r = startBackend(); !r) {
        showErrorScreen(r.error());
        log::emit(log::Scope::io_thread, log::Level::warning,
                  "abrupt io thread exit detected, starting loop to drain mailbox");
        drainOnly_ = true;
    }
    drain();  // messages pushed before the thread ran
    // Page memory kept for reuse goes back once output has been quiet for a while.
    uv_timer_start(
        &idleMemoryTimer_, [](uv_timer_t* t) { owner(t)->termio_->releaseIdleMemory(); }, idleMemoryCheckMs,
        idleMemoryCheckMs);
    if (!stopped_) uv_run(&loop_, UV_RUN_DEFAULT);
    stopBackend();
}

Exec* IoThread::exec() noexcept { return std::get_if<Exec>(&termio_->backend); }

void IoThread::post(SurfaceMessage m) noexcept {
    try {
        mailbox_->push(std::move(m), AppMailbox::Mode::forever);
    } catch (const std::bad_alloc&) {}
}

void IoThread::showErrorScreen(TermioError err) noexcept {
    warn("error in io thread err=", err);
    std::lock_guard lock(mutex());
    Terminal& t = terminal();
    t.modes.set(Mode::cursor_visible, false);
    t.eraseDisplay(EraseDisplay::complete, false);
    try {
        (void)printErrorText(t, errorScreenText(err));
    } catch (const std::bad_alloc&) {
        (void)printErrorText(t, "Out of memory. This terminal is non-functional. Please close it and try again.");
    }
}

// ---------------------------------------------------------------------------
// Start and stop

std::expected<void, TermioError> IoThread::startBackend() {
    // Input files are checked before anything starts.
    std::vector<std::string> inputs;
    for (const InputEntry& e : termio_->input) {
        if (e.kind == InputEntry::Kind::bytes) {
            inputs.push_back(e.value);
            continue;
        }
        std::ifstream in(e.value, std::ios::binary);
        if (!in) {
            log::emit(log::Scope::io_exec, log::Level::warning, "failed to open input file=", e.value,
                      " err=", log::ErrorValue("FileNotFound"));
            termio_->input.clear();
            return std::unexpected(TermioError::InputNotFound);
        }
        std::string contents;
        char buf[65536];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            contents.append(buf, std::size_t(in.gcount()));
            if (contents.size() > inputFileLimit) break;
        }
        inputs.push_back(std::move(contents));
    }
    termio_->input.clear();
    if (auto* host = std::get_if<InMemoryBackend>(&termio_->backend)) {
        if (host->receiveResize)
            host->receiveResize(host->userdata, host->columns, host->rows, host->widthPx, host->heightPx);
    } else if (auto r = startExec(*exec()); !r) {
        return r;
    }
    for (const std::string& bytes : inputs) {
        if (bytes.size() > inputFileLimit) {
            log::emit(log::Scope::io_exec, log::Level::warning,
                      "failed to read input file err=", log::ErrorValue(TermioError::FileTooBig));
        } else if (auto r = queueWrite(bytesOf(bytes), false); r) {
            continue;
        } else {
            log::emit(log::Scope::io_exec, log::Level::warning,
                      "failed to queue input string err=", log::ErrorValue(r.error()));
        }
        stopBackend();
        return std::unexpected(TermioError::InputFailed);
    }
    return {};
}

std::expected<void, TermioError> IoThread::startExec(Exec& e) {
    if (auto r = e.startChild(); !r) return r;
    // Writes never block the io thread.
    if (const int fl = ::fcntl(e.ptyMaster, F_GETFL); fl >= 0) ::fcntl(e.ptyMaster, F_SETFL, fl | O_NONBLOCK);
    auto quit = ioReader::openPipe(false);
    if (!quit) {
        (void)e.killCommand();
        return std::unexpected(quit.error());
    }
    {
        std::lock_guard lock(mutex());
        auto& owner = termio_->stream.handler.ptyOwner;
        if (!owner) owner = std::make_shared<KernelPtyOwner>(e.ptyMaster, *e.pid);
        ptyOwner_ = owner;
    }
    OutputSink sink{
        termio_,
        [](void* ctx, std::span<const std::uint8_t> bytes) { static_cast<IoTermio*>(ctx)->processOutput(bytes); },
        &termio_->links().rendererState.turn, &readProgress_};
    sink.owner = ptyOwner_.get();
    sink.handedGroup = &termio_->stream.handler.outputGroup;
    sink.handedCanonical = &termio_->stream.handler.outputCanonical;
    auto reader = ioReader::start(e.ptyMaster, quit->first, sink);
    if (!reader) {
        ::close(quit->first);
        ::close(quit->second);
        (void)e.killCommand();
        return std::unexpected(reader.error());
    }
    readerThread_ = *reader;
    quitPipeWrite_ = quit->second;
    startTimeNs_ = monotonicNs();
    exited_ = false;
    termiosPolling_ = true;
    termiosState_ = 3;
    uv_poll_init(&loop_, &writePoll_, e.ptyMaster);
    writePoll_.data = this;
    writePollInit_ = true;
    // The child's exit: a pidfd becomes readable; without pidfds, a poll.
    pidfd_ = int(::syscall(SYS_pidfd_open, *e.pid, 0));
    if (pidfd_ >= 0 && uv_poll_init(&loop_, &exitPoll_, pidfd_) == 0) {
        exitPoll_.data = this;
        exitPollInit_ = true;
        uv_poll_start(&exitPoll_, UV_READABLE, [](uv_poll_t* h, int, int) { owner(h)->onChildExit(); });
    } else {
        uv_timer_start(
            &exitPollTimer_,
            [](uv_timer_t* t) {
                IoThread* io = owner(t);
                Exec* x = io->exec();
                if (!x || !x->pid) return;
                siginfo_t info{};
                if (::waitid(P_PID, id_t(*x->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
                    io->onChildExit();
            },
            20, 20);
    }
    armTermiosTimer();
    ptyMaster_.store(e.ptyMaster, std::memory_order_release);
    return {};
}

void IoThread::stopBackend() noexcept {
    Exec* e = exec();
    if (!e || !readerThread_) return;
    (void)e->killCommand();
    if (::write(quitPipeWrite_, "x", 1) < 0 && errno != EPIPE)
        log::emit(log::Scope::io_exec, log::Level::warning, "error writing to read thread quit pipe err=E",
                  log::ErrnoName{errno});
    ::pthread_join(*readerThread_, nullptr);
    readerThread_.reset();
    // An image job the reader left running ends at its next step once the output is stopped.
    termio_->endImageJob();
    ::close(quitPipeWrite_);
    quitPipeWrite_ = -1;
    backlog_.clear();
    publishPendingWrites();
}

void IoThread::onChildExit() noexcept {
    Exec* e = exec();
    if (exitPollInit_) uv_poll_stop(&exitPoll_);
    uv_timer_stop(&exitPollTimer_);
    // Nothing reads the replies held any more: no need to watch the mode for them.
    uv_timer_stop(&replyHoldTimer_);
    if (!e || !e->pid || exited_) return;
    int status = 0;
    pid_t r;
    do r = ::waitpid(*e->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    const std::uint32_t code = r == *e->pid ? exitCodeOf(status) : 1;
    // Reaped: the pid may belong to another process from now on.
    e->pid.reset();
    exited_ = true;
    const std::uint64_t now = monotonicNs();
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::child_exited;
    m.exitCode = code;
    m.runtimeMs = now > startTimeNs_ ? (now - startTimeNs_) / 1'000'000u : 0;
    post(std::move(m));
}

// ---------------------------------------------------------------------------
// Writes

std::expected<void, TermioError> IoThread::queueWrite(std::span<const std::uint8_t> bytes, bool linefeed,
                                                      WriteLane lane, std::uint64_t mark, pid_t group,
                                                      bool askedCanonical) {
    if (auto* host = std::get_if<InMemoryBackend>(&termio_->backend)) {
        backlog_.giveUp(mark);  // handed over now
        publishHandedOver();
        if (!bytes.empty() && host->receiveBuffer) host->receiveBuffer(host->userdata, bytes.data(), bytes.size());
        return {};
    }
    if (exited_ || bytes.empty()) return {};
    auto queued = backlog_.queue(bytes, linefeed, lane, nowNs(), mark, group, askedCanonical);
    // A command of the tmux viewer lets held replies go with it, in order.
    if (mark != 0 && backlog_.holdsReplies()) holdRepliesWhileCanonical();
    if (queued && *queued == WriteBacklog::Queued::firstDropped) {
        if (backlog_.holdsReplies())
            log::emit(log::Scope::io_exec, log::Level::warning, "replies held while the child reads lines reached ",
                      WriteBacklog::replyLimit, " bytes, dropping more until it reads raw");
        else if (backlog_.pendingReplies() >= WriteBacklog::replyCeiling)
            log::emit(log::Scope::io_exec, log::Level::warning, "replies held for the child reached ",
                      WriteBacklog::replyCeiling, " bytes, dropping more until it takes them");
        else
            log::emit(log::Scope::io_exec, log::Level::warning,
                      "child is not reading its input, dropping replies past ", WriteBacklog::replyLimit,
                      " bytes until it reads");
    }
    publishPendingWrites();
    submitWrite();
    if (!queued) return std::unexpected(queued.error());
    return {};
}

// The line discipline acts on an interrupt, quit or suspend key only once it
// has taken the input before it, which a child that does not read never lets
// it do. So the key does what the line discipline would: it drops the unread
// input (ours and the kernel's) and goes to an empty queue, or, when the
// input is to be kept, the signal is sent directly. True when the key went.
bool IoThread::interruptStalledInput(std::uint8_t key, const termios& attrs) noexcept {
    Exec* e = exec();
    if (!(attrs.c_lflag & ISIG) || key == _POSIX_VDISABLE) return false;
    const int signal = key == attrs.c_cc[VINTR]   ? SIGINT
                       : key == attrs.c_cc[VQUIT] ? SIGQUIT
                       : key == attrs.c_cc[VSUSP] ? SIGTSTP
                                                  : 0;
    if (signal == 0) return false;
    const int peer = ::ioctl(e->ptyMaster, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int unread = 0;
    const bool stalled = !backlog_.empty() || (peer >= 0 && unreadBytes(peer, unread) && unread > 0);
    bool sent = false;
    if (stalled && (attrs.c_lflag & NOFLSH || peer < 0 || ::tcflush(peer, TCIFLUSH) != 0)) {
        sent = ::ioctl(e->ptyMaster, TIOCSIG, signal) == 0;
    } else if (stalled) {
        backlog_.clear();
        publishPendingWrites();
        heldTmuxMayGo();
    }
    if (peer >= 0) ::close(peer);
    return sent;
}

std::uint64_t IoThread::nowNs() const noexcept { return termio_->links().clock.nowNanoseconds().value_or(0); }

std::optional<termios> IoThread::keySettings(std::span<const std::uint8_t> key) noexcept {
    Exec* e = exec();
    if (!e || !e->ptyOpen || key.size() != 1) return std::nullopt;
    termios attrs{};
    if (::tcgetattr(e->ptyMaster, &attrs) == 0) return attrs;
    // Unknown settings: Ctrl+C is the interrupt, and the line discipline's
    // part is left to the kernel.
    attrs = termios{};
    attrs.c_cc[VINTR] = 0x03;
    return attrs;
}

bool IoThread::isInterruptKey(std::uint8_t key, const termios& attrs) noexcept {
    // Raw mode (a tmux client, an editor) leaves the character in place.
    return attrs.c_cc[VINTR] != _POSIX_VDISABLE && key == attrs.c_cc[VINTR];
}

// The user's interrupt ends what the terminal was about to type by itself:
// the tmux viewer's commands and, when the line discipline acts on the key
// (`signals`), the replies held and the replies to output the child printed
// before the key that the reader has not parsed yet. Without signals the
// child reads the key as a character, so its answers stay its own.
void IoThread::endTerminalTyping(bool signals) noexcept {
    {
        std::lock_guard lock(mutex());
        termio_->stream.handler.stopFollowingTmux(
            "the user interrupted the terminal, no longer following the tmux session");
    }
    dropEndedTmuxCommands();
    releaseHeldTmux();
    if (!signals) return;
    backlog_.clearReplies();
    publishPendingWrites();
    muteRepliesToOutputSoFar();
}

void IoThread::muteRepliesToOutputSoFar(bool askedCanonicalOnly) noexcept {
    Exec* e = exec();
    if (!e) return;
    std::uint64_t& before = askedCanonicalOnly ? canonicalMuteBefore_ : muteBefore_;
    // The output read so far and the pty's unread rest, taken together.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::uint64_t seq = readProgress_.seq.load();
        if (seq & 1) {
            std::this_thread::yield();
            continue;
        }
        const std::uint64_t read = readProgress_.bytes.load();
        int unread = 0;
        const bool known = unreadBytes(e->ptyMaster, unread);
        if (readProgress_.seq.load() != seq) continue;
        if (known && unread == 0) {
            before = std::max(before, read);
            return;
        }
        break;
    }
    // Every reply is muted until then once any ask wants them all.
    catchUpCanonicalOnly_ = askedCanonicalOnly && (!muteUntilCaughtUp_ || catchUpCanonicalOnly_);
    catchUpAsk_ = readProgress_.catchUpAsked.fetch_add(1) + 1;
    muteUntilCaughtUp_ = true;
}

bool IoThread::repliesMuted(const IoMessage& m) noexcept {
    if (!m.reply || m.outputAt == IoMessage::unstamped) return false;
    if (muteUntilCaughtUp_) {
        if (readProgress_.caughtUpFor.load() != catchUpAsk_) return !catchUpCanonicalOnly_ || m.askedCanonical;
        muteUntilCaughtUp_ = false;
        std::uint64_t& before = catchUpCanonicalOnly_ ? canonicalMuteBefore_ : muteBefore_;
        before = std::max(before, readProgress_.caughtUpAt.load());
    }
    return m.outputAt < muteBefore_ || (m.askedCanonical && m.outputAt < canonicalMuteBefore_);
}

void IoThread::userKey(std::span<const std::uint8_t> bytes) noexcept {
    IoStreamHandler& h = termio_->stream.handler;
    h.userKey();
    lastKeyNs_ = nowNs();
    switch (lineKeys_.key(bytes, lineEffect(bytes))) {
    case LineEffect::none: return;  // a key-release report leaves the line as it was
    case LineEffect::begins: lineEmpty_ = false; return;
    case LineEffect::enters:
        // A tmux client in control mode answers a line the user typed into
        // it after the viewer's commands that went before it. Nothing else
        // of the viewer's waits on a line: who holds the terminal is asked
        // at an entry into control mode only.
        if (!lineEmpty_ || textBeforeLineEnd(bytes)) h.userLineEntered(backlog_.marksTaken(), foregroundNow());
        lineEmpty_ = true;
        return;
    case LineEffect::discards: lineEmpty_ = true; return;
    }
}

void IoThread::runCarried() noexcept {
    std::vector<IoMessage> pending;
    termio_->processCarried(&pending);
    for (IoMessage& m : pending) {
        if (auto r = handle(m); !r)
            log::emit(log::Scope::io_thread, log::Level::error,
                      "error draining mailbox err=", log::ErrorValue(r.error()));
        m.free();
    }
    dropEndedTmuxCommands();
    heldTmuxMayGo();
}

// The holder a tmux question names, watched by a pidfd: its exit closes the question.
struct IoThread::HolderWatch {
    uv_poll_t poll{};
    int fd = -1;
    std::uint64_t id = 0;
    IoThread* io = nullptr;
};

void IoThread::watchHolder(std::uint64_t id, pid_t pid) noexcept {
    unwatchHolder();
    const int fd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        // Gone already (or not to be watched): the question closes now.
        if (pid > 0 && errno == ESRCH) holderExited(id);
        return;
    }
    auto* w = new (std::nothrow) HolderWatch;
    if (!w || uv_poll_init(&loop_, &w->poll, fd) != 0) {
        delete w;
        ::close(fd);
        return;
    }
    w->fd = fd;
    w->id = id;
    w->io = this;
    w->poll.data = w;
    holderWatch_ = w;
    uv_poll_start(&w->poll, UV_READABLE, [](uv_poll_t* h, int, int) {
        auto* watch = static_cast<HolderWatch*>(h->data);
        const std::uint64_t gone = watch->id;
        IoThread* io = watch->io;
        io->unwatchHolder();
        io->holderExited(gone);
    });
}

void IoThread::unwatchHolder() noexcept {
    HolderWatch* w = std::exchange(holderWatch_, nullptr);
    if (!w) return;
    uv_poll_stop(&w->poll);
    uv_close(reinterpret_cast<uv_handle_t*>(&w->poll), [](uv_handle_t* h) {
        auto* watch = static_cast<HolderWatch*>(h->data);
        ::close(watch->fd);
        delete watch;
    });
}

void IoThread::holderExited(std::uint64_t id) noexcept {
    {
        std::lock_guard lock(mutex());
        termio_->stream.handler.tmuxHolderGone(id);
    }
    runCarried();
}

void IoThread::dropEndedTmuxCommands() noexcept {
    IoStreamHandler& h = termio_->stream.handler;
    std::uint64_t ended = h.tmuxCommandsEnded.load(std::memory_order_acquire);
    // Once the tmux client has given the terminal back, every command held
    // would reach what took it (the shell), whether or not the end of the
    // session has been read yet.
    if (const pid_t client = h.tmuxClient.load(std::memory_order_acquire);
        client > 0 && ptyOwner_ && backlog_.holdsMarks())
        if (const auto fg = ptyOwner_->foreground(); fg && *fg != client) ended = std::max(ended, backlog_.lastMark());
    if (ended <= tmuxDroppedThrough_) return;
    tmuxDroppedThrough_ = ended;
    backlog_.dropMarked(ended);
    publishPendingWrites();
}

pid_t IoThread::foregroundNow() const noexcept { return ptyOwner_ ? ptyOwner_->foreground().value_or(0) : 0; }

pid_t IoThread::groupOf(const IoMessage& m) const noexcept {
    return m.outputAt != IoMessage::unstamped ? m.group : foregroundNow();
}

bool IoThread::gaveTerminalBack(pid_t group) const noexcept {
    if (group == 0) return false;
    const pid_t now = foregroundNow();
    return now != 0 && now != group;
}

void IoThread::settleReplies(bool tick) noexcept {
    const pid_t heldFor = heldForeground_;
    holdRepliesWhileCanonical(tick);
    if (!ptyOwner_ || (!backlog_.holdsGroups() && !backlog_.holdsReplies() && heldFor == 0)) return;
    const pid_t now = foregroundNow();
    heldForeground_ = backlog_.holdsReplies() ? now : 0;
    if (now == 0) return;
    // Each reply carries the group that held the terminal as what asked for
    // it was read: only those of another group go, and the holder's own stay
    // whole.
    const bool changedHands =
        (heldFor != 0 && now != heldFor) || (backlog_.holdsReplies() && backlog_.holdsOtherGroups(now));
    if (backlog_.dropOtherGroups(now)) publishPendingWrites();
    // The terminal changed hands while replies waited for a program reading
    // lines: what it printed may still be read after this, stamped with the
    // group that holds the terminal now. Replies to output read as the pty
    // gathered lines, up to here, are that program's; what the new holder
    // asks once it reads raw is its own.
    if (changedHands) muteRepliesToOutputSoFar(true);
}

void IoThread::dropRepliesAskedBeforeRaw(const IoMessage& m) noexcept {
    if (m.askedCanonical || m.tmuxCommand != 0) return;
    // Nothing to drop: the kernel is not asked (a flood of queries asks it per reply).
    if (!backlog_.holdsReplies() && !backlog_.holdsAskedCanonical()) return;
    if (!backlog_.dropAskedBeforeRaw(m.group, foregroundNow())) return;
    publishPendingWrites();
    // The holder's own answers wait no longer for the timer's second look.
    rawLooks_ = 2;
    holdRepliesWhileCanonical();
}

void IoThread::holdRepliesWhileCanonical(bool tick) noexcept {
    if (exited_) return;  // what is held stays so, unwatched
    bool hold = false;
    if (ptyOwner_ && backlog_.pendingReplies() != 0 && !backlog_.holdsMarks()) {
        const bool canonical = ptyOwner_->canonical().value_or(false);
        // Once the pty reads raw, what is held, or was asked for as it
        // gathered lines, goes at the second look of the timer that finds it
        // so: a program that reads raw now and asks anew at once gets only
        // what it asks (see `dropRepliesAskedBeforeRaw`). A job's query read
        // as the next job (stty) held the terminal carries that job's group,
        // which then reads raw.
        // Once let go, they are not held again while the pty reads raw.
        const bool askedBefore = backlog_.holdsReplies() || backlog_.holdsAskedCanonical();
        if (canonical) rawLooks_ = 0;
        else if (tick && askedBefore && rawLooks_ < 2) ++rawLooks_;
        hold = canonical || (askedBefore && rawLooks_ < 2);
    } else {
        rawLooks_ = 0;
    }
    backlog_.holdReplies(hold);
    if (!hold) {
        uv_timer_stop(&replyHoldTimer_);
    } else if (!uv_is_active(reinterpret_cast<const uv_handle_t*>(&replyHoldTimer_))) {
        uv_timer_start(
            &replyHoldTimer_, [](uv_timer_t* t) { owner(t)->replyHoldTick(); }, replyHoldCheckMs, replyHoldCheckMs);
    }
}

void IoThread::replyHoldTick() noexcept {
    settleReplies(true);
    submitWrite();
}

std::expected<void, TermioError> IoThread::holdTmuxCommand(std::span<const std::uint8_t> bytes, std::uint64_t mark,
                                                           pid_t group, bool first) {
    if (heldTmux_) backlog_.giveUp(heldTmux_->mark);  // a session that never got to type
    heldTmux_ = HeldCommand{{bytes.begin(), bytes.end()}, mark, linefeedMode_, group, first};
    releaseHeldTmux();
    return {};
}

void IoThread::releaseHeldTmux() noexcept {
    if (!heldTmux_) return;
    bool live;
    {
        std::lock_guard lock(mutex());
        live = termio_->stream.handler.tmuxCommandLive(heldTmux_->mark);
    }
    if (!live || gaveTerminalBack(heldTmux_->group)) {
        backlog_.giveUp(heldTmux_->mark);
        publishHandedOver();
        heldTmux_.reset();
        return;
    }
    const std::uint64_t now = nowNs();
    const std::uint64_t quietNs = typingPauseMs * 1'000'000;
    const bool inputOut = backlog_.pending() == backlog_.pendingReplies();
    const std::uint64_t sinceKey = lastKeyNs_ && now > *lastKeyNs_ ? now - *lastKeyNs_ : quietNs;
    // Only onto an empty line: a command typed after the user's unfinished
    // one would run with it. The user's next key may empty it.
    if (!lineEmpty_) {
        uv_timer_stop(&heldTmuxTimer_);
        return;
    }
    if (inputOut && (!heldTmux_->first || !lastKeyNs_ || sinceKey >= quietNs)) {
        HeldCommand held = std::move(*heldTmux_);
        heldTmux_.reset();
        if (auto r = queueWrite(held.bytes, held.linefeed, WriteLane::reply, held.mark, held.group); !r)
            log::emit(log::Scope::io_thread, log::Level::error,
                      "error draining mailbox err=", log::ErrorValue(r.error()));
        return;
    }
    // Input still going out is looked at again when a write takes it (or
    // the session ends); otherwise once the pause may have come.
    if (!inputOut) {
        uv_timer_stop(&heldTmuxTimer_);
        return;
    }
    const std::uint64_t waitMs = std::max<std::uint64_t>((quietNs - sinceKey) / 1'000'000, 1);
    uv_timer_start(
        &heldTmuxTimer_, [](uv_timer_t* t) { owner(t)->releaseHeldTmux(); }, waitMs, 0);
}

void IoThread::heldTmuxMayGo() noexcept {
    if (heldTmux_ && !uv_is_active(reinterpret_cast<const uv_handle_t*>(&heldTmuxTimer_))) releaseHeldTmux();
}

void IoThread::publishPendingWrites() noexcept {
    pendingWrites_.store(backlog_.pending(), std::memory_order_relaxed);
    publishHandedOver();
}

void IoThread::publishHandedOver(bool writing) noexcept {
    // Only the write under way counts what it begins: until then keys typed
    // meanwhile go first, and a command told as handed over would wait
    // behind them. Never told back: a write may stop short of what it
    // offered.
    auto& handedOver = termio_->stream.handler.tmuxCommandsHandedOver;
    const std::uint64_t reached = writing ? backlog_.marksReached() : backlog_.marksTaken();
    if (reached > handedOver.load(std::memory_order_relaxed)) handedOver.store(reached, std::memory_order_release);
}

void IoThread::submitWrite() noexcept {
    if (writePolling_ || !backlog_.writable() || !writePollInit_) return;
    writePolling_ = true;
    uv_poll_start(&writePoll_, UV_WRITABLE, [](uv_poll_t* h, int, int) { owner(h)->onWritable(); });
}

void IoThread::onWritable() noexcept {
    const int fd = exec() ? exec()->ptyMaster : -1;
    dropEndedTmuxCommands();
    settleReplies();
    const std::size_t before = backlog_.pending();
    const std::uint64_t now = nowNs();
    std::array<iovec, WriteBacklog::writeSlices> slices;
    for (std::size_t count = backlog_.nextWrite(slices); count != 0; count = backlog_.nextWrite(slices)) {
        // Before the write: a fast tmux may answer before it returns.
        publishHandedOver(true);
        writeCalls_.fetch_add(1, std::memory_order_relaxed);
        const ssize_t n = ::writev(fd, slices.data(), int(count));
        if (n > 0) {
            backlog_.written(std::size_t(n), now);
            std::size_t offered = 0;
            for (std::size_t i = 0; i < count; ++i) offered += slices[i].iov_len;
            // The pty is full: the poll fires again when there is room, and
            // the next write begins where the kernel stopped.
            if (std::size_t(n) < offered) break;
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        log::ioExecWriteError(log::ErrorValue(errno == EIO ? "InputOutput" : "Unexpected"));
        backlog_.failed();
    }
    if (backlog_.pending() != before) {
        publishPendingWrites();
        heldTmuxMayGo();
    }
    if (backlog_.writable()) return;
    uv_poll_stop(&writePoll_);
    writePolling_ = false;
}

// ---------------------------------------------------------------------------
// The drain

void IoThread::drain() noexcept {
    IoQueue* queue = termio_ ? termio_->links().writer.queue() : nullptr;
    if (!queue) return;
    // At most a full queue a pass: a reader blocked on a full queue refills it
    // as fast as it empties while a child floods queries, and the writes (the
    // user's keys among them) and timers must get their turn in between.
    std::size_t pass = 0;
    for (std::optional<IoMessage> m; pass < IoQueue::capacity && (m = queue->pop()); ++pass) {
        if (drainOnly_) {
            m->free();
            continue;
        }
        std::expected<void, TermioError> r;
        try {
            r = handle(*m);
        } catch (const std::bad_alloc&) {
            r = std::unexpected(TermioError::OutOfMemory);
        }
        m->free();
        if (!r) {
            log::emit(log::Scope::io_thread, log::Level::error,
                      "error draining mailbox err=", log::ErrorValue(r.error()));
            return;
        }
    }
    if (pass == IoQueue::capacity) uv_async_send(&wakeup_);  // the rest after the loop's other work
    if (drainOnly_) return;
    // A session that ended drops the commands it held.
    dropEndedTmuxCommands();
    heldTmuxMayGo();
    termio_->links().rendererWakeup.notify();
}

std::expected<void, TermioError> IoThread::colorSchemeReport(bool force, pid_t group, bool canonical) {
    if (!force && !terminal().modes.get(Mode::report_color_scheme)) return {};
    return queueWrite(bytesOf(termio_->config.colorScheme == ColorScheme::dark ? "\x1b[?997;1n" : "\x1b[?997;2n"),
                      false, WriteLane::reply, 0, group, canonical);
}

std::expected<void, TermioError> IoThread::handle(IoMessage& m) {
    switch (m.tag) {
    case IoMessageTag::color_scheme_report: {
        if (repliesMuted(m)) return {};
        const pid_t group = groupOf(m);
        std::lock_guard lock(mutex());
        return colorSchemeReport(m.flag, group, m.askedCanonical);
    }
    case IoMessageTag::visibility_report: {
        if (repliesMuted(m)) return {};
        const pid_t group = groupOf(m);
        std::lock_guard lock(mutex());
        if (!m.visibility.force && !terminal().modes.get(Mode::mode_2033)) return {};
        return queueWrite(bytesOf(m.visibility.visible ? "\x1b[?999;1n" : "\x1b[?999;2n"), false, WriteLane::reply, 0,
                          group, m.askedCanonical);
    }
    case IoMessageTag::crash:
        log::emit(log::Scope::io_thread, log::Level::error, "crash request, crashing intentionally");
        std::abort();
    case IoMessageTag::change_config:
        if (!m.changeConfig.config) return {};
        return changeConfig(*m.changeConfig.config);
    case IoMessageTag::inspector: inspectorFlag_ = m.flag; return {};
    case IoMessageTag::resize:
        pendingResize_ = m.resize;
        if (!uv_is_active((uv_handle_t*)&resizeTimer_))
            uv_timer_start(
                &resizeTimer_, [](uv_timer_t* t) { owner(t)->applyResize(); }, resizeCoalesceMs, 0);
        return {};
    case IoMessageTag::size_report: {
        if (repliesMuted(m)) return {};
        const pid_t group = groupOf(m);
        std::lock_guard lock(mutex());
        return sendSizeReport(m.sizeReportStyle, group, m.askedCanonical);
    }
    case IoMessageTag::clear_screen: return clearScreen(m.flag);
    case IoMessageTag::scroll_viewport: {
        std::lock_guard lock(mutex());
        terminal().screen().moveViewport({Screen::Scroll::Tag(m.scrollViewport.kind == 0   ? Screen::Scroll::Tag::top
                                                              : m.scrollViewport.kind == 1 ? Screen::Scroll::Tag::active
                                                              : m.scrollViewport.kind == 2 ? Screen::Scroll::Tag::delta
                                                                                           : Screen::Scroll::Tag::row),
                                          m.scrollViewport.value});
        return {};
    }
    case IoMessageTag::selection_scroll:
        selectionScrollActive_ = m.flag;
        if (m.flag && !uv_is_active((uv_handle_t*)&selectionTimer_)) {
            uv_timer_start(
                &selectionTimer_,
                [](uv_timer_t* t) {
                    IoThread* io = owner(t);
                    SurfaceMessage s;
                    s.tag = SurfaceMessageTag::selection_scroll;
                    s.flag = io->selectionScrollActive_;
                    (void)io->mailbox_->push(std::move(s), AppMailbox::Mode::immediate);
                    if (!io->selectionScrollActive_) uv_timer_stop(t);
                },
                selectionScrollMs, selectionScrollMs);
        }
        return {};
    case IoMessageTag::jump_to_prompt: {
        {
            std::lock_guard lock(mutex());
            terminal().screen().pages.moveViewport(Scroll::byPrompts(m.promptDelta));
        }
        termio_->links().rendererWakeup.notify();
        return {};
    }
    case IoMessageTag::start_synchronized_output:
        // Restarting moves the deadline: 1 s after the latest start.
        uv_timer_start(
            &syncTimer_,
            [](uv_timer_t* t) {
                IoThread* io = owner(t);
                {
                    std::lock_guard lock(io->mutex());
                    io->terminal().modes.set(Mode::synchronized_output, false);
                }
                io->termio_->links().rendererWakeup.notify();
            },
            syncResetMs, 0);
        return {};
    case IoMessageTag::linefeed_mode: linefeedMode_ = m.flag; return {};
    case IoMessageTag::focused: return focused(m.flag);
    case IoMessageTag::clipboard_read_grant:
    case IoMessageTag::clipboard_write_grant: {
        std::lock_guard lock(mutex());
        IoStreamHandler& h = termio_->stream.handler;
        const std::string_view name(reinterpret_cast<const char*>(m.owned.data), m.owned.len);
        if (auto r = h.base.clipboard_grants.record(h.links.alloc, name, m.tag == IoMessageTag::clipboard_write_grant,
                                                    false);
            !r)
            return std::unexpected(termioError(r.error()));
        return {};
    }
    case IoMessageTag::tmux_answer: {
        std::lock_guard lock(mutex());
        termio_->stream.handler.tmuxAnswer(m.tmuxAnswer.id, m.tmuxAnswer.follow, m.tmuxAnswer.remember);
    }
        runCarried();
        return {};
    case IoMessageTag::tmux_holder: watchHolder(m.tmuxHolder.id, m.tmuxHolder.pid); return {};
    case IoMessageTag::write_small:
    case IoMessageTag::write_stable:
    case IoMessageTag::write_alloc:
        if (m.reply) {
            // A change of hands is seen before the reply is let in, and a
            // reply asked raw supersedes those asked as the pty gathered lines.
            if (m.outputAt != IoMessage::unstamped) {
                settleReplies();
                dropRepliesAskedBeforeRaw(m);
            }
            if (repliesMuted(m) || (m.tmuxCommand != 0 && m.tmuxCommand <= tmuxDroppedThrough_)) {
                backlog_.giveUp(m.tmuxCommand);
                publishHandedOver();
                return {};
            }
            // No command of the viewer goes onto a line the user has begun:
            // tmux reads a raw tty, where nothing the user typed is taken back.
            if (m.waitsForTyping || (m.tmuxCommand != 0 && !lineEmpty_))
                return holdTmuxCommand(m.writeBytes(), m.tmuxCommand, groupOf(m), m.waitsForTyping);
            return queueWrite(m.writeBytes(), linefeedMode_, WriteLane::reply, m.tmuxCommand, groupOf(m),
                              m.askedCanonical);
        }
        if (!m.pointer) userKey(m.writeBytes());
        // One look at the pty's settings serves both checks of a single key.
        if (const auto attrs = keySettings(m.writeBytes())) {
            const std::uint8_t key = m.writeBytes()[0];
            if (isInterruptKey(key, *attrs)) endTerminalTyping((attrs->c_lflag & ISIG) != 0);
            if (interruptStalledInput(key, *attrs)) return {};
        }
        return queueWrite(m.writeBytes(), linefeedMode_);
    }
    return {};
}

std::expected<void, TermioError> IoThread::changeConfig(TermioConfig& config) {
    std::vector<kitty::KittyImage> dropped;  // by a lower image limit; freed after the lock is let go
    std::lock_guard lock(mutex());
    termio_->config = std::move(config);
    const TermioConfig& c = termio_->config;
    auto& viewer = termio_->stream.handler.tmuxViewer;
    if (viewer) viewer->releasingTo(&dropped);
    termio_->stream.handler.applyConfig(c);
    if (viewer) viewer->releasingTo(nullptr);
    Terminal& t = terminal();
    t.default_cursor_style = c.cursorStyle;
    t.default_cursor_blink = c.cursorBlink;
    if (t.cursor_style_is_default) {
        t.modes.set(Mode::cursor_blinking, !c.cursorBlink || *c.cursorBlink);
        t.screen().cursor.cursor_style = c.cursorStyle;
    }
    // The report is written directly: pushing onto our own queue could wait
    // for a drain that only this thread performs.
    auto report = colorSchemeReport(false, foregroundNow());
    if (auto r = t.colors.palette.copyIfChanged(c.palette); !r) {
        log::emit(log::Scope::io_exec, log::Level::warning,
                  "error changing default palette, using built-in default err=", log::ErrorValue(r.error()));
        const auto changed = t.colors.palette.changed;
        const auto current = t.colors.palette.current;
        t.colors.palette = Palette{};
        for (unsigned i = 0; i < 256; ++i)
            if (changed.test(i)) t.colors.palette.current[i] = current[i];
        t.colors.palette.changed = changed;
    }
    t.flags.setDirtyPalette(true);
    t.colors.foreground.default_ = c.foreground;
    t.colors.background.default_ = c.background;
    t.colors.cursor.default_ = c.cursorColor;
    // Both screens take the new image byte limit; their media settings stay
    // the ones a new screen gets (the embedder's).
    for (const auto& screen : t.screens.screens) {
        if (!screen) continue;
        const kitty::ReleasingTo releasing(screen->kitty_images.store, &dropped);
        screen->kitty_images.setLimit(c.imageStorageLimit, &screen->pages);
        screen->kitty_images.applyOptions();
    }
    return report;
}

std::expected<void, TermioError> IoThread::clearScreen(bool history) {
    std::vector<kitty::KittyImage> dropped;  // freed after the lock is let go
    bool atPrompt = false;
    {
        std::lock_guard lock(mutex());
        // Declared after the lock, so it is gone before the lock is let go.
        const ImagesDroppedTo dropping(terminal(), &dropped);
        atPrompt = clearScreenLocked(history);
    }
    // At a prompt the shell redraws it on a form feed.
    if (atPrompt) return queueWrite(bytesOf("\x0c"), false);
    return {};
}

// Clears the primary screen under the mutex: true when the cursor is at a
// prompt, where the whole display goes and the shell is asked to redraw.
bool IoThread::clearScreenLocked(bool history) {
    Terminal& t = terminal();
    if (t.screens.active_key == ScreenKey::alternate) return false;
    Screen& s = t.screen();
    s.clearSelection();
    if (history) {
        (void)s.pages.eraseRows(Point::history(0, 0));
        s.cursorReload();
    }
    const bool atPrompt = s.cursor.semantic_content != SemanticContent::output ||
                          (s.cursor.page_row && s.cursor.page_row->semantic_prompt() != SemanticPrompt::none);
    if (atPrompt) {
        t.eraseDisplay(EraseDisplay::complete, false);
        return true;
    }
    if (s.cursor.y > 0) {
        (void)s.pages.eraseRows(Point::active(0, 0), Point::active(0, s.cursor.y - 1u));
        s.cursorReload();
    }
    // The images go with the text: every placement, as a program's delete-all does.
    {
        const kitty::ReleasingTo releasing(s.kitty_images.store, t.image_garbage);
        s.kitty_images.store.executeDelete(kitty::KittyGraphicsDelete{}, t.imageScreen());
    }
    s.kitty_images.sync();
    return false;
}

std::expected<void, TermioError> IoThread::focused(bool focus) {
    bool report;
    {
        std::lock_guard lock(mutex());
        report = terminal().modes.get(Mode::focus_event);
    }
    if (report)
        if (auto r = queueWrite(bytesOf(focus ? "\x1b[I" : "\x1b[O"), false, WriteLane::reply, 0, foregroundNow()); !r)
            return r;
    if (!exec() || !readerThread_) return {};
    termiosPolling_ = focus;
    if (focus && !uv_is_active((uv_handle_t*)&termiosTimer_)) {
        termiosCheck();
        armTermiosTimer();
    }
    return {};
}

std::expected<void, TermioError> IoThread::sendSizeReport(std::uint8_t style, pid_t group, bool canonical) {
    const Grid g = gridOf(termio_->size);
    const SizeRecord& s = termio_->size;
    std::array<char, 1024> storage;
    ReplyBuffer buf(storage);
    if (auto r = sizeReport::encode(buf, SizeReportStyle(style), {s.cellWidth, s.cellHeight, g.rows, g.columns}); !r)
        return std::unexpected(termioError(r.error()));
    return queueWrite(bytesOf(buf.view()), false, WriteLane::reply, 0, group, canonical);
}

void IoThread::applyResize() noexcept {
    if (pendingResize_) beginResize();
    else if (!resizeUnfinished_) return;
    // A reflow longer than a hold goes over several, as the road slices its own work (the road,
    // if it parses meanwhile, goes on with it first and parses nothing after it until it is
    // done); the screen keeps drawing the old size meanwhile. One that waits for the road's
    // carried work is the road's to begin: it is looked at again in a moment, the loop free.
    if (auto r = termio_->finishHostResize(); !r) {
        resizeUnfinished_ = false;
        warn("error during resize err=", termioError(r.error()));
        return;
    }
    {
        std::lock_guard lock(mutex());
        Terminal& t = terminal();
        resizeUnfinished_ = t.resizingForHost() && !termio_->outputStopped();
        if (resizeUnfinished_) {
            if (!uv_is_active((uv_handle_t*)&resizeTimer_))
                uv_timer_start(
                    &resizeTimer_, [](uv_timer_t* t) { owner(t)->applyResize(); }, resizeRecheckMs, 0);
            return;
        }
        if (t.modes.get(Mode::in_band_size_reports))
            if (auto r = sendSizeReport(0, foregroundNow()); !r) {
                warn("error during resize err=", r.error());
                return;
            }
    }
    termio_->links().rendererWakeup.notify();
}

void IoThread::beginResize() noexcept {
    const SizeRecord size = *pendingResize_;
    pendingResize_.reset();
    const Grid g = gridOf(size);
    {
        // The stream handler reads it on the reader thread (or the host's) under this mutex; the
        // terminal takes the size in the same hold, between the same two bytes of output.
        std::lock_guard lock(mutex());
        if (auto r = termio_->beginHostResize(size,
                                              {Terminal::CellSize{size.cellWidth, size.cellHeight}, g.columns, g.rows});
            !r)
            warn("error during resize err=", termioError(r.error()));
    }
    if (auto* host = std::get_if<InMemoryBackend>(&termio_->backend)) {
        host->widthPx = g.widthPx;
        host->heightPx = g.heightPx;
        host->columns = g.columns;
        host->rows = g.rows;
        if (host->receiveResize) host->receiveResize(host->userdata, g.columns, g.rows, g.widthPx, g.heightPx);
    } else if (Exec* e = exec()) {
        e->size = {g.widthPx, g.heightPx, g.columns, g.rows};
        if (e->ptyOpen) {
            winsize ws{};
            ws.ws_row = g.rows;
            ws.ws_col = g.columns;
            ws.ws_xpixel = std::uint16_t(std::min<std::uint32_t>(g.widthPx, 65535));
            ws.ws_ypixel = std::uint16_t(std::min<std::uint32_t>(g.heightPx, 65535));
            // The terminal's resize, begun above, is finished all the same.
            if (::ioctl(e->ptyMaster, TIOCSWINSZ, &ws) != 0) warn("error during resize err=", TermioError::IoctlFailed);
        }
    }
}

void IoThread::armTermiosTimer() noexcept {
    uv_update_time(&loop_);
    uv_timer_start(
        &termiosTimer_,
        [](uv_timer_t* t) {
            IoThread* io = owner(t);
            io->termiosCheck();
            if (!io->termiosPolling_) uv_timer_stop(t);
        },
        termiosPollMs, termiosPollMs);
}

void IoThread::termiosCheck() noexcept {
    Exec* e = exec();
    if (!e || !e->ptyOpen) return;
    termios attrs{};
    std::uint8_t state = 3;
    if (::tcgetattr(e->ptyMaster, &attrs) != 0)
        log::emit(log::Scope::io_exec, log::Level::warning,
                  "error getting termios mode err=", log::ErrorValue("GetModeFailed"));
    else state = std::uint8_t(((attrs.c_lflag & ECHO) ? 2 : 0) | ((attrs.c_lflag & ICANON) ? 1 : 0));
    if (state == termiosState_) return;
    termiosState_ = state;
    // Compared with what was posted last, not with the terminal's flag: the application
    // sets that flag when it takes the message, so an end read before then would be lost.
    const bool password = state == 1;
    if (password == passwordPosted_) return;
    passwordPosted_ = password;
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::password_input;
    m.flag = password;
    post(std::move(m));
}

}  // namespace quorrel
