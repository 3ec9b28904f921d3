/*
 * Tests the theme picker and the app icon picker together with the state behind them. The theme
 * tests store "sync" first, then build ThemeState, a fixed system appearance and the picker on
 * top, so a change of either source can be followed to the selected card. The icon tests steer a
 * keyboard cursor that is separate from the stored choice and read the result back from the
 * preferences. Everything is stored in memory.
 */
#include <QKeyEvent>
#include <QTest>

#include "../../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/ThemePicker.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {

class PickersTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // A setter that does nothing takes the place of the real one, so choosing an icon in a
        // test leaves the application's icon alone.
        AppIconManager::setIconSetter([](const std::optional<QImage>&) {});
    }
    void TearDown() override {
        // The setter is static and would outlive the test, so it is cleared again.
        AppIconManager::setIconSetter({});
        ControlsTest::TearDown();
    }
    // Goes on after the first hit so that a second selected card fails the test. The result is
    // null when no card is selected.
    const ThemeCard* selectedCard(const ThemePicker& picker) {
        const ThemeCard* found = nullptr;
        for (const ThemeCard* c : picker.cards()) {
            if (c->selected()) {
                EXPECT_EQ(found, nullptr) << "two selected cards";
                found = c;
            }
        }
        return found;
    }
    std::vector<QString> itemIDs(const TPopup* popup) {
        std::vector<QString> ids;
        for (const TMenuItem& item : popup->options().items) ids.push_back(item.id);
        return ids;
    }
};

// Keeps the order of AppThemes::all(), so comparing with it also checks the order of the popup's
// items.
std::vector<QString> themeIDs(bool dark) {
    std::vector<QString> ids;
    for (const AppTheme& t : AppThemes::all())
        if (t.isDark == dark) ids.push_back(QString::fromStdString(t.id));
    return ids;
}

}  // namespace

TEST_F(PickersTest, FollowingTheSystemShowsThePairAndTheSideInEffect) {
    MemoryPreferences defaults;
    defaults.set("theme", std::string("sync"));
    ThemeState themes(defaults, {});
    FixedSystemAppearance system(true, false);
    ThemePicker picker(themes, system);
    EXPECT_TRUE(picker.syncSwitch()->isOn());
    EXPECT_EQ(picker.status()->text(), "Automatic");
    // The picker is never shown in this test, so isVisible() would be false; isVisibleTo() tells
    // whether the row would appear along with its parent.
    EXPECT_TRUE(picker.pairRow()->isVisibleTo(&picker));
    ASSERT_TRUE(selectedCard(picker));
    EXPECT_EQ(selectedCard(picker)->theme().id, themes.darkID());
    EXPECT_EQ(itemIDs(picker.pairPopup(false)), themeIDs(false));
    EXPECT_EQ(itemIDs(picker.pairPopup(true)), themeIDs(true));

    // The light side changes with the appearance while following.
    system.set(false, false);
    // No event loop runs in between, so the picker must react to the appearance change directly.
    EXPECT_EQ(selectedCard(picker)->theme().id, themes.lightID());
}

TEST_F(PickersTest, SwitchingSyncOffKeepsTheThemeOnScreen) {
    MemoryPreferences defaults;
    defaults.set("theme", std::string("sync"));
    ThemeState themes(defaults, {});
    FixedSystemAppearance system(false, false);
    ThemePicker picker(themes, system);
    const std::string light = themes.lightID();
    picker.syncSwitch()->toggle();
    // The system is light, so the light theme of the pair is on screen. Switching off stores that
    // theme's own id in place of "sync".
    EXPECT_EQ(themes.selection(), light);
    EXPECT_FALSE(picker.pairRow()->isVisibleTo(&picker));
    EXPECT_EQ(picker.status()->text().toStdString(), AppThemes::find(light)->name);
    EXPECT_EQ(selectedCard(picker)->theme().id, light);

    // An explicit theme stays whatever the system does.
    system.set(true, false);
    EXPECT_EQ(selectedCard(picker)->theme().id, light);
    picker.syncSwitch()->toggle();
    EXPECT_EQ(themes.selection(), ThemeState::sync);
}

