/*
 * Exercises a bounded FIFO queue shared by a pushing and a popping thread, here with three slots.
 * push returns the length after storing, or 0 when it stored nothing; pop returns an empty
 * optional when there is nothing to take. The threaded tests fill the ring, start a producer that
 * has to wait, and hold back the pop or close until the ring counts it as a waiter.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "os/BlockingRing.h"

namespace quorrel::os {
namespace {

using SmallRing = BlockingRing<int, 3>;

// The returned lengths 1, 2, 3 also prove that the ring was empty at the start.
void fill(SmallRing& ring, int from) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ring.push(from + i, RingWait::none), std::size_t(i + 1));
}

// Without this the main thread could pop or close before the producer blocks, and the waiting path
// would go untested.
void waitForWaiter(const SmallRing& ring) {
    while (ring.waiters() == 0) std::this_thread::yield();
}

TEST(BlockingRing, KeepsOrderAcrossTheWrapAndRefusesWhenFullWithoutWaiting) {
    SmallRing ring;
    EXPECT_FALSE(ring.pop());
    fill(ring, 0);
    EXPECT_EQ(ring.push(99, RingWait::none), 0u);
    // A timed push that cannot wait any time gives up at once.
    EXPECT_EQ(ring.push(99, RingWait::timed, std::chrono::nanoseconds::zero()), 0u);
    EXPECT_EQ(*ring.pop(), 0);
    // The value lands in the slot freed by the pop, so the reads that follow cross the end of the
    // storage.
    EXPECT_EQ(ring.push(3, RingWait::none), 3u);
    for (int want : {1, 2, 3}) EXPECT_EQ(*ring.pop(), want);
    EXPECT_FALSE(ring.pop());
    EXPECT_EQ(ring.size(), 0u);
}

TEST(BlockingRing, WaitingPushStoresOnceAPopMakesRoom) {
    for (RingWait wait : {RingWait::forever, RingWait::timed}) {
        SmallRing ring;
        fill(ring, 0);
        std::size_t length = 0;
        std::thread producer([&] { length = ring.push(7, wait, std::chrono::hours(1)); });
        waitForWaiter(ring);
        // A waiting push has stored nothing yet, so its value is not part of the size.
        EXPECT_EQ(ring.size(), 3u);
        EXPECT_EQ(*ring.pop(), 0);
        producer.join();
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(ring.waiters(), 0u);
        for (int want : {1, 2, 7}) EXPECT_EQ(*ring.pop(), want);
    }
}

TEST(BlockingRing, BeforeWaitReleasesTheCallersLockOrCallsThePushOff) {
    SmallRing ring;
    fill(ring, 0);
    std::mutex callers;
    std::thread producer([&] {
        std::unique_lock held(callers);
        // The callback runs before the push blocks. It unlocks through the unique_lock, which then
        // knows it owns nothing and does not unlock a second time on destruction.
        ring.push(7, RingWait::forever, {}, [&] {
            held.unlock();
            return true;
        });
    });
    waitForWaiter(ring);
    // The popping side needs the caller's lock: taking it here would hang if the push still held it.
    {
        std::lock_guard drain(callers);
        EXPECT_EQ(*ring.pop(), 0);
    }
    producer.join();
    EXPECT_EQ(ring.size(), 3u);

    int calls = 0;
    // The 7 filled the ring again, so this push would have to wait. It runs on the main thread
    // with nobody left to pop, so returning false must cancel the wait or the test hangs.
    EXPECT_EQ(ring.push(8, RingWait::forever, {},
                        [&] {
                            ++calls;
                            return false;
                        }),
              0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ring.size(), 3u);
}

TEST(BlockingRing, CloseEndsAWaitingPushAndRefusesLaterOnes) {
    SmallRing ring;
    fill(ring, 0);
    // Starts at 1 so that the 0 checked below can only come from push.
    std::size_t length = 1;
    std::thread producer([&] { length = ring.push(7, RingWait::forever); });
    waitForWaiter(ring);
    ring.close();
    producer.join();
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(*ring.pop(), 0);
    // One slot is free after the pop, so the refusal comes from the close and not from a full
    // ring. Values stored earlier can still be taken.
    EXPECT_EQ(ring.push(8, RingWait::none), 0u);
    for (int want : {1, 2}) EXPECT_EQ(*ring.pop(), want);
    EXPECT_FALSE(ring.pop());
}

}  // namespace
}  // namespace quorrel::os
