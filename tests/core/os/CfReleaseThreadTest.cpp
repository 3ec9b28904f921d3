/*
 * Tests a worker thread that releases batches of objects handed to it through a bounded mailbox.
 * The mailbox is tested first, alone, with a second thread as the blocked producer. Then the whole
 * thread is run through normal work, an abrupt end of its loop, and notifications that fail.
 * Progress is observed through a global release counter, the mailbox length and the captured log
 * lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "os/CfReleaseThread.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using quorrel::os::CfReleaseBatch;
using quorrel::os::CfReleaseMailbox;
using quorrel::os::CfReleaseObject;
using quorrel::os::CfReleaseThread;
using quorrel::testsupport::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The counter is global because the release function receives nothing but the object pointer, null
// here. It is atomic because the worker increments it while the test reads it. Tests that use it
// reset it first.
std::atomic<int> released{0};
void countRelease(void*) noexcept { ++released; }

// The array comes from mr, which is also stored in the batch: whoever frees the array has to use
// that resource with the same size and alignment. A count of zero allocates nothing.
CfReleaseBatch makeBatch(std::pmr::memory_resource* mr, std::size_t count) {
    CfReleaseBatch b;
    b.allocator = mr;
    b.count = count;
    if (count == 0) return b;
    b.objects = static_cast<CfReleaseObject*>(mr->allocate(count * sizeof(CfReleaseObject), alignof(CfReleaseObject)));
    for (std::size_t i = 0; i < count; ++i) b.objects[i] = {nullptr, &countRelease};
    return b;
}

// Polls every 2 ms for up to 30 seconds, so a worker that hangs fails an assertion and does not
// block the run.
template <class Pred>
bool eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Replaces the libuv wake-up call with one that reports an I/O error and wakes nobody.
int failingNotify(uv_async_t*) { return UV_EIO; }

}  // namespace

TEST(CfReleaseMailbox, FullMailboxMakesTheProducerWaitForOneSlot) {
    CfReleaseMailbox box;
    // The count serves as a label here, which makes the order visible on the way out. The object
    // pointers are null, so these batches are not to be released.
    for (std::uint32_t i = 0; i < CfReleaseMailbox::capacity; ++i) ASSERT_TRUE(box.push({nullptr, i, nullptr}));
    EXPECT_EQ(box.length(), 64u);

    auto pushed = std::async(std::launch::async, [&] { return box.push({nullptr, 64, nullptr}); });
    // The producer must be registered as waiting before the pop; if the pop came first, the push
    // would find a free slot and not block.
    ASSERT_TRUE(eventually([&] { return box.waitingProducers() == 1; }));
    EXPECT_EQ(pushed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Takes label 0, the oldest, and so makes room for the blocked label 64.
    EXPECT_EQ(box.pop()->count, 0u);
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(box.length(), 64u);
    // FIFO across the wrap of the ring.
    for (std::size_t want = 1; want <= 64; ++want) EXPECT_EQ(box.pop()->count, want);
    EXPECT_FALSE(box.pop().has_value());
}

TEST(CfReleaseMailbox, StillFullAfterOneWaitIsNotStored) {
    CfReleaseMailbox box;
    for (std::uint32_t i = 0; i < CfReleaseMailbox::capacity; ++i) ASSERT_TRUE(box.push({}));
    auto pushed = std::async(std::launch::async, [&] { return box.push({}); });
    ASSERT_TRUE(eventually([&] { return box.waitingProducers() == 1; }));
    // Wakes the producer although no slot was freed. push waits once and does not loop, so it
    // finds the mailbox full and returns false; callers must handle that.
    box.wakeProducersForTesting();
    EXPECT_FALSE(pushed.get());
    EXPECT_EQ(box.waitingProducers(), 0u);
}

TEST(CfReleaseThread, ReleasesHandedOverBatchesAndStopsQuietly) {
    released = 0;
    LogCapture logs;
    auto thread = CfReleaseThread::start(std::pmr::get_default_resource());
    ASSERT_TRUE(thread.has_value());
    auto& t = **thread;
    // Several pushes before a wake-up: one wake-up empties the whole mailbox.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.mailbox().push(makeBatch(std::pmr::get_default_resource(), 3)));
    ASSERT_TRUE(t.mailbox().push(makeBatch(std::pmr::get_default_resource(), 0)));  // nothing to release
    // The pushes before this left the worker asleep; handOver stores a batch and also notifies.
    // The expected total is 10 * 3 + 0 + 2 = 32.
    EXPECT_TRUE(t.handOver(makeBatch(std::pmr::get_default_resource(), 2)));
    EXPECT_TRUE(eventually([] { return released.load() == 32; }));
    EXPECT_TRUE(eventually([&] { return t.mailbox().length() == 0; }));
    EXPECT_FALSE(t.draining());
    // Stopping comes before the log check so that anything logged while shutting down is caught as
    // well.
    thread->reset();  // stop + join + free
    EXPECT_THAT(logs.stderrLines(), IsEmpty());
    EXPECT_EQ(released.load(), 32);
}

TEST(CfReleaseThread, AfterAnAbruptLoopEndBatchesAreDropped) {
    released = 0;
    // Declared before the thread so that it outlives it; the arena returns its memory in one go
    // when it is destroyed.
    std::pmr::monotonic_buffer_resource arena;  // dropped arrays are never freed
    LogCapture logs(log::destStderr);
    auto thread = CfReleaseThread::start(&arena);
    ASSERT_TRUE(thread.has_value());
    auto& t = **thread;
    t.breakLoopForTesting();
    // Handing over starts once the mailbox has its replacement consumer. With 100 batches against
    // 64 slots, producers depend on something emptying it.
    ASSERT_TRUE(eventually([&] { return t.draining(); }));
    EXPECT_THAT(logs.stderrLines(), ElementsAre("warning(cf_release_thread): abrupt cf release thread exit detected, "
                                                "starting vorpa to drain mailbox"));
    for (int i = 0; i < 100; ++i) t.handOver(makeBatch(&arena, 1));  // more than the mailbox holds
    EXPECT_TRUE(eventually([&] { return t.mailbox().length() == 0; }));
    // An empty mailbox with a counter still at 0 shows that the batches were discarded without
    // calling their release functions.
    EXPECT_EQ(released.load(), 0);
    thread->reset();
}

TEST(CfReleaseThread, StopEndsEvenWhenItsNotificationFails) {
    LogCapture logs(log::destStderr);
    auto thread = CfReleaseThread::start(std::pmr::get_default_resource());
    ASSERT_TRUE(thread.has_value());
    // Set after start, so that the stop notification is the one that fails. The hook is static and
    // shared by later tests, hence the restore right after the reset.
    CfReleaseThread::setNotifyForTesting(&failingNotify);
    thread->reset();
    CfReleaseThread::setNotifyForTesting(nullptr);
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("error(font_shaper): error notifying cf release thread to stop, may stall err=error.EIO"));
}

TEST(CfReleaseThread, FailedWakeupIsLoggedAndTheBatchWaits) {
    released = 0;
    LogCapture logs(log::destStderr);
    auto thread = CfReleaseThread::start(std::pmr::get_default_resource());
    ASSERT_TRUE(thread.has_value());
    CfReleaseThread::setNotifyForTesting(&failingNotify);
    // The result tells whether the batch was stored, not whether the worker was woken, so it is
    // true despite the failed notification.
    EXPECT_TRUE((*thread)->handOver(makeBatch(std::pmr::get_default_resource(), 1)));
    CfReleaseThread::setNotifyForTesting(nullptr);
    EXPECT_EQ((*thread)->mailbox().length(), 1u);
    // This wake-up works, and since the worker empties the whole mailbox, the stranded batch is
    // released along with the new one.
    EXPECT_TRUE((*thread)->handOver(makeBatch(std::pmr::get_default_resource(), 1)));  // wakes for both
    EXPECT_TRUE(eventually([] { return released.load() == 2; }));
    thread->reset();
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(font_shaper): error notifying cf release thread to wake up, may stall "
                            "err=error.EIO"));
}
