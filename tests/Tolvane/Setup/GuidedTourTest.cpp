// The tour's stops, what it saves and restores, its offer, and the stage's geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Setup/TourStage.h"
#include "Tolvane/Setup/TourTerminalExample.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

// Owns its tour instead of using the shared one, and swaps the settings window callbacks for a
// log, so tests can check which calls were made and in what order.
struct TourFixture : testing::StoreFixture {
    GuidedTour tour;
    std::vector<std::string> windows;
    TourFixture() {
        // A set onboarding value makes start do nothing, so it is cleared before the tour is used.
        store->setOnboarding(std::nullopt);
        ShellState::shared().setColumns(NavigationSplitViewVisibility::all);
        // The tab is read when the callback runs, so the log shows which tab the store held at
        // that moment. The lambdas capture this, so the fixture has to stay where it was built.
        tour.windows().showSettings = [this](TolvaneStore& s) { windows.push_back("show " + s.settingsTab()); };
        tour.windows().orderOutSettings = [this](TolvaneStore&) { windows.push_back("out"); };
    }
};

// The views follow the shared tour: it starts from no stop and no anchors.
struct SharedTourFixture : testing::StoreFixture {
    // The shared tour outlives a single test, so a stop or invitation left by an earlier one is
    // cleared here.
    SharedTourFixture() {
        store->setOnboarding(std::nullopt);
        GuidedTour::shared().reset();
    }
};

TEST(GuidedTourModel, StartAndFinishRestoreTheWindowState) {
    TourFixture f;
    // These values differ from what the tour sets for itself, so the checks after finish can tell
    // a real restore from state that was never touched.
    f.store->setSettingsOpen(true);
    f.store->setSettingsTab("Providers");
    f.store->setPaletteOpen(true);
    f.store->setPaletteQuery("abc");
    ShellState::shared().setColumns(NavigationSplitViewVisibility::detailOnly);
    f.tour.start(*f.store, 0);
    EXPECT_EQ(f.tour.step(), 0);
    EXPECT_FALSE(f.store->settingsOpen());
    EXPECT_FALSE(f.store->paletteOpen());
    EXPECT_EQ(ShellState::shared().columns(), NavigationSplitViewVisibility::all);
    f.tour.go(3, *f.store);
    // Starting again while running keeps what the first start saved.
    f.tour.start(*f.store, 0);
    // Stop 5 lives in the settings window: it opens settings and switches the tab, overwriting the
    // "Providers" value that finish has to bring back.
    f.tour.go(5, *f.store);
    EXPECT_EQ(f.store->settingsTab(), "Appearance");
    EXPECT_TRUE(f.store->settingsOpen());
    // Drops the calls made by the stops, leaving just those of finish to compare.
    f.windows.clear();
    f.tour.finish(*f.store);
    EXPECT_FALSE(f.tour.step());
    EXPECT_TRUE(f.store->settingsOpen());
    EXPECT_EQ(f.store->settingsTab(), "Providers");
    EXPECT_TRUE(f.store->paletteOpen());
    EXPECT_EQ(f.store->paletteQuery(), "abc");
    EXPECT_EQ(ShellState::shared().columns(), NavigationSplitViewVisibility::detailOnly);
    // The log entry names "Providers", so finish puts the saved tab back before it asks for the
    // window.
    EXPECT_EQ(f.windows, std::vector<std::string>{"show Providers"});
    // The columns belong to process-wide state, so they are put back for later tests.
    ShellState::shared().setColumns(NavigationSplitViewVisibility::all);
}

