#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <set>
#include <vector>

#include "core/terminal/page/ListFixture.h"
#include "terminal/page/MemoryPools.h"
#include "terminal/page/PageList.h"

namespace quorrel {
namespace {

bool allZero(const std::byte* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::byte b) { return b == std::byte{0}; });
}

// Blocks past the first few come several to a mapping; each must still be a block of its own,
// usable after its neighbours have been unmapped one by one.
TEST(PagePoolRuns, BlocksFromOneMappingLiveAndDieApart) {
    MemoryPools pools;
    ASSERT_TRUE(pools.init(std::pmr::new_delete_resource(), PageAllocator::instance(), 2));
    std::vector<std::byte*> blocks;
    for (int i = 0; i < 30; ++i) {
        auto b = pools.pages.create();
        ASSERT_TRUE(b);
        ASSERT_TRUE(allZero(*b, standardBlockSize)) << "block " << i << " starts zeroed";
        std::memset(*b, 0x5A, standardBlockSize);
        blocks.push_back(*b);
    }
    EXPECT_EQ(std::set<std::byte*>(blocks.begin(), blocks.end()).size(), blocks.size());
    EXPECT_EQ(blocks[9], blocks[8] + standardBlockSize) << "later blocks share a mapping";
    EXPECT_GE(pools.pages.created, blocks.size());
    EXPECT_GE(pools.pages.free.capacity(), pools.pages.created) << "giving back never allocates";

    // Every other block leaves for good, then the rest go back to the pool and come out again.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        pools.pages.backing->deallocate(blocks[i], standardBlockSize, blockAlignment);
        --pools.pages.created;
    }
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_EQ(blocks[i][0], std::byte{0x5A});
        EXPECT_EQ(blocks[i][standardBlockSize - 1], std::byte{0x5A}) << "a neighbour's unmap left block " << i;
        releasePageMemory(pools, blocks[i], standardBlockSize, false);
    }
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        auto b = pools.pages.create();
        ASSERT_TRUE(b);
        EXPECT_TRUE(allZero(*b, standardBlockSize));
        std::memset(*b, 0x11, standardBlockSize);
        releasePageMemory(pools, *b, standardBlockSize, false);
    }
    pools.deinit();
}

// What is left of the mapping blocks are cut from goes back on its own; the standard and
// oversized blocks cut from it live on, and later blocks come from a new mapping.
TEST(PagePoolRuns, ArenaRestGoesBackWithoutItsBlocks) {
    MemoryPools pools;
    ASSERT_TRUE(pools.init(std::pmr::new_delete_resource(), PageAllocator::instance(), 0));
    std::vector<std::byte*> blocks;
    for (int i = 0; i < 12; ++i) {
        auto b = pools.pages.create();
        ASSERT_TRUE(b);
        blocks.push_back(*b);
    }
    const std::size_t oversizedLen = standardBlockSize + 2 * blockAlignment;
    bool nonstandard = false;
    std::byte* big = pools.pages.acquire(oversizedLen, nonstandard);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(nonstandard);
    EXPECT_TRUE(allZero(big, oversizedLen));

    EXPECT_GT(pools.pages.releaseArena(), 0u);
    EXPECT_EQ(pools.pages.releaseArena(), 0u);
    auto later = pools.pages.create();
    ASSERT_TRUE(later);
    blocks.push_back(*later);
    std::memset(big, 0x2D, oversizedLen);
    for (std::byte* b : blocks) std::memset(b, 0x3C, standardBlockSize);
    EXPECT_EQ(big[oversizedLen - 1], std::byte{0x2D});
    pools.pages.backing->deallocate(big, oversizedLen, blockAlignment);
    for (std::byte* b : blocks) pools.pages.give(b);
    pools.deinit();
}

// A list that grows far past one run and is torn down page by page.
TEST(PagePoolRuns, ListGrowsPastRunsAndTearsDown) {
    testing::ListFixture f(80, 24, std::uint64_t{64} * standardBlockSize);
    f.grow(591 * 40);
    EXPECT_EQ(f.pages(), 41u);
    std::uint32_t label = 1;
    for (PageNode* n = f.list.first; n; n = n->next) {
        Page& p = n->page();
        for (std::size_t y = 0; y < p.size.rows; ++y) *p.getCell(79, y) = Cell::withCodepoint(label);
        ++label;
    }
    label = 1;
    for (PageNode* n = f.list.first; n; n = n->next, ++label)
        ASSERT_EQ(n->page().getCell(79, 0)->codepoint(), label) << "pages do not overlap";
}

// Counts what goes back to the system.
class CountingResource final : public std::pmr::memory_resource {
public:
    std::size_t returned = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        ++returned;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

TEST(OversizedBlocks, KeptByExactLengthBoundedAndZeroedOnReuse) {
    CountingResource sys;
    OversizedBlocks kept;
    auto make = [&](std::size_t n) {
        auto* b = static_cast<std::byte*>(sys.allocate(n, blockAlignment));
        std::memset(b, 0xCD, n);
        return b;
    };
    const std::size_t big = std::size_t{800} << 10;
    std::byte* a = make(big);
    kept.keep(&sys, a, big);
    EXPECT_EQ(kept.take(big + 4096), nullptr) << "only the exact length";
    std::byte* again = kept.take(big);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(allZero(again, big));
    EXPECT_EQ(kept.size(), 0u);
    EXPECT_EQ(sys.returned, 0u);

    // Full by count: the oldest goes back to the system, the newest are kept.
    std::vector<std::byte*> blocks{again};
    for (std::size_t i = 1; i <= OversizedBlocks::maxBlocks; ++i) blocks.push_back(make(big + i * 4096));
    for (std::size_t i = 0; i < blocks.size(); ++i) kept.keep(&sys, blocks[i], big + i * 4096);
    EXPECT_EQ(sys.returned, 1u);
    EXPECT_EQ(kept.size(), OversizedBlocks::maxBlocks);
    EXPECT_EQ(kept.take(big), nullptr) << "the oldest was given back";
    EXPECT_EQ(kept.take(big + 4096), blocks[1]);
    sys.deallocate(blocks[1], big + 4096, blockAlignment);

    // Full by bytes; a block over the whole budget is never kept.
    std::byte* huge = make(OversizedBlocks::maxBytes - big);
    kept.keep(&sys, huge, OversizedBlocks::maxBytes - big);
    EXPECT_LE(kept.bytes(), OversizedBlocks::maxBytes);
    EXPECT_EQ(kept.take(OversizedBlocks::maxBytes - big), huge);
    std::byte* tooBig = make(OversizedBlocks::maxBytes + 4096);
    const std::size_t before = sys.returned;
    kept.keep(&sys, tooBig, OversizedBlocks::maxBytes + 4096);
    EXPECT_EQ(sys.returned, before + 1);
    kept.release(&sys);
    EXPECT_EQ(kept.size(), 0u);
    EXPECT_EQ(kept.bytes(), 0u);
    sys.deallocate(huge, OversizedBlocks::maxBytes - big, blockAlignment);
}

}  // namespace
}  // namespace quorrel
