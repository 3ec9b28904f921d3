// The root view on the offscreen platform: the sidebar requests of the shell actions and the
// content the tour step chooses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/CommandPaletteView.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/Toast.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"

namespace tolvane {
namespace {

// One pass handles the events that are queued now, and their handlers may post more, such as a
// layout followed by a repaint. Six passes let such chains run out. The loop returns at once when
// nothing is queued, so it doesn't wait for timers.
void settleRoot() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// One row of the parameterised test. The name becomes the test's suffix, so it must be unique and
// made of characters that gtest allows in a test name.
struct SidebarRequestCase {
    const char* name;
    ShortcutID id;
    bool filterTakesKeys;  // else the list does
};

class RootViewSidebarRequests : public ::testing::TestWithParam<SidebarRequestCase> {};

TEST_P(RootViewSidebarRequests, ShowTheSidebarAndHandItTheKeys) {
    const auto& c = GetParam();
    testing::ActionsFixture f;
    RootView root(*f.store, f.shell);
    root.resize(1000, 700);
    root.show();
    // QApplication::focusWidget() reports a widget of the active window, so the window is
    // activated before any focus is compared.
    QApplication::setActiveWindow(&root);
    settleRoot();
    ASSERT_TRUE(root.sidebar());
    // The sidebar starts hidden, so its being visible later can only come from the action. No
    // events are run before the check: the splitter's column has to hide within the call.
    f.shell.setColumns(NavigationSplitViewVisibility::detailOnly);
    EXPECT_FALSE(root.sidebar()->isVisible());

    f.perform(c.id);
    settleRoot();
    EXPECT_EQ(f.shell.columns(), NavigationSplitViewVisibility::all);
    EXPECT_TRUE(root.sidebar()->isVisible());
    // The two branches have different pointer types, so both are cast to QWidget* to give the
    // conditional one type.
    QWidget* expected = c.filterTakesKeys ? static_cast<QWidget*>(root.sidebar()->filter()->field())
                                          : static_cast<QWidget*>(root.sidebar()->list());
    EXPECT_EQ(QApplication::focusWidget(), expected);
    // Checked both ways: the filter request sets the flag, the list request must leave it false.
    EXPECT_EQ(f.shell.filterFocused(), c.filterTakesKeys);
}

INSTANTIATE_TEST_SUITE_P(Posts, RootViewSidebarRequests,
                         ::testing::Values(SidebarRequestCase{"filter", ShortcutID::filter, true},
                                           SidebarRequestCase{"list", ShortcutID::focusList, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Step 5 shows the settings when TOLVANE_MOCK is set and leaves the working content otherwise.
// Step 4 leads back to the working content in both rounds, so a step that merely stuck would fail
// here.
TEST(RootViewContent, FollowsTheTourStepInMockMode) {
    for (const bool mock : {true, false}) {
        testing::StoreFixture f(mock ? Environment{{"TOLVANE_MOCK", "1"}} : Environment{});
        f.launch();
        // Declared before the shell state that is built from it, so it is destroyed after it.
        MemoryPreferences shellDefaults;
        ShellState shell{shellDefaults, [] { return Environment{}; }};
        auto& tour = GuidedTour::shared();
        // The tour is one shared object for the whole process. It is reset before the root view is
        // built, so that a step left by another test can't choose its first content, and again at
        // the end for the tests that follow.
        tour.reset();
        RootView root(*f.store, shell);
        EXPECT_EQ(root.contentKind(), RootContent::working);
        tour.setStep(5);
        EXPECT_EQ(root.contentKind(), mock ? RootContent::settings : RootContent::working) << mock;
        tour.setStep(4);
        EXPECT_EQ(root.contentKind(), RootContent::working);
        tour.reset();
    }
}

TEST(RootViewContent, TheSidebarListAndDetailColumnAreTourAnchors) {
    testing::StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    f.launch();
    MemoryPreferences shellDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};
    GuidedTour::shared().reset();
    RootView root(*f.store, shell);
    root.resize(1000, 700);
    root.show();
    settleRoot();
    auto* list = root.findChild<SidebarList*>();
    ASSERT_TRUE(list);
    // The anchor is given in the root's coordinates, so the list's origin is mapped there first.
    // The rect is optional, and an empty one compares unequal to a QRect, so an anchor that was
    // not registered fails here too.
    EXPECT_EQ(GuidedTour::shared().rect(TourTarget::sidebar, &root), QRect(list->mapTo(&root, QPoint()), list->size()));
    const auto detail = GuidedTour::shared().rect(TourTarget::terminal, &root);
    ASSERT_TRUE(detail);
    // The list's x plus its width is the first pixel to its right. The detail column may start
    // there or further on, which leaves room for margins and the splitter's handle.
    EXPECT_GE(detail->left(), list->mapTo(&root, QPoint()).x() + list->width());
    GuidedTour::shared().reset();
}

TEST(RootViewContent, ThePaletteFollowsTheToursPaletteStop) {
    testing::ActionsFixture f;
    auto& tour = GuidedTour::shared();
    tour.reset();
    RootView root(*f.store, f.shell);
    root.resize(1000, 700);
    root.show();
    settleRoot();
    // The sum is 98. While the tour stands at the palette stop the list must be exactly this high,
    // and afterwards it must be higher.
    const double capped = 26 + 64 + 8;
    tour.go(2, *f.store);  // opens the palette, then stands at its stop
    settleRoot();
    auto* palette = qobject_cast<CommandPaletteView*>(root.paletteView());
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->list()->height(), capped);
    // Leaving the tour takes off the limit but doesn't close the palette: the same view is
    // measured again.
    tour.setStep(std::nullopt);
    settleRoot();
    EXPECT_GT(palette->list()->height(), capped);
    tour.reset();
}

TEST(RootViewChrome, CanvasUnderTheWindowAndTheSidebarInsetOnItsBackground) {
    testing::ActionsFixture f;
    QWidget window;
    // The window owns the root view and deletes it. The window is declared after the fixture, so
    // it goes first, and the store and shell state are still there while the view is torn down.
    auto* root = new RootView(*f.store, f.shell, {}, &window);
    window.resize(1000, 700);
    root->resize(1000, 700);
    window.show();
    settleRoot();
    // The colour is looked for on the top-level window and not on the root view, which here is a
    // child.
    EXPECT_EQ(window.palette().color(QPalette::Window), P::color(P::TokenName::canvas));
    auto* column = dynamic_cast<TSidebarBackground*>(root->sidebarColumn());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->contentsMargins(), TSidePanelInsets::margins());
    EXPECT_EQ(root->sidebar()->parentWidget(), column);
    // geometry() is relative to the parent, which the line above shows to be the column, so the
    // inset is measured from the column's own corner.
    EXPECT_EQ(root->sidebar()->geometry().topLeft(), QPoint(8, 8));
    // Hiding the sidebar hides the whole column.
    f.shell.setColumns(NavigationSplitViewVisibility::detailOnly);
    EXPECT_FALSE(column->isVisible());
}

TEST(RootViewToast, LiesOnTheDetailColumnsBottomEdgeWhenOnlyTheColumnResizes) {
    testing::ActionsFixture f;
    RootView root(*f.store, f.shell);
    root.resize(1200, 700);
    root.show();
    settleRoot();
    f.store->setToast(Toast{.message = "Stopped alpha"});
    settleRoot();
    // An ASSERT inside the lambda leaves the lambda alone, and the test goes on with its next
    // step. The toast and the column are fetched anew on each call.
    auto placed = [&] {
        TToast* toast = root.toastView();
        QWidget* detail = root.detailColumn();
        ASSERT_TRUE(toast && detail);
        EXPECT_EQ(toast->parentWidget(), detail);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. In
        // a column 700 high the toast's bottom() is 683, and 684 equals 700 - 16.
        EXPECT_EQ(toast->geometry().bottom() + 1, detail->height() - 16);
        // Integer halves can differ by one: a toast 480 wide centred in a column of 820 spans 170
        // to 649, so its centre is 409 while the column's half is 410.
        EXPECT_NEAR(toast->geometry().center().x(), detail->width() / 2, 1);
        EXPECT_LE(toast->width(), 480);
        EXPECT_TRUE(QRect(QPoint(), detail->size()).contains(toast->geometry()));
        // Its raised shadow follows it, beneath it.
        ElevationShadow* shadow = ElevationShadow::shadowOf(toast);
        ASSERT_TRUE(shadow);
        EXPECT_TRUE(shadow->geometry().contains(toast->geometry()));
        EXPECT_TRUE(shadow->isVisible());
    };
    placed();
    // The splitter alone moves: the root view keeps its size.
    auto* split = root.findChild<QSplitter*>();
    ASSERT_TRUE(split);
    // The sizes add up to the root's width of 1200. QSplitter shares out any difference, such as
    // its handle, so placed() reads the real column width and doesn't rely on 820.
    split->setSizes({380, 820});
    settleRoot();
    placed();
    root.resize(1200, 500);
    settleRoot();
    placed();
}

// A sheet that goes hands the keyboard back to where it was before the sheet came, or, when
// that is gone, to the pane shown; never along the window's chain into the sidebar's filter.
TEST(RootViewSheets, ClosingASheetGivesTheKeyboardBack) {
    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha"},{"name":"beta"}]})");
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleRoot();
    QWidget* filter = root.sidebar()->filter()->field();
    QWidget* list = root.sidebar()->list();
    const Unit alpha = *parseJSON<Unit>(R"({"name":"alpha"})");

