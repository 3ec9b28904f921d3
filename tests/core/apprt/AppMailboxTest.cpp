/*
 * Exercises the bounded message queue, first from one thread and then from two. The tests read the
 * result of push as the queue length after the post, with 0 meaning the message was refused. The
 * blocking case needs a second thread, because a full queue only lets the waiting post through
 * once somebody else pops.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apprt/AppMailbox.h"

using namespace quorrel::apprt;
using Mode = AppMailbox::Mode;

namespace {

AppMessage numbered(std::uint64_t n) { return AppMessage{.value = n, .message = {}, .tag = 4}; }

}  // namespace

TEST(AppMailbox, KeepsOrderAndWakesOnEveryAttempt) {
    int wakeups = 0;
    AppMailbox box([&] { ++wakeups; });
    for (std::uint64_t i = 1; i <= AppMailbox::capacity; ++i) EXPECT_EQ(box.push(numbered(i), Mode::instant), i);
    EXPECT_EQ(box.push(numbered(99), Mode::instant), 0u);  // full: nothing posted
    EXPECT_EQ(box.push(numbered(99), Mode::timed, std::chrono::nanoseconds(1)), 0u);
    // 64 accepted posts plus the two refused ones: the wake-up callback runs on a refusal too, so
    // a full queue still prompts its reader.
    EXPECT_EQ(wakeups, 66);
    // The ring wraps: drain half, refill, and the order still holds.
    for (std::uint64_t i = 1; i <= 32; ++i) EXPECT_EQ(box.pop()->value, i);
    for (std::uint64_t i = 65; i <= 96; ++i) box.push(numbered(i), Mode::instant);
    for (std::uint64_t i = 33; i <= 96; ++i) EXPECT_EQ(box.pop()->value, i);
    EXPECT_FALSE(box.pop().has_value());
}

TEST(AppMailbox, ForeverPostWaitsForThePop) {
    AppMailbox box(nullptr);
    for (std::uint64_t i = 0; i < AppMailbox::capacity; ++i) box.push(numbered(i), Mode::instant);
    // No push can return ~0u, since results stop at the capacity, so this value means the poster
    // has not finished.
    std::atomic<std::uint32_t> result{~0u};
    std::thread poster([&] { result = box.push(numbered(1000), Mode::forever); });
    // The poster can only finish once a slot frees up.
    while (result == ~0u && box.size() == AppMailbox::capacity) {
        if (box.pop()) break;
    }
    poster.join();
    // One pop leaves 63 messages and the late post makes 64 again, whether the poster was already
    // waiting or had not yet started.
    EXPECT_EQ(result.load(), AppMailbox::capacity);
    std::uint64_t last = 0;
    while (auto m = box.pop()) last = m->value;
    EXPECT_EQ(last, 1000u);
}

TEST(AppMailboxDeathTest, WaitingPostFromTheDrainingThreadIsCaught) {
    AppMailbox box(nullptr);
    box.pop();  // this thread now drains
    EXPECT_EQ(box.push(numbered(1), Mode::instant), 1u);
    // In a release build the statement simply runs, and it returns at once because the queue holds
    // a single message. In a debug build the check must fire even with slots free.
    EXPECT_DEBUG_DEATH(box.push(numbered(2), Mode::forever), ::testing::HasSubstr("deadlocks"));
}
