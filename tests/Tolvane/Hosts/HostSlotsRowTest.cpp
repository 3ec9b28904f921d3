/*
 * Checks the row that edits a machine's slot limit. Choosing a value only marks it as waiting;
 * flush() sends the last one, and a success is followed by a fresh host list and a feed refresh.
 * Live frames can also supply the limit and the number in use.
 */
#include <gtest/gtest.h>

#include "Tolvane/Hosts/HostSlotsRow.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

// Gives the same host to the store and to the row, so both start from one limit. An empty slots
// value means that no limit is known.
struct SlotsFixture {
    testing::StoreFixture f;
    std::unique_ptr<HostSlotsRow> row;

    explicit SlotsFixture(std::optional<std::int64_t> slots, Environment env = {}) : f(std::move(env)) {
        f.launch();
        InventoryHost host;
        host.id = "box-b";
        host.slots = slots;
        f.store->setInventory({host});
        row = std::make_unique<HostSlotsRow>(*f.store, host);
    }
};

TEST(HostSlotsRow, ABurstOfChangesSendsOneCommandWithTheLastValue) {
    SlotsFixture s(3);
    EXPECT_EQ(s.row->value(), 3);
    for (double v : {4.0, 5.0, 6.0, 7.0, 8.0}) s.row->choose(v);
    // Five choices so far and nothing sent: only flush() turns the waiting value into a command.
    EXPECT_TRUE(s.f.runner->calls.empty());
    s.f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"box-b","slots":8}]})"));
    s.row->flush();
    s.f.settle();
    EXPECT_EQ(s.f.runner->commands(), (std::vector<std::string>{"host set box-b --slots 8", "host ls"}));
    EXPECT_EQ(s.f.feed().calls.back(), "refresh");
}

TEST(HostSlotsRow, NothingIsSentBackAtTheLimitInMockModeOrForTheShownDefault) {
    SlotsFixture back(3);
    back.row->choose(5);
    // Returning to the configured 3 cancels the waiting change, since there is nothing left to
    // send.
    back.row->choose(3);
    EXPECT_FALSE(back.row->waiting());

    SlotsFixture mock(3, Environment{{"TOLVANE_MOCK", "1"}});
    mock.row->choose(9);
    EXPECT_FALSE(mock.row->waiting());

    SlotsFixture unknown(std::nullopt);
    // With no known limit the row shows 2 as a default. Flushing without a choice sends nothing,
    // but choosing 2 does send it, because a shown default is not a configured limit.
    EXPECT_EQ(unknown.row->value(), 2);
    unknown.row->flush();
    EXPECT_TRUE(unknown.f.runner->calls.empty());
    unknown.row->choose(2);
    unknown.row->flush();
    unknown.f.settle();
    EXPECT_EQ(unknown.f.runner->commands().front(), "host set box-b --slots 2");
}

TEST(HostSlotsRow, FailuresShowTheMessageOrTheFallbackWithTheCommand) {
    SlotsFixture s(3);
    s.f.runner->replies["host set box-b --slots 5"] = failure("busy", "Host is busy", "Try later");
    s.row->choose(5);
    s.row->flush();
    s.f.settle();
    ASSERT_TRUE(s.row->failure());
    EXPECT_EQ(s.row->failureMessage(), "Host is busy");
    EXPECT_EQ(s.row->failureCommand(), "tolvane host set box-b --slots 5 --json");
    // The row keeps the chosen 5 instead of jumping back to 3, and no host list is requested after
    // a failure.
    EXPECT_EQ(s.row->value(), 5);
    EXPECT_EQ(s.f.runner->commands(), std::vector<std::string>{"host set box-b --slots 5"});

    // A failed envelope with no error details at all, which forces the fallback message.
    Envelope bare;
    bare.ok = false;
    s.f.runner->replies["host set box-b --slots 6"] = bare;
    s.row->choose(6);
    s.row->flush();
    s.f.settle();
    EXPECT_EQ(s.row->failureMessage(), "Could not change the limit");
}

TEST(HostSlotsRow, LimitAndUseFollowTheFrame) {
    SlotsFixture s(std::nullopt);
    EXPECT_FALSE(s.row->used());
    // The inventory had no limit, so both numbers come from this frame: 3 of 4 slots used, with
    // the 4 replacing the shown default.
    s.f.frame("box-b", R"({"id":"box-b","capacity":{"slots":4,"used":3}})");
    EXPECT_EQ(s.row->used(), 3);
    EXPECT_EQ(s.row->configured(), 4);
    EXPECT_EQ(s.row->value(), 4);
}

}  // namespace
}  // namespace tolvane
