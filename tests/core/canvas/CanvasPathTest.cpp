/*
 * Pins down how drawing calls become path nodes and how curves become points. Calls go through
 * Canvas or straight to its path, and the recorded node list is then compared by kind and by
 * stored point. Arcs enter the same list through the canvas sink, while Bezier::flatten hands its
 * points to a callback. Each canvas is released with deinit() before the surface it draws on
 * leaves scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "canvas/Canvas.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::OwnedSurface;

namespace {

std::vector<PathNodeKind> kinds(const CanvasPath& p) {
    std::vector<PathNodeKind> k;
    for (const PathNode& n : p.nodes) k.push_back(n.kind);
    return k;
}

using K = PathNodeKind;

}  // namespace

TEST(CanvasPath, BuildingRules) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    Canvas c(std::pmr::new_delete_resource(), *s);
    EXPECT_EQ(c.curveTo(1, 1, 2, 2, 3, 3).error(), CanvasError::NoCurrentPoint);
    EXPECT_TRUE(c.path.nodes.empty());
    // Closing an empty path succeeds and records nothing, whereas a curve without a current point
    // is an error.
    ASSERT_TRUE(c.closePath());
    EXPECT_TRUE(c.path.nodes.empty());
    ASSERT_TRUE(c.moveTo(1, 1));
    ASSERT_TRUE(c.moveTo(1, 1));
    EXPECT_EQ(kinds(c.path), (std::vector{K::move_to}));
    ASSERT_TRUE(c.lineTo(3, 1));
    ASSERT_TRUE(c.lineTo(3, 3));
    ASSERT_TRUE(c.closePath());
    // closePath records two nodes, the close and a move_to back to the sub-path's start, so
    // drawing can go on from (1, 1).
    EXPECT_EQ(kinds(c.path), (std::vector{K::move_to, K::line_to, K::line_to, K::close_path, K::move_to}));
    ASSERT_TRUE(c.moveTo(1, 1));  // repeats the trailing move_to
    EXPECT_EQ(c.path.nodes.size(), 5u);
    c.deinit();

    Canvas t(std::pmr::new_delete_resource(), *s);
    // Nodes hold transformed points: (1, 1) moved by (2, 3) is stored as (3, 4), so the transform
    // has to be set before the call.
    t.path.transform = CanvasMatrix::translation(2, 3);
    ASSERT_TRUE(t.moveTo(1, 1));
    EXPECT_EQ(t.path.nodes[0].p[0], (Point{3, 4}));
    ASSERT_TRUE(t.lineTo(1e9, NAN));
    // Clamping comes before the transform. 1e9 and NaN both become 8388607, and the translation
    // then adds 2 and 3, so stored values may lie slightly beyond the clamp limit.
    EXPECT_EQ(t.path.nodes[1].p[0], (Point{8388607.0 + 2, 8388607.0 + 3}));
    ASSERT_TRUE(t.lineTo(-1e300, 0));
    EXPECT_EQ(t.path.nodes[2].p[0].x, -8388608.0 + 2);
    t.deinit();

    Canvas e(std::pmr::new_delete_resource(), *s);
    e.path.reserve(1);
    e.path.lineTo(5, 5);  // without a current point: a move
    EXPECT_EQ(kinds(e.path), (std::vector{K::move_to}));
    Status st;
    // The path already ends at (5, 5), so this line would have zero length and is dropped.
    Canvas::lineToUnlessRepeated(&e.path, nullptr, st, 5, 5);
    EXPECT_EQ(e.path.nodes.size(), 1u);
    e.deinit();
}

TEST(CanvasPath, ArcSegments) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    {
        Canvas c(std::pmr::new_delete_resource(), *s);
        ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 0, 0, 10, 0, 2 * std::numbers::pi, 0.1));
        // Two halves of two curves each; the second half's start repeats the current point.
        EXPECT_EQ(kinds(c.path), (std::vector{K::move_to, K::curve_to, K::curve_to, K::curve_to, K::curve_to}));
        // Curve ends lie on the circle.
        for (std::size_t i = 1; i < c.path.nodes.size(); ++i)
            EXPECT_NEAR(std::hypot(c.path.nodes[i].p[2].x, c.path.nodes[i].p[2].y), 10, 1e-9);
        // Node 2 ends the first half, at angle π, hence x = -10.
        EXPECT_NEAR(c.path.nodes[2].p[2].x, -10, 1e-9);
        c.deinit();
    }
    {
        Canvas c(std::pmr::new_delete_resource(), *s);
        // An empty sweep still sets the current point, which gives one move_to. The non-finite
        // angles below report success and leave the path as it was.
        ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 0, 0, 10, 1, 1, 0.1));
        EXPECT_EQ(c.path.nodes.size(), 1u);
        ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 0, 0, 10, NAN, 1, 0.1));
        ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 0, 0, 10, 0, INFINITY, 0.1));
        EXPECT_EQ(c.path.nodes.size(), 1u);
        c.deinit();
    }
    {
        // A negative sweep runs the other way; a larger radius needs more segments.
        Canvas c(std::pmr::new_delete_resource(), *s);
        ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, false, 0, 0, 1000, 0, -std::numbers::pi / 2, 0));
        ASSERT_GE(c.path.nodes.size(), 3u);
        EXPECT_NEAR(c.path.nodes.back().p[2].y, -1000, 1e-6);
        c.deinit();
    }
}

TEST(Bezier, FlattenDeliversPointsWithinTolerance) {
    std::vector<Point> got;
    // The callback captures nothing and gets its vector through ctx, which must stay alive for the
    // whole flatten call.
    auto collect = [](void* ctx, Point p) -> Status {
        static_cast<std::vector<Point>*>(ctx)->push_back(p);
        return {};
    };
    const FlattenSink sink{&got, collect};
    // Control points that coincide with the ends make a straight line, delivered as its end point
    // alone. The start is not delivered, as the caller already has it.
    ASSERT_TRUE(Bezier::flatten({0, 0}, {0, 0}, {5, 5}, {5, 5}, 0.1, sink));
    EXPECT_EQ(got, (std::vector<Point>{{5, 5}}));
    got.clear();
    ASSERT_TRUE(Bezier::flatten({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.05, sink));
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ(got.back(), (Point{10, 0}));
    // Every point lies on the curve's hull and the polyline is close to the curve's apex (y = 7.5).
    double top = 0;
    for (const Point& p : got) top = std::max(top, p.y);
    EXPECT_NEAR(top, 7.5, 0.1);
    // A failing sink stops at once.
    int calls = 0;
    auto failing = [](void* ctx, Point) -> Status {
        ++*static_cast<int*>(ctx);
        return fail(CanvasError::OutOfMemory);
    };
    EXPECT_EQ(Bezier::flatten({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.05, FlattenSink{&calls, failing}).error(),
              CanvasError::OutOfMemory);
    // One call proves that the error ended the walk at the first point instead of being reported
    // after the rest.
    EXPECT_EQ(calls, 1);
    // Non-finite control points end in bounded work.
    got.clear();
    ASSERT_TRUE(Bezier::flatten({0, 0}, {NAN, 1}, {INFINITY, 2}, {3, 3}, 0.001, sink));
    EXPECT_LE(got.size(), 1u << 21);
}
