#pragma once
// The two threads that read a child's output: "io-gather" reads the
// pseudo-terminal into a ring of four 64 KiB buffers (small bursts go on at
// once, larger ones are held back a few milliseconds while the reader is
// busy), and "io-reader" hands each filled buffer to the output road. When
// the reader falls behind, the gatherer stops reading and the child blocks in
// its writes: nothing is lost. The gatherer reads no further ahead than about
// 8 ms of the road's work at its last pace, so a key's echo never waits
// behind a ring full of costly output.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "renderer/RendererTurn.h"
#include "termio/PtyOwner.h"
#include "termio/TermioError.h"

namespace quorrel {

// How far the gatherer has read, for the io thread. `seq` is odd while a
// read is in progress, so that `bytes` and the pty's unread count can be
// taken together. The io thread asks to be told when the gatherer has caught
// up by raising `catchUpAsked`; the first read begun after that which finds
// the pty empty stores the bytes read by then in `caughtUpAt`, then the ask it
// answers in `caughtUpFor`. A read begun before the ask may have found the pty
// empty before the bytes the io thread means were there, so it answers none.
struct ReadProgress {
    std::atomic<std::uint64_t> seq{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> catchUpAsked{0};
    std::atomic<std::uint64_t> caughtUpAt{0};
    std::atomic<std::uint64_t> caughtUpFor{0};
};

struct OutputSink {
    void* ctx = nullptr;
    void (*process)(void* ctx, std::span<const std::uint8_t> bytes) = nullptr;
    RendererTurn* turn = nullptr;  // the reader steps aside for it between buffers
    ReadProgress* progress = nullptr;
    // The clock the road's pace is taken on (monotonic time when null).
    std::uint64_t (*clockNs)(void* ctx) = nullptr;
    // Asked for the pty's foreground group and mode before each read: a
    // buffer holds output read under one group and mode only, and
    // `handedGroup` and `handedCanonical` are set to them before the buffer
    // goes to `process` (group 0 when not known). The replies to it belong
    // to that group whenever they are parsed.
    const PtyOwner* owner = nullptr;
    std::atomic<pid_t>* handedGroup = nullptr;
    std::atomic<bool>* handedCanonical = nullptr;
};

namespace ioReader {

// A pipe with both ends close-on-exec (and non-blocking when asked).
std::expected<std::pair<int, int>, TermioError> openPipe(bool nonBlocking) noexcept;

// Starts "io-reader" over `master`; the reader owns `quitRead` and closes it
// when it ends. The caller joins the returned thread.
std::expected<pthread_t, TermioError> start(int master, int quitRead, OutputSink sink) noexcept;

}  // namespace ioReader
}  // namespace quorrel
