// Hostile geometry costs bounded work: non-finite tolerances are refused, arcs
// of many turns and curves far larger than the surface stay cheap.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::alphaArt;
using canvas_test::heap;
using canvas_test::kInk;
using canvas_test::OwnedSurface;

namespace {

std::vector<PathNode> curvedSquare() {
    return {PathNode::moveTo(0, 0), PathNode::curveTo({3, 0}, {3, 3}, {3, 3}), PathNode::lineTo(0, 3),
            PathNode::closePath(), PathNode::moveTo(0, 0)};
}

// A circle of radius 1e9 device pixels whose leftmost point is (2, 2): on a
// small surface it is a vertical edge at x = 2.
std::vector<PathNode> hugeCircle() {
    OwnedSurface s(1, 1, Pixel{0, PixelFormat::alpha8});
    Canvas c(heap(), *s);
    c.path.transform = {1000, 0, 0, 1000, 2, 2};
    EXPECT_TRUE(Canvas::arc(c.sink(), c.path.transform, false, 1e6, 0, 1e6, 0, 2 * std::numbers::pi, 0));
    EXPECT_TRUE(c.closePath());
    std::vector<PathNode> nodes(c.path.nodes.begin(), c.path.nodes.end());
    c.deinit();
    return nodes;
}

}  // namespace

TEST(BoundedWork, NonFiniteTolerancesAreRefused) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    for (double t : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(t);
        FillOptions f;
        f.tolerance = t;
        EXPECT_EQ(Rasterizer::fill(heap(), *s, kInk, curvedSquare(), f).error(), CanvasError::InvalidGeometry);
        for (bool hairline : {false, true}) {
            StrokeOptions o;
            o.tolerance = t;
            o.hairline = hairline;
            EXPECT_EQ(Rasterizer::stroke(heap(), *s, kInk, curvedSquare(), o).error(), CanvasError::InvalidGeometry);
        }
        Canvas c(heap(), *s);
        EXPECT_EQ(Canvas::arc(c.sink(), c.path.transform, true, 1, 1, 1, 0, 1, t).error(),
                  CanvasError::InvalidGeometry);
        c.deinit();
        const FlattenSink sink{nullptr, [](void*, Point) -> Status { return {}; }};
        EXPECT_EQ(Bezier::flatten({0, 0}, {0, 9}, {9, 9}, {9, 0}, t, sink).error(), CanvasError::InvalidGeometry);
    }
    EXPECT_EQ(alphaArt(*s), "....\n....\n....\n....\n");
}

TEST(BoundedWork, ArcsOfManyTurnsHaveBoundedSegments) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    Canvas c(heap(), *s);
    const double end = 1e7 + 0.5;
    ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 0, 0, 100, 0, end, 1e-12));
    // At most 999 segments per half turn, over a handful of turns.
    EXPECT_LE(c.path.nodes.size(), 12u * 999u);
    const Point last = c.path.nodes.back().p[2];
    EXPECT_NEAR(last.x, 100 * std::cos(end), 1e-6);
    EXPECT_NEAR(last.y, 100 * std::sin(end), 1e-6);
    c.deinit();
}

