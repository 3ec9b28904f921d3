#pragma once
// The output side of a surface's terminal I/O: program output (from the
// pty reader or fed by the host) goes through the surface's stream under the
// renderer-state mutex, and the renderer and the io thread are told about it.
//
// Beside the output road it holds the session's backend (a child on a
// pseudo-terminal, or the host that feeds output itself), its derived
// configuration, its current size and the configured input that the io
// thread sends once at start.
//
// Termio works over any handler the stream accepts that also carries the
// `messaged` flag: the handler sets it whenever one of its operations queued
// a message for the io thread, and the io thread is then woken once per
// slice rather than once per reply.
//
// A buffer is parsed in slices: a few bytes can ask for a screenful of work
// each (line feeds at the bottom of a region with margins, DECALN, REP), so
// the mutex is let go between actions once a slice's work is done, and the
// renderer, the UI thread and the io thread take their turn before the rest
// of the buffer follows.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "os/FreedMemory.h"
#include "renderer/RendererMessage.h"
#include "renderer/RendererQueue.h"
#include "renderer/RendererThread.h"
#include "terminal/WorkMeter.h"
#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"
#include "terminal/tmux/TmuxViewer.h"
#include "termio/Exec.h"
#include "termio/IoMessage.h"
#include "termio/IoWriter.h"
#include "termio/RendererState.h"
#include "termio/TermioConfig.h"
#include "termio/UptimeClock.h"

namespace quorrel {

template <class Handler>
concept MessagingHandler = requires(Handler& h) {
    { h.messaged } -> std::same_as<bool&>;
};

// What a Termio reaches of the rest of its surface. All are shared and
// outlive the Termio.
struct TermioLinks {
    RendererState& rendererState;
    RendererWakeup& rendererWakeup;
    RendererQueue& rendererQueue;
    IoWriter& writer;
    const UptimeClock& clock = systemUptimeClock();
};

// The host-fed backend: output comes from the host, input and size go to it.
struct InMemoryBackend {
    void* userdata = nullptr;
    void (*receiveBuffer)(void* userdata, const std::uint8_t* bytes, std::size_t len) = nullptr;
    void (*receiveResize)(void* userdata, std::uint16_t columns, std::uint16_t rows, std::uint32_t widthPx,
                          std::uint32_t heightPx) = nullptr;
    std::uint32_t widthPx = 0;
    std::uint32_t heightPx = 0;
    std::uint16_t columns = 80;
    std::uint16_t rows = 24;
};

// One configured `input` entry: bytes to send, or a file whose contents go.
struct InputEntry {
    enum class Kind : unsigned char { bytes, path };
    Kind kind = Kind::bytes;
    std::string value;
};

template <MessagingHandler Handler>
class Termio {
public:
    // The cursor-blink reset goes out when more than this many whole
    // milliseconds have passed since the last one.
    static constexpr std::uint64_t blinkResetIntervalMs = 500;
    // Output quiet for this long gives the terminal's kept page memory back to the system.
    static constexpr std::uint64_t idleMemoryMs = 10'000;

    template <class... HandlerArgs>
    Termio(std::pmr::memory_resource* alloc, TermioLinks links, HandlerArgs&&... handlerArgs)
        : stream(alloc, std::forward<HandlerArgs>(handlerArgs)...), links_(links) {}

    ~Termio() {
        stopOutput();
        endImageJob();
    }
    Termio(const Termio&) = delete;
    Termio& operator=(const Termio&) = delete;

    Stream<Handler> stream;
    std::variant<InMemoryBackend, Exec> backend;
    TermioConfig config;
    SizeRecord size;                // written by the io thread under the renderer-state mutex
    std::vector<InputEntry> input;  // consumed at start

    const TermioLinks& links() const noexcept { return links_; }

    // The work one hold of the mutex may do, in the units of `WorkMeter`
    // (cells written, cleared or moved, and the bytes parsed): a few
    // milliseconds' worth.
    static constexpr std::uint64_t sliceWork = std::uint64_t(1) << 22;
    // Between slices the threads that wait for the mutex get it first: the
    // road waits until they took it, at most `handOver`, or `giveWay` once
    // the renderer has had its turn.
    static constexpr std::chrono::milliseconds handOver{2};
    static constexpr std::chrono::microseconds giveWay{200};
    // The fewest bytes parsed between two looks at the slice's work.
    static constexpr std::size_t minPiece = 16;
    // A slice also ends once it has held the mutex this long by the clock: work that costs
    // more than its charge (memory faulted in while other threads fault theirs, a machine
    // this slow) still lets the mutex go. The clock is read once per `clockEvery` units or
    // `clockLooks` actions, whichever comes first.
    static constexpr std::uint64_t sliceTimeNs = 16'000'000;
    static constexpr std::uint64_t clockEvery = 4096;
    static constexpr std::uint32_t clockLooks = 64;