    struct Case {
        const char* name;
        AppSheet sheet;
        int key;
    };
    const Case cases[] = {
        {"move, Escape", AppSheet::move(PendingMove{MoveSource{"h", "alpha"}, "h2"}), Qt::Key_Escape},
        {"rename, Escape", AppSheet::rename("h", alpha), Qt::Key_Escape},
        {"rename, Return", AppSheet::rename("h", alpha), Qt::Key_Return},
    };
    for (const auto& c : cases) {
        // Each case starts with the keys in the list, so that the check at its end has a known
        // place to compare with.
        list->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), list) << c.name;
        f.store->setSheet(c.sheet);
        settleRoot();
        // The sheet must have taken the focus. If the list had kept it, the keys below would go to
        // the list and the later check that the list has the focus would prove nothing.
        QWidget* inSheet = QApplication::focusWidget();
        ASSERT_NE(inSheet, nullptr) << c.name;
        ASSERT_NE(inSheet, list) << c.name;
        if (c.key == Qt::Key_Return) {
            // End drops any selection and puts the cursor behind the name, so "-2" is appended:
            // "alpha" becomes "alpha-2". With the name selected, typing would replace it.
            QTest::keyClick(inSheet, Qt::Key_End);
            QTest::keyClicks(inSheet, QStringLiteral("-2"));
        }
        QTest::keyClick(inSheet, Qt::Key(c.key));
        // Accepting the rename runs a command, so the fixture's own work is settled first and then
        // the view's events, which carry the focus back.
        f.settle();
        settleRoot();
        EXPECT_FALSE(f.store->sheet()) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), list) << c.name;
        EXPECT_FALSE(filter->hasFocus()) << c.name;
    }
    // Of the three cases only the last accepts its sheet, so the rename must be the latest command
    // the runner got.
    EXPECT_EQ(f.runner->commands().back(), "rename alpha alpha-2");

    // What had the keyboard went while the sheet was open: it goes to nobody rather than the filter.
    auto* gone = new QLineEdit(root.detailColumn());
    gone->show();
    gone->setFocus(Qt::MouseFocusReason);
    f.store->setSheet(AppSheet::move(PendingMove{MoveSource{"h", "alpha"}, "h2"}));
    settleRoot();
    // Deleting a child widget also takes it off its parent, so the column will not delete it a
    // second time. The field has to go while the sheet is open: the place the sheet would return
    // to is then missing when Escape closes it.
    delete gone;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settleRoot();
    EXPECT_FALSE(f.store->sheet());
    EXPECT_FALSE(filter->hasFocus());
}

