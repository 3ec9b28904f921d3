/*
 * Checks a popup menu in two forms: the TMenu panel, which has its own row widgets, and a QMenu
 * filled by PanelMenuItems::fill. Both are built from items made by menuItem(), whose fields are
 * set before the list is handed over. The panel is then examined through rows() and the native
 * menu through actions(). Zoom, theme and application palette are shared state, so the test that
 * switches themes puts the old one back at its end.
 */
#include <QMenu>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/AppPalette.h"
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TMenuTest : public ControlsTest {};

}  // namespace

// A row shows its check if its own flag is set or if its id equals the selection. With "b" flagged
// and "c" selected, both rows[1] and rows[2] are marked, so a selection does not clear a flag.
TEST_F(TMenuTest, SelectionMarksTheRowWhateverItsCheckedFlag) {
    auto checked = menuItem("b");
    checked.checked = true;
    TMenu none({menuItem("a"), checked, menuItem("c")});
    auto rows = none.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->showsCheck());
    EXPECT_TRUE(rows[1]->showsCheck());
    TMenu chosen({menuItem("a"), checked, menuItem("c")}, QString("c"));
    EXPECT_TRUE(chosen.rows()[2]->showsCheck());
    EXPECT_TRUE(chosen.rows()[1]->showsCheck());
}

TEST_F(TMenuTest, RowsActThenClose) {
    std::vector<QString> calls;
    auto stop = menuItem("stop", [&] { calls.push_back("stop"); });
    stop.destructive = true;
    auto blocked = menuItem("delete", [&] { calls.push_back("delete"); });
    blocked.destructive = true;
    blocked.disabledReason = "The unit is moving";
    // The third argument is the close callback. It has to run after the item's own action, so one
    // click on the first row must leave exactly {"stop", "close"} in this order.
    TMenu menu({stop, blocked}, std::nullopt, [&] { calls.push_back("close"); });
    menu.resize(menu.sizeHint());
    menu.show();
    auto rows = menu.rows();
    EXPECT_COLOR(rows[0]->foregroundColor(), tc(badFg));
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
    EXPECT_EQ(calls, (std::vector<QString>{"stop", "close"}));

    // This item is destructive and disabled at once. The disabled colour wins over badFg, and the
    // reason takes the title's place in the tooltip.
    EXPECT_COLOR(rows[1]->foregroundColor(), tc(text4));
    EXPECT_EQ(rows[1]->toolTip(), "The unit is moving");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(rows[1], &enter);
    EXPECT_EQ(rows[1]->fillColor().alpha(), 0);
    // A click and an accessible press reach the row by different routes, so both are tried. If
    // either got through, calls would grow past the two entries the first row left.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
    rows[1]->accessiblePress();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(TMenuTest, Tooltips) {
    auto model = menuItem("m");
    model.modelDisplay = ModelDisplay{"Sonnet 4.5", "Anthropic", QString("anthropic"), "claude-sonnet-4-5"};
    model.key = "⌘1";
    auto keyed = menuItem("Close");
    keyed.key = "⎋";
    TMenu menu({model, keyed, menuItem("Plain")});
    auto rows = menu.rows();
    // A model item takes its tooltip from its ModelDisplay and leaves the shortcut out, though
    // "⌘1" is set. An ordinary item shows its title, two spaces and the key by name, so "⎋" reads
    // as "Esc".
    EXPECT_EQ(rows[0]->toolTip(), "Anthropic \u00B7 Sonnet 4.5\nModel ID: claude-sonnet-4-5");
    EXPECT_EQ(rows[1]->toolTip(), "Close  Esc");
    EXPECT_EQ(rows[2]->toolTip(), "Plain");
    // With an empty last field, help() returns the first field alone and drops the second one as
    // well.
    EXPECT_EQ((ModelDisplay{"Local", "Ollama", std::nullopt, ""}).help(), "Local");
}

TEST_F(TMenuTest, PanelWidthAndRowHeightFollowTheZoom) {
    auto longTitle = menuItem("x");
    longTitle.title = QString("A very long menu title ").repeated(10);
    TMenu menu({longTitle, menuItem("b")});
    EXPECT_EQ(menu.minimumWidth(), 160);
    EXPECT_EQ(menu.maximumWidth(), 320);
    EXPECT_EQ(menu.rows()[1]->sizeHint().height(), 28);
    menu.resize(menu.sizeHint());
    EXPECT_LE(menu.width(), 320);
    // Step 4 scales by 1.4 and step -2 by 0.8. The minimum width of 160 becomes 224 and then 128,
    // while the row height of 28 gives 39.2 and 22.4, hence the lower bounds 39 and 22.
    ZoomState::shared().set(4);
    EXPECT_EQ(menu.minimumWidth(), 224);
    EXPECT_GE(menu.rows()[1]->sizeHint().height(), 39);
    ZoomState::shared().set(-2);
    EXPECT_EQ(menu.minimumWidth(), 128);
    EXPECT_GE(menu.rows()[1]->sizeHint().height(), 22);
}

TEST_F(TMenuTest, NativeMenuEntries) {
    int performed = 0;
    auto a = menuItem("a", [&] { ++performed; });
    a.sectionTitle = "Models";
    auto b = menuItem("b");
    b.separatorBefore = true;
    b.checked = true;
    b.key = "⌘⇧K";
    auto c = menuItem("c");
    c.disabledReason = "Not now";
    QMenu menu;
    PanelMenuItems::fill(&menu, {a, b, c});
    const auto actions = menu.actions();
    // Three items make five actions, because a section title and a separator each add an entry
    // ahead of their item. The indexes below depend on this, so the size is asserted first.
    ASSERT_EQ(actions.size(), 5);  // section, a, separator, b, c
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[0]->text(), "Models");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isChecked());
    // The symbols in the key string become modifiers: "⌘" is Qt::CTRL and "⇧" is Qt::SHIFT.
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    EXPECT_FALSE(actions[4]->isEnabled());
    actions[1]->trigger();
    EXPECT_EQ(performed, 1);
}

