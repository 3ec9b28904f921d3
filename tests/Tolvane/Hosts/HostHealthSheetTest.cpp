/*
 * Checks the sheet that runs a health check on one machine and lists the results. Opening it
 * starts a check, a further request during that check is ignored, and the reply is filtered down
 * to the sheet's own host. Failures and replies without that host leave the earlier rows in place.
 */
#include <gtest/gtest.h>

#include "Tolvane/Hosts/HostHealthSheet.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

// Two machines in one reply: box-b has two checks and gpu has one, so showing 2 rows proves the
// filtering.
const char* const healthReply =
    R"({"hosts":{"box-b":{"checks":[{"id":"ssh","level":"pass"},{"id":"tmux","level":"warn"}]},
        "gpu":{"checks":[{"id":"cuda","level":"fail"}]}}})";

TEST(HostHealthSheet, OpeningChecksOnceAndShowsOnlyItsHost) {
    testing::StoreFixture f;
    f.launch();
    // Held before the sheet is shown, because showing it sends the check. Otherwise the busy state
    // would be over before it could be read.
    f.runner->held.insert("host check box-b");
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::hostHealth("box-b"), *f.store));
    auto* sheet = dynamic_cast<HostHealthSheet*>(view.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("Machine health · box-b"));
    sheet->resize(480, 520);
    sheet->show();
    f.settle();
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_FALSE(sheet->recheckButton()->isEnabled());
    sheet->startRecheck();  // what ⌘R does while the check runs
    // Still one command: the second request was dropped, not queued.
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"host check box-b"});
    EXPECT_EQ(f.runner->calls.front().timeout, 120.0);

    f.runner->release("host check box-b", ok(json(healthReply)));
    f.settle();
    EXPECT_FALSE(sheet->isBusy());
    ASSERT_EQ(sheet->checks().size(), 2u);
    EXPECT_EQ(sheet->checks()[1].id, "tmux");
    EXPECT_FALSE(sheet->grab().toImage().isNull());
}

TEST(HostHealthSheet, AFailedRecheckKeepsTheRowsAndQuotesTheHost) {
    testing::StoreFixture f;
    f.launch();
    // An id with a space separates the two forms of the command: the runner's key has the plain
    // words, while the text shown to the user has 'box b' in quotes.
    HostHealthSheet sheet("box b", f.store.operator*());
    f.runner->replies["host check box b"] = ok(json(R"({"hosts":{"box b":{"checks":[{"id":"ssh","level":"pass"}]}}})"));
    QCoro::waitFor(sheet.recheck());
    ASSERT_EQ(sheet.checks().size(), 1u);
    f.runner->replies["host check box b"] = failure("unreachable");
    QCoro::waitFor(sheet.recheck());
    // The row comes from the earlier successful check. A failure is shown beside it and does not
    // erase it.
    EXPECT_EQ(sheet.checks().size(), 1u);
    ASSERT_TRUE(sheet.failure());
    EXPECT_EQ(sheet.failureMessage(), "Could not check this machine");
    EXPECT_EQ(sheet.failureHint(), "Check that it is awake and connected, then recheck.");
    EXPECT_EQ(sheet.failureCommand(), "tolvane host check 'box b' --json");
    // An ok reply without this host's report changes nothing and clears the failure.
    f.runner->replies["host check box b"] = ok(json(R"({"hosts":{}})"));
    QCoro::waitFor(sheet.recheck());
    EXPECT_EQ(sheet.checks().size(), 1u);
    EXPECT_FALSE(sheet.failure());
}

}  // namespace
}  // namespace tolvane
