#pragma once

// A terminal with its output road and no pty, for the core's I/O benchmarks:
// wake-ups go nowhere and replies wait in a queue that nobody drains. And
// the same behind a running io thread, with a child on a pseudo-terminal.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// A shell command on a pseudo-terminal behind a running io thread.
struct PtyRoad {
    TerminalRoad road;
    IoThread io;
    IoWriter writer{io, road.queue};
    IoTermio termio{std::pmr::new_delete_resource(), TermioLinks{road.state, road.wakeup, road.rendererQueue, writer},
                    IoHandlerLinks{&road.terminal, nullptr, &writer, &road.mailbox, &road.state.mutex, &road.wakeup,
                                   std::pmr::new_delete_resource()}};
    bool started = false;

    explicit PtyRoad(std::string command, std::optional<std::uint64_t> scrollbackBytes = {}) : road(scrollbackBytes) {
        termio.stream.handler.links.size = &termio.size;
        ExecOptions o;
        o.command = Command::shell(std::move(command));
        o.env = EnvMap::fromProcess();
        o.integrationMode = 0;
        auto e = Exec::init(std::move(o));
        if (!e) return;
        termio.backend = std::move(*e);
        started = io.start(termio, road.mailbox).has_value();
    }
    ~PtyRoad() { io.stop(); }
};

}  // namespace quorrel::bench