    // Program output, from the reader thread or a host thread. The mutex is
    // let go whenever a slice's work is done, within a buffer or between
    // buffers (the reader takes it back at once for the next one).
    // Once the output is stopped, what is left is dropped at the end of the
    // current slice.
    void processOutput(std::span<const std::uint8_t> bytes) {
        if (outputStopped()) return;
        // Images the output drops are freed once the mutex is let go, never under it.
        std::vector<kitty::KittyImage> dropped;
        // What was freed since is merged now, not by a large request under the mutex.
        os::mergeFreedMemory();
        std::unique_lock lock(links_.rendererState.mutex);
        if (!awaitOtherFeeder(lock)) return;
        beginOutput(bytes.size());
        holdBegan();
        while (true) {
            {
                const Feeding feeding(*this);
                const std::size_t taken = feedSlice(bytes, true, &dropped);
                parsed_ += taken;
                bytes = bytes.subspan(taken);
            }
            if (!awayOutput_.empty()) takeAwayOutput();
            if (workLeft()) {
                {
                    const Feeding feeding(*this);
                    runLeftWork(lock, dropped);
                }
                if (!awayOutput_.empty()) takeAwayOutput();
                if (outputStopped()) break;
                if (bytes.empty() && sliceUsed_ < sliceWork && !carrying()) break;
                continue;
            }
            const bool carried = carrying();  // read under the mutex
            if ((sliceUsed_ < sliceWork && !carried) || outputStopped()) break;
            CountedMutex& mutex = links_.rendererState.mutex;
            const std::uint32_t waiting = mutex.waiting();
            const std::uint64_t handovers = mutex.handovers();
            lock.unlock();
            dropped.clear();
            // The small blocks the slice freed (a table of placements deleted a share at a
            // time) are merged with the mutex let go: left to the allocator, they all are at
            // once in whichever later hold makes a large request.
            os::mergeFreedMemory();
            // The renderer draws what the slice did; everyone else waiting gets the mutex.
            // Another waiter may have been behind the renderer: it gets a moment.
            const bool drew = links_.rendererState.turn.stepAside(std::chrono::milliseconds(1));
            if (waiting > 0) letWaitersIn(handovers + waiting, drew ? std::chrono::microseconds(giveWay) : handOver);
            sliceUsed_ = 0;
            if (bytes.empty() && !carried) return;
            lock.lock();
            if (!awaitOtherFeeder(lock)) return;
            holdBegan();
            links_.rendererWakeup.notify();
        }
    }

    // The work the road carries over holds, done here without new output: a
    // session the user just answered for is given what it held, or what a
    // refused one swallowed is shown, whether or not the child prints more.
    // Messages for the io thread go to `ioSide` when the handler takes them
    // so (the io thread calls this, and would wait on its own queue).
    void processCarried(std::vector<IoMessage>* ioSide = nullptr) {
        if (outputStopped()) return;
        std::vector<kitty::KittyImage> dropped;
        std::unique_lock lock(links_.rendererState.mutex);
        if (!awaitOtherFeeder(lock)) return;
        holdBegan();
        while (carrying() && !outputStopped()) {
            {
                const Feeding feeding(*this);
                if constexpr (requires { stream.handler.ioSide; }) stream.handler.ioSide = ioSide;
                feedSlice({}, false, &dropped);
                if constexpr (requires { stream.handler.ioSide; }) stream.handler.ioSide = nullptr;
            }
            if (!awayOutput_.empty()) takeAwayOutput();
            sliceUsed_ = 0;
            links_.rendererWakeup.notify();
            lock.unlock();
            dropped.clear();
            (void)links_.rendererState.turn.stepAside(std::chrono::milliseconds(1));
            lock.lock();
            if (!awaitOtherFeeder(lock)) return;
            holdBegan();
        }
        links_.rendererWakeup.notify();
    }

    // A resize from the host, with the mutex held: the size the stream reports from now on,
    // and the terminal's resize begun (see `Terminal::resizeOverHolds`). While the road still
    // carries work parsed before it, the resize waits for that work's end and the road begins
    // it then: the screen ends as if the resize came after those bytes in one pass.
    // One that comes while the road waits inside an action with the mutex let go (a reply waiting
    // for room in the io queue) waits for that action's end in the same way: the bytes parsed so
    // far do not count the action's yet, and the action goes on in the size it began in.
    // So does one that comes while a resize the bytes asked for (mode 40 changed) is under way.
    std::expected<void, Error> beginHostResize(const SizeRecord& to, const Terminal::ResizeOptions& opts) {
        size = to;
        Terminal* terminal = meteredTerminal();
        if (!terminal) return {};
        if (carriesScreenWork() || parsing_ || terminal->resizingAsAsked()) {
            terminal->deferHostResize(terminal->allocator, opts);
            return {};
        }
        hostResizeAt_ = parsed_;
        return terminal->resizeOverHolds(terminal->allocator, opts, sliceWork);
    }

    // The bytes of output parsed so far (a host's bytes fed under its own hold included).
    std::uint64_t bytesParsed() const noexcept { return parsed_; }
    // The bytes of output parsed when the last host resize began: one that waited begins later.
    std::uint64_t hostResizeAt() const noexcept { return hostResizeAt_; }

    // A resize from the host whose reflow goes over several holds (see
    // `Terminal::resizeOverHolds`), done here a hold at a time with the mutex
    // let go between, whatever the road is doing: a resize needs nothing of
    // the stream. The road, if it parses meanwhile, goes on with it first.
    // The error of the hold that ended it, if it failed.
    std::expected<void, Error> finishHostResize() {
        Terminal* terminal = meteredTerminal();
        if (!terminal) return {};
        CountedMutex& mutex = links_.rendererState.mutex;
        std::unique_lock lock(mutex);
        while (terminal->resizingForHost() && !outputStopped()) {
            // A meter of its own: the road's hold may be only let go, inside an action, whose
            // meter it finds again when it takes the mutex back.
            WorkMeter work = meterFor(0, links_.clock.nowNanoseconds().value_or(0));
            WorkMeter* const roads = std::exchange(terminal->work, &work);
            auto r = terminal->resumeHostResize();
            terminal->work = roads;
            if (!r || !terminal->resizingForHost()) return r;
            // Waiting for the road's carried work: the road begins it once that is done, and the
            // caller looks again later (the road may be waiting on it meanwhile).
            if (terminal->hostResizeWaits()) return {};
            const std::uint32_t waiting = mutex.waiting();
            const std::uint64_t handovers = mutex.handovers();
            lock.unlock();
            if (waiting > 0) letWaitersIn(handovers + waiting, handOver);
            else std::this_thread::yield();
            lock.lock();
        }
        return {};
    }

