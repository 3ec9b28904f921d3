/*
 * Checks the bounded queue that carries messages to the io thread, and the messages themselves. A
 * sender on a second thread is made to wait on a full queue, and is released once by a pop and
 * once by closing. The message test covers where a reply's bytes are stored and that each message
 * is freed by its holder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TermioTestSupport.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

TEST(IoQueue, FillsWithoutWakingThenWaitsWithTheCallersLockReleased) {
    IoQueue q;
    CountingIoWakeup wakeup;
    CountedMutex renderer;
    // Fills the queue to its 64 places. None of these pushes wakes the io thread; only the one
    // that finds the queue full does.
    for (int i = 0; i < 64; ++i) q.push(IoMessage::writeSmall(bytes("x")), wakeup, nullptr);
    EXPECT_EQ(q.size(), 64u);
    EXPECT_EQ(wakeup.count, 0);

    std::atomic<bool> pushed = false;
    std::thread sender([&] {
        std::lock_guard lock(renderer);
        q.push(IoMessage::writeSmall(bytes("last")), wakeup, &renderer);
        // The sender holds its lock again on return.
        EXPECT_FALSE(renderer.try_lock());
        pushed = true;
    });
    // The sender must be known to wait before the lock is tried, or the result would depend on
    // timing.
    ASSERT_TRUE(waitFor([&] { return q.waiters() == 1; }));
    EXPECT_EQ(wakeup.count, 1);
    // Released while waiting: the io thread could take it to drain.
    ASSERT_TRUE(renderer.try_lock());
    renderer.unlock();
    // One free place is enough for the waiting push to finish.
    ASSERT_TRUE(q.pop());
    sender.join();
    EXPECT_TRUE(pushed);

    // The order is kept across the wrap of both indices.
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(q.pop());
    auto last = q.pop();
    ASSERT_TRUE(last);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last->writeBytes().data()), last->writeBytes().size()), "last");
    EXPECT_FALSE(q.pop());
}

TEST(IoQueue, ClosingReleasesWaitersAndFreesTheirPayloadWithALogLine) {
    testsupport::LogCapture logs(log::destStderr);
    IoQueue q;
    CountingIoWakeup wakeup;
    for (int i = 0; i < 64; ++i) q.push(IoMessage::writeSmall(bytes("x")), wakeup, nullptr);
    // Too long to travel inline, so the message owns an allocated copy that somebody must free
    // when the push is given up.
    const std::string longReply(100, 'r');
    std::thread sender([&] {
        IoMessage m;
        ASSERT_TRUE(IoMessage::writeReply(bytes(longReply), std::pmr::new_delete_resource(), m));
        q.push(m, wakeup, nullptr);  // freed on close: LeakSanitizer would see it otherwise
    });
    ASSERT_TRUE(waitFor([&] { return q.waiters() == 1; }));
    q.close();
    sender.join();
    // Still the 64 from before: the waiting message was not added.
    EXPECT_EQ(q.size(), 64u);
    EXPECT_NE(logs.stderrText().find("message dropped"), std::string::npos);
}

TEST(IoMessage, RepliesUpTo38BytesTravelInlineLongerOnesAreOwnedCopies) {
    struct Case {
        std::size_t len;
        IoMessageTag tag;
    };
    // 38 and 39 sit on either side of the inline limit; 0 shows that an empty reply is still a
    // valid message.
    for (const Case c : {Case{0, IoMessageTag::write_small}, Case{38, IoMessageTag::write_small},
                         Case{39, IoMessageTag::write_alloc}, Case{4096, IoMessageTag::write_alloc}}) {
        const std::string text(c.len, 'a');
        IoMessage m;
        ASSERT_TRUE(IoMessage::writeReply(bytes(text), std::pmr::new_delete_resource(), m));
        EXPECT_EQ(m.tag, c.tag) << c.len;
        EXPECT_EQ(m.writeBytes().size(), c.len);
        // Called for inline messages too, so callers need not look at the tag first.
        m.free();
    }
    IoMessage grant;
    ASSERT_TRUE(IoMessage::grant(true, "name", std::pmr::new_delete_resource(), grant));
    EXPECT_EQ(grant.tag, IoMessageTag::clipboard_write_grant);
    grant.free();
}

}  // namespace
}  // namespace quorrel::testing
