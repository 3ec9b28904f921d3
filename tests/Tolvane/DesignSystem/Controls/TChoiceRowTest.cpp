/*
 * Checks the rows of an answer card: which labels count as destructive, the colours per state, the
 * focus ring and the wrapping of long labels. Rows on one card share a focus object that holds the
 * chosen value, and each row compares it with its own value to decide about its ring. The ring
 * also depends on whether focus last moved by keyboard, which is kept in a process-wide object.
 * Preview states are set on the card and read by the rows.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class TChoiceRowTest : public ControlsTest {};
}  // namespace

TEST_F(TChoiceRowTest, DestructiveFirstWords) {
    // The first whole word decides, after leading spaces and a number such as "1." are skipped.
    // "No-op" counts because the word ends at the hyphen; "Nope" and "Cancelled" do not, and a
    // later "cancel" is ignored.
    const std::pair<const char*, bool> cases[] = {
        {"No", true},
        {"No, and tell the agent what to do", true},
        {"NO", true},
        {"  deny  ", true},
        {"1. Reject", true},
        {"No-op", true},
        {"Cancel", true},
        {"Don't allow", false},
        {"Nope", false},
        {"Cancelled", false},
        {"Yes, cancel it", false},
        {"", false},
        {"42", false},
    };
    for (const auto& [label, destructive] : cases) {
        EXPECT_EQ(TChoiceRow::isDestructive(QString::fromUtf8(label)), destructive) << label;
    }
}

TEST_F(TChoiceRowTest, LooksPerState) {
    QWidget card;
    TChoiceRow primary("Yes", {.number = 3, .key = QString("⌘⏎"), .primary = true}, {}, &card);
    // The number wins over the key when a row has both. A row with neither, like the one further
    // down, has no cap text at all.
    EXPECT_EQ(primary.capText(), QString("3"));
    EXPECT_COLOR(primary.fillColor(), tc(accentSoft));
    EXPECT_COLOR(primary.borderColor(), tc(accent));
    // Disabled outranks both the primary look and, below, a forced hover.
    primary.setEnabled(false);
    EXPECT_COLOR(primary.foregroundColor(), tc(text3));
    EXPECT_COLOR(primary.fillColor(), tc(inset));
    EXPECT_COLOR(primary.borderColor(), tc(border));
    setTPreviewState(&card, TPreviewState::hover);
    EXPECT_COLOR(primary.fillColor(), tc(inset));  // no hover look while disabled

    TChoiceRow deny("No", {.destructive = true}, {}, &card);
    EXPECT_COLOR(deny.foregroundColor(), tc(badFg));
    EXPECT_COLOR(deny.fillColor(), tc(badSoft));
    setTPreviewState(&card, TPreviewState::pressed);
    // The pressed fill replaces the red one, so a destructive row gives the same press feedback as
    // others.
    EXPECT_COLOR(deny.fillColor(), tc(P::TokenName::active));
    EXPECT_FALSE(deny.capText());

    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    // The row is still disabled here; increased contrast replaces even its plain disabled border.
    EXPECT_COLOR(primary.borderColor(), tc(borderStrong));
}

TEST_F(TChoiceRowTest, SharedFocusMovesTheRing) {
    QWidget card;
    // Declared before the rows, which hold a pointer to it, so it outlives them.
    TChoiceFocus focus;
    TChoiceRow one("Yes", {.number = 1, .focus = &focus, .focusValue = 1}, {}, &card);
    TChoiceRow two("No", {.number = 2, .focus = &focus, .focusValue = 2}, {}, &card);
    card.show();
    QApplication::setActiveWindow(&card);
    // Clears whatever value showing and activating the card may have set, so that the next checks
    // start from no choice.
    focus.setValue(std::nullopt);
    TFocus::shared().setViaKeyboard(true);
    EXPECT_FALSE(one.ringShown());
    EXPECT_FALSE(two.ringShown());
    focus.setValue(2);
    EXPECT_FALSE(one.ringShown());
    EXPECT_TRUE(two.ringShown());
    // The link works both ways: real widget focus writes the row's value, 1, into the shared
    // object.
    one.setFocus();
    EXPECT_EQ(focus.value(), 1);
    TFocus::shared().setViaKeyboard(false);
    EXPECT_FALSE(one.ringShown());
    // The forced look shows the ring on row two although the shared value is 1 and the keyboard
    // flag is off.
    setTPreviewState(&card, TPreviewState::focus);
    EXPECT_TRUE(two.ringShown());
}

TEST_F(TChoiceRowTest, WrapsLongLabelsAndFollowsTheZoom) {
    int chosen = 0;
    TChoiceRow row(QString("A long answer with many words in it ").repeated(6), {.number = 1}, [&] { ++chosen; });
    const int oneLine = TChoiceRow("Short", {.number = 1}, {}).heightForWidth(300);
    EXPECT_EQ(oneLine, 28);
    EXPECT_GT(row.heightForWidth(300), 2 * 28 - 8);
    row.resize(300, row.heightForWidth(300));
    // Clicks 3 px above the bottom edge, so the area of the wrapped lines has to react as well,
    // not just the first line.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, row.height() - 3));
    EXPECT_EQ(chosen, 1);
    ZoomState::shared().set(4);
    EXPECT_EQ(TChoiceRow("Short", {}, {}).minimumSizeHint().height(), 39);  // 28 x 1.4 = 39.2
    EXPECT_GE(TChoiceRow("Short", {}, {}).heightForWidth(300), 39);
    ZoomState::shared().set(-2);
    EXPECT_EQ(TChoiceRow("Short", {}, {}).minimumSizeHint().height(), 22);  // 22.4
}

}  // namespace tolvane