    // The surface closes: any thread may call this. Output being parsed ends
    // within a slice and later output is dropped unread, so a close never
    // waits for a backlog of heavy output nobody will see.
    void stopOutput() noexcept { stopped_.store(true, std::memory_order_release); }
    bool outputStopped() const noexcept { return stopped_.load(std::memory_order_acquire); }

    // An image whose size the command told is stored and placed at the
    // command, and its inflating and decoding run on a thread of their own
    // while the road parses on: what follows the image shows at once. Where
    // that work is started; by default a new thread (tests run it by hand).
    std::function<void(std::function<void()>)> startImageJob;
    bool imageJobRunning() const noexcept { return jobRunning_.load(std::memory_order_acquire); }
    // Waits, without the mutex, for the image job running off the road to
    // end (once the output is stopped it ends at its next step).
    void endImageJob() {
        std::thread ended;
        {
            std::unique_lock wait(jobMutex_);
            jobEnded_.wait(wait, [&] { return !jobRunning_.load(std::memory_order_acquire); });
            ended = std::move(jobThread_);
        }
        if (ended.joinable()) ended.join();
    }

    // The same with the renderer-state mutex already held by the caller, who
    // keeps it throughout: the whole buffer in one go.
    // Nothing can wait for an image job here: a graphics command runs at once.
    void processOutputLocked(std::span<const std::uint8_t> bytes) {
        // The road is inside an action with the mutex let go (a reply or message waiting for room,
        // an image job): the stream is its until it is back, and it parses these first then.
        if (feeding_) {
            try {
                awayOutput_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } catch (const std::bad_alloc&) {
                log::emit(log::Scope::io_exec, log::Level::warning, "out of memory, output dropped len=", bytes.size());
            }
            return;
        }
        const Feeding feeding(*this);
        beginOutput(bytes.size());
        holdStartNs_.reset();
        bool heldApc = false;
        if constexpr (requires { stream.handler.base.hold_apc; })
            heldApc = std::exchange(stream.handler.base.hold_apc, false);
        while (!bytes.empty() || carrying()) {
            const std::size_t taken = feedSlice(bytes, false, nullptr);
            parsed_ += taken;
            bytes = bytes.subspan(taken);
            if (sliceUsed_ >= sliceWork) sliceUsed_ = 0;
        }
        // A push into a full queue lets the mutex go: the job may have ended meanwhile.
        if constexpr (requires { stream.handler.base.hold_apc; })
            stream.handler.base.hold_apc = heldApc && imageJobRunning();
    }

    // Called by the io thread now and then: once output has been quiet for `idleMemoryMs`, the
    // memory the terminal keeps for reuse while output flows goes back to the system, once per
    // quiet spell. True when it went back now.
    bool releaseIdleMemory() {
        std::lock_guard lock(links_.rendererState.mutex);
        if (!lastOutput_ || memoryReleased_) return false;
        const std::uint64_t now = links_.clock.nowNanoseconds().value_or(0);
        if (now < *lastOutput_ || (now - *lastOutput_) / 1'000'000u < idleMemoryMs) return false;
        memoryReleased_ = true;
        if constexpr (requires { stream.handler.links.terminal->releaseIdleMemory(); })
            if (stream.handler.links.terminal) stream.handler.links.terminal->releaseIdleMemory();
        return true;
    }

private:
    // What a buffer starts with, under the mutex.
    void beginOutput(std::size_t length) {
        links_.rendererWakeup.notify();
        // An unreadable clock reads as zero.
        const std::uint64_t now = links_.clock.nowNanoseconds().value_or(0);
        resetCursorBlink(now);
        lastOutput_ = now;
        memoryReleased_ = false;
        if constexpr (requires { stream.handler.beginOutput(length, now); }) stream.handler.beginOutput(length, now);
        // Each read has its own budget of tmux pane work.
        if constexpr (requires { stream.handler.tmuxViewer; })
            if (stream.handler.tmuxViewer) stream.handler.tmuxViewer->newRead();
    }

