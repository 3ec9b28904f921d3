/*
 * Checks the paths that glyphPath() builds against fractions of a box written out by hand, then
 * the GlyphView widget that strokes them. Straight-line glyphs are compared point by point, while
 * curved ones are flattened with toSubpathPolygons() and judged by bounding box, radius and angle.
 * Boxes that are not square show whether a measure follows the width, the height or each axis on
 * its own. The view tests read the size at several zoom levels and sample single pixels of a
 * rendered image.
 */
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {

class GlyphTest : public ControlsTest {};

// Drops the element types and would list the control points of a curve as if they lay on it, so it
// suits paths made of straight lines.
std::vector<QPointF> points(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

// The tolerance absorbs binary rounding: a product such as 0.38 * 2 is not exact in a double.
void expectNear(const QPointF& a, const QPointF& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

}  // namespace

TEST_F(GlyphTest, RawValuesAreTheCaseNamesInTableOrder) {
    const char* names[] = {"chevronRight", "chevronDown", "chevronLeft", "close",    "more",      "search", "plus",
                           "minus",        "check",       "arrowRight",  "arrowUp",  "arrowDown", "info",   "refresh",
                           "folder",       "file",        "sidebar",     "external", "clock"};
    // This has to stop the test on a mismatch, because the loop below indexes names by the size of
    // allGlyphs.
    ASSERT_EQ(allGlyphs.size(), std::size(names));
    for (size_t i = 0; i < allGlyphs.size(); ++i) {
        EXPECT_EQ(rawValue(allGlyphs[i]), names[i]);
        EXPECT_EQ(glyphFromRaw(names[i]), allGlyphs[i]);
    }
    // Names are matched with their case, and an unknown one gives an empty optional instead of a
    // default glyph.
    EXPECT_FALSE(glyphFromRaw("Close").has_value());
}

// Points scale on each axis: a 2 x 3 box at (10, 20).
TEST_F(GlyphTest, PolylinesFollowTheTableOnEachAxis) {
    const QRectF r(10, 20, 2, 3);
    struct Case {
        Glyph glyph;
        std::vector<std::pair<QPainterPath::ElementType, QPointF>> elements;
    };
    // Turns table fractions into box coordinates: at(0.38, 0.25) is (10 + 0.76, 20 + 0.75) =
    // (10.76, 20.75).
    const auto at = [&](double x, double y) { return QPointF(10 + 2 * x, 20 + 3 * y); };
    // The minus is given in plain coordinates, so one case does not depend on the helper. The
    // second move in `close` keeps its two strokes apart, and `folder` ends with a line back to
    // its first point.
    const Case cases[] = {
        {Glyph::minus, {{QPainterPath::MoveToElement, {10.4, 21.5}}, {QPainterPath::LineToElement, {11.6, 21.5}}}},
        {Glyph::chevronRight,
         {{QPainterPath::MoveToElement, at(0.38, 0.25)},
          {QPainterPath::LineToElement, at(0.63, 0.5)},
          {QPainterPath::LineToElement, at(0.38, 0.75)}}},
        {Glyph::check,
         {{QPainterPath::MoveToElement, at(0.22, 0.52)},
          {QPainterPath::LineToElement, at(0.42, 0.72)},
          {QPainterPath::LineToElement, at(0.78, 0.3)}}},
        {Glyph::close,
         {{QPainterPath::MoveToElement, at(0.25, 0.25)},
          {QPainterPath::LineToElement, at(0.75, 0.75)},
          {QPainterPath::MoveToElement, at(0.75, 0.25)},
          {QPainterPath::LineToElement, at(0.25, 0.75)}}},
        {Glyph::folder,
         {{QPainterPath::MoveToElement, at(0.12, 0.3)},
          {QPainterPath::LineToElement, at(0.12, 0.8)},
          {QPainterPath::LineToElement, at(0.88, 0.8)},
          {QPainterPath::LineToElement, at(0.88, 0.38)},
          {QPainterPath::LineToElement, at(0.5, 0.38)},
          {QPainterPath::LineToElement, at(0.42, 0.24)},
          {QPainterPath::LineToElement, at(0.16, 0.24)},
          {QPainterPath::LineToElement, at(0.12, 0.3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.glyph)));
        const QPainterPath path = glyphPath(c.glyph, r);
        // Equal counts are required before the loop, which reads the path at every expected index.
        ASSERT_EQ(path.elementCount(), static_cast<int>(c.elements.size()));
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(path.elementAt(static_cast<int>(i)).type, c.elements[i].first);
            expectNear(points(path)[i], c.elements[i].second);
        }
    }
}

TEST_F(GlyphTest, EllipsesSitWhereTheTableSays) {
    const QRectF square(0, 0, 100, 100);
    // The three dots of `more`, the dot of `info` and the clock face.
    const QPainterPath more = glyphPath(Glyph::more, square);
    // Each subpath becomes one polygon, so the count of polygons is the count of dots.
    const auto dots = more.toSubpathPolygons();
    ASSERT_EQ(dots.size(), 3);
    const double centres[] = {22, 50, 78};
    for (int i = 0; i < 3; ++i) {
        expectNear(dots[i].boundingRect().center(), QPointF(centres[i], 50));
        EXPECT_NEAR(dots[i].boundingRect().width(), 12, 1e-9);
    }
    const auto info = glyphPath(Glyph::info, square).toSubpathPolygons();
    ASSERT_EQ(info.size(), 3);
    // In a box of side 100 the fractions read as percentages: the ring is inset by 8 on every
    // side, which leaves 100 - 2 * 8 = 84.
    EXPECT_EQ(info[0].boundingRect(), QRectF(8, 8, 84, 84));
    expectNear(info[2].boundingRect().center(), QPointF(50, 30));
    EXPECT_EQ(glyphPath(Glyph::clock, square).toSubpathPolygons()[0].boundingRect(), QRectF(10, 10, 80, 80));
}

TEST_F(GlyphTest, RefreshArcRunsThroughTheBottomWithTheGapAtTheTop) {
    for (const QRectF r : {QRectF(10, 20, 2, 3), QRectF(0, 0, 100, 100)}) {
        const QPainterPath path = glyphPath(Glyph::refresh, r);
        const auto subpaths = path.toSubpathPolygons();
        ASSERT_EQ(subpaths.size(), 2);
        const QPointF c = r.center();
        // The radius comes from the width on both axes, so the arc stays a circle in the 2 x 3
        // box; taken from the height it would be 0.96.
        const double radius = 0.32 * r.width();  // 0.64 in the 2 x 3 box
        const QPolygonF& arc = subpaths[0];
        // Screen y grows downwards, so angles grow clockwise from 3 o'clock. atan2 answers between
        // -180 and 180, which turns 330 degrees into -30 and 250 into -110.
        auto angle = [&](QPointF p) { return std::atan2(p.y() - c.y(), p.x() - c.x()) * 180 / std::numbers::pi; };
        double lowest = -1e9;
        for (const QPointF& p : arc) {
            // The arc is a polygon flattened from curves that only approximate a circle, hence a
            // tolerance of one percent.
            EXPECT_NEAR(std::hypot(p.x() - c.x(), p.y() - c.y()), radius, radius * 0.01);
            lowest = std::max(lowest, p.y());
            // Nothing of the arc lies in the gap, strictly between 250 and 330 degrees.
            const double a = angle(p);
            // The bounds sit half a degree inside the gap, so the two end points of the arc do not
            // count as lying in it.
            EXPECT_FALSE(a < -30.5 && a > -109.5) << a;
        }
        EXPECT_NEAR(angle(arc.front()), -30, 0.05);
        EXPECT_NEAR(angle(arc.back()), -110, 0.05);  // 250 degrees
        // The lowest point on screen has the largest y. Reaching centre plus radius proves that
        // the arc takes the long way through the bottom.
        EXPECT_NEAR(lowest, c.y() + radius, radius * 0.01);
        // The arrowhead is its own subpath with its middle point at the arc's start.
        expectNear(subpaths[1][1], QPointF(r.left() + 0.78 * r.width(), r.top() + 0.32 * r.height()));
        // Just x is compared, since the arc follows the width and the arrowhead each axis. In the
        // 2 x 3 box the x values are about 11.554 and 11.56, but the y values 21.18 and 20.96.
        EXPECT_NEAR(subpaths[1][1].x(), arc.front().x(), 0.01 * r.width());
    }
}

TEST_F(GlyphTest, SidebarCornersFollowTheWidthAlone) {
    const auto frame = [](double height) {
        return glyphPath(Glyph::sidebar, QRectF(10, 20, 2, height)).toSubpathPolygons()[0];
    };
    // Both boxes are 2 wide, so a corner that depended on the height would move the first point of
    // the taller frame.
    const QPolygonF shortBox = frame(3), tallBox = frame(30);
    // The frame's first point lies past the corner, which is as large in both boxes.
    EXPECT_NEAR(shortBox.front().x(), tallBox.front().x(), 1e-9);
    EXPECT_GT(shortBox.front().x(), 10.24);
    // The frame starts at 0.12 of the width and 0.2 of the height: 10 + 0.24, 20 + 0.6, with a
    // size of 0.76 * 2 by 0.6 * 3.
    EXPECT_EQ(shortBox.boundingRect(), QRectF(10.24, 20.6, 1.52, 1.8));
}

TEST_F(GlyphTest, MirroredGlyphsMirrorEachOther) {
    const QRectF square(0, 0, 1, 1);
    const auto left = points(glyphPath(Glyph::chevronLeft, square));
    const auto right = points(glyphPath(Glyph::chevronRight, square));
    ASSERT_EQ(left.size(), right.size());
    // In the unit box a mirror image is x to 1 - x. The points are paired by index, so both glyphs
    // must also be drawn in the same order.
    for (size_t i = 0; i < left.size(); ++i) expectNear(left[i], QPointF(1 - right[i].x(), right[i].y()));
    const auto up = points(glyphPath(Glyph::arrowUp, square));
    const auto down = points(glyphPath(Glyph::arrowDown, square));
    ASSERT_EQ(up.size(), down.size());
    for (size_t i = 0; i < up.size(); ++i) expectNear(up[i], QPointF(down[i].x(), 1 - down[i].y()));
}

TEST_F(GlyphTest, ViewSideFollowsTheZoomButNotItsLineWidth) {
    GlyphView sm(Glyph::plus, GlyphSize::sm, P::TokenName::text, 1.5);
    GlyphView md(Glyph::plus, GlyphSize::md, P::TokenName::text, 1.5);
    EXPECT_DOUBLE_EQ(sm.side(), 12);
    ZoomState::shared().set(4);
    // 16 * 1.4 = 22.4; the side keeps the fraction, while the size hint is whole pixels and gives
    // 22.
    EXPECT_DOUBLE_EQ(md.side(), 22.4);
    EXPECT_EQ(md.sizeHint(), QSize(22, 22));
    EXPECT_DOUBLE_EQ(md.lineWidth(), 1.5);
    ZoomState::shared().set(-2);
    EXPECT_DOUBLE_EQ(sm.side(), 9.6);
    // Levels outside the range are clamped: 9 counts as 4, and -7 gives the same 12 * 0.8 = 9.6 as
    // -2.
    EXPECT_DOUBLE_EQ(glyphSide(GlyphSize::sm, 9), glyphSide(GlyphSize::sm, 4));
    EXPECT_DOUBLE_EQ(glyphSide(GlyphSize::sm, -7), 9.6);
}

TEST_F(GlyphTest, ViewStrokesInItsColourAndFillsNothing) {
    const QColor ink(200, 30, 30);
    GlyphView v(Glyph::close, GlyphSize::md, ink, 2);
    v.resize(v.sizeHint());
    const QImage img = grabbed(v);
    EXPECT_COLOR(img.pixelColor(8, 8), ink);  // the crossing of the two strokes
    // The strokes span 4 to 12 of the 16 px square, so this point above them must keep the
    // background.
    EXPECT_FALSE(near(img.pixelColor(8, 2), ink));
    // Mouse events pass through to the widget underneath, so a glyph placed on a control does not
    // swallow its clicks.
    EXPECT_TRUE(v.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace tolvane