// "&" in a title (ours or a host's name) is shown as written, never taken as a mnemonic. A
// section header (a provider's name) is drawn without mnemonics, so it keeps its text as is.
TEST_F(TMenuTest, AmpersandsInTitlesAreShownNotMnemonics) {
    auto model = menuItem("Model & Context\u2026");
    model.sectionTitle = "Research & Development";
    QMenu menu;
    PanelMenuItems::fill(&menu, {model, menuItem("&host")});
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    ASSERT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[0]->text(), "Research & Development");
    // Where mnemonics are in use, a single "&" left before a letter makes QKeySequence::mnemonic()
    // return a shortcut, as "&host" would for H. An empty result shows that the titles were
    // escaped on their way into the menu.
    for (QAction* a : {actions[1], actions[2]})
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
    EXPECT_EQ(shownTitle(actions[1]->text()), "Model & Context\u2026");
    EXPECT_EQ(shownTitle(actions[2]->text()), "&host");
    // shownTitle() undoes the escaping: "&&" becomes one "&", and a single "&" is dropped, even at
    // the very end.
    EXPECT_EQ(shownTitle("&File && more&"), "File & more");
}

// A disabled entry is drawn in "text3" alone: no light etched shadow that reads as bold on a
// dark menu.
TEST_F(TMenuTest, DisabledEntriesReadAsDisabledInBothThemes) {
    const QPalette before = QApplication::palette();
    // Copied into a string of its own, so the old selection is still known after choose() has
    // replaced it twice.
    const std::string theme = ThemeState::shared().selection();
    for (std::string_view id : {ThemeState::defaultLightID, ThemeState::defaultDarkID}) {
        SCOPED_TRACE(std::string(id));
        ThemeState::shared().choose(id);
        ThemeState::shared().apply();
        // The palette has to be in place before the menu is built and grabbed, or the picture
        // would show the previous theme.
        applyAppPalette();
        auto off = menuItem("Copy Command");
        off.disabledReason = "No command";
        QMenu menu;
        PanelMenuItems::fill(&menu, {menuItem("Copy Command"), off});
        menu.adjustSize();
        const QImage shot = menu.grab().toImage();
        const auto lightness = [](QColor c) { return c.toHsl().lightness(); };
        // The farthest any pixel of an entry lies from the menu's fill, in lightness.
        const auto ink = [&](QAction* a) {
            // Clipped to the picture, so that pixelColor() is not asked for a point outside it.
            // The fill is sampled one pixel in from the left edge at mid height.
            const QRect r = menu.actionGeometry(a).intersected(shot.rect());
            const int fill = lightness(shot.pixelColor(r.left() + 1, r.center().y()));
            int most = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    most = std::max(most, std::abs(lightness(shot.pixelColor(x, y)) - fill));
            return std::pair{most, fill};
        };
        const auto [enabled, fill] = ink(menu.actions()[0]);
        const auto [disabled, unused] = ink(menu.actions()[1]);
        EXPECT_LT(disabled, enabled);
        // The allowed distance is that of text3 from the fill, plus 6 for slack. If text3 lay 40
        // away, a pixel at 46 would pass and one at 47, such as a light shadow on a dark fill,
        // would fail.
        EXPECT_LE(disabled, std::abs(lightness(tc(text3)) - fill) + 6);
    }
    // The checks in the loop are EXPECTs, which do not leave the test when they fail, so this
    // restore is still reached.
    ThemeState::shared().choose(theme);
    ThemeState::shared().apply();
    QApplication::setPalette(before);
}

}  // namespace tolvane
