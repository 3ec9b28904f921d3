#pragma once
// The renderer's turn at the terminal mutex. The pty reader takes that mutex
// for every buffer it parses and, as std::mutex is not fair, would take it
// straight back after each one during a flood while the frame update starves.
// The frame update counts itself as waiting while it takes the mutex and
// tells when it has let it go; between buffers the reader steps aside for it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "os/CountedMutex.h"

namespace quorrel {

class RendererTurn {
public:
    // The frame update's hold on the terminal mutex; `turn` may be null.
    class Hold {
    public:
        Hold(RendererTurn* turn, CountedMutex& mutex);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Lets the threads waiting for the mutex have it, for at most 2 ms, and takes it back.
        void letWaitersIn();

    private:
        RendererTurn* turn_;
        std::unique_lock<CountedMutex> lock_;
    };

    // Frame updates waiting for the terminal mutex.
    std::uint32_t waiting() const noexcept { return waiting_.load(std::memory_order_acquire); }
    // How often a frame update let the mutex go.
    std::uint32_t releases() const noexcept { return releases_.load(std::memory_order_acquire); }

    // The reader between buffers: while a frame update waits, waits until it
    // has let the mutex go, at most `limit`. True when the renderer had its turn.
    bool stepAside(std::chrono::nanoseconds limit);
    // Waits, at most `limit`, for a release after the count `seen`.
    bool waitForRelease(std::uint32_t seen, std::chrono::nanoseconds limit);

private:
    void released();

    std::atomic<std::uint32_t> waiting_{0};
    std::atomic<std::uint32_t> releases_{0};
    std::mutex releaseMutex_;
    std::condition_variable releasedCv_;
};

}  // namespace quorrel
