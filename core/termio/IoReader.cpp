// The pty reader threads.

#include "termio/IoReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "os/Log.h"
#include "os/Thread.h"

namespace quorrel::ioReader {

namespace {

constexpr std::size_t bufferSize = 65536;
constexpr std::size_t slots = 4;
constexpr std::size_t holdBackMin = 1024;
constexpr int spinLimit = 16;
constexpr std::uint64_t holdBackNs = 3'000'000;
// What is read but not yet parsed is what a key's echo waits behind: no more
// than this much of the road's time is read ahead of it, at the pace the road
// last went. Text still fills the whole ring; a stream that costs far more
// than it weighs (column switches, inserts, an image's end) keeps the child
// waiting in its writes instead.
constexpr std::uint64_t readAheadNs = 8'000'000;
constexpr std::size_t smallestFill = 4096;

void info(std::string_view text) noexcept { log::emit(log::Scope::io_exec, log::Level::info, text); }

std::uint64_t nowNs() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

struct ReadRing {
    std::array<std::size_t, slots> lens{};
    std::array<pid_t, slots> groups{};    // the foreground group each buffer was read under
    std::array<bool, slots> canonical{};  // and whether the pty gathered lines meanwhile
    std::size_t unparsed = 0;             // bytes handed over and not yet parsed
    std::uint64_t psPerByte = 0;          // the road's pace over the last buffer
    std::uint32_t writeSlot = 0;
    std::uint32_t readSlot = 0;
    std::uint32_t count = 0;
    std::mutex mutex;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    int idleRead = -1;
    int idleWrite = -1;
    bool idleRequested = false;
    bool gatherDone = false;
    alignas(64) std::array<std::array<std::uint8_t, bufferSize>, slots> buffers;
};

struct ReaderStart {
    int master;
    int quitRead;
    OutputSink sink;
};

struct GatherStart {
    int master;
    int quitRead;
    ReadRing* ring;
    ReadProgress* progress;
    const PtyOwner* owner;
    // The group and mode the last bytes were read under.
    pid_t lastGroup = 0;
    bool lastCanonical = false;
};

ssize_t countedRead(GatherStart& g, std::uint8_t* buf, std::size_t len) noexcept {
    if (!g.progress) return ::read(g.master, buf, len);
    ReadProgress& p = *g.progress;
    p.seq.fetch_add(1);
    const std::uint64_t asked = p.catchUpAsked.load();
    const ssize_t n = ::read(g.master, buf, len);
    const int err = errno;
    if (n > 0) p.bytes.fetch_add(std::uint64_t(n));
    if (n < 0 && err == EAGAIN && asked != p.caughtUpFor.load()) {
        p.caughtUpAt.store(p.bytes.load());
        p.caughtUpFor.store(asked);
    }
    p.seq.fetch_add(1);
    errno = err;
    return n;
}

// The io thread waits to be told of a read that finds the pty empty.
bool catchUpWaits(const GatherStart& g) noexcept {
    return g.progress && g.progress->catchUpAsked.load() != g.progress->caughtUpFor.load();
}

// The bytes the pty holds for reading now, 0 when none, -1 when it cannot
// tell (the child's end closed: a read says so). A poll first moves in what
// the kernel still holds on the way, which FIONREAD does not count.
int waitingBytes(int fd) noexcept {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return -1;
    if (n > 0) return n;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return -1;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

std::uint64_t clockNs(const OutputSink& sink) noexcept { return sink.clockNs ? sink.clockNs(sink.ctx) : nowNs(); }

void drainIdle(int fd) noexcept {
    std::array<char, 16> b;
    while (::read(fd, b.data(), b.size()) == ssize_t(b.size())) {}
}

// Returns false when the gatherer must end after this hand-over.
void handOver(ReadRing& ring, std::size_t len, pid_t group, bool canonical) noexcept {
    {
        std::lock_guard lock(ring.mutex);
        ring.lens[ring.writeSlot] = len;
        ring.groups[ring.writeSlot] = group;
        ring.canonical[ring.writeSlot] = canonical;
        ring.writeSlot = (ring.writeSlot + 1) % slots;
        ++ring.count;
        ring.unparsed += len;
    }
    ring.notEmpty.notify_one();
}

enum class Next { more, wait, end };

// How much the next buffer may take, or 0 while what is unparsed already
// holds the road's share of time. Under the ring's mutex.
std::size_t fillRoom(const ReadRing& ring) noexcept {
    if (ring.count == slots) return 0;
    if (ring.psPerByte == 0) return bufferSize;
    const std::uint64_t aheadNs = std::uint64_t(ring.unparsed) * ring.psPerByte / 1000;
    if (ring.count > 0 && aheadNs >= readAheadNs) return 0;
    const std::uint64_t room = (readAheadNs - std::min(aheadNs, readAheadNs)) * 1000 / ring.psPerByte;
    return std::size_t(std::clamp<std::uint64_t>(room, smallestFill, bufferSize));
}

// Fills one buffer; says what comes after its hand-over.
Next fillOne(GatherStart& g) noexcept {
    ReadRing& ring = *g.ring;
    std::uint32_t slot;
    std::size_t room;
    {
        std::unique_lock lock(ring.mutex);
        ring.notFull.wait(lock, [&] { return (room = fillRoom(ring)) > 0; });
        slot = ring.writeSlot;
    }
    std::uint8_t* buf = ring.buffers[slot].data();
    std::size_t len = 0;
    int spins = 0;
    std::optional<std::uint64_t> holdStart;
    pid_t group = 0;
    bool canonical = false;
    auto give = [&](Next next) {
        if (len > 0) handOver(ring, len, group, canonical);
        return len == room ? Next::more : next;
    };
    while (true) {
        // What waits now was printed under the group holding the terminal
        // now (or one before it): a change of hands or of mode ends the
        // buffer. Right after one, only that is read: what is printed after
        // the look may be the next holder's (a shell's queries read with a
        // job's, under the job's group, would lose the shell its answers).
        // The first read after a wake-up looks at once (the wake-up's poll
        // moved in what was on the way) and counts only after a change,
        // looking again after the count: what it counts was printed before a
        // look that still finds that holder. A read that goes on a buffer
        // counts first, as its look may otherwise come before the holder that
        // just printed has given the terminal back.
        const bool goesOn = len > 0;
        int waiting = goesOn && g.owner ? waitingBytes(g.master) : -1;
        const pid_t holder = g.owner ? g.owner->foreground().value_or(0) : 0;
        const bool lines = g.owner && g.owner->canonical().value_or(false);
        if (len == 0) {
            group = holder;
            canonical = lines;
        } else if (holder != group || lines != canonical) {
            return give(Next::more);
        }
        const bool changed = g.owner && (holder != g.lastGroup || lines != g.lastCanonical);
        if (changed && !goesOn) {
            waiting = waitingBytes(g.master);
            if (g.owner->foreground().value_or(0) != holder || g.owner->canonical().value_or(false) != lines)
                continue;  // changed again meanwhile: from the top
        }
        const std::size_t asked = changed && waiting > 0 ? std::min(room - len, std::size_t(waiting)) : room - len;
        const ssize_t n = countedRead(g, buf + len, asked);
        // Found empty at the look, the bytes came after it, however soon:
        // the holder after the read is the one to tell.
        if (n > 0 && changed && waiting <= 0) {
            group = g.owner->foreground().value_or(0);
            canonical = g.owner->canonical().value_or(false);
        }
        if (n > 0) {
            g.lastGroup = group;
            g.lastCanonical = canonical;
            len += std::size_t(n);
            spins = 0;
            if (len == room) return give(Next::more);
            // A small burst read to its end goes at once, as an empty read
            // would send it, unless the io thread waits for such a read.
            if (std::size_t(n) < asked && len < holdBackMin && !catchUpWaits(g)) return give(Next::wait);
            continue;
        }
        if (n == 0) return give(Next::wait);
        if (errno == EINTR) continue;
        if (errno == EIO || errno == EBADF) {
            info("io gather exiting");
            (void)give(Next::end);
            return Next::end;
        }
        if (errno != EAGAIN) {
            log::emit(log::Scope::io_exec, log::Level::error, "io gather error err=", log::ErrnoName{errno});
            (void)give(Next::end);
            return Next::end;  // ends as on quit: the reader is never left waiting
        }
        if (len < holdBackMin) {
            if (len == 0) return Next::wait;
            return give(Next::wait);
        }
        // Hold back a larger burst briefly while the reader is busy, so it
        // parses fewer, fuller buffers.
        if (spins < spinLimit) {
            ++spins;
            continue;
        }
        const std::uint64_t now = nowNs();
        if (!holdStart) holdStart = now;
        else if (now - *holdStart >= holdBackNs) return give(Next::wait);
        bool readerIdle;
        {
            std::lock_guard lock(ring.mutex);
            readerIdle = ring.count == 0;
            if (!readerIdle) ring.idleRequested = true;
        }
        if (readerIdle) return give(Next::wait);
        pollfd fds[3] = {{g.master, POLLIN, 0}, {g.quitRead, POLLIN, 0}, {ring.idleRead, POLLIN, 0}};
        const int pr = ::poll(fds, ring.idleRead >= 0 ? 3 : 2, 1);
        {
            std::lock_guard lock(ring.mutex);
            ring.idleRequested = false;
        }
        if (pr < 0) {
            log::emit(log::Scope::io_exec, log::Level::warning, "bridge poll failed err=", log::ErrnoName{errno});
            return give(Next::wait);
        }
        if (pr == 0) return give(Next::wait);
        if (fds[1].revents & POLLIN) {
            info("read thread got quit signal");
            (void)give(Next::end);
            return Next::end;
        }
        if (ring.idleRead >= 0 && (fds[2].revents & POLLIN)) {
            drainIdle(ring.idleRead);
            return give(Next::wait);
        }
        if (fds[0].revents & POLLIN) {
            spins = 0;
            continue;
        }
        return give(Next::wait);
    }
}

void gatherMain(void* arg) {
    os::AltSignalStack altStack;
    ::pthread_setname_np(::pthread_self(), "io-gather");
    auto* g = static_cast<GatherStart*>(arg);
    while (true) {
        Next next = fillOne(*g);
        if (next == Next::end) break;
        if (next == Next::more) {
            // Output that never pauses (a process outside the child's group
            // can keep the pty busy after the stop) must not hide the quit byte.
            pollfd quit{g->quitRead, POLLIN, 0};
            if (::poll(&quit, 1, 0) > 0 && (quit.revents & POLLIN)) {
                info("read thread got quit signal");
                break;
            }
            continue;
        }
        pollfd fds[2] = {{g->master, POLLIN, 0}, {g->quitRead, POLLIN, 0}};
        int pr;
        do pr = ::poll(fds, 2, -1);
        while (pr < 0 && errno == EINTR);
        if (pr < 0) {
            log::emit(log::Scope::io_exec, log::Level::warning, "poll failed on read thread, exiting early err=",
                      log::ErrorValue(errno == ENOMEM ? "SystemResources" : "Unexpected"));
            break;
        }
        if (fds[1].revents & POLLIN) {
            info("read thread got quit signal");
            break;
        }
        // Hang-up with data still buffered: read it first (the next read
        // reports the end).
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            info("pty fd closed, read thread exiting");
            break;
        }
    }
    {
        std::lock_guard lock(g->ring->mutex);
        g->ring->gatherDone = true;
    }
    g->ring->notEmpty.notify_all();
    delete g;
}

void readerMain(void* arg) {
    os::AltSignalStack altStack;
    ::pthread_setname_np(::pthread_self(), "io-reader");
    sigset_t pipeSignal;  // the idle pipe's reader may be gone: EPIPE, not a signal
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    auto* start = static_cast<ReaderStart*>(arg);
    const int flags = ::fcntl(start->master, F_GETFL);
    if (flags < 0 || ::fcntl(start->master, F_SETFL, flags | O_NONBLOCK) != 0) {
        log::emit(log::Scope::io_exec, log::Level::warning, "read thread failed to set flags err=E",
                  log::ErrnoName{errno});
        log::emit(log::Scope::io_exec, log::Level::error, "read thread exiting, pty fd must be non-blocking");
        ::close(start->quitRead);
        delete start;
        return;
    }
    auto* ring = new (std::nothrow) ReadRing();
    if (!ring) {
        ::close(start->quitRead);
        delete start;
        return;
    }
    if (auto idle = openPipe(true)) {
        ring->idleRead = idle->first;
        ring->idleWrite = idle->second;
    } else {
        log::emit(log::Scope::io_exec, log::Level::warning,
                  "read thread failed to create idle pipe err=", log::ErrorValue(idle.error()));
    }
    auto closeIdle = [&] {
        if (ring->idleRead >= 0) ::close(ring->idleRead);
        if (ring->idleWrite >= 0) ::close(ring->idleWrite);
    };
    auto* g =
        new (std::nothrow) GatherStart{start->master, start->quitRead, ring, start->sink.progress, start->sink.owner};
    auto gather = g ? os::startThread(&gatherMain, g, false) : std::unexpected(Error::OutOfMemory);
    if (!gather) {
        log::emit(log::Scope::io_exec, log::Level::error,
                  "read thread exiting, failed to spawn gather thread err=", log::ErrorValue(gather.error()));
        delete g;
        closeIdle();
        delete ring;
        ::close(start->quitRead);
        delete start;
        return;
    }
    std::unique_lock lock(ring->mutex);
    while (true) {
        ring->notEmpty.wait(lock, [&] { return ring->count > 0 || ring->gatherDone; });
        if (ring->count == 0) break;  // everything handed over has been parsed
        const std::uint32_t slot = ring->readSlot;
        const std::size_t len = ring->lens[slot];
        const pid_t group = ring->groups[slot];
        const bool canonical = ring->canonical[slot];
        lock.unlock();
        if (start->sink.handedGroup) start->sink.handedGroup->store(group, std::memory_order_relaxed);
        if (start->sink.handedCanonical) start->sink.handedCanonical->store(canonical, std::memory_order_relaxed);
        const std::uint64_t began = clockNs(start->sink);
        start->sink.process(start->sink.ctx, {ring->buffers[slot].data(), len});
        const std::uint64_t took = clockNs(start->sink) - began;
        lock.lock();
        ring->readSlot = (ring->readSlot + 1) % slots;
        --ring->count;
        ring->unparsed -= len;
        // A small buffer's time is mostly the hand-over, not its bytes: it says nothing of the pace.
        if (len >= smallestFill) ring->psPerByte = std::max<std::uint64_t>(1, took * 1000 / len);
        const bool idle = ring->count == 0 && ring->idleRequested;
        lock.unlock();
        ring->notFull.notify_one();
        if (idle && ring->idleWrite >= 0) (void)!::write(ring->idleWrite, "i", 1);
        if (start->sink.turn) start->sink.turn->stepAside(std::chrono::milliseconds(1));
        lock.lock();
    }
    lock.unlock();
    ::pthread_join(*gather, nullptr);
    closeIdle();
    delete ring;
    ::close(start->quitRead);
    delete start;
}

}  // namespace

std::expected<std::pair<int, int>, TermioError> openPipe(bool nonBlocking) noexcept {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0)) != 0) {
        if (errno == EMFILE) return std::unexpected(TermioError::ProcessFdQuotaExceeded);
        if (errno == ENFILE) return std::unexpected(TermioError::SystemFdQuotaExceeded);
        return std::unexpected(TermioError::Unexpected);
    }
    return std::pair{fds[0], fds[1]};
}

std::expected<pthread_t, TermioError> start(int master, int quitRead, OutputSink sink) noexcept {
    auto* s = new (std::nothrow) ReaderStart{master, quitRead, sink};
    if (!s) return std::unexpected(TermioError::OutOfMemory);
    auto t = os::startThread(&readerMain, s, false);
    if (!t) {
        delete s;
        return std::unexpected(termioError(t.error()));
    }
    return *t;
}

}  // namespace quorrel::ioReader
