#pragma once
// The output side of a surface's terminal I/O: program output (from the
// pty reader or fed by the host) goes through the surface's stream under the
// renderer-state mutex, and the renderer and the io thread are told about it.
//
// Termio works over any handler the stream accepts that also carries the
// `messaged` flag: the handler sets it whenever one of its operations queued
// a message for the io thread, and the io thread is then woken once per
// buffer rather than once per reply.

#include <concepts>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "renderer/RendererMessage.h"
#include "renderer/RendererQueue.h"
#include "renderer/RendererThread.h"
#include "terminal/parser/Stream.h"
#include "termio/IoWriter.h"
#include "termio/RendererState.h"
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

template <MessagingHandler Handler>
class Termio {
public:
    // The cursor-blink reset goes out when more than this many whole
    // milliseconds have passed since the last one.
    static constexpr std::uint64_t blinkResetIntervalMs = 500;

    template <class... HandlerArgs>
    Termio(std::pmr::memory_resource* alloc, TermioLinks links, HandlerArgs&&... handlerArgs)
        : stream(alloc, std::forward<HandlerArgs>(handlerArgs)...), links_(links) {}

    Stream<Handler> stream;

    // Program output, from the reader thread or a host thread.
    void processOutput(std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(links_.rendererState.mutex);
        processOutputLocked(bytes);
    }

    // The same with the renderer-state mutex already held by the caller.
    void processOutputLocked(std::span<const std::uint8_t> bytes) {
        links_.rendererWakeup.notify();
        resetCursorBlink();
        if (links_.rendererState.inspector != nullptr) stream.nextBytewise(bytes);
        else stream.nextSlice(bytes);
        if (stream.handler.messaged) {
            stream.handler.messaged = false;
            links_.writer.notify();
        }
    }

private:
    // At most one reset per interval, so that steady output keeps the cursor
    // solid without flooding the renderer's mailbox. A full mailbox loses the
    // message; the time is stored all the same.
    void resetCursorBlink() noexcept {
        // An unreadable clock reads as zero.
        const std::uint64_t now = links_.clock.nowNanoseconds().value_or(0);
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
};

}  // namespace quorrel