// The palette gives the keyboard back as the sheets do: Escape and a click on the scrim both
// leave the keys where they were, so typing goes on in the same field.
TEST(RootViewPalette, ClosingGivesTheKeyboardBack) {
    testing::ActionsFixture f;
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleRoot();
    auto* composer = new QLineEdit(root.detailColumn());
    composer->show();
    QWidget* filter = root.sidebar()->filter()->field();

    for (const bool escape : {true, false}) {
        // A QLineEdit selects its text when focus comes by Tab, but not with the mouse reason. The
        // second "x" is therefore added to the first.
        composer->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(composer, QStringLiteral("x"));
        f.store->setPaletteOpen(true);
        settleRoot();
        auto* palette = qobject_cast<CommandPaletteView*>(root.paletteView());
        ASSERT_TRUE(palette);
        ASSERT_EQ(QApplication::focusWidget(), palette->field());
        // The click lands 4 pixels in from the lower left corner of the palette view, which is on
        // the scrim and away from the field.
        if (escape) QTest::keyClick(palette->field(), Qt::Key_Escape);
        else QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(4, palette->height() - 4));
        settleRoot();
        EXPECT_FALSE(f.store->paletteOpen()) << escape;
        EXPECT_EQ(QApplication::focusWidget(), composer) << escape;
        EXPECT_FALSE(filter->hasFocus()) << escape;
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c3"));
    // The two rounds type "x" each, then "c3" follows. The full text also shows that the focus
    // came back without selecting the field's content, since "c3" would then have replaced "xx".
    EXPECT_EQ(composer->text(), QStringLiteral("xxc3"));
}

