#pragma once
// The app mailbox: a 64-slot ring through which the core's threads reach the host thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "os/BlockingRing.h"

namespace quorrel::apprt {

// What a surface's threads send to it on the host thread. Carried by value.
struct SurfaceMessage {
    std::uint8_t tag = 0;
};

enum class AppMessageTag : std::uint8_t {
    open_config = 0,
    new_window = 1,
    close_surface = 2,
    quit = 3,
    surface_message = 4,
};

struct AppMessage {
    std::uint64_t value = 0;  // a surface pointer for tags 1, 2 and 4; a flag for tag 0
    SurfaceMessage message;
    std::uint8_t tag = 0;
};

class AppMailbox {
public:
    static constexpr std::uint32_t capacity = 64;
    enum class Mode : std::uint8_t { instant, forever, timed };

    // Called after every attempt to post, on the posting thread, without the lock.
    explicit AppMailbox(std::function<void()> wakeup) : wakeup_(std::move(wakeup)) {}

    // The new length, or 0 when nothing was posted (full, and the mode gave up).
    // A waiting post from the thread that drains would wait for itself: debug
    // builds stop there.
    std::uint32_t push(const AppMessage& msg, Mode mode, std::chrono::nanoseconds timeout = {});
    std::uint32_t pushSurfaceMessage(const void* surface, const SurfaceMessage& msg, Mode mode,
                                     std::chrono::nanoseconds timeout = {});
    // The oldest message; signals one blocked poster.
    std::optional<AppMessage> pop();
    std::uint32_t size() const;
    // Whether the calling thread is the one that drains the mailbox.
    bool onDrainingThread() const { return drainer_.load() == std::this_thread::get_id(); }

private:
    os::BlockingRing<AppMessage, capacity> ring_;
    std::function<void()> wakeup_;
    std::atomic<std::thread::id> drainer_{};
};

}  // namespace quorrel::apprt