    // Parses the bytes of the current slice, under the mutex: up to the
    // action after which its work is done, or, with `leaveWork`, after the
    // one that left work to do without the mutex (an image to inflate or
    // decode, a large clipboard write to copy). Returns the bytes taken;
    // replies it queued are on their way to the io thread. Images dropped
    // meanwhile go to `dropped` when given.
    std::size_t feedSlice(std::span<const std::uint8_t> bytes, bool leaveWork,
                          std::vector<kitty::KittyImage>* dropped) {
        WorkMeter work = meterFor(sliceUsed_, holdStartNs_);
        Terminal* terminal = meteredTerminal();
        const Parsing parsing(*this);
        if (terminal) terminal->work = &work;
        if (terminal) terminal->image_garbage = dropped;
        tmuxReleasingTo(dropped, leaveWork, &work);
        // Set before any carried work resumes: a column switch ended here erases a full table too.
        if (terminal) terminal->carries_deletes = true;
        // A tmux reply carried over from the last hold goes in before anything after it.
        if constexpr (requires { stream.handler.resumeTmux(); }) stream.handler.resumeTmux();
        if constexpr (requires { stream.handler.resumeAnswers(); }) stream.handler.resumeAnswers();
        if constexpr (requires { stream.handler.resumeRepeat(); })
            if (stream.handler.repeatsLeft()) stream.handler.resumeRepeat();
        if constexpr (requires { stream.handler.resumeScroll(); })
            if (stream.handler.scrollsLeft()) stream.handler.resumeScroll();
        std::size_t at = 0;
        if constexpr (requires { stream.handler.resumeColumnSwitch(); })
            if (stream.handler.switchingColumns()) {
                at = foldColumnSwitches(bytes, work, terminal);
                stream.handler.resumeColumnSwitch();
            }
        if constexpr (requires { stream.handler.resumeHostResize(); })
            if (stream.handler.resizingForHost()) stream.handler.resumeHostResize();
        if constexpr (requires { stream.handler.resumeDeletes(); })
            if (stream.handler.deletesLeft()) stream.handler.resumeDeletes();
        // A resize from the host that waited for the work above is begun once that is done.
        const auto beginWaitedResize = [&] {
            if (!terminal || !terminal->hostResizeWaits() || carriesScreenWork()) return true;
            hostResizeAt_ = parsed_ + at;
            const std::uint64_t oneGo = work.used < sliceWork ? sliceWork - work.used : 0;
            if (auto r = terminal->beginWaitingHostResize(oneGo); !r)
                log::emit(log::Scope::terminal, log::Level::warning,
                          "error during resize err=", log::ErrorValue(r.error()));
            return true;
        };
        beginWaitedResize();
        if constexpr (requires(kitty::ImageJob & job) { stream.handler.finishImageJob(job); })
            if (terminal && leaveWork) terminal->image_jobs = &imageJob_;
        if constexpr (requires { stream.handler.deferLargePosts; }) stream.handler.deferLargePosts = leaveWork;
        if constexpr (requires { stream.handler.deferHolderWalk; }) stream.handler.deferHolderWalk = leaveWork;
        // A graphics command that waited for the image job runs once the job is over.
        if constexpr (requires { stream.handler.resumeApc(); })
            if (!leaveWork || !imageJobRunning()) stream.handler.resumeApc();
        std::uint64_t clockAt = work.used;
        std::uint32_t looks = 0;
        auto done = [&] {
            work.charge(0);  // takes in the map lookups of the action
            if (holdStartNs_ && (work.used - clockAt >= clockEvery || ++looks == clockLooks) && work.used < sliceWork) {
                clockAt = work.used;
                looks = 0;
                const std::uint64_t now = links_.clock.nowNanoseconds().value_or(0);
                if (now > *holdStartNs_ && now - *holdStartNs_ >= sliceTimeNs) work.used = sliceWork;
            }
            if (work.used >= sliceWork || carrying() || workLeft()) return true;
            // Work the next actions may start that is done whole (a page grown) and would take the
            // hold past its work begins the next hold instead; a hold does a quarter of its work
            // first whatever it finds ahead, so one that is near for long still moves on.
            if (terminal && work.used >= sliceWork / 4 && work.used + terminal->workAhead() > sliceWork) {
                work.used = sliceWork;
                return true;
            }
            return false;
        };
        // A piece at a time, so the bytes count as they go; returns the bytes taken.
        auto parsePiece = [&](std::span<const std::uint8_t> rest) {
            const std::uint64_t startNs = holdStartNs_ ? links_.clock.nowNanoseconds().value_or(0) : 0;
            const Terminal::PrintWorkBound bound = printBound();
            const auto piece = rest.first(std::min(rest.size(), pieceBytes(work.used, startNs, bound)));
            // A mode that changes what printing costs (insert mode set) ends the piece: the rest is
            // sized again at its own rate.
            auto pause = [&] { return done() || printBound() != bound || sortsPlainNext(); };
            const std::uint64_t before = work.used;
            const std::size_t taken = links_.rendererState.inspector != nullptr ? stream.nextBytewiseUntil(piece, pause)
                                                                                : stream.nextSliceUntil(piece, pause);
            work.charge(taken * WorkMeter::byte);
            if (taken > 0) unitsPerByte_ = std::max<std::uint64_t>((work.used - before) / taken, WorkMeter::byte);
            if (holdStartNs_ && work.used > before) {
                const std::uint64_t endNs = links_.clock.nowNanoseconds().value_or(0);
                nsPerUnit_ = endNs > startNs ? double(endNs - startNs) / double(work.used - before) : 0;
            }
            return taken;
        };
        // What a session the user followed said while asked goes to the viewer before anything after it.
        const auto replayed = [&] {
            if constexpr (requires { stream.handler.replayHeld(std::size_t{}); }) {
                while (stream.handler.replayDue() && !stream.handler.tmuxCarrying()) {
                    replayingHeld_ = true;
                    if (done()) {
                        replayingHeld_ = false;
                        return false;
                    }
                    const std::uint64_t startNs = holdStartNs_ ? links_.clock.nowNanoseconds().value_or(0) : 0;
                    const std::size_t n = stream.handler.replayHeld(pieceBytes(work.used, startNs, printBound()));
                    replayingHeld_ = false;
                    work.charge(n * WorkMeter::byte);
                    if (n == 0) break;
                }
                return !stream.handler.replayDue();
            }
            return true;
        };
        // What a session not followed swallowed goes in before anything after it.
        while (replayed() && showSwallowed(parsePiece, done) && beginWaitedResize() && at < bytes.size() && !done()) {
            if constexpr (requires { stream.handler.sortsPlain(); }) {
                if (stream.parser.state == ParserState::escape && stream.handler.sortsPlain())
                    stream.handler.plainEscape(bytes[at]);
                if (sortsPlainNext() && stream.betweenSequences()) {
                    const std::size_t text = stream.handler.sortPlain(bytes.subspan(at));
                    at += text;
                    if (text > 0 || stream.handler.swallowedDue()) continue;
                }
            }
            at += parsePiece(bytes.subspan(at));
            if constexpr (requires { stream.handler.switchingColumns(); })
                if (stream.handler.switchingColumns()) at += foldColumnSwitches(bytes.subspan(at), work, terminal);
        }
        if (terminal) terminal->work = nullptr;
        if (terminal) terminal->carries_deletes = false;
        if (terminal) terminal->image_jobs = nullptr;
        if (terminal) terminal->image_garbage = nullptr;
        tmuxReleasingTo(nullptr);
        if constexpr (requires { stream.handler.deferLargePosts; }) stream.handler.deferLargePosts = false;
        if constexpr (requires { stream.handler.deferHolderWalk; }) stream.handler.deferHolderWalk = false;
        sliceUsed_ = work.used;
        if (stream.handler.messaged) {
            stream.handler.messaged = false;
            links_.writer.notify();
        }
        return at;
    }

