/*
 * Drives the TSwitch and TCheck rows the way a user or assistive tool would, by mouse, Space and
 * the accessible press action, and reads the result back through isOn() and the accessible value
 * text. Further tests check the drawn geometry, the animated switch-over and the info button. Zoom
 * and motion are process-wide settings, so these tests change them through ZoomState::shared() and
 * Motion rather than on a control.
 */
#include <QAccessible>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TSwitchTest : public ControlsTest {};

QString accessibleValue(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Value); }

}  // namespace

TEST_F(TSwitchTest, ClickAnywhereSpaceAndAccessibilityToggle) {
    TSwitch sw("Open at login", false);
    sw.resize(sw.sizeHint());
    int changes = 0;
    QObject::connect(&sw, &TSwitch::isOnChanged, [&](bool) { ++changes; });
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(sw.width() - 3, sw.height() / 2));  // on the label
    EXPECT_TRUE(sw.isOn());
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(30, sw.height() / 2));  // in the gap
    EXPECT_FALSE(sw.isOn());
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(accessibleValue(&sw), "on");
    QAccessible::queryAccessibleInterface(&sw)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(sw.isOn());
    EXPECT_EQ(accessibleValue(&sw), "off");
    // Two clicks, one Space and one accessible press make four changes, so each way in emits
    // isOnChanged exactly once.
    EXPECT_EQ(changes, 4);
}

TEST_F(TSwitchTest, DisabledRowsDoNotToggleButConsumeSpace) {
    TCheck check("Keep branch", true);
    check.setEnabled(false);
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    // The action interface is called directly and bypasses Qt's event delivery, so the disabled
    // row itself has to refuse the press.
    QAccessible::queryAccessibleInterface(&check)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    // The event is built by hand so that its accepted flag can be read afterwards; an ignored key
    // would travel on to the parent widget.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&check, &space);
    EXPECT_TRUE(space.isAccepted());
    EXPECT_TRUE(check.isOn());
    EXPECT_EQ(accessibleValue(&check), "checked");
}

TEST_F(TSwitchTest, GeometryFollowsTheZoomButNotTheRadii) {
    TSwitch sw("x", false);
    EXPECT_EQ(sw.ringRect().size(), QSizeF(26, 16));
    EXPECT_EQ(sw.knobRect(QRectF(0, 0, 26, 16)), QRectF(2, 2, 12, 12));
    // Level 4 is a factor of 1.4: the 26 x 16 track becomes 36.4 x 22.4, the knob 12 x 1.4 = 16.8
    // and its inset 2 x 1.4 = 2.8. The radii stay 8 and 3.
    ZoomState::shared().set(4);
    EXPECT_NEAR(sw.ringRect().width(), 36.4, 1e-9);
    EXPECT_NEAR(sw.ringRect().height(), 22.4, 1e-9);
    const QRectF knob = sw.knobRect(QRectF(0, 0, 36.4, 22.4));
    EXPECT_NEAR(knob.width(), 16.8, 1e-9);
    EXPECT_NEAR(knob.left(), 2.8, 1e-9);
    EXPECT_EQ(sw.ringRadius(), 8);
    TCheck check("x", false);
    EXPECT_NEAR(check.ringRect().width(), 19.6, 1e-9);
    EXPECT_EQ(check.ringRadius(), 3);
}

TEST_F(TSwitchTest, SwitchingSlidesTheKnobAndRecoloursTheTrack) {
    Motion::setInstant(false);
    TSwitch sw("x", false);
    sw.resize(sw.sizeHint());
    const QRectF track = sw.ringRect();
    // The sample lies 2 px inside the right end because the knob rests on the left while off; once
    // on, the left end is the free one.
    EXPECT_COLOR(grabbed(sw).pixelColor(static_cast<int>(track.right() - 2), static_cast<int>(track.center().y())),
                 tc(borderStrong));
    sw.toggle();
    EXPECT_LT(sw.progress(), 1.0);
    // The slide needs a running event loop, which QTRY_COMPARE provides while it waits.
    QTRY_COMPARE(sw.progress(), 1.0);
    EXPECT_COLOR(grabbed(sw).pixelColor(static_cast<int>(track.left() + 2), static_cast<int>(track.center().y())),
                 tc(accent));
    EXPECT_NEAR(sw.knobRect(track).right(), track.right() - 2, 1e-9);
}

TEST_F(TSwitchTest, InfoButtonOnlyForRisksAndCheckPassesItsCode) {
    TSwitch plain("Show hints", false, QString("Shown in the sidebar"));
    // Both switches carry a help text, yet having one is not enough to get a button.
    EXPECT_EQ(plain.infoButton(), nullptr);
    TSwitch risky("Full access", false, QString("Grants full access to the host"));
    ASSERT_TRUE(risky.infoButton());
    EXPECT_FALSE(risky.infoButton()->code());
    TCheck check("Remove worktree", false, QString("Deletes the worktree"), QString("git worktree remove x"));
    ASSERT_TRUE(check.infoButton());
    EXPECT_EQ(check.infoButton()->code(), QString("git worktree remove x"));
}

}  // namespace tolvane
