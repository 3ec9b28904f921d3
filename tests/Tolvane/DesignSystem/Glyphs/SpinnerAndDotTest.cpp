/*
 * Covers the spinner and the status dot, first as pure functions of time and style, then as
 * widgets. The widget tests pause the animation and set its time by hand, so opacity and rotation
 * can be compared with exact moments instead of a running clock. Reduced motion decides whether a
 * spinner turns or breathes, and the tests change it between one show and the next.
 */
#include <QPainterPathStroker>
#include <cmath>
#include <numbers>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {
class SpinnerTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Set after the base fixture has run, so that nothing there can override it; these tests
        // need animations that take time.
        Motion::setInstant(false);
    }
    void TearDown() override {
        // Reduced motion is process-wide and one test turns it on, so it is cleared here or it
        // would reach later tests.
        Motion::setReduceMotion(false);
        ControlsTest::TearDown();
    }
};
}  // namespace

TEST_F(SpinnerTest, ArcIsTrimmedFromThreeOClockClockwise) {
    const QRectF frame(0, 0, 20, 20);
    for (auto [dashed, fraction] : {std::pair{false, 0.28}, std::pair{true, 0.55}}) {
        const QPainterPath arc = spinnerPath(frame, dashed);
        // The circumference is pi * 20, about 62.8, so the arcs are about 17.6 long, or 34.6 when
        // dashed.
        EXPECT_NEAR(arc.length(), fraction * std::numbers::pi * 20, 0.1);
        EXPECT_NEAR(arc.elementAt(0).x, 20, 1e-9);
        EXPECT_NEAR(arc.elementAt(0).y, 10, 1e-9);
        // Clockwise on screen: the arc heads down from 3 o'clock.
        EXPECT_GT(arc.pointAtPercent(0.1).y(), 10);
    }
    const QPen solid = spinnerPen(Qt::red, false), dashed = spinnerPen(Qt::red, true);
    EXPECT_DOUBLE_EQ(solid.widthF(), 1.5);
    EXPECT_EQ(solid.capStyle(), Qt::RoundCap);
    EXPECT_EQ(solid.style(), Qt::SolidLine);
    ASSERT_EQ(dashed.dashPattern().size(), 2);
    // Qt counts dash lengths in pen widths, so they are multiplied by 1.5 to get 2 px on and 3 px
    // off.
    EXPECT_DOUBLE_EQ(dashed.dashPattern()[0] * 1.5, 2);
    EXPECT_DOUBLE_EQ(dashed.dashPattern()[1] * 1.5, 3);
}

TEST_F(SpinnerTest, TurnsEveryTwelveTenthsOrBreathesWithReducedMotion) {
    EXPECT_NEAR(spinnerLook(0.3, false).rotation, 90, 1e-9);
    // A full turn wraps back to 0 rather than reporting 360.
    EXPECT_NEAR(spinnerLook(1.2, false).rotation, 0, 1e-9);
    EXPECT_DOUBLE_EQ(spinnerLook(0.7, false).opacity, 1);
    // One breath lasts 1.6 s: up from 0.5 to 1 at 0.8 s, then down again.
    for (auto [t, opacity] : {std::pair{0.0, 0.5}, {0.4, 0.75}, {0.8, 1.0}, {1.6, 0.5}}) {
        EXPECT_DOUBLE_EQ(spinnerLook(t, true).rotation, 0);
        EXPECT_NEAR(spinnerLook(t, true).opacity, opacity, 1e-9) << t;
    }
}

TEST_F(SpinnerTest, KeepsTheMotionItStartedWith) {
    TSpinner turning(14, P::TokenName::accent);
    turning.show();
    EXPECT_TRUE(turning.turning());
    EXPECT_FALSE(turning.pulsing());
    turning.motion().pause();
    turning.motion().setCurrentTime(600);
    EXPECT_NEAR(turning.look().rotation, 180, 1e-6);
    // The setting changes after the first show; hiding and showing again must not switch this
    // spinner over.
    Motion::setReduceMotion(true);
    turning.hide();
    turning.show();
    EXPECT_TRUE(turning.turning());
    EXPECT_FALSE(turning.pulsing());

    // Reduced motion is already on when this one is first shown, so it breathes.
    TSpinner breathing(14, P::TokenName::accent, true);
    breathing.show();
    EXPECT_TRUE(breathing.pulsing());
    EXPECT_FALSE(breathing.turning());
    breathing.motion().pause();
    breathing.motion().setCurrentTime(800);
    EXPECT_DOUBLE_EQ(breathing.look().rotation, 0);
    EXPECT_NEAR(breathing.look().opacity, 1.0, 1e-6);
    EXPECT_EQ(breathing.accessibleName(), "Working");
    EXPECT_EQ(breathing.sizeHint(), QSize(14, 14));
}

TEST_F(SpinnerTest, DotBreathesOnlyWhenAskedTo) {
    TDot still(P::TokenName::okDot, 6);
    still.show();
    EXPECT_FALSE(still.dim());
    EXPECT_EQ(still.motion().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(still.opacity(), 1);

    TDot pulsing(P::TokenName::okDot, 6, true);
    pulsing.show();
    EXPECT_TRUE(pulsing.dim());
    pulsing.motion().pause();
    // The dot starts at full opacity and is faintest at 800 ms; 1599 is the last moment before the
    // 1600 ms cycle ends.
    for (auto [ms, opacity] : {std::pair{800, 0.5}, {400, 0.75}, {1599, 1.0}}) {
        pulsing.motion().setCurrentTime(ms);
        EXPECT_NEAR(pulsing.opacity(), opacity, 0.01) << ms;
    }
}

TEST_F(SpinnerTest, RenderedDotIsACircleOfItsColour) {
    TDot dot(QColor(10, 200, 10), 10);
    dot.resize(10, 10);
    const QImage img = grabbed(dot);
    EXPECT_COLOR(img.pixelColor(5, 5), QColor(10, 200, 10));
    EXPECT_FALSE(near(img.pixelColor(0, 0), QColor(10, 200, 10)));
}

}  // namespace tolvane