    // A session not followed goes on in plain output: its text is sorted before it is parsed, so
    // parsing stops once a sequence is over, and after an ESC for the byte that follows it.
    bool sortsPlainNext() const noexcept {
        if constexpr (requires { stream.handler.sortsPlain(); })
            return !showingSwallowed_ && stream.handler.sortsPlain() &&
                   (stream.betweenSequences() || stream.parser.state == ParserState::escape);
        else return false;
    }

    // Parses what a control-mode session not followed swallowed, as ordinary output from ground with
    // a UTF-8 state of its own, then puts the parser back where the string left it (or, once the
    // string is given up, in ground). False while some is left for a later hold.
    template <class Parse, class Done>
    bool showSwallowed(Parse& parsePiece, Done& done) {
        if constexpr (requires { stream.handler.swallowedDue(); }) {
            using Left = typename Handler::SwallowedLeft;
            while (stream.handler.swallowedDue()) {
                showingSwallowed_ = true;
                if (done()) {
                    showingSwallowed_ = false;
                    return false;
                }
                const auto run = stream.handler.beginSwallowed();
                const ParserState live = std::exchange(stream.parser.state, ParserState::ground);
                std::swap(stream.utf8, swallowedUtf8_);
                const std::size_t taken = parsePiece(run);
                std::swap(stream.utf8, swallowedUtf8_);
                stream.parser.state = live;
                showingSwallowed_ = false;
                switch (stream.handler.endSwallowed(taken)) {
                case Left::more: break;
                case Left::ended:
                    // Cut off by the string's end, as an ESC cuts a character.
                    if (swallowedUtf8_.state != utf8dfa::accept) {
                        StreamAction a(StreamActionTag::print);
                        a.codepoint = 0xFFFD;
                        stream.handler.vt(a);
                    }
                    swallowedUtf8_ = {};
                    break;
                case Left::givenUp:
                    stream.parser.state = ParserState::ground;
                    stream.utf8 = std::exchange(swallowedUtf8_, {});
                    break;
                }
            }
        }
        return true;
    }

    // The column switches that come right after one under way, nothing between them: each is
    // parsed as it comes and folds into the one under way where the terminal can take it so
    // (see `Terminal::foldsColumnSwitch`), so that a run of them reflows the scrollback once.
    // Returns the bytes taken.
    std::size_t foldColumnSwitches(std::span<const std::uint8_t> bytes, WorkMeter& work, Terminal* terminal) {
        static constexpr std::string_view set = "\x1b[?3h", reset = "\x1b[?3l";
        if (!terminal) return 0;
        std::size_t at = 0;
        while (bytes.size() - at >= set.size() && work.used < sliceWork && onlySwitchingColumns() &&
               stream.betweenSequences() && terminal->foldsColumnSwitch()) {
            const auto next = bytes.subspan(at, set.size());
            const std::string_view text(reinterpret_cast<const char*>(next.data()), next.size());
            if (text != set && text != reset) break;
            const auto never = [] { return false; };
            terminal->fold_column_switch = true;
            at += links_.rendererState.inspector != nullptr ? stream.nextBytewiseUntil(next, never)
                                                            : stream.nextSliceUntil(next, never);
            terminal->fold_column_switch = false;
            work.charge(next.size() * WorkMeter::byte);
        }
        return at;
    }

    // Whether a column switch is all that is carried over to the next hold.
    bool onlySwitchingColumns() const noexcept { return !carryingBesidesColumns() && !workLeft(); }

    // The meter of a hold that began at `startNs` and did `used`: paused at the slice's work or time.
    WorkMeter meterFor(std::uint64_t used, std::optional<std::uint64_t> startNs) const noexcept {
        WorkMeter work;
        work.used = used;
        work.pauseAt = sliceWork;
        if (startNs) {
            work.pauseAtNs = *startNs + sliceTimeNs;
            work.clockOwner = &links_.clock;
            work.clock = [](const void* owner) noexcept {
                return static_cast<const UptimeClock*>(owner)->nowNanoseconds().value_or(0);
            };
        }
        return work;
    }

