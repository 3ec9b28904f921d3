/*
 * Checks TRadioRow, a selectable row with a round mark, an optional detail text and an info
 * button. Looks are read from fillColor() and from pixels of a grabbed picture, while actions are
 * counted by the callback given at construction. Mouse, keyboard and accessibility all have to end
 * in that one callback, and none of them may do so while the row is disabled.
 */
#include <QGraphicsOpacityEffect>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TRadioRowTest : public ControlsTest {};

}  // namespace

TEST_F(TRadioRowTest, SelectedAndHoveredLooks) {
    TRadioRow chosen("Ask", {.selected = true}, {});
    chosen.resize(300, chosen.sizeHint().height());
    EXPECT_COLOR(chosen.fillColor(), tc(P::TokenName::active));
    const QImage img = grabbed(chosen);
    const QRectF mark = chosen.markRect();
    EXPECT_COLOR(img.pixelColor(mark.center().toPoint()), tc(accent));
    // The ring's edge is anti-aliased.
    EXPECT_TRUE(near(img.pixelColor(QPoint(static_cast<int>(mark.left()), static_cast<int>(mark.center().y()))),
                     tc(accent), 12));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&chosen, &enter);
    // Selection outranks hover: the fill stays active under the pointer, while the unselected row
    // below goes from transparent to hover.
    EXPECT_COLOR(chosen.fillColor(), tc(P::TokenName::active));

    TRadioRow other("Auto", {}, {});
    EXPECT_EQ(other.fillColor().alpha(), 0);
    QCoreApplication::sendEvent(&other, &enter);
    EXPECT_COLOR(other.fillColor(), tc(P::TokenName::hover));
}

TEST_F(TRadioRowTest, ActsWhenEnabledOnly) {
    int chosen = 0;
    TRadioRow row("Full access", {.detail = QString("Runs anything")}, [&] { ++chosen; });
    row.resize(300, row.sizeHint().height());
    // The click lands at x 250, far from the title's start, since the whole row is the target.
    // Together with the Space key it makes two calls.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(250, row.height() / 2));
    EXPECT_TRUE(press(row, Qt::Key_Space));
    EXPECT_EQ(chosen, 2);
    row.setEnabled(false);
    press(row, Qt::Key_Space);
    // This calls the accessible action directly, with no mouse or key event involved, so it tests
    // the disabled state separately from the key press above.
    QAccessible::queryAccessibleInterface(&row)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, 2);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
}

TEST_F(TRadioRowTest, InfoOnlyForRisksAndDetailStopsAtTwoLines) {
    TRadioRow plain("Ask", {.info = QString("The default")}, {});
    // Harmless info gets no button, so infoButton() can be null and has to be tested before use.
    EXPECT_EQ(plain.infoButton(), nullptr);
    TRadioRow risky("Bypass", {.info = QString("Skips every permission prompt"), .code = QString("--yolo")}, {});
    ASSERT_TRUE(risky.infoButton());
    EXPECT_EQ(risky.infoButton()->code(), QString("--yolo"));

    TRadioRow wordy("Ask", {.detail = QString("A sentence that explains the mode. ").repeated(10)}, {});
    // At a width of 200 the repeated sentence needs far more than two lines. The rest is cut, and
    // the ellipsis on the last line shows that text is missing.
    EXPECT_EQ(wordy.detailText()->lines(200).size(), 2);
    EXPECT_TRUE(wordy.detailText()->lines(200).back().endsWith(QChar(0x2026)));
}

TEST_F(TRadioRowTest, MetricsFollowTheZoom) {
    TRadioRow row("Ask", {.selected = true}, {});
    EXPECT_EQ(row.minimumHeight(), 36);
    ZoomState::shared().set(4);
    // Heights are rounded to whole pixels, so 36 * 1.4 = 50.4 gives 50 and 36 * 0.8 = 28.8 gives
    // 29. The mark keeps its fraction: 14 * 1.4 = 19.6 and 14 * 0.8 = 11.2.
    EXPECT_EQ(row.minimumHeight(), 50);  // 50.4
    EXPECT_NEAR(row.markRect().width(), 19.6, 1e-9);
    ZoomState::shared().set(-2);
    EXPECT_EQ(row.minimumHeight(), 29);  // 28.8
    EXPECT_NEAR(row.markRect().width(), 11.2, 1e-9);
}

}  // namespace tolvane