TEST(GuidedTourModel, StopsDriveThePaletteAndTheSettingsWindow) {
    TourFixture f;
    f.tour.start(*f.store, 0);
    // Text left in the query must not show up at the palette stop, which opens with an empty one.
    f.store->setPaletteQuery("typed");
    f.tour.go(2, *f.store);
    EXPECT_TRUE(f.store->paletteOpen());
    EXPECT_EQ(f.store->paletteQuery(), "");
    f.tour.go(5, *f.store);
    f.windows.clear();
    // Stepping back from 5 to 4 leaves the settings window, so it is ordered out exactly once.
    f.tour.go(4, *f.store);
    EXPECT_FALSE(f.store->settingsOpen());
    EXPECT_EQ(f.windows, std::vector<std::string>{"out"});
    // Stops run from 0 to 5. Going past either end finishes the tour, which is why it is started
    // again in each round.
    for (int beyond : {6, -1}) {
        f.tour.start(*f.store, 1);
        f.tour.go(beyond, *f.store);
        EXPECT_FALSE(f.tour.step()) << beyond;
    }
    EXPECT_EQ(GuidedTour::stops()[4].text,
              QStringLiteral(
                  "Details (Ctrl+I) shows state and context. Explorer (Ctrl+Shift+E) opens the unit\u2019s files."));
}

TEST(GuidedTourModel, IgnoredDuringSetupAndOfferedOnce) {
    TourFixture f;
    f.store->setOnboarding(2);
    f.tour.start(*f.store, 0);
    EXPECT_FALSE(f.tour.step());
    MemoryPreferences defaults;
    // The offer goes through although onboarding is still 2: that value holds back start, not
    // offer.
    f.tour.offer(defaults);
    EXPECT_TRUE(f.tour.invitation());
    // The flag is stored when the offer is made, not when it is accepted, so dismissing the
    // invitation is enough to stop a second one.
    EXPECT_EQ(defaults.boolean("guidedTourOffered"), true);
    f.tour.setInvitation(false);
    f.tour.offer(defaults);
    EXPECT_FALSE(f.tour.invitation());
}

TEST(GuidedTourModel, FocusComesBackAfterTheTour) {
    TourFixture f;
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Makes the window active for Qt itself, so focus does not hinge on the platform granting the
    // activation request.
    QApplication::setActiveWindow(&window);
    f.tour.start(*f.store, 0);
    // Focus is dropped after start, so finish can restore it only from what was noted before this
    // point.
    field->clearFocus();
    f.tour.finish(*f.store);
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field);
}

TEST(GuidedTourModel, LatestShownAnchorWinsAndMeasuresInItsWindow) {
    GuidedTour tour;
    QWidget root;
    root.resize(400, 300);
    auto* a = new QWidget(&root);
    a->setGeometry(10, 20, 30, 40);
    auto* b = new QWidget(&root);
    b->setGeometry(50, 60, 70, 80);
    root.show();
    tour.setAnchor(TourTarget::details, a);
    // Both widgets register for the same target; the later one answers while it is visible.
    tour.setAnchor(TourTarget::details, b);
    EXPECT_EQ(tour.rect(TourTarget::details, &root), QRect(50, 60, 70, 80));
    EXPECT_FALSE(tour.rect(TourTarget::sidebar, &root));
    QWidget other;
    other.show();
    // An anchor is measured only against the window it sits in, so another window gets no
    // rectangle.
    EXPECT_FALSE(tour.rect(TourTarget::details, &other));
    // The one registered before stands in while the latest is gone or hidden.
    b->hide();
    EXPECT_EQ(tour.rect(TourTarget::details, &root), QRect(10, 20, 30, 40));
    b->show();
    EXPECT_EQ(tour.rect(TourTarget::details, &root), QRect(50, 60, 70, 80));
    // Deleting a widget must not leave a dangling anchor behind: the lookup falls back to a, and
    // once a is gone too it returns nothing.
    delete b;
    EXPECT_EQ(tour.rect(TourTarget::details, &root), QRect(10, 20, 30, 40));
    delete a;
    EXPECT_FALSE(tour.rect(TourTarget::details, &root));
}

