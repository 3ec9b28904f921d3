/*
 * Runs node lists through the rasterizer and reads the result back as text or single alpha values.
 * Most cases hand nodes straight to Rasterizer::fill through fillNodes, while the circle takes the
 * full route through Canvas. The same shapes go through the aliased, sparse and mask converters,
 * which must agree when edges lie on whole pixels. Other cases fix the errors for bad paths and
 * paint, the coverage values, and which pixels an operator may clear outside the shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "canvas/Canvas.h"
#include "canvas/Polygon.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::alphaArt;
using canvas_test::alphaAt;
using canvas_test::heap;
using canvas_test::kInk;
using canvas_test::OwnedSurface;

namespace {

// The defaults paint full ink, aliased, with non-zero winding and source-over, so a test names
// just what it varies.
Status fillNodes(CanvasSurface& s, std::vector<PathNode> nodes, AntiAliasMode mode = AntiAliasMode::none,
                 FillRule rule = FillRule::nonZero, CompositeOperator op = CompositeOperator::src_over,
                 const CanvasPattern& pattern = kInk) {
    FillOptions o;
    o.antiAliasMode = mode;
    o.fillRule = rule;
    o.op = op;
    return Rasterizer::fill(heap(), s, pattern, nodes, o);
}

// The list ends in the move_to that Canvas::closePath also records. The reverse form visits the
// same corners the other way round, which flips the sign of its winding.
std::vector<PathNode> rect(double x0, double y0, double x1, double y1, bool reverse = false) {
    if (reverse)
        return {PathNode::moveTo(x0, y0), PathNode::lineTo(x0, y1), PathNode::lineTo(x1, y1),
                PathNode::lineTo(x1, y0), PathNode::closePath(),    PathNode::moveTo(x0, y0)};
    return {PathNode::moveTo(x0, y0), PathNode::lineTo(x1, y0), PathNode::lineTo(x1, y1),
            PathNode::lineTo(x0, y1), PathNode::closePath(),    PathNode::moveTo(x0, y0)};
}

std::vector<PathNode> join(std::vector<PathNode> a, const std::vector<PathNode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Fill, NodeListChecks) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    const PathNode m = PathNode::moveTo(0, 0), l = PathNode::lineTo(3, 0), l2 = PathNode::lineTo(3, 3),
                   c = PathNode::closePath();
    // A move_to must lead to a closed sub-path, so a second move_to before any line fails even if
    // a close follows later. Moves after the last close are harmless, and a list that starts with
    // a line has no current point. An empty list is a successful no-op.
    const struct {
        std::vector<PathNode> nodes;
        std::optional<CanvasError> want;
    } cases[] = {
        {{}, std::nullopt},
        {{m}, CanvasError::PathNotClosed},
        {{m, m, l, l2, c}, CanvasError::PathNotClosed},
        {{m, l, l2}, CanvasError::PathNotClosed},
        {{m, l, l2, m, l, l2, c}, CanvasError::PathNotClosed},
        {{m, l, l2, c, m}, std::nullopt},
        {{m, l, l2, c, m, m}, std::nullopt},
        {{l, l2, c}, CanvasError::InvalidState},
    };
    for (const auto& tc : cases) {
        const Status r = fillNodes(*s, tc.nodes);
        if (tc.want) EXPECT_EQ(r.error(), *tc.want) << tc.nodes.size();
        else EXPECT_TRUE(r.has_value()) << tc.nodes.size();
    }
    // A closed two-point sub-path cancels out.
    OwnedSurface t(4, 4, Pixel{0, PixelFormat::alpha8});
    // The way back from (3, 3) runs over the same line in the opposite direction, so the two
    // windings add up to zero on each row.
    ASSERT_TRUE(fillNodes(*t, {PathNode::moveTo(0, 0), PathNode::lineTo(3, 3), PathNode::closePath()}));
    EXPECT_EQ(alphaArt(*t), "....\n....\n....\n....\n");
}

TEST(Fill, PaintMustBePremultiplied) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::abgr});
    const auto r = rect(0, 0, 2, 2);
    // Red 200 exceeds alpha 100, which premultiplied paint can't have.
    EXPECT_EQ(fillNodes(*s, r, AntiAliasMode::none, FillRule::nonZero, CompositeOperator::src_over,
                        CanvasPattern::opaque(Pixel{0x640000C8u, PixelFormat::abgr}))
                  .error(),
              CanvasError::PixelSourceNotPreMultiplied);
    // Red 200 with alpha 0 is accepted all the same, and so is the xbgr paint below, whose top
    // byte is no alpha.
    EXPECT_TRUE(fillNodes(*s, r, AntiAliasMode::none, FillRule::nonZero, CompositeOperator::src_over,
                          CanvasPattern::opaque(Pixel{0x000000C8u, PixelFormat::abgr})));
    EXPECT_TRUE(fillNodes(*s, r, AntiAliasMode::none, FillRule::nonZero, CompositeOperator::src_over,
                          CanvasPattern::opaque(Pixel{0x000000C8u, PixelFormat::xbgr})));
}

TEST(Fill, FillRulesOnNestedSquares) {
    const auto outer = rect(0, 0, 6, 6);
    const char* hole = "######\n#....#\n#....#\n#....#\n#....#\n######\n";
    const char* solid = "######\n######\n######\n######\n######\n######\n";
    // Inside the inner square two edges have been crossed, which even-odd counts as outside in
    // either direction. Non-zero adds the windings: 1 + 1 = 2 is filled, and 1 − 1 = 0 leaves the
    // hole.
    const struct {
        FillRule rule;
        bool reverse;
        const char* want;
    } cases[] = {
        {FillRule::evenOdd, false, hole},
        {FillRule::evenOdd, true, hole},
        {FillRule::nonZero, false, solid},
        {FillRule::nonZero, true, hole},
    };
    for (const auto& c : cases) {
        for (AntiAliasMode mode : {AntiAliasMode::none, AntiAliasMode::sparse, AntiAliasMode::mask}) {
            // Edges on whole pixels have no partial coverage, so one expected picture serves the
            // three modes.
            OwnedSurface s(6, 6, Pixel{0, PixelFormat::alpha8});
            ASSERT_TRUE(fillNodes(*s, join(outer, rect(1, 1, 5, 5, c.reverse)), mode, c.rule));
            EXPECT_EQ(alphaArt(*s), c.want) << int(c.rule) << c.reverse << int(mode);
        }
    }
}

TEST(Fill, AliasedSampleRowsAtPixelCentres) {
    // Edges ending at y = 3.5 cover row 3; edges starting at y = 3.5 begin on row 4.
    OwnedSurface a(3, 6, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(fillNodes(*a, rect(0, 1, 3, 3.5)));
    EXPECT_EQ(alphaArt(*a), "...\n###\n###\n###\n...\n...\n");
    // The first shape ended at y = 3.5 on row 3 and this one starts there on row 4, so shapes that
    // share an edge neither overlap nor leave a gap.
    OwnedSurface b(3, 6, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(fillNodes(*b, rect(0, 3.5, 3, 6)));
    EXPECT_EQ(alphaArt(*b), "...\n...\n...\n...\n###\n###\n");
}

TEST(Fill, InvisibleAndDegenerateGeometry) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    for (AntiAliasMode mode : {AntiAliasMode::none, AntiAliasMode::sparse, AntiAliasMode::mask}) {
        // This shape ends exactly at x = 0 and the next at y = 0, so they touch the surface
        // without covering a pixel.
        EXPECT_TRUE(fillNodes(*s, rect(-5, 0, 0, 3), mode));
        EXPECT_TRUE(fillNodes(*s, rect(0, -5, 3, 0), mode));
        EXPECT_TRUE(fillNodes(*s, rect(10, 10, 20, 20), mode));
        // Huge coordinates are scanned without overflow.
        EXPECT_TRUE(fillNodes(*s, rect(-1e15, -1e15, 2, 1e15), mode));
        // A NaN or infinite coordinate is an error, unlike shapes that are merely out of view,
        // which succeed and paint nothing.
        EXPECT_EQ(fillNodes(*s, rect(0, 0, NAN, 3), mode).error(), CanvasError::InvalidGeometry);
        EXPECT_EQ(fillNodes(*s, rect(0, 0, INFINITY, 3), mode).error(), CanvasError::InvalidGeometry);
    }
    // Of the shapes above, just the huge one reaches the surface. It covers x below 2 on each row,
    // and repeated full ink stays at 255.
    EXPECT_EQ(alphaArt(*s), "##..\n##..\n##..\n##..\n");
}

TEST(Fill, Alpha1SurfacesAreAlwaysAliased) {
    OwnedSurface s(4, 1, Pixel{0, PixelFormat::alpha1});
    // The requested sparse mode has no effect. Centres 0.5 and 1.5 lie between 0.4 and 2.4 and are
    // painted, while 2.5 is not.
    ASSERT_TRUE(fillNodes(*s, rect(0.4, 0, 2.4, 1), AntiAliasMode::sparse));
    EXPECT_EQ(alphaArt(*s), "##..\n");
}

TEST(Fill, SparseCoverage) {
    // Half a pixel covered horizontally: 8 of 16 samples, coverage 127.
    OwnedSurface s(4, 2, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(fillNodes(*s, rect(0.5, 0, 3, 2), AntiAliasMode::sparse));
    // Coverage is floor(samples·255/16), so 8 samples give 127 and not 128.
    EXPECT_EQ(alphaAt(*s, 0, 0), 127);
    EXPECT_EQ(alphaAt(*s, 1, 1), 255);
    EXPECT_EQ(alphaAt(*s, 3, 0), 0);
    // A quarter: 4 samples, coverage 63; the mask converter gives floor(4·255/16).
    OwnedSurface q(2, 2, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(fillNodes(*q, rect(0.5, 0.5, 2, 2), AntiAliasMode::sparse));
    EXPECT_EQ(alphaAt(*q, 0, 0), 63);
    // Pixel (1, 0) is covered over its full width but half its height, which is again 8 samples.
    EXPECT_EQ(alphaAt(*q, 1, 0), 127);
    OwnedSurface m(2, 2, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(fillNodes(*m, rect(0.5, 0.5, 2, 2), AntiAliasMode::mask));
    EXPECT_EQ(alphaAt(*m, 0, 0), 63);
    EXPECT_EQ(alphaAt(*m, 1, 1), 255);
    // Boxes wider than 255 and 65535 pixels.
    for (int w : {300, 70000}) {
        // These widths don't fit into 8 and 16 bits, so a span length or offset held in too small
        // a type would show here.
        OwnedSurface wide(w, 1, Pixel{0, PixelFormat::alpha8});
        ASSERT_TRUE(fillNodes(*wide, rect(0.25, 0, w - 0.5, 1), AntiAliasMode::sparse));
        // The left edge at 0.25 leaves 12 of 16 samples, floor(12·255/16) = 191, and the right
        // edge covers half of the last pixel, 127.
        EXPECT_EQ(alphaAt(*wide, 0, 0), 191);
        EXPECT_EQ(alphaAt(*wide, w / 2, 0), 255);
        EXPECT_EQ(alphaAt(*wide, w - 1, 0), 127);
    }
}

TEST(Fill, CircleLooksRound) {
    OwnedSurface s(24, 24, Pixel{0, PixelFormat::alpha8});
    Canvas c(heap(), *s);
    c.antiAliasMode = AntiAliasMode::sparse;
    c.pattern = kInk;
    // The arc goes through the sink because this call takes the centre, radius and angles together
    // with an explicit last argument of 0.1.
    ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 12, 12, 9, 0, 2 * std::numbers::pi, 0.1));
    // fill() needs a closed path, or the rasterizer answers PathNotClosed.
    ASSERT_TRUE(c.closePath());
    ASSERT_TRUE(c.fill());
    // The canvas can go now, as the pixels belong to the surface.
    c.deinit();
    // Written for viewing only; no check reads the file.
    canvas_test::writeAlphaPng(*s, "/tmp/canvas_circle.png");
    // Inside full, outside empty, the rim partial; symmetric about the centre.
    EXPECT_EQ(alphaAt(*s, 12, 12), 255);
    EXPECT_EQ(alphaAt(*s, 1, 1), 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The centre at 12 lies between pixels 11 and 12, so x mirrors to 23 − x. The
            // tolerance of 16 is about one sample, 255/16.
            ASSERT_NEAR(alphaAt(*s, x, y), alphaAt(*s, 23 - x, y), 16) << x << "," << y;
            // The centre lies on the diagonal, so swapping x and y must give the same picture.
            ASSERT_NEAR(alphaAt(*s, x, y), alphaAt(*s, y, x), 16) << x << "," << y;
        }
    int total = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) total += alphaAt(*s, x, y);
    // Summed coverage divided by 255 is the area in pixels, close to 81π ≈ 254.5 for radius 9.
    EXPECT_NEAR(total / 255.0, std::numbers::pi * 81, 4);
}

TEST(Fill, UnboundedOperatorsClearOutsideTheShape) {
    // src_in keeps the destination only where the shape is.
    for (AntiAliasMode mode : {AntiAliasMode::none, AntiAliasMode::mask}) {
        OwnedSurface s(5, 3, Pixel{200, PixelFormat::alpha8});
        // Within the shape src_in scales the destination by the ink's alpha of 255, so 200 stays
        // and prints as '+'. Outside, the source counts as transparent, so the result there is
        // zero.
        ASSERT_TRUE(fillNodes(*s, rect(1, 1, 3, 2), mode, FillRule::nonZero, CompositeOperator::src_in));
        EXPECT_EQ(alphaArt(*s), ".....\n.++..\n.....\n") << int(mode);
    }
    // Two spans on one row: both survive (the tail of the row is cleared once).
    OwnedSurface s(7, 1, Pixel{200, PixelFormat::alpha8});
    // The gap between the spans has to be cleared as well, but clearing to the end of the row
    // after the first span would wipe out the second.
    ASSERT_TRUE(fillNodes(*s, join(rect(1, 0, 2, 1), rect(4, 0, 6, 1)), AntiAliasMode::none, FillRule::nonZero,
                          CompositeOperator::src_in));
    EXPECT_EQ(alphaArt(*s), ".+..++.\n");
    // The sparse converter clears outside the box only.
    OwnedSurface sp(6, 3, Pixel{200, PixelFormat::alpha8});
    ASSERT_TRUE(
        fillNodes(*sp, {PathNode::moveTo(1, 1), PathNode::lineTo(4, 1), PathNode::lineTo(1, 3), PathNode::closePath()},
                  AntiAliasMode::sparse, FillRule::nonZero, CompositeOperator::src_in));
    // The box spans x 1 to 3 and y 1 to 2, so these three pixels lie to its left, to its right and
    // above it.
    EXPECT_EQ(alphaAt(*sp, 0, 1), 0);
    EXPECT_EQ(alphaAt(*sp, 5, 1), 0);
    EXPECT_EQ(alphaAt(*sp, 2, 0), 0);
    EXPECT_EQ(alphaAt(*sp, 3, 2), 200);  // inside the box, uncovered
}
