/*
 * Feeds rectangles into a FrameRegion and checks which ones it keeps, first as they join and then
 * as they are clipped to a frame. Both tests copy the region into a vector through rectsOf to
 * compare it whole. Rectangles are written left, top, right, bottom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "renderer/FrameDamage.h"

namespace quorrel {
namespace {

std::vector<FrameRect> rectsOf(const FrameRegion& region) { return {region.begin(), region.end()}; }

TEST(FrameRegion, ChangesFarApartStayApartAndTheRestJoinWhatTheyTouch) {
    struct Case {
        const char* name;
        std::vector<FrameRect> added;
        std::vector<FrameRect> want;
    };
    // Each want list must be in ascending order of top, since the result is sorted that way before
    // comparing. In the last case, joining the fifth to the rectangle at 200 grows its area from
    // 100 to 200, while joining it to the one at 300 would give 950.
    const Case cases[] = {
        {"empty rectangles add nothing", {{5, 5, 5, 9}, {}}, {}},
        {"a row at the top and the cursor at the bottom",
         {{0, 0, 100, 10}, {20, 90, 30, 100}},
         {{0, 0, 100, 10}, {20, 90, 30, 100}}},
        {"rows one under the other become one band", {{0, 0, 100, 10}, {0, 10, 100, 20}}, {{0, 0, 100, 20}}},
        {"a rectangle that grows into another takes it in",
         {{0, 0, 10, 10}, {0, 40, 10, 50}, {0, 5, 10, 42}},
         {{0, 0, 10, 50}}},
        {"a fifth goes into the one it grows least",
         {{0, 0, 10, 10}, {0, 100, 10, 110}, {0, 200, 10, 210}, {0, 300, 10, 310}, {0, 215, 10, 220}},
         {{0, 0, 10, 10}, {0, 100, 10, 110}, {0, 200, 10, 220}, {0, 300, 10, 310}}},
    };
    for (const Case& c : cases) {
        FrameRegion region;
        for (const FrameRect& r : c.added) region.add(r);
        std::vector<FrameRect> got = rectsOf(region);
        auto byTop = [](const FrameRect& a, const FrameRect& b) { return a.top < b.top; };
        std::sort(got.begin(), got.end(), byTop);
        EXPECT_EQ(got, c.want) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            for (std::size_t j = i + 1; j < got.size(); ++j)
                EXPECT_FALSE(got[i].touches(got[j])) << c.name << ": the rectangles overlap";
    }
}

TEST(FrameRegion, ClippingKeepsEachRectangleWithinTheFrame) {
    FrameRegion region;
    region.add({-5, -5, 10, 10});
    region.add({50, 90, 200, 120});
    region.add({300, 300, 400, 400});  // wholly outside
    const FrameRegion clipped = region.clipped(100, 100);
    // Compared unsorted, so clipping must also keep this order.
    EXPECT_EQ(rectsOf(clipped), (std::vector<FrameRect>{{0, 0, 10, 10}, {50, 90, 100, 100}}));
    // The bounds span the whole frame although the rectangles fill only 600 of its 10000 pixels,
    // so covers cannot be answered from the bounds.
    EXPECT_EQ(clipped.bounds(), (FrameRect{0, 0, 100, 100}));
    EXPECT_FALSE(clipped.covers(100, 100));
    EXPECT_EQ(clipped.area(), 100u + 500u);
}

}  // namespace
}  // namespace quorrel
