/*
 * Steps a hand-set clock around the idle period and checks, by the count of oversized blocks the
 * page pool keeps, when the termio gives them back and that the screen text survives it.
 */
#include <gtest/gtest.h>

#include "TermioTestSupport.h"

namespace quorrel::testing {
namespace {

struct SetClock final : UptimeClock {
    std::uint64_t ns = 0;
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override { return ns; }
};

constexpr std::uint64_t kMs = 1'000'000;

// The page memory a terminal keeps for reuse goes back once output has been quiet for the idle
// period, once per quiet spell; output starts a new spell.
TEST(TermioIdleMemory, KeptPageMemoryGoesBackOncePerQuietSpell) {
    SessionParts parts;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    SetClock clock;
    clock.ns = 1000 * kMs;
    auto termio = parts.makeTermio(writer, clock);
    PagePool& pool = parts.terminal.screen().pages.pools.pages;
    // Twice the standard size, so the block counts as oversized, the list whose size the checks
    // below read.
    const std::size_t len = 2 * standardBlockSize;
    auto keepOne = [&] {
        bool nonstandard = false;
        std::byte* block = pool.acquire(len, nonstandard);
        ASSERT_NE(block, nullptr);
        pool.oversized.keep(pool.backing, block, len);
    };

    // With a block already kept, the refusal below comes from the missing output, not from an
    // empty pool.
    keepOne();
    EXPECT_FALSE(termio->releaseIdleMemory()) << "no output yet";
    termio->processOutput(bytes("hello\r\n"));
    clock.ns += (IoTermio::idleMemoryMs - 1) * kMs;
    EXPECT_FALSE(termio->releaseIdleMemory());
    EXPECT_EQ(pool.oversized.size(), 1u);
    // Now exactly idleMemoryMs after the output: the limit itself already counts as quiet.
    clock.ns += kMs;
    EXPECT_TRUE(termio->releaseIdleMemory());
    EXPECT_EQ(pool.oversized.size(), 0u);

    // Keeping a block is not output, so the spent spell stays spent.
    keepOne();
    clock.ns += IoTermio::idleMemoryMs * kMs;
    EXPECT_FALSE(termio->releaseIdleMemory()) << "once per quiet spell";
    EXPECT_EQ(pool.oversized.size(), 1u);
    termio->processOutput(bytes("more"));
    clock.ns += IoTermio::idleMemoryMs * kMs;
    EXPECT_TRUE(termio->releaseIdleMemory());
    EXPECT_EQ(pool.oversized.size(), 0u);
    EXPECT_EQ(parts.screenText().substr(0, 10), "hello|more");
}

}  // namespace
}  // namespace quorrel::testing
