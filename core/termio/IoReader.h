#pragma once
// The two threads that read a child's output: "io-gather" reads the
// pseudo-terminal into a ring of four 64 KiB buffers (small bursts go on at
// once, larger ones are held back a few milliseconds while the reader is
// busy), and "io-reader" hands each filled buffer to the output road. When
// the reader falls behind, the gatherer stops reading and the child blocks in
// its writes: nothing is lost.

#include <pthread.h>

#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "renderer/RendererTurn.h"
#include "termio/TermioError.h"

namespace quorrel {

struct OutputSink {
    void* ctx = nullptr;
    void (*process)(void* ctx, std::span<const std::uint8_t> bytes) = nullptr;
    RendererTurn* turn = nullptr;  // the reader steps aside for it between buffers
};

namespace ioReader {

// A pipe with both ends close-on-exec (and non-blocking when asked).
std::expected<std::pair<int, int>, TermioError> openPipe(bool nonBlocking) noexcept;

// Starts "io-reader" over `master`; the reader owns `quitRead` and closes it
// when it ends. The caller joins the returned thread.
std::expected<pthread_t, TermioError> start(int master, int quitRead, OutputSink sink) noexcept;

}  // namespace ioReader
}  // namespace quorrel