TEST(TourGeometryTest, HoleAndCardPlacement) {
    const QSizeF big(1200, 800);
    EXPECT_EQ(TourGeometry::hole(0, TourGeometry::fallback(0, big), big), QRectF(12, 56, 228, 104));
    // The large anchor is cut to 360 by 180, then grown by 4 on each side: x 300 - 4 = 296, width
    // 360 + 8 = 368, height 180 + 8 = 188.
    EXPECT_EQ(TourGeometry::hole(3, QRectF(300, 80, 800, 600), big), QRectF(296, 76, 368, 188));
    // Right of the hole when there is room, else left, else centred below or above.
    EXPECT_EQ(TourGeometry::cardOrigin(0, QRectF(12, 56, 228, 104), big, 220), QPointF(252, 56));
    // No room on the right, so the card's right edge goes 12 left of the hole: 672 + 316 = 988.
    // The top at 10 is pushed down to the 16 margin.
    EXPECT_EQ(TourGeometry::cardOrigin(1, QRectF(1000, 10, 100, 30), big, 220), QPointF(672, 16));
    const QSizeF narrow(400, 800);
    // Neither side fits in 400, so the card is centred on the hole, 200 - 158 = 42, and starts 12
    // below its bottom at 200.
    EXPECT_EQ(TourGeometry::cardOrigin(0, QRectF(100, 100, 200, 100), narrow, 220), QPointF(42, 212));
    // Below, the card would end at 612 + 220 = 832, past the height of 800, so it goes above and
    // ends at 490.
    EXPECT_EQ(TourGeometry::cardOrigin(0, QRectF(100, 500, 200, 100), narrow, 220), QPointF(42, 270));
    EXPECT_EQ(TourGeometry::cardOrigin(2, QRectF(320, 48, 560, 150), big, 220), QPointF(442, 210));
    // The clamp keeps 16 pt to every edge, with the card's measured height.
    EXPECT_EQ(TourGeometry::cardOrigin(0, QRectF(12, 700, 100, 60), big, 300), QPointF(124, 484));
}