// A key press that reached the root itself: no control in front of it took the key.
class KeyWitness : public QObject {
public:
    explicit KeyWitness(QWidget* root) : root_(root) { root->installEventFilter(this); }
    int keys = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == root_ && event->type() == QEvent::KeyPress) ++keys;
        // Returning false lets the event go on to the root, so counting doesn't change what is
        // tested.
        return false;
    }

private:
    QWidget* root_;
};

// While a sheet or the palette is open the keyboard stays in it: Tab and Shift+Tab go round
// its controls, focus sent behind it comes back, and a key no control takes stops at it.
TEST(RootViewOverlays, KeepTheKeyboardInside) {
    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha"},{"name":"beta"}]})");
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleRoot();
    QWidget* list = root.sidebar()->list();
    QWidget* filter = root.sidebar()->filter()->field();
    const Unit alpha = *parseJSON<Unit>(R"({"name":"alpha"})");
    KeyWitness witness(&root);

    struct Case {
        const char* name;
        std::optional<AppSheet> sheet;  // none: the palette
    };
    const Case cases[] = {
        {"rename", AppSheet::rename("h", alpha)},
        {"permissions", AppSheet::permissions("h")},
        {"add machine", AppSheet::addHost()},
        {"palette", std::nullopt},
    };
    for (const auto& c : cases) {
        list->setFocus(Qt::MouseFocusReason);
        if (c.sheet) f.store->setSheet(*c.sheet);
        else f.store->setPaletteOpen(true);
        settleRoot();
        QWidget* overlay = c.sheet ? static_cast<QWidget*>(root.sheetStage()) : root.paletteView();
        ASSERT_TRUE(overlay) << c.name;
        // The overlay itself counts as inside, because it may hold the focus when none of its
        // controls does. No focus at all counts as outside.
        const auto inside = [&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == overlay || overlay->isAncestorOf(focused));
        };
        ASSERT_TRUE(inside()) << c.name;
        for (const bool back : {false, true}) {
            // The focus is checked after each of the twelve presses, so a step that leaves the
            // overlay and later returns is caught as well. To reach the wrap at the end, an
            // overlay must have fewer than twelve stops.
            for (int i = 0; i < 12; ++i) {
                // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the backward
                // round sends that pair.
                QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                                back ? Qt::ShiftModifier : Qt::NoModifier);
                settleRoot();
                ASSERT_TRUE(inside()) << c.name << (back ? " Shift+Tab " : " Tab ") << i;
            }
        }
        // Focus is put on the filter directly, past the Tab chain, so this tests that the overlay
        // takes it back and not that Tab avoids the filter.
        filter->setFocus(Qt::OtherFocusReason);
        settleRoot();
        EXPECT_TRUE(inside()) << c.name;
        // F13 stands for a key that no control in the overlays handles. It must end at the overlay
        // and not climb to the root.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F13);
        // The counter is not set back between cases, so zero also covers the Tab presses and the
        // cases before this one.
        EXPECT_EQ(witness.keys, 0) << c.name;

        // Closed through the store and not by a key, so returning the focus must not depend on how
        // the overlay was closed.
        if (c.sheet) f.store->setSheet(std::nullopt);
        else f.store->setPaletteOpen(false);
        settleRoot();
        EXPECT_EQ(QApplication::focusWidget(), list) << c.name;
    }
    // With the overlays gone the window's own chain runs again.
    filter->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(filter, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

// The palette opens on its last query, selected: typing replaces it, and the query is kept.
TEST(RootViewPalette, ReopensOnTheLastQuerySelected) {
    testing::ActionsFixture f;
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleRoot();
    f.store->setPaletteOpen(true);
    settleRoot();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("deps-audit"));
    f.store->setPaletteOpen(false);
    settleRoot();

    f.store->setPaletteOpen(true);
    settleRoot();
    // The view is asked for after the second opening, so the test doesn't rely on the palette
    // being the same widget as before.
    auto* palette = qobject_cast<CommandPaletteView*>(root.paletteView());
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->field()->selectedText(), QStringLiteral("deps-audit"));
    EXPECT_EQ(f.store->paletteQuery(), "deps-audit");
    // The first character replaces the selection. Had the query been there unselected with the
    // cursor at its end, the store would hold "deps-auditremove ci".
    QTest::keyClicks(palette->field(), QStringLiteral("remove ci"));
    settleRoot();
    EXPECT_EQ(f.store->paletteQuery(), "remove ci");
}

}  // namespace
}  // namespace tolvane
