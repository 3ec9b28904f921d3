#pragma once

// A terminal with its output road and no pty, for the core's I/O benchmarks:
// wake-ups go nowhere and replies wait in a queue that nobody drains.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "termio/IoThread.h"

namespace quorrel::bench {

struct NullIoWakeup final : IoWakeup {
    std::expected<void, Error> notify() noexcept override { return {}; }
};
// Counts its wake-ups: the output road wakes the renderer once per slice.
struct NullRendererWakeup final : RendererWakeup {
    std::atomic<std::uint64_t> count{0};
    void notify() noexcept override { count.fetch_add(1, std::memory_order_relaxed); }
};

struct TerminalRoad {
    RendererState state;
    NullIoWakeup ioWakeup;
    NullRendererWakeup wakeup;
    RendererQueue rendererQueue;
    IoQueue queue;
    IoWriter writer{ioWakeup, queue};
    AppMailbox mailbox;
    Terminal terminal;
    std::unique_ptr<IoTermio> termio;

    explicit TerminalRoad(std::optional<std::uint64_t> scrollbackBytes = {}) {
        Terminal::Options o;
        o.cols = 120;
        o.rows = 40;
        o.max_scrollback_bytes = scrollbackBytes;
        (void)terminal.init({}, std::pmr::new_delete_resource(), o);
        termio = std::make_unique<IoTermio>(std::pmr::new_delete_resource(),
                                            TermioLinks{state, wakeup, rendererQueue, writer},
                                            IoHandlerLinks{&terminal, nullptr, &writer, &mailbox, &state.mutex, &wakeup,
                                                           std::pmr::new_delete_resource()});
        termio->stream.handler.links.size = &termio->size;
    }
};

}  // namespace quorrel::bench