TEST_F(PickersTest, ACardLeavesTheSystemModeAndTheGridHasThreeColumns) {
    MemoryPreferences defaults;
    defaults.set("theme", std::string("sync"));
    ThemeState themes(defaults, {});
    FixedSystemAppearance system(false, false);
    ThemePicker picker(themes, system);
    picker.resize(600, 900);
    // Showing the picker at a set size gives the cards the positions that the click and the column
    // checks rely on.
    picker.show();
    ThemeCard* last = picker.cards().back();
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    EXPECT_EQ(themes.selection(), last->theme().id);
    EXPECT_FALSE(picker.syncSwitch()->isOn());
    EXPECT_TRUE(last->selected());
    ASSERT_EQ(picker.cards().size(), 10u);
    EXPECT_EQ(picker.cards()[3]->x(), picker.cards()[0]->x());  // the fourth card starts a row
    // With ten cards in three columns, index 9 starts the fourth row and shares its x with index
    // 0.
    EXPECT_EQ(last->x(), picker.cards()[0]->x());
    EXPECT_EQ(last->toolTip().toStdString(), last->theme().name + " \u00b7 " + last->theme().family);
    EXPECT_EQ(last->accessibleName().toStdString(), "Theme: " + last->theme().name);
    // The tick is 12 px at normal size: 12 * 1.4 = 16.8 and 12 * 0.8 = 9.6.
    EXPECT_DOUBLE_EQ(ThemeCard::checkSide(zoomFactor(4)), 16.8);
    EXPECT_DOUBLE_EQ(ThemeCard::checkSide(zoomFactor(-2)), 9.6);
}

TEST_F(PickersTest, IconPickerCursorAndChoice) {
    MemoryPreferences defaults;
    std::vector<AppIcon> icons(AppIconManager::all().begin(), AppIconManager::all().end());
    AppIconPicker picker(icons, 48, defaults);
    picker.resize(600, 120);
    picker.show();
    ASSERT_EQ(picker.tiles().size(), 6u);
    EXPECT_TRUE(picker.tiles()[0]->selected());  // nothing stored: "ink"
    EXPECT_EQ(picker.cursor(), 0);
    EXPECT_FALSE(picker.tiles()[0]->cursor());  // no focus, no ring
    picker.setFocus();
    // Qt gives keyboard focus to a widget in the active window, so setFocus() alone may not be
    // enough.
    QApplication::setActiveWindow(&picker);

    // Left on the first tile neither moves nor wraps, but the key is still consumed. A hand-made
    // event lets the test see that.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&picker, &left);
    EXPECT_TRUE(left.isAccepted());
    EXPECT_EQ(picker.cursor(), 0);
    // Eight steps are more than the six tiles allow, so the cursor stops at index 5.
    for (int i = 0; i < 8; ++i) QTest::keyClick(&picker, Qt::Key_Right);
    EXPECT_EQ(picker.cursor(), 5);
    // Return stores the tile under the cursor, which turns the cursor position into the choice.
    QTest::keyClick(&picker, Qt::Key_Return);
    EXPECT_EQ(defaults.string("appIcon"), "blueprint");
    EXPECT_TRUE(picker.tiles()[5]->selected());
    EXPECT_FALSE(picker.tiles()[0]->selected());
    EXPECT_EQ(picker.tiles()[5]->toolTip(), "Blueprint \u00b7 current");
    const size_t writes = defaults.writes().size();
    QTest::keyClick(&picker, Qt::Key_Space);
    EXPECT_EQ(defaults.writes().size(), writes + 1);  // the same id again is stored again

    AppIconTile* dusk = picker.tiles()[4];
    // A click does both at once: it moves the cursor to the tile and stores its id.
    QTest::mouseClick(dusk, Qt::LeftButton, {}, dusk->rect().center());
    EXPECT_EQ(picker.cursor(), 4);
    EXPECT_EQ(defaults.string("appIcon"), "dusk");
    EXPECT_EQ(dusk->accessibleName(), "App icon Dusk");
}

TEST_F(PickersTest, IconPickerStartsOnTheStoredTileAndFollowsTheZoom) {
    MemoryPreferences defaults;
    defaults.set("appIcon", std::string("neon"));
    std::vector<AppIcon> icons(AppIconManager::all().begin(), AppIconManager::all().end());
    // The stored "neon" matches no icon. The cursor starts at 0, but no tile is marked, unlike
    // with nothing stored, where the first tile counts as selected.
    AppIconPicker unknown(icons, 48, defaults);
    unknown.show();
    EXPECT_EQ(unknown.cursor(), 0);
    for (AppIconTile* t : unknown.tiles()) EXPECT_FALSE(t->selected());

    defaults.set("appIcon", std::string("indigo"));
    // A new picker is built after the change, so its cursor starts on the stored icon at index 3.
    AppIconPicker picker(icons, 48, defaults);
    picker.show();
    EXPECT_EQ(picker.cursor(), 3);
    ZoomState::shared().set(4);
    picker.resize(900, 200);
    // The offset is 11.2 and lands on whole pixel 11.
    EXPECT_EQ(picker.tiles()[0]->x(), 11);  // 8 x 1.4
    // The padding of 4 px on each side grows to 5.6, while the icon keeps the 48 px it was given.
    EXPECT_DOUBLE_EQ(picker.tiles()[0]->squareRect().width(), 48 + 2 * 5.6);
}

}  // namespace tolvane
