#pragma once
// An io session for tests: a terminal, the output road, a queue and a
// mailbox, with or without a running io thread. Waits are on conditions
// with a generous upper bound, never fixed sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/terminal/screen/TerminalFixture.h"
#include "termio/IoThread.h"
#include "termio/TermioText.h"

namespace quorrel::testing {

inline std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Polls `done` until it holds or `limit` passes.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A clock that moves only when the test moves it; any thread may read it.
struct SteppedClock final : UptimeClock {
    std::atomic<std::uint64_t> ns{1'000'000'000};
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override { return ns.load(); }
    void advance(std::uint64_t by) noexcept { ns += by; }
};

struct CountingRendererWakeup final : RendererWakeup {
    std::atomic<int> count{0};
    void notify() noexcept override { ++count; }
};

struct CountingIoWakeup final : IoWakeup {
    int count = 0;
    std::expected<void, Error> notify() noexcept override {
        ++count;
        return {};
    }
};

// The parts of a surface that an io session reaches. With `IoWakeup` the
// caller supplies the wake-up (a counter, or the io thread).
struct SessionParts {
    std::pmr::memory_resource* alloc = std::pmr::new_delete_resource();
    RendererState state;
    CountingRendererWakeup rendererWakeup;
    RendererQueue rendererQueue;
    IoQueue queue;
    std::vector<SurfaceMessage> seen;  // popped from the mailbox so far
    AppMailbox mailbox;
    Terminal terminal;

    explicit SessionParts(std::uint16_t cols = 80, std::uint16_t rows = 24) {
        Terminal::Options o;
        o.cols = cols;
        o.rows = rows;
        EXPECT_TRUE(terminal.init({}, alloc, o).has_value());
    }

    // With `woken`, the renderer's wake-ups go there (a test's sampler) instead.
    std::unique_ptr<IoTermio> makeTermio(IoWriter& writer, const UptimeClock& clock = systemUptimeClock(),
                                         RendererWakeup* woken = nullptr) {
        RendererWakeup& renderer = woken ? *woken : rendererWakeup;
        auto t = std::make_unique<IoTermio>(
            alloc, TermioLinks{state, renderer, rendererQueue, writer, clock},
            IoHandlerLinks{&terminal, nullptr, &writer, &mailbox, &state.mutex, &renderer, alloc});
        t->stream.handler.links.size = &t->size;
        t->size = {800, 480, 10, 20, 0, 0, 0, 0};
        return t;
    }

    // Mailbox messages of one tag, all popped so far.
    std::vector<SurfaceMessage> messages(SurfaceMessageTag tag) {
        while (auto m = mailbox.pop()) seen.push_back(std::move(*m));
        std::vector<SurfaceMessage> out;
        for (const auto& m : seen)
            if (m.tag == tag) out.push_back(m);
        return out;
    }

    // The active screen's rows, '|' between them, trailing blanks dropped.
    std::string screenText() {
        std::lock_guard lock(state.mutex);
        std::string out;
        for (std::uint32_t y = 0; y < terminal.rows; ++y) {
            if (y) out += '|';
            out += rowText(terminal, y);
        }
        return out;
    }
};

// An output road with no io thread: replies wait in the queue for the test.
struct RoadSession {
    SessionParts parts;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    std::unique_ptr<IoTermio> termio = parts.makeTermio(writer);

    RoadSession(std::uint16_t cols, std::uint16_t rows) : parts(cols, rows) {}

    // The replies queued so far, each as written.
    std::vector<std::string> replies() {
        std::vector<std::string> out;
        while (auto m = parts.queue.pop()) {
            const auto b = m->writeBytes();
            out.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
            m->free();
        }
        return out;
    }
};

}  // namespace quorrel::testing
