/*
 * Drives the move sheet and the move detail view as real widgets over a store fixture whose runner
 * answers the commands. Opening the sheet starts a preflight; its report fills the body and
 * decides whether the Move button is enabled, and pressing that button sends the move. Holds and
 * replies therefore have to be set before open(), and f.settle() is called before the results of
 * an action are read. Some tests act through the controls and others through the model behind
 * them, which both lead to the same state.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Hosts/Moves/MoveDetailView.h"
#include "Tolvane/Hosts/Moves/MoveSheet.h"
#include "Tolvane/Hosts/PermissionBadge.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

// Runs `seen` on every event of one type the object receives.
class EventWatch : public QObject {
public:
    // The watcher installs itself but doesn't own the watched object. Qt drops the filter when the
    // watcher is destroyed, so its lifetime sets how long it listens. What `seen` captures by
    // reference has to live at least as long.
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen) : type_(type), seen_(std::move(seen)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) seen_();
        // Returning false passes the event on, so the watched widget still handles it as usual.
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

using testing::failure;
using testing::json;
using testing::ok;

// The runner finds holds and replies by the full command line, so these must match the words the
// sheet sends exactly.
const std::string moveCheckIdle = "move check mac:api --to box --when idle";
const std::string moveCheckNow = "move check mac:api --to box --when now";

// The fixture is declared before the view, so the view is destroyed first, while the store it
// refers to still exists. `sheet` merely points into the object that `view` owns.
struct MoveSheetFixture {
    testing::StoreFixture f;
    std::unique_ptr<TSheet> view;
    MoveSheet* sheet = nullptr;

    // Both frames arrive before any sheet opens: they supply the permission modes and the label
    // "Build box" that the title and the captions show.
    MoveSheetFixture() {
        f.launch();
        f.frame("mac", R"({"id":"mac","permissions":{"mode":"ask"}})");
        f.frame("box", R"({"id":"box","label":"Build box","permissions":{"mode":"unattended"}})");
    }
    // Sets the answer for later runs of one command; setting it again replaces the answer, which
    // is how a test makes a retry end differently.
    void reply(const std::string& words, const std::string& data) { f.runner->replies[words] = ok(json(data)); }
    void open() {
        const AppSheet shown = AppSheet::move(PendingMove{{"mac", "api"}, "box"});
        f.store->setSheet(shown);  // as the router does, so closing it shows in the store
        // The view comes from the function that picks a sheet for the route, so the cast also
        // checks that a move route leads to this sheet.
        view.reset(appSheetView(shown, *f.store));
        sheet = dynamic_cast<MoveSheet*>(view.get());
        ASSERT_NE(sheet, nullptr);
        sheet->resize(640, 720);
        sheet->show();
        f.settle();
    }
    MoveSheetModel& model() { return sheet->model(); }
    TButton* primary() { return sheet->actions()->primaryButton(); }
    std::vector<std::string> commands() const { return f.runner->commands(); }
};

TEST(MoveSheet, FirstPreflightThenAReadyReportWithItsPlan) {
    MoveSheetFixture s;
    // With the reply held, the sheet stays in its checking state for the checks that follow.
    s.f.runner->held.insert(moveCheckIdle);
    s.open();
    EXPECT_EQ(s.sheet->title().toStdString(), "Move api → Build box");
    EXPECT_EQ(s.model().subtitle(), "Checking…");
    EXPECT_FALSE(s.primary()->isEnabled());
    EXPECT_EQ(s.model().disabledReason(), "Checking the destination");
    EXPECT_EQ(s.commands(), std::vector<std::string>{moveCheckIdle});

    s.f.runner->release(moveCheckIdle, ok(json(R"({"verdict":"ok","plan":{
        "workspace":{"lands_at":"~/src/api","carry":{"commits":1}},
        "permissions":{"source":"ask","dest":"unattended"},"stops":["db"]},
        "checks":[{"id":"ssh","level":"pass","title":"Reachable"}]})")));
    s.f.settle();
    // Until the report arrives the subtitle says "Checking…"; after it, the route and the folder
    // where the workspace lands.
    EXPECT_EQ(s.model().subtitle(), "mac → box · ~/src/api");
    auto* checks = s.sheet->findChild<CheckList*>();
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(checks->summary(), "All 1 check passed");
    EXPECT_TRUE(s.primary()->isEnabled());
    EXPECT_EQ(s.primary()->label(), "Move");
    // Rendering to an image runs the paint code of the whole report.
    const QImage image = s.sheet->grab().toImage();
    EXPECT_FALSE(image.isNull());

    // No reply is set for the move itself, and the runner's default answer counts as a success
    // here.
    s.primary()->accessiblePress();
    s.f.settle();
    EXPECT_EQ(s.commands().back(), "move mac:api --to box --when idle --detach");
    EXPECT_FALSE(s.f.store->sheet());  // a successful move closes the sheet
}

// While the first preflight runs the sheet shows its rows, the loading block and a busy Move
// whose chord says why it waits; the report then takes the loading block's place in one pass:
// the body never collapses on the way, and the footer (its focus, its hover) stays.
TEST(MoveSheet, TheFirstPreflightShowsTheBodyAndAMoveThatWaits) {
    MoveSheetFixture s;
    s.f.runner->held.insert(moveCheckIdle);
    s.open();
    // Visibility is asked relative to the sheet, so a widget counts as shown when nothing between
    // it and the sheet hides it.
    const auto shown = [&](const char* name) {
        QWidget* w = s.sheet->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(s.sheet);
    };
    EXPECT_TRUE(shown("whenRow"));
    EXPECT_TRUE(shown("permissionsRow"));
    auto* loading = s.sheet->findChild<LoadingBlock*>();
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisibleTo(s.sheet));
    EXPECT_TRUE(s.primary()->isVisibleTo(s.sheet));
    EXPECT_TRUE(s.primary()->loading());
    // Ctrl+Return goes straight to the footer and is handled before sendEvent returns, so no
    // settling is needed. The footer gives its reason instead of moving, and the command list
    // still holds just the preflight.
    QKeyEvent chord(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(s.sheet->actions(), &chord);
    EXPECT_EQ(s.sheet->actions()->shownReason().toStdString(), "Checking the destination");
    EXPECT_EQ(s.commands(), std::vector<std::string>{moveCheckIdle});

    auto* body = s.sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(body);
    const int checkingHeight = body->height();
    // Starts at the current height and keeps the smallest height seen at any resize. Comparing
    // just the first and last heights would miss a body that shrank and grew back in between: from
    // 200 to 0 to 300 would look like plain growth.
    int lowest = checkingHeight;
    const std::unique_ptr<QObject> watch(
        new EventWatch(body, QEvent::Resize, [&] { lowest = std::min(lowest, body->height()); }));
    // The pointer is compared after the report, to show that the footer still has the very same
    // button and wasn't rebuilt.
    TButton* footerButton = s.primary();
    s.f.runner->release(moveCheckIdle, ok(json(R"({"verdict":"ok","plan":{"workspace":{"lands_at":"~/src/api"}},
        "checks":[{"id":"ssh","level":"pass","title":"Reachable"}]})")));
    s.f.settle();
    EXPECT_GE(lowest, checkingHeight);
    EXPECT_GT(body->height(), checkingHeight);
    EXPECT_EQ(s.primary(), footerButton);
    EXPECT_FALSE(s.primary()->loading());
    EXPECT_TRUE(s.primary()->isEnabled());
}

TEST(MoveSheet, WhenAndPermissionsAreFormRowsWithTheirCaptionsAbove) {
    MoveSheetFixture s;
    s.open();
    struct Case {
        const char* row;
        QString caption;
        std::optional<QString> info;
        const char* content;
    };
    // An unset info means the caption must have no info button at all, which is not the same as
    // one with empty text.
    const Case cases[] = {
        {"whenRow", "When",
         QString("At next idle waits for the current turn to finish; nothing is lost. Now interrupts and re-runs "
                 "the current turn."),
         "when"},
        {"permissionsRow", "Permissions on Build box", std::nullopt, "permissions"},
    };
    for (const Case& c : cases) {
        auto* row = s.sheet->findChild<TFormRow*>(QString::fromLatin1(c.row));
        ASSERT_TRUE(row) << c.row;
        EXPECT_EQ(row->caption()->textView()->text(), c.caption);
        EXPECT_EQ(row->caption()->infoButton() ? std::optional(row->caption()->infoButton()->text()) : std::nullopt,
                  c.info);
        auto* content = row->findChild<QWidget*>(QString::fromLatin1(c.content));
        ASSERT_TRUE(content) << c.content;
        // Positions are relative to the parent, so the comparisons below make sense if the control
        // sits directly in the row.
        EXPECT_EQ(content->parentWidget(), row);
        EXPECT_GT(content->y(), row->caption()->geometry().bottom()) << c.row;
        EXPECT_EQ(content->x(), 0) << c.row;
    }
    // The segmented choice spans the row.
    auto* when = s.sheet->findChild<TFormRow*>(QStringLiteral("whenRow"));
    EXPECT_EQ(s.sheet->whenControl()->width(), when->width());
}

TEST(MoveSheet, OnlyTheNewestPreflightForTheCurrentTimingCounts) {
    MoveSheetFixture s;
    // Both checks are held so that the test decides the order in which the answers come back.
    s.f.runner->held.insert(moveCheckIdle);
    s.f.runner->held.insert(moveCheckNow);
    s.open();
    s.sheet->whenControl()->digit(QStringLiteral("2"));  // "Now" while the first check runs
    s.f.settle();
    EXPECT_EQ(s.model().state().when, "now");
    // This answer belongs to the first check, which was for "idle". The timing is "now" by then,
    // so it is dropped: the sheet goes on checking and takes no report from it.
    s.f.runner->release(moveCheckIdle, ok(json(R"({"verdict":"ok"})")));
    s.f.settle();
    EXPECT_TRUE(s.model().checking());
    EXPECT_FALSE(s.model().state().report);
    s.f.runner->release(moveCheckNow, ok(json(R"({"verdict":"ok"})")));
    s.f.settle();
    EXPECT_FALSE(s.model().checking());
    // The timing the report was made for is kept beside it; the button needs it to match the
    // chosen one.
    EXPECT_EQ(s.model().checkedWhen(), "now");
    EXPECT_TRUE(s.primary()->isEnabled());

    // A report for "now" stays while "idle" is checked again, and the button waits for it.
    s.model().setWhen("now");  // the same value starts nothing
    EXPECT_EQ(s.commands().size(), 2u);
    // Going back to "idle" starts a new check, as the earlier answer was dropped. Until it is
    // released, the button is off although a report with an "ok" verdict is still shown.
    s.model().setWhen("idle");
    s.f.settle();
    EXPECT_TRUE(s.model().state().report);
    EXPECT_FALSE(s.primary()->isEnabled());
    EXPECT_TRUE(s.sheet->checkAgainButton()->loading());

    s.f.runner->release(moveCheckIdle, ok(json(R"({"verdict":"ok"})")));
    s.f.settle();
    EXPECT_EQ(s.model().checkedWhen(), "idle");
    EXPECT_TRUE(s.primary()->isEnabled());
}

TEST(MoveSheet, FailedPreflightShowsTheBackendsWordsAndTheCommand) {
    MoveSheetFixture s;
    // The arguments are a code, the message the sheet shows and a hint.
    s.f.runner->replies[moveCheckIdle] = failure("unreachable", "box is offline", "Start it");
    s.open();
    ASSERT_TRUE(s.model().error());
    EXPECT_EQ(s.model().errorMessage(), "box is offline");
    // The command shown is complete, with the program name and --json, so it can be run in a
    // terminal; the runner's own list leaves both out.
    EXPECT_EQ(s.model().errorCommand(), "tolvane move check mac:api --to box --when idle --json");
    EXPECT_EQ(s.model().disabledReason(), "Preflight failed");
    EXPECT_FALSE(s.primary()->isEnabled());
    // The failure is also raised as a toast in the store, besides the block in the sheet.
    ASSERT_TRUE(s.f.store->toast());
    EXPECT_TRUE(s.f.store->toast()->error);
    EXPECT_NE(s.sheet->findChild<ErrorBlock*>(QStringLiteral("error")), nullptr);

    // A failure with just a code falls back to a general message.
    s.f.runner->replies[moveCheckIdle] = failure("x");  // no message of its own
    s.model().startCheck();
    s.f.settle();
    EXPECT_EQ(s.model().errorMessage(), "Preflight failed");

    // A success without data is neither an error nor a report. The move stays off, because it
    // needs a report with a verdict.
    s.f.runner->replies[moveCheckIdle] = ok();  // ok without a report
    s.model().startCheck();
    s.f.settle();
    EXPECT_FALSE(s.model().error());
    EXPECT_FALSE(s.model().state().report);
    EXPECT_EQ(s.model().disabledReason(), "A check failed · leave the item behind or fix it");
    EXPECT_FALSE(s.primary()->isEnabled());
}

TEST(MoveSheet, LeavingAFailingCheckBehindEnablesTheMove) {
    MoveSheetFixture s;
    // One check fails and can be left behind, the other is still waiting. The waiting one changes
    // the button's label, and the failing one alone gets a toggle.
    s.reply(moveCheckIdle, R"({"verdict":"fail","plan":{},"checks":[
        {"id":"node_modules","level":"fail","leavable":true,"title":"node_modules"},
        {"id":"build","level":"wait"}]})");
    s.open();
    EXPECT_EQ(s.primary()->label(), "Move after it finishes");
    EXPECT_FALSE(s.primary()->isEnabled());
    // Stops the test here if the count is wrong, since the next line takes the first toggle by
    // index.
    ASSERT_EQ(s.sheet->leaveToggles().size(), 1u);
    s.sheet->leaveToggles()[0]->toggle();
    s.f.settle();
    EXPECT_EQ(s.model().state().leave, std::set<std::string>{"node_modules"});
    EXPECT_TRUE(s.primary()->isEnabled());

    // A failed move keeps the sheet open with the failure, ready for another attempt.
    const std::string move = "move mac:api --to box --when idle --leave node_modules --after-blockers --detach";
    // The reply is set for the line the sheet should now build, with the left item and the wait
    // for blockers; any other line would miss it and not fail.
    s.f.runner->replies[move] = failure("busy", "Destination is full");
    s.primary()->accessiblePress();
    s.f.settle();
    EXPECT_EQ(s.commands().back(), move);
    EXPECT_TRUE(s.f.store->sheet());
    EXPECT_EQ(s.model().errorMessage(), "Destination is full");
    // The failed move leaves the report and the chosen items in place, so a second attempt needs
    // no new preflight.
    EXPECT_TRUE(s.model().state().report);
    EXPECT_TRUE(s.primary()->isEnabled());

    // Turning the toggle off again takes the id out of the move.
    s.sheet->leaveToggles()[0]->toggle();
    s.f.settle();
    EXPECT_TRUE(s.model().state().leave.empty());
    // With the id gone from the set, the failing check blocks the move again.
    EXPECT_FALSE(s.primary()->isEnabled());
}

TEST(MoveSheet, ClosingTheDestinationsPermissionsSheetChecksAgain) {
    MoveSheetFixture s;
    // This one reply answers both the first preflight and the one after the permissions sheet
    // closes.
    s.reply(moveCheckIdle, R"({"verdict":"ok"})");
    s.open();
    auto* badge = s.sheet->findChild<PermissionBadge*>(QStringLiteral("permissions"));
    ASSERT_NE(badge, nullptr);
    badge->pill()->accessiblePress();
    s.f.settle();
    ASSERT_NE(s.sheet->permissionsSheet(), nullptr);
    EXPECT_EQ(s.sheet->permissionsSheet()->title().toStdString(), "Permissions · Build box");
    // Both preflights have the same command line, so the last command alone couldn't show that a
    // second one ran. The number of calls has to rise as well.
    const size_t before = s.f.runner->calls.size();
    // Cancelling is enough to start the new check; the permissions needn't have been changed.
    s.sheet->permissionsSheet()->cancel();
    s.f.settle();
    // The permissions sheet belongs to the move sheet and isn't the one in the store, so closing
    // it leaves the store's sheet as it was.
    EXPECT_EQ(s.sheet->permissionsSheet(), nullptr);
    EXPECT_TRUE(s.f.store->sheet());  // the move sheet stays
    EXPECT_EQ(s.commands().back(), moveCheckIdle);
    EXPECT_GT(s.f.runner->calls.size(), before);
}

TEST(MoveDetailView, LoadsOnceAndShowsTheSections) {
    testing::StoreFixture f;
    f.launch();
    // One failed event and one recovery command given as a list of words, enough to fill both
    // sections.
    f.runner->replies["move show m1"] =
        ok(json(R"({"events":[{"ts":0,"phase":"transfer","status":"failed","msg":"disk"}],
        "recovery":[{"command":["tolvane","move","resume","m1"]}]})"));
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::details("m1"), *f.store));
    auto* detail = dynamic_cast<MoveDetailView*>(view.get());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title().toStdString(), "Move");
    detail->resize(600, 480);
    detail->show();
    f.settle();
    // The sections are built from the loaded detail, so the test stops here if it hasn't arrived.
    ASSERT_TRUE(detail->content()->detail());
    EXPECT_NE(detail->findChild<QWidget*>(QStringLiteral("events")), nullptr);
    EXPECT_NE(detail->findChild<QWidget*>(QStringLiteral("recovery")), nullptr);
    // The placeholder for an empty log must not stand beside real events.
    EXPECT_EQ(detail->findChild<QWidget*>(QStringLiteral("noEvents")), nullptr);
    // Exactly one command: resizing and showing the view didn't load the detail a second time.
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"move show m1"});
    EXPECT_FALSE(detail->grab().toImage().isNull());
}

}  // namespace
}  // namespace tolvane
