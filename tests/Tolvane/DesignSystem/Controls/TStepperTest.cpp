/*
 * Checks TStepper, a value between a minus and a plus button, and TFormRow, which puts a caption
 * above its content. The stepper takes label, value, minimum, maximum and step, and an optional
 * format function turns the value into text. A button press clamps its result, reports it through
 * valueChanged and updates which buttons are enabled, while setValue() takes the owner's value as
 * it is.
 */
#include <QLabel>
#include <QLayout>
#include <cmath>
#include <limits>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TText.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {
class TStepperTest : public ControlsTest {};
}  // namespace

TEST_F(TStepperTest, ButtonsClampTheirResultsAndDisableAtTheBounds) {
    TStepper top(std::nullopt, 8, 1, 8, 1);
    EXPECT_FALSE(top.plusButton()->isEnabled());
    top.minusButton()->accessiblePress();
    EXPECT_EQ(top.value(), 7);
    EXPECT_TRUE(top.plusButton()->isEnabled());

    TStepper s(std::nullopt, 9, 0, 10, 3);
    double reported = -1;
    QObject::connect(&s, &TStepper::valueChanged, [&](double v) { reported = v; });
    s.plusButton()->accessiblePress();
    // The step overshoots, 9 + 3 = 12, so the result stops at the maximum of 10. Downwards from 1,
    // 1 - 3 = -2 stops at 0.
    EXPECT_EQ(s.value(), 10);
    EXPECT_EQ(reported, 10);
    EXPECT_FALSE(s.plusButton()->isEnabled());
    s.setValue(1);
    s.minusButton()->accessiblePress();
    EXPECT_EQ(s.value(), 0);
    EXPECT_FALSE(s.minusButton()->isEnabled());

    s.setValue(12);  // the owner's value outside the range is shown unchanged
    EXPECT_EQ(s.valueText()->text(), "12");
    EXPECT_FALSE(s.plusButton()->isEnabled());
    // The step starts from the value shown, not from the nearest bound: 12 - 3 = 9, where clamping
    // first would give 7.
    s.minusButton()->accessiblePress();
    EXPECT_EQ(s.value(), 9);
    EXPECT_EQ(s.minusButton()->toolTip(), "Smaller");
    EXPECT_EQ(s.plusButton()->toolTip(), "Bigger");
}

TEST_F(TStepperTest, DefaultFormatTruncatesAndSurvivesValuesWithoutAWholeNumber) {
    EXPECT_EQ(TStepper::defaultFormat(2.9), "2");
    EXPECT_EQ(TStepper::defaultFormat(-2.9), "-2");
    EXPECT_EQ(TStepper::defaultFormat(7.0), "7");
    // Truncation goes towards zero, and the sign must not survive as "-0".
    EXPECT_EQ(TStepper::defaultFormat(-0.5), "0");
    // No whole-number form: written as the number, never converted.
    EXPECT_EQ(TStepper::defaultFormat(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(TStepper::defaultFormat(std::nan("")), "nan");
    // A signed 64-bit integer ends near 9.22e18, so 9.3e18 does not fit. Converting such a double,
    // an infinity or a NaN to an integer is undefined in C++.
    EXPECT_EQ(TStepper::defaultFormat(9.3e18), "9.3e+18");
    EXPECT_EQ(TStepper::defaultFormat(-9.3e18), "-9.3e+18");

    TStepper custom(QString("Interval"), 2.5, 0, 10, 0.5, [](double v) { return QString::number(v, 'f', 1) + " s"; });
    EXPECT_EQ(custom.valueText()->text(), "2.5 s");
}

TEST_F(TStepperTest, BoxFollowsTheZoom) {
    TStepper s(std::nullopt, 1, 0, 5, 1);
    EXPECT_EQ(s.box()->height(), 28);
    ZoomState::shared().set(4);
    // At a scale of 1.4 the height 28 becomes 39.2 and is rounded to 39, and the text's minimum
    // width goes from 40 to 56.
    EXPECT_EQ(s.box()->height(), 39);
    EXPECT_EQ(s.valueText()->minimumWidth(), 56);
    EXPECT_EQ(s.box()->layout()->contentsMargins().left(), 3);  // 2.8
}

TEST_F(TStepperTest, FormRowCaptionAboveFullWidthContent) {
    auto* content = new QLabel("narrow");
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TFormRow row("Mode", QString("Deletes the old session"), content);
    row.resize(400, 80);
    row.show();
    ASSERT_TRUE(row.caption()->infoButton());
    EXPECT_EQ(content->x(), 0);
    EXPECT_GT(content->y(), row.caption()->geometry().bottom());
    // Fixed content keeps its own width at the leading edge, while the plain widget below, free to
    // grow, fills all 400.
    EXPECT_EQ(content->width(), content->sizeHint().width());

    auto* wide = new QWidget;
    TFormRow spanning("Mode", std::nullopt, wide);
    spanning.resize(400, 80);
    spanning.show();
    EXPECT_EQ(wide->width(), 400);
}

}  // namespace tolvane
