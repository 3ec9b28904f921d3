/*
 * Checks TPopup, a field showing a value that opens either a native menu of items or a custom
 * popover. The tests build it from an options struct, then work mostly through field(), which
 * holds the tooltip, accessible name, fill, size and open state. A click leads to menu() for items
 * and to popover() for custom content. The surroundings matter too: a settings row can lend the
 * field a name, and a form can stretch it.
 */
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TPopupTest : public ControlsTest {};

}  // namespace

TEST_F(TPopupTest, TooltipAndAccessibility) {
    TPopup bare({.label = std::nullopt, .value = "Sonnet", .info = QString("Deletes"), .stacked = true});
    EXPECT_EQ(bare.label(), nullptr);
    // Without a label the tooltip starts with the value, followed by two spaces and the key that
    // opens the field.
    EXPECT_EQ(bare.field()->toolTip(), "Sonnet  Space");
    EXPECT_EQ(bare.field()->accessibleName(), "Sonnet");  // never a bare "Choose"
    EXPECT_EQ(bare.field()->accessibleValue(), "Sonnet");
    TPopup empty({.value = ""});
    // "Choose" is the last resort, used when label, name and value are all missing or empty.
    EXPECT_EQ(empty.field()->accessibleName(), "Choose");
    TPopup unlabelled({.name = QString("Role"), .value = "Lane"});
    // A name is for accessibility and creates no visible label, so label() stays null although
    // "Role" is announced.
    EXPECT_EQ(unlabelled.label(), nullptr);
    EXPECT_EQ(unlabelled.field()->accessibleName(), "Role");
    EXPECT_EQ(unlabelled.field()->accessibleValue(), "Lane");
    // A bare popup in a settings row is heard by the row's label; a named one keeps its name.
    TSettingsRow row(QString("Wire API"), {}, new TPopup({.value = "Chat"}));
    // The cast holds because content() hands back the same widget that was passed to the row.
    EXPECT_EQ(static_cast<TPopup*>(row.content())->field()->accessibleName(), "Wire API");
    TSettingsRow kept(QString("Active"), {}, new TPopup({.name = QString("Framework"), .value = "none"}));
    EXPECT_EQ(static_cast<TPopup*>(kept.content())->field()->accessibleName(), "Framework");

    TPopup named({.label = QString("Model"), .value = "Sonnet", .info = QString("Overrides the default")});
    ASSERT_TRUE(named.label());
    EXPECT_TRUE(named.label()->infoButton());
    // A label takes the value's place in both tooltip and accessible name. An explicit help text,
    // as in the next popup, replaces the whole tooltip, key hint included.
    EXPECT_EQ(named.field()->toolTip(), "Model  Space");
    EXPECT_EQ(named.field()->accessibleName(), "Model");
    TPopup helped({.label = QString("Model"), .value = "Sonnet", .help = QString("Pick a model")});
    EXPECT_EQ(helped.field()->toolTip(), "Pick a model");
}

TEST_F(TPopupTest, TheSelectedItemIsCheckedInTheNativeMenu) {
    int chosen = 0;
    TPopup popup({.value = "b",
                  .items = {menuItem("a", [&] { ++chosen; }), menuItem("b"), menuItem("c")},
                  .selected = QString("b")});
    // menuItems() returns the items with the selection already worked into their checked flags.
    // Only "b" was selected and no flag was set by hand, so items[1] is checked and items[0] is
    // not.
    auto items = popup.menuItems();
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    auto checked = menuItem("c");
    checked.checked = true;
    // With no selection given, a flag set on the item itself is kept.
    TPopup unselected({.value = "c", .items = {menuItem("a"), checked}});
    EXPECT_TRUE(unselected.menuItems()[1].checked);
    EXPECT_FALSE(unselected.menuItems()[0].checked);

    popup.resize(popup.sizeHint());
    popup.show();
    // The click has to return while the menu exists, since the following lines inspect it. A
    // blocking exec() would hold the test here until the menu closed.
    QTest::mouseClick(popup.field(), Qt::LeftButton, {}, popup.field()->rect().center());
    ASSERT_TRUE(popup.field()->menu());
    EXPECT_FALSE(popup.field()->isOpen());  // the native path never shows the active fill
    EXPECT_COLOR(popup.field()->fillColor(), tc(P::TokenName::hover));
    auto actions = popup.field()->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isChecked());
    // Triggering the native action runs the callback stored in the item, which brings chosen to 1.
    actions[0]->trigger();
    EXPECT_EQ(chosen, 1);
    popup.field()->menu()->close();
}

