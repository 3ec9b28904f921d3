#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "os/CountedMutex.h"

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

}  // namespace
}  // namespace quorrel
