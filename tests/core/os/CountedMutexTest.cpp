#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "os/CountedMutex.h"
#include "os/HoldWatch.h"

namespace quorrel {
namespace {

// A waiter is counted while it is blocked and only then; its getting the
// mutex is a hand-over. Taking a free mutex is neither.
TEST(CountedMutex, CountsOnlyThreadsThatReallyWait) {
    CountedMutex m;
    { std::lock_guard lock(m); }
    EXPECT_EQ(m.waiting(), 0u);
    EXPECT_EQ(m.handovers(), 0u);

    std::unique_lock held(m);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        std::lock_guard lock(m);
        got = true;
    });
    while (m.waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(m.waiting(), 1u);
    EXPECT_FALSE(got);
    held.unlock();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(m.waiting(), 0u) << "nobody waits after a contended lock";
    EXPECT_EQ(m.handovers(), 1u);
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// A running watcher keeps a hold over its threshold with the holder's name, its time and
// where it let go, and a thread that waited for the mutex knows how long; stopped, it keeps
// nothing more.
TEST(CountedMutex, AWatcherNamesTheHolderAndTheWait) {
    CountedMutex m;
    os::holdwatch::start(0);
    std::atomic<bool> waited{false}, holding{false};
    std::thread holder([&] {
        ::pthread_setname_np(::pthread_self(), "holder");
        std::lock_guard lock(m);
        holding = true;
        while (m.waiting() == 0) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    std::thread waiter([&] {
        os::holdwatch::resetThreadWaits();
        { std::lock_guard lock(m); }
        waited = os::holdwatch::threadWaits()[std::size_t(os::holdwatch::Wait::terminal_mutex)] > 0;
    });
    holder.join();
    waiter.join();
    os::holdwatch::stop();
    const auto longest = os::holdwatch::longestHold();
    EXPECT_FALSE(longest.stack.empty());
    bool byHolder = false;
    for (const auto& h : os::holdwatch::holdsBetween({}, os::holdwatch::Clock::time_point::max()))
        byHolder |= h.thread == "holder" && h.wallMs > 0;
    EXPECT_TRUE(byHolder);
    EXPECT_TRUE(waited);

    const auto kept = os::holdwatch::holdsBetween({}, os::holdwatch::Clock::time_point::max()).size();
    { std::lock_guard lock(m); }
    EXPECT_EQ(os::holdwatch::holdsBetween({}, os::holdwatch::Clock::time_point::max()).size(), kept);
}

}  // namespace
}  // namespace quorrel
