#pragma once
// A watcher of the terminal's lock and waits, for benchmarks and probes: while started, every
// hold of a watched mutex longer than a threshold is kept with its holder (thread name, wall
// and thread CPU time, the holder's stack), and each thread adds up how long it waited on what.
// Off, it costs a watched lock one relaxed load.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorrel::os::holdwatch {

using Clock = std::chrono::steady_clock;

// What a thread waited on.
enum class Wait : std::uint8_t { terminal_mutex, io_queue_full, count };
const char* nameOf(Wait w) noexcept;

struct Hold {
    std::string thread;
    double wallMs = 0;
    double cpuMs = 0;  // the holder's own CPU time during the hold
    Clock::time_point start, end;
    std::string stack;  // where the holder let go, innermost first (named when read)
    std::vector<void*> frames;
};

// The time a thread waited on each kind, since `resetThreadWaits` on that thread.
using Waits = std::array<double, std::size_t(Wait::count)>;

namespace detail {
inline std::atomic<bool> watching{false};
}

inline bool on() noexcept { return detail::watching.load(std::memory_order_relaxed); }

// Keeps holds over `thresholdMs` from now on (and forgets those kept before).
void start(double thresholdMs);
void stop();
// The holds kept that overlap [from, to].
std::vector<Hold> holdsBetween(Clock::time_point from, Clock::time_point to);
// The longest hold kept, or none.
Hold longestHold();

void resetThreadWaits() noexcept;
const Waits& threadWaits() noexcept;
void addWait(Wait w, Clock::time_point since) noexcept;

// A hold as its holder sees it: taken when the mutex is, ended when it is let go.
struct HoldStart {
    Clock::time_point wall{};
    std::int64_t cpuNs = 0;
};
HoldStart holdBegins() noexcept;
void holdEnds(const HoldStart& begun) noexcept;

// `frames` from backtrace() as names, innermost first, one a line.
std::string stackOf(void* const* frames, int count);

// The calling thread's CPU time.
std::int64_t threadCpuNs() noexcept;

}  // namespace quorrel::os::holdwatch