TEST(BoundedWork, CurvesFarBeyondTheSurfaceAreClippedFirst) {
    const auto circle = hugeCircle();
    for (AntiAliasMode mode : {AntiAliasMode::none, AntiAliasMode::sparse}) {
        OwnedSurface filled(4, 4, Pixel{0, PixelFormat::alpha8});
        FillOptions f;
        f.antiAliasMode = mode;
        ASSERT_TRUE(Rasterizer::fill(heap(), *filled, kInk, circle, f));
        EXPECT_EQ(alphaArt(*filled), "..##\n..##\n..##\n..##\n");

        OwnedSurface stroked(4, 4, Pixel{0, PixelFormat::alpha8});
        StrokeOptions o;
        o.antiAliasMode = mode;
        ASSERT_TRUE(Rasterizer::stroke(heap(), *stroked, kInk, circle, o));
        EXPECT_EQ(alphaArt(*stroked), ".##.\n.##.\n.##.\n.##.\n");
    }
    // A curve wholly off the surface still closes the shape it bounds.
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    const std::vector<PathNode> bulge{PathNode::moveTo(2, -1e9), PathNode::lineTo(2, 1e9),
                                      PathNode::curveTo({-3e9, 1e9}, {-3e9, -1e9}, {2, -1e9}), PathNode::closePath(),
                                      PathNode::moveTo(2, -1e9)};
    ASSERT_TRUE(Rasterizer::fill(heap(), *s, kInk, bulge, FillOptions{}));
    EXPECT_EQ(alphaArt(*s), "##..\n##..\n##..\n##..\n");
}

TEST(BoundedWork, DashesFarOffTheSurfaceKeepTheirPhase) {
    // A line of 1.2e7 px crossing a 64x16 surface: the dashes seen are those of
    // the short line that starts a whole number of periods before the surface.
    const std::vector<double> dashes = {2};
    const std::vector<std::vector<PathNode>> paths = {
        {PathNode::moveTo(-6e6, 8), PathNode::lineTo(6e6, 8)},
        {PathNode::moveTo(-4, 8), PathNode::lineTo(68, 8)},
    };
    for (const bool hairline : {false, true}) {
        std::vector<std::string> arts;
        for (const auto& path : paths) {
            OwnedSurface s(64, 16, Pixel{0, PixelFormat::alpha8});
            StrokeOptions o;
            o.hairline = hairline;
            o.dashes = dashes;
            ASSERT_TRUE(Rasterizer::stroke(heap(), *s, kInk, path, o));
            arts.push_back(alphaArt(*s));
        }
        EXPECT_EQ(arts[0], arts[1]) << "hairline " << hairline;
        // A hairline dash covers both of its end pixels.
        EXPECT_NE(arts[0].find(hairline ? "###.###.###." : "##..##..##"), std::string::npos) << arts[0];
    }
}

TEST(BoundedWork, TinyDashesAndHugeArcsCostWhatTheSurfaceShows) {
    // Dashes far below a pixel are floored; the line still shows, as a dashed one would.
    const std::vector<double> tiny = {1e-6, 1e-6};
    OwnedSurface dashed(16, 4, Pixel{0, PixelFormat::alpha8});
    StrokeOptions o;
    o.antiAliasMode = AntiAliasMode::sparse;
    o.dashes = tiny;
    ASSERT_TRUE(Rasterizer::stroke(heap(), *dashed, kInk, {{PathNode::moveTo(1, 2), PathNode::lineTo(15, 2)}}, o));
    EXPECT_NE(alphaArt(*dashed).find_first_not_of(".\n"), std::string::npos);

    // Arcs of huge or infinite radius over many turns, solid and dashed: the stroke
    // ends, drawing what it can or refusing the geometry.
    for (const double radius : {1e300, double(INFINITY)}) {
        OwnedSurface s(8, 8, Pixel{0, PixelFormat::alpha8});
        Canvas c(heap(), *s);
        ASSERT_TRUE(c.moveTo(4, 4));
        (void)Canvas::arc(c.sink(), c.path.transform, false, 4, 4, radius, 0, 2e4, 0.1);
        std::vector<PathNode> nodes(c.path.nodes.begin(), c.path.nodes.end());
        c.deinit();
        for (const bool withDashes : {false, true}) {
            StrokeOptions so;
            const std::vector<double> pattern = {3, 1};
            if (withDashes) so.dashes = pattern;
            const auto r = Rasterizer::stroke(heap(), *s, kInk, nodes, so);
            if (!r) {
                EXPECT_EQ(r.error(), CanvasError::InvalidGeometry) << radius;
            }
        }
    }
}
