/*
 * Strokes small triangles, corners and lines with Rasterizer::strokeInside and reads single pixels
 * to pin down where the band lands: on the inner side of the outline, whichever way the path is
 * wound. The helpers build a path and options on the default heap resource, so a test supplies
 * just nodes and a width. The plain Rasterizer::stroke serves as the reference for width 0, and a
 * path that draws before it has a current point must fail and leave the surface blank.
 */
#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/Rasterizer.h"
#include "core/canvas/CanvasTestSupport.h"

namespace canvas_test {
namespace {

// The nodes are copied out of the initializer list, whose storage ends with the caller's full
// expression, so the returned path can outlive it.
CanvasPath pathOf(std::initializer_list<PathNode> nodes) {
    CanvasPath p(std::pmr::new_delete_resource());
    p.nodes.assign(nodes);
    return p;
}

StrokeOptions width(double w) {
    StrokeOptions o;
    o.lineWidth = w;
    return o;
}

Status strokeInside(CanvasSurface& s, const CanvasPath& p, double w) {
    return Rasterizer::strokeInside(std::pmr::new_delete_resource(), s, p, width(w));
}

TEST(InsetStroke, BandLiesInsideTheOutlineInEitherDirection) {
    for (bool reversed : {false, true}) {
        OwnedSurface s(12, 12, Pixel{0, PixelFormat::alpha8});
        const CanvasPath p = reversed ? pathOf({PathNode::moveTo(0, 0), PathNode::lineTo(0, 10),
                                                PathNode::lineTo(10, 0), PathNode::closePath()})
                                      : pathOf({PathNode::moveTo(0, 0), PathNode::lineTo(10, 0),
                                                PathNode::lineTo(0, 10), PathNode::closePath()});
        ASSERT_TRUE(strokeInside(*s, p, 2));
        // The legs' bands: rows 0-1 and columns 0-1 along the edges, nothing past the hypotenuse.
        EXPECT_EQ(alphaAt(*s, 4, 0), 255) << reversed;
        EXPECT_EQ(alphaAt(*s, 4, 1), 255) << reversed;
        EXPECT_EQ(alphaAt(*s, 0, 4), 255) << reversed;
        // Centre (3.5, 3.5) is 3 / √2 ≈ 2.12 from the hypotenuse x + y = 10, just past the width
        // of 2, while (4.5, 4.5) is 0.71 away and so inside the band.
        EXPECT_EQ(alphaAt(*s, 3, 3), 0) << "the middle stays open";
        EXPECT_EQ(alphaAt(*s, 4, 4), 255) << "the hypotenuse band";
        EXPECT_EQ(alphaAt(*s, 8, 8), 0) << "nothing outside the triangle";
        EXPECT_EQ(alphaAt(*s, 11, 0), 0);
    }
}

TEST(InsetStroke, ZeroWidthStrokesTheOutlineItself) {
    OwnedSurface inset(12, 12, Pixel{0, PixelFormat::alpha8}), plain(12, 12, Pixel{0, PixelFormat::alpha8});
    const CanvasPath p =
        pathOf({PathNode::moveTo(2, 2), PathNode::lineTo(6, 2), PathNode::lineTo(10, 2), PathNode::lineTo(10, 9)});
    ASSERT_TRUE(strokeInside(*inset, p, 0));
    ASSERT_TRUE(Rasterizer::stroke(std::pmr::new_delete_resource(), *plain,
                                   CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8}), p.nodes, width(0)));
    EXPECT_EQ(alphaArt(*inset), alphaArt(*plain));
}

TEST(InsetStroke, OpenPathMovesTowardsItsFirstCorner) {
    OwnedSurface s(12, 12, Pixel{0, PixelFormat::alpha8});
    // An L: right along the top, then down the right side; its inside is below-left.
    ASSERT_TRUE(
        strokeInside(*s, pathOf({PathNode::moveTo(0, 0), PathNode::lineTo(10, 0), PathNode::lineTo(10, 10)}), 2));
    EXPECT_EQ(alphaAt(*s, 4, 1), 255);
    // The right leg's band runs from x = 8 to 10, so column 9 is its outermost column.
    EXPECT_EQ(alphaAt(*s, 9, 5), 255);
    EXPECT_EQ(alphaAt(*s, 10, 5), 0) << "nothing right of the outline";
}

TEST(InsetStroke, LineWithoutAStartingPointFails) {
    OwnedSurface s(8, 8, Pixel{0, PixelFormat::alpha8});
    EXPECT_EQ(strokeInside(*s, pathOf({PathNode::lineTo(4, 4)}), 2).error(), CanvasError::InvalidState);
    EXPECT_EQ(alphaArt(*s).find('#'), std::string::npos);
    // Two moves, then a line: the line starts at the second point.
    ASSERT_TRUE(strokeInside(*s, pathOf({PathNode::moveTo(0, 7), PathNode::moveTo(0, 4), PathNode::lineTo(8, 4)}), 2));
    EXPECT_EQ(alphaAt(*s, 3, 4), 255);
    EXPECT_EQ(alphaAt(*s, 3, 7), 0);
}

}  // namespace
}  // namespace canvas_test