    // The tmux viewer's pane terminals drop images where the terminal does,
    // and, while the road may let the mutex go, run their heavy image jobs
    // without it; their work counts to the hold's `work`, and a line of pane
    // output goes on in the next hold where this one is due to end.
    void tmuxReleasingTo(std::vector<kitty::KittyImage>* dropped, bool leaveWork = false,
                         WorkMeter* work = nullptr) noexcept {
        if constexpr (requires { stream.handler.tmuxViewer; }) {
            stream.handler.tmuxJobs = leaveWork ? &paneJobs_ : nullptr;
            stream.handler.tmuxHold = work;
            if (!stream.handler.tmuxViewer) return;
            stream.handler.tmuxViewer->releasingTo(dropped);
            stream.handler.tmuxViewer->runningJobsWith(stream.handler.tmuxJobs);
            stream.handler.tmuxViewer->meteringHoldsWith(work);
        }
    }

    // While a thread is inside the stream's actions, which may let the mutex go (a reply or a
    // message waiting for room, an image job): nobody else feeds the stream meanwhile. Set and
    // cleared under the mutex.
    struct Feeding {
        explicit Feeding(Termio& road) noexcept : road(road) { road.feeding_ = true; }
        ~Feeding() { road.feeding_ = false; }
        Termio& road;
    };
    // While a slice is parsed (its actions may let the mutex go): a host resize meanwhile waits
    // for the action under way. Set and cleared under the mutex.
    struct Parsing {
        explicit Parsing(Termio& road) noexcept : road(road), was(std::exchange(road.parsing_, true)) {}
        ~Parsing() { road.parsing_ = was; }
        Termio& road;
        bool was;
    };

    // The reader waits, the mutex let go, while a host thread's `processOutputLocked` is inside
    // an action; false when the output stopped meanwhile.
    template <class Lock>
    bool awaitOtherFeeder(Lock& lock) {
        while (feeding_ && !outputStopped()) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            lock.lock();
        }
        return !feeding_;
    }

    // A pane's image job: the road waits for it with the mutex let go, as it
    // waits for its own, and it ends at its next step once the output stops.
    struct PaneJobs final : tmux::TmuxViewer::JobRunner {
        explicit PaneJobs(Termio& road) noexcept : road(road) {}
        bool runUnlocked(kitty::ImageJob& job, std::vector<kitty::KittyImage>* dropped) noexcept override {
            CountedMutex& mutex = road.links_.rendererState.mutex;
            mutex.unlock();
            if (dropped) dropped->clear();
            if (road.outputStopped()) job.drop();
            else {
                job.limits.stop = &road.stopped_;
                road.runAndWait([&job] { job.run(); });
            }
            mutex.lock();
            road.holdBegan();
            return !road.outputStopped();
        }
        void freeUnlocked(kitty::ImageJob&& job) noexcept override {
            CountedMutex& mutex = road.links_.rendererState.mutex;
            mutex.unlock();
            { kitty::ImageJob spent = std::move(job); }
            mutex.lock();
            road.holdBegan();
        }
        Termio& road;
    };

    // What was handed to `processOutputLocked` while the road was away, parsed now as it would
    // have been then.
    void takeAwayOutput() {
        const std::string away = std::exchange(awayOutput_, {});
        const std::uint64_t used = std::exchange(sliceUsed_, 0);
        const auto start = holdStartNs_;
        processOutputLocked({reinterpret_cast<const std::uint8_t*>(away.data()), away.size()});
        sliceUsed_ = used;
        holdStartNs_ = start;
    }

    // Runs `work` here, or where `startImageJob` puts it and waits for its end.
    void runAndWait(const std::function<void()>& work) noexcept {
        if (!startImageJob) return work();
        std::mutex m;
        std::condition_variable ended;
        bool done = false;
        startImageJob([&] {
            work();
            std::lock_guard lock(m);
            done = true;
            ended.notify_all();
        });
        std::unique_lock lock(m);
        ended.wait(lock, [&] { return done; });
    }

    bool workLeft() const noexcept {
        if constexpr (requires { stream.handler.largePost; })
            if (stream.handler.largePost) return true;
        if constexpr (requires { stream.handler.holderAsked; })
            if (stream.handler.holderAsked) return true;
        return imageJob_.has_value() || waitsForImage();
    }

    // The road stops at a graphics command (or too many replies held) until the image job ends.
    bool waitsForImage() const noexcept {
        if constexpr (requires { stream.handler.waitsForImage(); })
            return imageJobRunning() && stream.handler.waitsForImage();
        else return false;
    }

    // The large clipboard write left by the slice, if the handler has such; false where it has not.
    auto takeLargePost() noexcept {
        if constexpr (requires { stream.handler.largePost; })
            return std::exchange(stream.handler.largePost, std::nullopt);
        else return false;
    }

    // Inflating and decoding an image can take seconds, copying a large
    // clipboard write many milliseconds: the mutex is free meanwhile, and an
    // image command is ended under it before the next byte is parsed, as one
    // pass would. (The parser's buffer, which the clipboard text is in, is
    // only touched by the next feed.)
    // What the slice dropped (an image the command replaces, those evicted
    // to make room for it) is freed before the job decodes: the two are
    // never held at once.
    template <class Lock>
    void runLeftWork(Lock& lock, std::vector<kitty::KittyImage>& dropped) {
        if constexpr (requires { stream.handler.holderAsked; })
            if (stream.handler.holderAsked) return walkHolder(lock, dropped);
        if (waitsForImage()) {
            lock.unlock();
            dropped.clear();
            endImageJob();
            lock.lock();
            holdBegan();
            return;
        }
        std::optional<kitty::ImageJob> job = std::exchange(imageJob_, std::nullopt);
        if constexpr (requires { stream.handler.holdForImage(); })
            if (job && job->ahead && !outputStopped()) return startAhead(lock, dropped, std::move(*job));
        auto post = takeLargePost();
        lock.unlock();
        dropped.clear();
        // A closing terminal shows nothing more: its image is not read or
        // decoded, though a temporary file it names goes as ever.
        if (job && !outputStopped()) {
            // A close during the job ends it at its next step.
            job->limits.stop = &stopped_;
            job->run();
        } else if (job) {
            job->drop();
        }
        if constexpr (requires { stream.handler.postLarge(*post); })
            if (post) stream.handler.postLarge(*post);
        lock.lock();
        holdBegan();
        links_.rendererWakeup.notify();
        if constexpr (requires { stream.handler.finishImageJob(*job); })
            if (job && !outputStopped()) stream.handler.finishImageJob(*job);
        if (stream.handler.messaged) {
            stream.handler.messaged = false;
            links_.writer.notify();
        }
        if (!job) return;
        // A refused image's bytes are let go of without the mutex too.
        lock.unlock();
        job.reset();
        lock.lock();
        holdBegan();
    }