TEST_F(TPopupTest, FieldHeightsAndWidths) {
    const std::pair<TButtonSize, int> heights[] = {{TButtonSize::sm, 24}, {TButtonSize::md, 28}, {TButtonSize::lg, 32}};
    for (const auto& [size, h] : heights)
        EXPECT_EQ(TPopup({.value = "x", .size = size}).field()->sizeHint().height(), h);

    TPopup shortValue({.value = "x"});
    // One letter needs far less room than this, so 96 is the field's minimum width.
    EXPECT_EQ(shortValue.field()->sizeHint().width(), 96);
    TPopup longValue({.value = "claude-sonnet-4-5-20250929-with-a-very-long-suffix", .maxWidth = 180});
    EXPECT_EQ(longValue.field()->sizeHint().width(), 180);
    longValue.field()->resize(longValue.field()->sizeHint());
    // The value is shortened in the middle: both "claude" and "suffix" survive around the
    // ellipsis, so the two ends that tell similar values apart stay readable.
    const QString shown = longValue.field()->shownValue();
    EXPECT_TRUE(shown.startsWith("claude"));
    EXPECT_TRUE(shown.endsWith("suffix"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // A maximum below the minimum gives way to the minimum.
    TPopup narrow({.value = "a long value here", .maxWidth = 40});
    // A maximum of 40 against the minimum of 96 gives 96.
    EXPECT_EQ(narrow.field()->sizeHint().width(), 96);
}

TEST_F(TPopupTest, FillsItsFormButKeepsItsIdealWidthOutside) {
    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    auto* inside = new TPopup({.value = "x"});
    column->addWidget(inside);
    // The fill mark is set on the sheet after the popup was added, so it has to reach a descendant
    // that already exists.
    setTFormFill(&sheet, true);
    sheet.resize(400, 100);
    sheet.show();
    QApplication::processEvents();
    // The expected width is taken from the layout's real margins, because these depend on the
    // platform style. With margins of 9 on both sides, a sheet 400 wide would give 382.
    EXPECT_EQ(inside->field()->width(),
              sheet.contentsRect().width() - column->contentsMargins().left() - column->contentsMargins().right());

    QWidget plain;
    auto* column2 = new QVBoxLayout(&plain);
    auto* outside = new TPopup({.value = "x"});
    column2->addWidget(outside);
    plain.resize(400, 100);
    plain.show();
    // Without the fill mark the field keeps its ideal 96, though the column offers nearly 400. The
    // streamed values show on failure whether policy, hint or popup width caused it.
    EXPECT_EQ(outside->field()->width(), 96) << outside->field()->sizePolicy().horizontalPolicy() << " "
                                             << outside->field()->sizeHint().width() << " " << outside->width();
}

TEST_F(TPopupTest, CustomPopoverTogglesTheActiveFill) {
    QWidget window;
    // The custom option is a factory: it returns a new widget, which is then looked up inside the
    // popover.
    auto* popup = new TPopup({.value = "Branch", .custom = [] { return new QLabel("custom"); }}, &window);
    popup->resize(popup->sizeHint());
    window.show();
    QTest::mouseClick(popup->field(), Qt::LeftButton, {}, popup->field()->rect().center());
    ASSERT_TRUE(popup->field()->isOpen());
    ASSERT_TRUE(popup->field()->popover());
    EXPECT_COLOR(popup->field()->fillColor(), tc(P::TokenName::active));
    EXPECT_TRUE(popup->field()->popover()->findChild<QLabel*>());
    // A second activation closes the popover, and the accessible press shares the open state that
    // the mouse click set.
    popup->field()->accessiblePress();
    EXPECT_FALSE(popup->field()->isOpen());

    popup->setEnabled(false);
    // Disabling the popup has to carry over to the field, which is the part that takes the input.
    EXPECT_FALSE(popup->field()->isEnabled());
}

}  // namespace tolvane
