/*
 * Runs stop and close against a fake runner and checks three results together: the command words
 * sent, the toast left in the store, and what the detail area shows afterwards. A run first
 * records its command in the runner; the prepared reply then decides the toast's text, its undo
 * and whether the terminal closes. Undo is a second command started from the toast, so a toast
 * must exist before it can be called. Time passes only through the fake clock, and settle() lets
 * pending work finish before a result is read.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/UnitActions.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using testing::SidebarFixture;
using testing::unitFrom;

struct ActionsFixture : SidebarFixture {
    void run(const Unit& unit, bool closing) {
        // Waiting here lets the tests read the toast and the recorded calls straight after run().
        QCoro::waitFor(UnitActions::run("mac", unit, *store, closing, shell.get()));
    }
    void undo() {
        // A failed ASSERT leaves only this helper, not the calling test, but it does keep the
        // empty undo from being called.
        ASSERT_TRUE(store->toast() && store->toast()->undo);
        store->toast()->undo();
        settle();
    }
};

TEST(UnitActions, StopShowsRestartThatRestartsAndOpensNothing) {
    ActionsFixture f;
    // The unit has an id but no name, and the word sent is the part after the host: "mac:alpha"
    // gives "alpha".
    f.run(unitFrom(R"({"id":"mac:alpha"})"), false);
    ASSERT_EQ(f.runner->calls.size(), 1u);
    EXPECT_EQ(f.runner->calls[0].words, (std::vector<std::string>{"stop", "alpha"}));
    EXPECT_EQ(f.runner->calls[0].host, "mac");
    const Toast& toast = *f.store->toast();
    EXPECT_EQ(toast.message, "Stopped alpha");
    EXPECT_EQ(toast.hint, "Unit kept · Restart resumes it");
    EXPECT_EQ(toast.undoLabel, "Restart");
    EXPECT_TRUE(toast.undoTakesFocus);
    // The toast is still there after 29 s and gone after 31 s, so an offer to restart lasts about
    // half a minute.
    f.clock->advance(29);
    f.settle();
    EXPECT_TRUE(f.store->toast());
    f.clock->advance(2);
    f.settle();
    EXPECT_FALSE(f.store->toast());

    // With neither name nor id the target falls back to "?", and the undo uses the same fallback.
    f.run(unitFrom("{}"), false);
    f.undo();
    EXPECT_EQ(f.runner->commands().back(), "restart ?");
    EXPECT_FALSE(f.store->terminal());
}

TEST(UnitActions, CloseClosesTheShownUnitAndBringsItBack) {
    ActionsFixture f;
    f.store->openTerminal("mac", "alpha");
    // The id in this reply is what the undo must hand back, as "history resume h-7".
    f.runner->replies["close alpha"] = ok(json(R"({"history":{"id":"h-7"}})"));
    f.run(unitFrom(R"({"name":"alpha"})"), true);
    EXPECT_FALSE(f.store->terminal());
    EXPECT_EQ(f.store->toast()->message, "Closed alpha to History");
    EXPECT_EQ(f.store->toast()->hint, "History → Resume brings it back");
    EXPECT_EQ(f.store->toast()->undoLabel, "Bring back");
    f.undo();
    EXPECT_EQ(f.runner->commands().back(), "history resume h-7");
    ASSERT_TRUE(f.store->terminal());
    EXPECT_EQ(f.store->terminal()->target, "alpha");
}

// The closed unit is in History: when the detail area showed it, the History page takes its place
// whatever page was visited before; closing another unit changes no page.
TEST(UnitActions, ClosingTheShownUnitShowsTheHistoryPage) {
    ActionsFixture f;
    f.shell->setPage(SidebarPage::moves);
    f.store->openTerminal("mac", "alpha");
    // beta is not the shown unit, so both the terminal and the moves page stay.
    f.run(unitFrom(R"({"name":"beta"})"), true);
    EXPECT_EQ(f.shell->page(), SidebarPage::moves);
    ASSERT_TRUE(f.store->terminal());
    f.run(unitFrom(R"({"name":"alpha"})"), false);
    EXPECT_EQ(f.shell->page(), SidebarPage::moves) << "a stopped unit stays where it is";
    f.run(unitFrom(R"({"name":"alpha"})"), true);
    EXPECT_FALSE(f.store->terminal());
    EXPECT_EQ(f.shell->page(), SidebarPage::history);
    EXPECT_EQ(f.shell->shownKey(*f.store), "page:history");
}

TEST(UnitActions, CloseWithoutAUsableHistoryIdHasNoUndo) {
    // In turn: an id that is a number, a history that is not an object, no data at all, and an id
    // whose leading dash could be read as an option.
    for (const char* data : {R"({"history":{"id":7}})", R"({"history":"h"})", "null", R"({"history":{"id":"-x"}})"}) {
        ActionsFixture f;
        f.store->openTerminal("mac", "other");
        f.runner->replies["close alpha"] = ok(json(data));
        f.run(unitFrom(R"({"name":"alpha"})"), true);
        ASSERT_TRUE(f.store->toast()) << data;
        EXPECT_EQ(f.store->toast()->hint, "Open History to resume this session") << data;
        EXPECT_FALSE(f.store->toast()->undo) << data;
        EXPECT_EQ(f.store->terminal()->target, "other") << data;  // another unit stays shown
        // Without an undo the toast is gone after 6.5 s, much sooner than one that offers an
        // action.
        f.clock->advance(6.5);
        f.settle();
        EXPECT_FALSE(f.store->toast()) << data;
    }
}

TEST(UnitActions, FailedBringBackOpensNothingAndFailedStopShowsTheError) {
    ActionsFixture f;
    f.runner->replies["close alpha"] = ok(json(R"({"history":{"id":"h"}})"));
    f.runner->replies["history resume h"] = failure("gone", "No such entry");
    f.run(unitFrom(R"({"name":"alpha"})"), true);
    // The close succeeded, so an undo exists; its own command fails, which must leave an error
    // toast and open no terminal.
    f.undo();
    EXPECT_FALSE(f.store->terminal());
    EXPECT_TRUE(f.store->toast()->error);

    f.runner->replies["stop alpha"] = failure("busy", "Cannot stop");
    f.run(unitFrom(R"({"name":"alpha"})"), false);
    EXPECT_TRUE(f.store->toast()->error);
    EXPECT_NE(f.store->toast()->message, "Stopped alpha");
}

TEST(UnitActions, NamesThatLookLikeOptionsNeverReachTheTool) {
    ActionsFixture f;
    // The name is refused before any command is built, so the runner sees no call and the user
    // gets an error toast.
    f.run(unitFrom(R"({"name":"--host=evil"})"), false);
    EXPECT_TRUE(f.runner->calls.empty());
    ASSERT_TRUE(f.store->toast());
    EXPECT_TRUE(f.store->toast()->error);
}

TEST(UnitActions, EntryPointsReturnBeforeTheBackendAnswers) {
    ActionsFixture f;
    const Unit alpha = unitFrom(R"({"name":"alpha"})");
    // A held command is recorded as called but gets no answer until release(), which makes the
    // time between the two observable.
    f.runner->held.insert("close alpha");
    UnitActions::close("mac", alpha, *f.store);
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"close alpha"});
    EXPECT_FALSE(f.store->toast());
    f.runner->release("close alpha", ok());
    f.settle();
    EXPECT_EQ(f.store->toast()->message, "Closed alpha to History");
    // Two quick presses run the command twice.
    f.runner->held.clear();
    UnitActions::stop("mac", alpha, *f.store);
    UnitActions::stop("mac", alpha, *f.store);
    f.settle();
    const auto commands = f.runner->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "stop alpha"), 2);
}

}  // namespace
}  // namespace tolvane