    // An entry into control mode waits for who holds the terminal, read from
    // /proc with the mutex let go; nothing more of the stream is parsed meanwhile.
    template <class Lock>
    void walkHolder(Lock& lock, std::vector<kitty::KittyImage>& dropped) {
        auto ask = std::move(*stream.handler.holderAsked);
        stream.handler.holderAsked.reset();
        lock.unlock();
        dropped.clear();
        const auto answer = Handler::walkHolder(ask);
        lock.lock();
        holdBegan();
        if (outputStopped()) return;
        if (auto r = stream.handler.holderFound(answer); !r)
            logActionFailure(log::Scope::io_handler, StreamActionTag::dcs_hook, r.error());
        if (stream.handler.messaged) {
            stream.handler.messaged = false;
            links_.writer.notify();
        }
    }

    // Starts the job of an image already stored and placed off the road;
    // until it ends, later replies and graphics commands wait behind it.
    template <class Lock>
    void startAhead(Lock& lock, std::vector<kitty::KittyImage>& dropped, kitty::ImageJob&& job) {
        stream.handler.holdForImage();
        jobRunning_.store(true, std::memory_order_release);
        lock.unlock();
        dropped.clear();
        std::thread last;  // the last job's thread, at its end
        {
            std::lock_guard guard(jobMutex_);
            last = std::move(jobThread_);
        }
        if (last.joinable()) last.join();
        auto shared = std::make_shared<kitty::ImageJob>(std::move(job));
        shared->limits.stop = &stopped_;
        std::function<void()> work = [this, shared] { runAhead(*shared); };
        bool started = false;
        if (startImageJob) {
            startImageJob(std::move(work));
            started = true;
        } else {
            std::lock_guard guard(jobMutex_);
            try {
                jobThread_ = std::thread(work);
                started = true;
            } catch (const std::system_error&) {
                // No thread to be had: the road runs it, as before.
            }
        }
        if (!started) work();
        lock.lock();
        holdBegan();
    }

    // The job of an image stored ahead, off the road: its pixels (or its
    // failure) go in under the mutex, then the replies held behind it.
    void runAhead(kitty::ImageJob& job) {
        job.run();
        {
            std::unique_lock lock(links_.rendererState.mutex);
            const bool live = !outputStopped();
            if constexpr (requires { stream.handler.holdForImage(); })
                stream.handler.endHoldForImage(live ? &job : nullptr);
            if (live && stream.handler.messaged) {
                stream.handler.messaged = false;
                links_.writer.notify();
            }
            if (live) links_.rendererWakeup.notify();
            // Ended under the mutex: a job the road starts next, once it has the mutex, is never
            // taken for ended by this one.
            std::lock_guard ended(jobMutex_);
            jobRunning_.store(false, std::memory_order_release);
            jobEnded_.notify_all();
        }
        // The pixels the image did not take, and what it replaced, go without the mutex; whoever
        // starts the next job or ends this one joins this thread first.
        { kitty::ImageJob spent = std::move(job); }
    }

    // A run of text is one action however much each byte costs (printing
    // in insert mode shifts a row per byte), so a piece is what the work
    // left in the slice pays for at the rate of the piece before.
    // A printed character can cost far more than the piece before showed
    // (the end of a row in insert mode is cheap, the next row's start not):
    // the terminal's bound for it counts too.
    // A timed hold's piece is also what the time left pays for at the last piece's time per
    // unit: work charged below its cost (the insertion of a character in a row of linked
    // clusters) comes out in time as well.
    std::size_t pieceBytes(std::uint64_t used, std::uint64_t nowNs, Terminal::PrintWorkBound bound) noexcept {
        std::uint64_t left = used < sliceWork ? sliceWork - used : 0;
        if (holdStartNs_ && nsPerUnit_ > 0) {
            const std::uint64_t held = nowNs > *holdStartNs_ ? nowNs - *holdStartNs_ : 0;
            const std::uint64_t timeLeft = held < sliceTimeNs ? sliceTimeNs - held : 0;
            left = std::min(left, std::uint64_t(double(timeLeft) / nsPerUnit_));
        }
        left = left > bound.fixed ? left - bound.fixed : 0;
        const std::uint64_t rate = std::max(unitsPerByte_, bound.perByte);
        return std::size_t(std::clamp<std::uint64_t>(left / rate, minPiece, Stream<Handler>::sliceSize));
    }