TEST(TourStageView, StageAtItsStopsAndButtons) {
    SharedTourFixture f;
    QWidget host;
    host.resize(900, 600);
    TourOverlays overlays(*f.store, &host);
    host.show();
    GuidedTour::shared().start(*f.store, 0);
    ASSERT_TRUE(overlays.stage());
    EXPECT_TRUE(overlays.stage()->active());
    auto buttons = overlays.stage()->findChildren<TButton*>();
    // The first stop has nothing before it, so it offers no Back button.
    EXPECT_FALSE(std::any_of(buttons.begin(), buttons.end(), [](TButton* b) { return b->label() == "Back"; }));
    GuidedTour::shared().go(5, *f.store);
    // Stop 5 is shown in the settings window, so the main window's stage goes away and a stage
    // built with true takes over.
    EXPECT_FALSE(overlays.stage());
    TourStage settingsStage(*f.store, true);
    ASSERT_TRUE(settingsStage.card());
    auto* next = settingsStage.card()->findChild<TButton*>(QStringLiteral("tourNext"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->label(), "Done");
    next->accessiblePress();
    EXPECT_FALSE(GuidedTour::shared().step());
    GuidedTour::shared().setInvitation(true);
    ASSERT_TRUE(overlays.invitation());
    // Reset withdraws a pending invitation as well as a running stop.
    GuidedTour::shared().reset();
    EXPECT_FALSE(overlays.invitation());
}

// The invitation lies under an open sheet's scrim, whatever came to the content after it.
TEST(TourStageView, TheInvitationStaysUnderASheet) {
    SharedTourFixture f;
    QWidget host;
    host.resize(900, 600);
    auto* sheets = new TSheetStage(&host);
    sheets->setGeometry(host.rect());
    TourOverlays overlays(*f.store, &host);
    host.show();
    GuidedTour::shared().setInvitation(true);
    ASSERT_TRUE(overlays.invitation());
    // Qt keeps sibling widgets in stacking order within the parent's child list, and raise moves a
    // widget to its end, so a higher index means nearer the front.
    const auto above = [&](QWidget* a, QWidget* b) {
        const auto children = host.children();
        return children.indexOf(a) > children.indexOf(b);
    };
    EXPECT_TRUE(above(overlays.invitation(), sheets));  // nothing shown: the stage is empty
    sheets->present(new TSheet(QStringLiteral("Rename"), TSheetOptions{}, new QWidget, nullptr));
    sheets->raise();
    new QWidget(&host);  // a toast, say: the overlays are placed again
    // Lets queued work run, so the order is checked after the overlays have been placed again.
    QApplication::processEvents();
    EXPECT_TRUE(above(sheets, overlays.invitation()));
    GuidedTour::shared().reset();
}

// The stage covers the whole window, so stop 1 reaches the New control in the toolbar above the
// content that holds the overlays.
TEST(TourStageView, NewStopSpotlightsTheToolbarAboveTheContent) {
    SharedTourFixture f;
    QWidget window;
    window.resize(1000, 600);
    auto* toolbar = new QWidget(&window);
    toolbar->setGeometry(0, 0, 1000, 40);
    auto* newControl = new QWidget(toolbar);
    newControl->setGeometry(860, 6, 64, 28);
    auto* content = new QWidget(&window);
    content->setGeometry(0, 40, 1000, 560);
    TourOverlays overlays(*f.store, content);
    window.show();
    // The anchor sits in the toolbar, outside the content widget handed to the overlays, so it is
    // found only if the stage measures against the window.
    GuidedTour::shared().setAnchor(TourTarget::new_, newControl);
    GuidedTour::shared().start(*f.store, 1);
    ASSERT_TRUE(overlays.stage());
    EXPECT_EQ(overlays.stage()->geometry(), window.rect());
    // Growing by 4 gives x 856 and width 72. The top would be 6 - 4 = 2 but is held at 8, while
    // the bottom stays at 38, leaving a height of 30.
    EXPECT_EQ(overlays.stage()->hole(), QRectF(856, 8, 72, 30));
    const QRect card(overlays.stage()->card()->geometry());
    EXPECT_FALSE(card.intersects(QRect(856, 8, 72, 30)));
    GuidedTour::shared().reset();
    EXPECT_FALSE(overlays.stage());
}

// Stops 3 and 4 point at an example terminal while no unit's terminal is selected; only stop 4
// adds the details panel, which then answers for "details".
TEST(TourStageView, ExampleTerminalAtTheTerminalAndDetailsStops) {
    SharedTourFixture f;
    QWidget column;
    column.resize(700, 500);
    TourTerminalExample example(*f.store, &column);
    column.show();
    struct Case {
        int stop;
        bool shown;
        bool panel;
    };
    // Calling go without start is enough to put the tour at a stop. Stops 2 and 5 check that the
    // example is hidden on both sides of its range.
    for (const Case c : {Case{2, false, false}, Case{3, true, false}, Case{4, true, true}, Case{5, false, false}}) {
        GuidedTour::shared().go(c.stop, *f.store);
        EXPECT_EQ(example.isVisible(), c.shown) << c.stop;
        if (c.shown) {
            EXPECT_EQ(example.panel() != nullptr, c.panel) << c.stop;
        }
    }
    // The loop ended at stop 5, so the tour returns to 4, and pending layout events run before
    // anything is measured.
    GuidedTour::shared().go(4, *f.store);
    QCoreApplication::processEvents();
    EXPECT_EQ(example.geometry(), column.rect());
    // The panel is mapped into the column's coordinates, the same ones rect reports when given the
    // column.
    const QRect panel(example.panel()->mapTo(&column, QPoint()), example.panel()->size());
    EXPECT_EQ(GuidedTour::shared().rect(TourTarget::details, &column), panel);
    // The tour is still at stop 4 here; selecting a terminal alone hides the example.
    f.store->setTerminal(TermTarget{"studio", "planner", "planner"});
    EXPECT_FALSE(example.isVisible()) << "a selected unit shows its own terminal";
    GuidedTour::shared().reset();
}

}  // namespace
}  // namespace tolvane
