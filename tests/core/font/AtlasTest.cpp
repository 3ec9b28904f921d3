/*
 * Checks the atlas packer by comparing its skyline, a list of nodes given as x, y and width, with
 * the exact nodes expected after reservations, a refusal, growth and reset. The tests also follow
 * the counters the atlas keeps: reserving leaves modified() alone, while growing and resetting
 * raise it. Each test starts from an empty atlas made by fresh(), and the expected nodes depend on
 * the order of the reservations before them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "font/Atlas.h"

namespace quorrel::font {
namespace {

// One pixel stays free along each edge, so the default size of 512 leaves 510 usable columns and
// rows.
Atlas fresh(std::uint32_t size = 512, AtlasFormat f = AtlasFormat::grayscale) {
    return std::move(*Atlas::init(size, f));
}

TEST(Atlas, ReservesSkylineRegions) {
    Atlas a = fresh();
    EXPECT_EQ(a.modified(), 1u);
    EXPECT_EQ(a.nodes(), (std::vector<AtlasNode>{{1, 1, 510}}));
    EXPECT_EQ(*a.reserve(10, 20), (AtlasRegion{1, 1, 10, 20}));
    EXPECT_EQ(a.nodes(), (std::vector<AtlasNode>{{1, 21, 10}, {11, 1, 500}}));
    // Equal heights side by side merge into one node.
    EXPECT_EQ(*a.reserve(10, 20), (AtlasRegion{11, 1, 10, 20}));
    EXPECT_EQ(a.nodes(), (std::vector<AtlasNode>{{1, 21, 20}, {21, 1, 490}}));
    EXPECT_EQ(*a.reserve(0, 0), (AtlasRegion{}));
    EXPECT_EQ(a.modified(), 1u) << "reserving writes no pixels";
}

TEST(Atlas, KeepsTheBorderFree) {
    Atlas a = fresh();
    EXPECT_EQ(*a.reserve(510, 510), (AtlasRegion{1, 1, 510, 510}));
    Atlas b = fresh();
    EXPECT_EQ(b.reserve(511, 1).error(), FontError::AtlasFull);
    EXPECT_EQ(b.nodes(), (std::vector<AtlasNode>{{1, 1, 510}})) << "unchanged";
}

TEST(Atlas, PrefersTheNarrowerNodeOnEqualBottoms) {
    Atlas a = fresh();
    ASSERT_TRUE(a.reserve(390, 4));  // {1,5,390} {391,1,120}
    ASSERT_TRUE(a.reserve(20, 9));   // {1,5,390} {391,10,20} {411,1,100}
    ASSERT_TRUE(a.reserve(100, 4));  // {1,5,390} {391,10,20} {411,5,100}
    ASSERT_EQ(a.nodes(), (std::vector<AtlasNode>{{1, 5, 390}, {391, 10, 20}, {411, 5, 100}}));
    // At x 1 and at x 411 the region would end at the same height, 5 + 10 = 15, so the width
    // decides: 100 against 390.
    EXPECT_EQ(a.reserve(10, 10)->x, 411u);
}

TEST(Atlas, GrowsKeepingPixelsWhereTheyAre) {
    Atlas a = fresh();
    const AtlasRegion r = *a.reserve(2, 2);
    a.writeRegion(r, std::vector<std::uint8_t>{1, 2, 3, 4});
    const std::uint64_t before = a.modified();
    ASSERT_TRUE(a.grow(1024));
    EXPECT_EQ(a.size(), 1024u);
    EXPECT_EQ(a.modified(), before + 2);
    EXPECT_EQ(a.resized(), 1u);
    // The added node starts at the old border column, 511, and 511 + 512 = 1023 leaves the new
    // last column free.
    EXPECT_EQ(a.nodes().back(), (AtlasNode{511, 1, 512}));
    EXPECT_EQ(a.data()[1 * 1024 + 1], 1);
    EXPECT_EQ(a.data()[2 * 1024 + 2], 4);
    // A size whose bytes would not fit in 32 bits is refused, the atlas unchanged.
    Atlas color = fresh(512, AtlasFormat::bgra);
    // 32768 × 32768 × 4 bytes is exactly 2^32, one more than 32 bits can hold.
    EXPECT_EQ(color.grow(32768).error(), FontError::OutOfMemory);
    EXPECT_EQ(color.size(), 512u);
}

TEST(Atlas, ResetForgetsEveryRegion) {
    Atlas a = fresh(64);
    // Ends only when reserve fails for lack of room, so the reset below starts from a full atlas.
    while (a.reserve(10, 10)) {}
    const std::uint64_t before = a.modified();
    a.reset();
    EXPECT_EQ(a.resets(), 1u);
    EXPECT_GT(a.modified(), before);
    EXPECT_EQ(a.nodes(), (std::vector<AtlasNode>{{1, 1, 62}}));
    EXPECT_TRUE(a.reserve(10, 10));
}

}  // namespace
}  // namespace quorrel::font