    // Until the threads that waited when the slice ended have had the mutex
    // (`handovers` reaches `until`), nobody waits any more, or `limit`.
    void letWaitersIn(std::uint64_t until, std::chrono::microseconds limit) {
        const CountedMutex& mutex = links_.rendererState.mutex;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (mutex.handovers() < until && mutex.waiting() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    // The tmux viewer feeds a reply over several holds of the mutex, and a
    // long XTGETTCAP request is answered so, a long repeat printed and a
    // long scroll up scrolled; what a session not followed swallowed is
    // shown so.
    bool carrying() const noexcept {
        if constexpr (requires { stream.handler.switchingColumns(); })
            if (stream.handler.switchingColumns()) return true;
        return carryingBesidesColumns();
    }
    bool resizeWaits() const noexcept {
        if constexpr (requires { stream.handler.links.terminal; })
            return stream.handler.links.terminal && stream.handler.links.terminal->hostResizeWaits();
        else return false;
    }

    // Work carried over holds that changes the screen as the bytes before it asked: a resize
    // from the host comes after it.
    bool carriesScreenWork() const noexcept {
        if constexpr (requires { stream.handler.switchingColumns(); })
            if (stream.handler.switchingColumns()) return true;
        if constexpr (requires { stream.handler.swallowedDue(); })
            if (stream.handler.swallowedDue()) return true;
        return editsLeft();
    }
    // Repeats, scrolls and placement deletes a command left for the next holds.
    bool editsLeft() const noexcept {
        if constexpr (requires { stream.handler.repeatsLeft(); })
            if (stream.handler.repeatsLeft()) return true;
        if constexpr (requires { stream.handler.scrollsLeft(); })
            if (stream.handler.scrollsLeft()) return true;
        if constexpr (requires { stream.handler.deletesLeft(); })
            if (stream.handler.deletesLeft()) return true;
        return false;
    }
    bool carryingBesidesColumns() const noexcept {
        if constexpr (requires { stream.handler.swallowedDue(); })
            if (!showingSwallowed_ && stream.handler.swallowedDue()) return true;
        if constexpr (requires { stream.handler.replayDue(); })
            if (!replayingHeld_ && stream.handler.replayDue()) return true;
        if constexpr (requires { stream.handler.tmuxCarrying(); })
            if (stream.handler.tmuxCarrying()) return true;
        if (editsLeft()) return true;
        // One waiting for what a session not followed swallowed lets that be shown first.
        if constexpr (requires { stream.handler.resizingForHost(); })
            if (stream.handler.resizingForHost() && !(showingSwallowed_ && resizeWaits())) return true;
        if constexpr (requires { stream.handler.apcWaiting(); })
            if (stream.handler.apcWaiting()) return true;
        if constexpr (requires { stream.handler.answersLeft(); }) return stream.handler.answersLeft();
        else return false;
    }

    void holdBegan() noexcept { holdStartNs_ = links_.clock.nowNanoseconds().value_or(0); }

    Terminal::PrintWorkBound printBound() noexcept {
        const Terminal* terminal = meteredTerminal();
        return terminal ? terminal->printWorkBound() : Terminal::PrintWorkBound{};
    }

    Terminal* meteredTerminal() noexcept {
        if constexpr (requires { stream.handler.links.terminal; }) return stream.handler.links.terminal;
        else return nullptr;
    }

    // At most one reset per interval, so that steady output keeps the cursor
    // solid without flooding the renderer's mailbox. A full mailbox loses the
    // message; the time is stored all the same.
    void resetCursorBlink(std::uint64_t now) noexcept {
        if (lastBlinkReset_) {
            // A clock that reads earlier than before (only the unreadable
            // case can do that) counts as no time passed.
            const std::uint64_t elapsedMs = now > *lastBlinkReset_ ? (now - *lastBlinkReset_) / 1'000'000u : 0;
            if (elapsedMs <= blinkResetIntervalMs) return;
        }
        lastBlinkReset_ = now;
        links_.rendererQueue.push(RendererMessage{RendererMessageTag::cursor_blink_reset},
                                  RendererQueue::PushMode::instant);
    }

    TermioLinks links_;
    std::optional<std::uint64_t> lastBlinkReset_;
    std::optional<std::uint64_t> lastOutput_;       // guarded by the renderer-state mutex
    bool memoryReleased_ = false;                   // since the last output
    std::uint64_t sliceUsed_ = 0;                   // the current slice's work; guarded by the mutex
    std::uint64_t parsed_ = 0;                      // see bytesParsed; guarded by the mutex
    std::uint64_t unitsPerByte_ = WorkMeter::byte;  // of the last piece parsed; guarded by the mutex
    std::optional<std::uint64_t> holdStartNs_;      // when the road took the mutex; none when the caller holds it
    double nsPerUnit_ = 0;                          // the last timed piece's time per unit of work
    std::optional<kitty::ImageJob> imageJob_;       // left by the action that ended a slice
    std::atomic<bool> stopped_{false};
    // The image job running off the road, if any: one at a time.
    std::atomic<bool> jobRunning_{false};
    std::mutex jobMutex_;  // guards jobThread_ and the wait for the job's end
    std::condition_variable jobEnded_;
    std::thread jobThread_;
    PaneJobs paneJobs_{*this};
    bool feeding_ = false;            // guarded by the mutex: see Feeding
    bool parsing_ = false;            // guarded by the mutex: see Parsing
    std::uint64_t hostResizeAt_ = 0;  // see hostResizeAt; guarded by the mutex
    // While what a session not followed swallowed is parsed, and the UTF-8 state it leaves;
    // guarded by the mutex.
    bool showingSwallowed_ = false;
    bool replayingHeld_ = false;  // while a session's held string goes to the viewer; guarded by the mutex
    Utf8Decoder swallowedUtf8_;
    std::string awayOutput_;  // guarded by the mutex: see processOutputLocked
};

}  // namespace quorrel
