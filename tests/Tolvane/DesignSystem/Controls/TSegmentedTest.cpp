/*
 * Checks TSegmented, a control that divides its width equally among labelled segments and draws a
 * pill behind the selected one. Clicks, arrows and digits all change the same selection(), and the
 * pill then moves to that segment's rectangle, at once or by animation. The tests compare
 * pillRect() with segmentRect() and read pixels for the fills. Most use the same three segments,
 * so fixed click positions can stand for known ids.
 */
#include <QFontMetricsF>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TSegmentedTest : public ControlsTest {};

// At a width of 300, x 20 falls in "a", 150 in "b" and 250 in "c".
std::vector<TSegment> three() { return {{"a", "Local"}, {"b", "Remote"}, {"c", "Both"}}; }

// Sends a key and says whether the control took it.

}  // namespace

TEST_F(TSegmentedTest, GeometryAndLook) {
    TSegmented seg(three(), "b");
    seg.resize(300, seg.sizeHint().height());
    EXPECT_EQ(seg.height(), 28);
    // An inset of 2 on each side leaves 296 of the 300, or about 98.67 for each segment, so the
    // second starts near 100.67. The height is 28 - 4 = 24.
    EXPECT_EQ(seg.segmentRect(1), QRectF(2 + 296.0 / 3, 2, 296.0 / 3, 24));
    EXPECT_EQ(seg.pillRect(), seg.segmentRect(1));
    const QImage img = grabbed(seg);
    EXPECT_COLOR(img.pixelColor(150, 5), tc(P::TokenName::pill));
    EXPECT_COLOR(img.pixelColor(20, 5), tc(inset));
    TSegmented small(three(), "a", TButtonSize::sm);
    EXPECT_EQ(small.sizeHint().height(), 24);
}

// Equal shares of the ideal width hold the widest label whole, however unequal the labels.
TEST_F(TSegmentedTest, IdealWidthFitsTheWidestLabelInEverySegment) {
    for (const auto& labels : {std::pair{"Claude Code", "Codex"}, std::pair{"One", "Two"}}) {
        TSegmented seg({{"a", labels.first}, {"b", labels.second}}, "a");
        seg.resize(seg.sizeHint());
        const QFontMetricsF fm(textStyle(labelStyle(TButtonSize::md)).font);
        for (const char* label : {labels.first, labels.second}) {
            // The first segment can stand for both, since the shares are equal. Of its width, 20
            // is set aside around the label and the rest must hold the text.
            EXPECT_GE(seg.segmentRect(0).width() - 20, fm.horizontalAdvance(QString::fromUtf8(label))) << label;
        }
    }
}

TEST_F(TSegmentedTest, ArrowsStepWithoutWrappingAndDigitsPickByPosition) {
    TSegmented seg(three(), "a");
    QVariant reported;
    QObject::connect(&seg, &TSegmented::selectionChanged, [&](const QVariant& v) { reported = v; });
    // The return value says whether the key was taken, not whether the selection changed. An arrow
    // at either end is still taken.
    EXPECT_TRUE(press(seg, Qt::Key_Left));  // at the start: consumed, nothing changes
    EXPECT_EQ(seg.selection(), "a");
    EXPECT_TRUE(press(seg, Qt::Key_Right));
    EXPECT_EQ(seg.selection(), "b");
    EXPECT_EQ(reported, "b");
    EXPECT_TRUE(press(seg, Qt::Key_2, "2"));
    EXPECT_TRUE(press(seg, Qt::Key_3, "3"));
    EXPECT_EQ(seg.selection(), "c");
    EXPECT_TRUE(press(seg, Qt::Key_Right));
    EXPECT_EQ(seg.selection(), "c");
    // Digits count from 1, so with three segments 0 and 4 match nothing and are refused.
    EXPECT_FALSE(press(seg, Qt::Key_0, "0"));
    EXPECT_FALSE(press(seg, Qt::Key_4, "4"));
    EXPECT_EQ(seg.selection(), "c");

    // A selection that matches no segment gives arrows no place to start from and leaves the pill
    // without a rectangle.
    TSegmented lost(three(), "zzz");
    EXPECT_FALSE(press(lost, Qt::Key_Right));
    EXPECT_TRUE(lost.pillRect().isNull());
    EXPECT_TRUE(press(lost, Qt::Key_1, "1"));  // digits still select
    EXPECT_EQ(lost.selection(), "a");

    // With no segments, even the first digit and the arrows are refused.
    TSegmented none({}, "a");
    EXPECT_FALSE(press(none, Qt::Key_1, "1"));
    EXPECT_FALSE(press(none, Qt::Key_Left));
}

TEST_F(TSegmentedTest, ClicksSelectAndDisabledControlsDoNotChange) {
    TSegmented seg(three(), "a");
    seg.resize(300, 28);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(250, 14));
    EXPECT_EQ(seg.selection(), "c");
    seg.setEnabled(false);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_EQ(seg.selection(), "c");
}

TEST_F(TSegmentedTest, PillSlidesUnlessMotionIsReduced) {
    Motion::setInstant(false);
    TSegmented seg(three(), "a");
    seg.resize(300, 28);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(250, 14));
    // The selection has changed already, but the pill is read before the event loop can finish the
    // slide. QTRY_COMPARE then runs the loop until the pill arrives.
    EXPECT_NE(seg.pillRect(), seg.segmentRect(2));  // on its way
    QTRY_COMPARE(seg.pillRect(), seg.segmentRect(2));

    Motion::setReduceMotion(true);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_EQ(seg.pillRect(), seg.segmentRect(0));
}

TEST_F(TSegmentedTest, HoverCapsuleOnlyOnUnselectedSegments) {
    TSegmented seg(three(), "a");
    seg.resize(300, 28);
    seg.show();
    QTest::mouseMove(&seg, QPoint(150, 14));
    EXPECT_EQ(seg.hoveredIndex(), 1);
    EXPECT_COLOR(grabbed(seg).pixelColor(150, 4), tc(P::TokenName::hover));
    QTest::mouseMove(&seg, QPoint(20, 14));
    // The pointer is at 20 and the sample at 50, both inside the selected first segment, where the
    // pill colour must win over hover.
    EXPECT_COLOR(grabbed(seg).pixelColor(50, 4), tc(P::TokenName::pill));
}

}  // namespace tolvane
