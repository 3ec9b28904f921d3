/*
 * Strokes short node lists and compares the coverage with hand-drawn rows or with pixels chosen
 * where two outcomes differ, such as a miter and a bevel. The first test fixes which matrices,
 * node orders and widths are refused; the others cover joins, caps, dashes and the hairline mode,
 * which marks pixels along the line and has no width of its own to fill. Most go straight to
 * Rasterizer::stroke through strokeNodes, and one builds its path through a Canvas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "canvas/Canvas.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::alphaArt;
using canvas_test::alphaAt;
using canvas_test::heap;
using canvas_test::kInk;
using canvas_test::OwnedSurface;

namespace {

Status strokeNodes(CanvasSurface& s, const std::vector<PathNode>& nodes, StrokeOptions o) {
    return Rasterizer::stroke(heap(), s, kInk, nodes, o);
}

std::vector<PathNode> corner() {  // a right angle at (8, 2)
    return {PathNode::moveTo(1, 2), PathNode::lineTo(8, 2), PathNode::lineTo(8, 9)};
}

}  // namespace

TEST(Stroke, MatrixAndStateChecks) {
    OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
    StrokeOptions o;
    o.transform = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(strokeNodes(*s, corner(), o).error(), CanvasError::InvalidMatrix);
    // No entry is zero here, but the determinant is 1 · 4 - 2 · 2 = 0, so a test for zero entries
    // would not catch it.
    o.transform = {1, 2, 2, 4, 0, 0};
    EXPECT_EQ(strokeNodes(*s, corner(), o).error(), CanvasError::InvalidMatrix);
    o.transform = {NAN, 0, 0, 1, 0, 0};
    EXPECT_EQ(strokeNodes(*s, corner(), o).error(), CanvasError::InvalidMatrix);
    // A swap of the axes has a zero diagonal but determinant -1, so it can be inverted and must be
    // accepted.
    o.transform = {0, 1, 1, 0, 0, 0};
    EXPECT_TRUE(strokeNodes(*s, corner(), o));
    // The valid transform is restored so that the errors below come from the nodes and the width.
    o.transform = {};
    EXPECT_EQ(strokeNodes(*s, {PathNode::lineTo(1, 1)}, o).error(), CanvasError::InvalidState);
    // closePath leaves no current point for a lineTo, so a new subpath needs its own moveTo, as
    // the closed paths in the later tests have.
    EXPECT_EQ(
        strokeNodes(*s, {PathNode::moveTo(0, 0), PathNode::lineTo(2, 0), PathNode::closePath(), PathNode::lineTo(1, 1)},
                    o)
            .error(),
        CanvasError::InvalidState);
    o.lineWidth = INFINITY;
    EXPECT_EQ(strokeNodes(*s, corner(), o).error(), CanvasError::InvalidGeometry);
}

TEST(Stroke, ClosedRectangleLeavesItsInsideEmpty) {
    OwnedSurface s(10, 8, Pixel{0, PixelFormat::alpha8});
    StrokeOptions o;  // width 2, miter joins
    // The outline 2..8 by 2..6 grows by half the width each way: the outer edge is 1..9 by 1..7
    // and the hole 3..7 by 3..5, which is 4 by 2 pixels. Filled corner pixels show the miters.
    ASSERT_TRUE(strokeNodes(*s,
                            {PathNode::moveTo(2, 2), PathNode::lineTo(8, 2), PathNode::lineTo(8, 6),
                             PathNode::lineTo(2, 6), PathNode::closePath(), PathNode::moveTo(2, 2)},
                            o));
    EXPECT_EQ(alphaArt(*s),
              "..........\n"
              ".########.\n"
              ".########.\n"
              ".##....##.\n"
              ".##....##.\n"
              ".########.\n"
              ".########.\n"
              "..........\n");
}

TEST(Stroke, MiterLimitAndThinLines) {
    // Width 4: the 90° corner has a miter tip out to (10, 0) under limit 10, a bevel under 1.4.
    OwnedSurface a(12, 12, Pixel{0, PixelFormat::alpha8});
    StrokeOptions o;
    o.lineWidth = 4;
    ASSERT_TRUE(strokeNodes(*a, corner(), o));
    EXPECT_EQ(alphaAt(*a, 9, 0), 255);
    OwnedSurface b(12, 12, Pixel{0, PixelFormat::alpha8});
    // A right angle has a miter ratio of √2 ≈ 1.414, just over this limit. The bevel then runs
    // from (8, 0) to (10, 2), which cuts off the centre (9.5, 0.5) and keeps (8.5, 1.5).
    o.miterLimit = 1.4;
    ASSERT_TRUE(strokeNodes(*b, corner(), o));
    EXPECT_EQ(alphaAt(*b, 9, 0), 0);
    EXPECT_EQ(alphaAt(*b, 8, 1), 255);
    // Below width 2 a round join is drawn as a miter.
    OwnedSurface c(12, 12, Pixel{0, PixelFormat::alpha8});
    // Resetting also drops the miter limit of 1.4, which would otherwise turn this right angle
    // into a bevel. With the default limit the tip reaches (8.75, 1.25) and covers the centre of
    // pixel (8, 1).
    o = {};
    o.lineWidth = 1.5;
    o.lineJoin = LineJoin::round;
    ASSERT_TRUE(strokeNodes(*c, corner(), o));
    EXPECT_EQ(alphaAt(*c, 8, 1), 255);
}

TEST(Stroke, CapsAndDots) {
    // The butt row covers x 3 to 7; a square cap adds half the default width of 2 at both ends,
    // giving 2 to 8.
    const std::vector<PathNode> dash = {PathNode::moveTo(3, 3), PathNode::lineTo(7, 3)};
    const struct {
        LineCap cap;
        const char* row3;
    } cases[] = {
        {LineCap::butt, "...####...."},
        {LineCap::square, "..######..."},
    };
    for (const auto& c : cases) {
        OwnedSurface s(11, 6, Pixel{0, PixelFormat::alpha8});
        StrokeOptions o;
        o.lineCap = c.cap;
        ASSERT_TRUE(strokeNodes(*s, dash, o));
        // A row of the art is 11 characters and a newline, so row 3 starts at 3 · 12.
        EXPECT_EQ(alphaArt(*s).substr(3 * 12, 11), c.row3) << int(c.cap);
    }
    // A single closed point with a round cap is a dot; without the close nothing.
    StrokeOptions o;
    o.lineWidth = 6;
    o.lineCap = LineCap::round;
    o.antiAliasMode = AntiAliasMode::sparse;
    OwnedSurface dot(10, 10, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(strokeNodes(*dot, {PathNode::moveTo(5, 5), PathNode::closePath(), PathNode::moveTo(5, 5)}, o));
    EXPECT_EQ(alphaAt(*dot, 5, 5), 255);
    EXPECT_EQ(alphaAt(*dot, 0, 0), 0);
    OwnedSurface none(10, 10, Pixel{0, PixelFormat::alpha8});
    ASSERT_TRUE(strokeNodes(*none, {PathNode::moveTo(5, 5)}, o));
    EXPECT_EQ(alphaArt(*none).find('#'), std::string::npos);
}

TEST(Stroke, Dashes) {
    // Dashes [3, 2] along y = 2 from x 0: on 0..3, off 3..5, on 5..8, ...
    const std::vector<PathNode> line = {PathNode::moveTo(0, 2), PathNode::lineTo(16, 2)};
    // The period is 5, so an offset of -1 is the same phase as 4 and must give the same row.
    const std::vector<double> d32 = {3, 2};
    const struct {
        std::vector<double> dashes;
        double offset;
        const char* row;
    } cases[] = {
        {d32, 0, "###..###..###..#"},     {d32, 4, ".###..###..###.."},  // starts off with 1 left
        {d32, -1, ".###..###..###.."},                                   // a negative offset starts in the last dashes
        {{0}, 0, "################"},                                    // unusable patterns stroke solid
        {{-1, 2}, 0, "################"},
    };
    for (const auto& c : cases) {
        OwnedSurface s(16, 4, Pixel{0, PixelFormat::alpha8});
        StrokeOptions o;
        o.dashes = c.dashes;
        o.dashOffset = c.offset;
        ASSERT_TRUE(strokeNodes(*s, line, o));
        // The stride is 17 because each row of 16 ends in a newline.
        EXPECT_EQ(alphaArt(*s).substr(2 * 17, 16), c.row) << c.offset;
    }
    // Zero-length on dashes leave round dots with width ≥ 2 and nothing with butt caps.
    const std::vector<double> dots = {0, 4};
    for (LineCap cap : {LineCap::round, LineCap::butt}) {
        OwnedSurface s(16, 6, Pixel{0, PixelFormat::alpha8});
        StrokeOptions o;
        o.lineWidth = 3;
        o.lineCap = cap;
        o.dashes = dots;
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(2, 3), PathNode::lineTo(15, 3)}, o));
        // Dots sit at x = 2, 6, 10 and 14 with radius 1.5. The centre of pixel (4, 3) is 1.58 from
        // the dot at 6 and so stays empty.
        EXPECT_EQ(alphaAt(*s, 6, 3) > 0, cap == LineCap::round);
        EXPECT_EQ(alphaAt(*s, 4, 3), 0);
    }
}

TEST(Stroke, RoundJoinsLookRound) {
    OwnedSurface s(32, 32, Pixel{0, PixelFormat::alpha8});
    Canvas c(heap(), *s);
    c.antiAliasMode = AntiAliasMode::sparse;
    c.pattern = kInk;
    c.lineWidth = 5;
    c.lineJoin = LineJoin::round;
    c.lineCap = LineCap::round;
    ASSERT_TRUE(c.moveTo(5, 26));
    ASSERT_TRUE(c.lineTo(16, 5));
    ASSERT_TRUE(c.lineTo(27, 26));
    ASSERT_TRUE(Canvas::arc(c.sink(), c.path.transform, true, 16, 20, 6, 0, std::numbers::pi, 0.1));
    ASSERT_TRUE(c.stroke());
    // The checks below read the surface, which belongs to s, so the canvas can be released first.
    c.deinit();
    // The image is for looking at by eye; no check here reads it back.
    canvas_test::writeAlphaPng(*s, "/tmp/canvas_stroke.png");
    EXPECT_EQ(alphaAt(*s, 16, 5), 255);
    EXPECT_EQ(alphaAt(*s, 16, 14), 0);
    // The arc's lowest point (16, 26) lies inside the band; its centre stays empty.
    EXPECT_EQ(alphaAt(*s, 16, 25), 255);
    // With radius 6 and half width 2.5 the arc's band starts 3.5 from the centre, so this pixel
    // stays clear.
    EXPECT_EQ(alphaAt(*s, 16, 20), 0);
}

TEST(Hairline, PixelsOfLines) {
    StrokeOptions o;
    o.hairline = true;
    {
        OwnedSurface s(5, 3, Pixel{0, PixelFormat::alpha8});
        // Both end pixels are drawn, one pixel per column. The heights are 0, 0.5, 1, 1.5 and 2,
        // and the halves stay on the upper row, giving rows 0, 0, 1, 1, 2.
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(0, 0), PathNode::lineTo(4, 2)}, o));
        EXPECT_EQ(alphaArt(*s), "##...\n..##.\n....#\n");
    }
    {
        OwnedSurface s(10, 8, Pixel{0, PixelFormat::alpha8});
        // End points go to the nearest pixel, halves upwards: 2.4 becomes 2, 7.6 becomes 8 and y =
        // 5.5 becomes 6.
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(2.4, 5.5), PathNode::lineTo(7.6, 5.5)}, o));
        EXPECT_EQ(alphaArt(*s).substr(6 * 11, 10), "..#######.");
    }
    {
        OwnedSurface s(2, 4, Pixel{0, PixelFormat::alpha8});
        // Lines may start off the surface: the first is cut to rows 0 to 2, the second lies wholly
        // above and succeeds without drawing.
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(0, -3), PathNode::lineTo(0, 2)}, o));
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(1, -5), PathNode::lineTo(1, -1)}, o));
        EXPECT_EQ(alphaArt(*s), "#.\n#.\n#.\n..\n");
    }
    {
        OwnedSurface s(4, 4, Pixel{0, PixelFormat::alpha8});
        // A move followed by another move marks its point, while the last one marks nothing. This
        // differs from a wide stroke, where a lone point without a close also draws nothing but a
        // closed one can be a dot.
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(1, 1), PathNode::moveTo(3, 3)}, o));
        EXPECT_EQ(alphaArt(*s), "....\n.#..\n....\n....\n");
    }
    {
        // Dashes [2, 2] along a line of length 10: pieces 0..2, 4..6, 8..10.
        OwnedSurface s(11, 1, Pixel{0, PixelFormat::alpha8});
        const std::vector<double> d = {2, 2};
        StrokeOptions od = o;
        od.dashes = d;
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(0, 0), PathNode::lineTo(10, 0)}, od));
        // Dashes include both end pixels, so a length of 2 marks 3 pixels and a gap of 2 leaves
        // just one empty.
        EXPECT_EQ(alphaArt(*s), "###.###.###\n");
    }
    {
        // Anti-aliased 45° line: every pixel on the diagonal fully covered.
        OwnedSurface s(5, 5, Pixel{0, PixelFormat::alpha8});
        StrokeOptions oa = o;
        oa.antiAliasMode = AntiAliasMode::sparse;
        ASSERT_TRUE(strokeNodes(*s, {PathNode::moveTo(0, 0), PathNode::lineTo(4, 4)}, oa));
        EXPECT_EQ(alphaArt(*s), "#....\n.#...\n..#..\n...#.\n....#\n");
    }
}
