/*
 * Drives the store's drag and drop through scripted command replies. A drag sends the move check,
 * settling lets its reply fill the per-host verdicts, and a drop then reads the verdict of its
 * host to end in a toast, a sheet or nothing. A drop therefore has to follow a settled drag. The
 * last test drops files on the open terminal and flips the explorer.
 */
#include <gtest/gtest.h>

#include "LaunchTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

const MoveSource api{"mac", "api"};
const char* const check = "move check mac:api --to all";

TEST(StoreDrops, PreCheckVerdictsAndRefusals) {
    LaunchFixture f;
    f.runner->replies[check] = ok(json(R"({
        "source":{"checks":[{"id":"s","level":"warn"}]},
        "hosts":{"far":{"verdict":"fail","headline":"No room","checks":[{"id":"slots","status":"FAIL"}]},
                 "soft":{"verdict":"fail","checks":[{"id":"x","level":"fail","leavable":true}]},
                 "good":{"verdict":"ok"}}})"));
    f.store->beginDrag(api);
    f.settle();
    ASSERT_EQ(f.store->dropChecks().size(), 3u);
    EXPECT_EQ(f.store->dropChecks().at("good").checks->size(), 1u);  // the source's checks come first

    f.store->drop(api, "mac");  // its own host
    EXPECT_FALSE(f.store->toast());
    // The failing check of "far" is not marked leavable, so the drop is refused and the host's
    // headline becomes the toast.
    f.store->drop(api, "far");
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "No room");
    EXPECT_FALSE(f.store->sheet());
    f.store->drop(api, "soft");  // only leavable failures
    EXPECT_TRUE(f.store->sheet());
    EXPECT_FALSE(f.store->drag());
    EXPECT_TRUE(f.store->dropChecks().empty());
}

TEST(StoreDrops, SourceFailureFailsEveryHostAndStaleRepliesAreDropped) {
    LaunchFixture f;
    // The failed source check overrides the "ok" of "good", and with no headline in the reply the
    // toast falls back to a general text.
    f.runner->replies[check] =
        ok(json(R"({"source":{"checks":[{"id":"s","level":"fail"}]},"hosts":{"good":{"verdict":"ok"}}})"));
    f.store->beginDrag(api);
    f.settle();
    EXPECT_EQ(f.store->dropChecks().at("good").verdict, "fail");
    f.store->drop(api, "good");
    EXPECT_EQ(f.store->toast()->message, "Destination failed preflight");

    f.runner->held.insert(check);
    f.store->beginDrag(api);
    // The second drag replaces the first while its check is held, so the late reply must not fill
    // the verdicts.
    f.store->beginDrag(MoveSource{"mac", "web"});
    f.runner->release(check, ok(json(R"({"hosts":{"good":{"verdict":"ok"}}})")));
    f.settle();
    EXPECT_TRUE(f.store->dropChecks().empty());
}

TEST(StoreDrops, FilesOnTheShownTerminalAndTheExplorerSwitch) {
    LaunchFixture f;
    f.store->dropFiles({"/a"});
    f.settle();
    EXPECT_TRUE(f.store->fileTransfers().empty());
    f.store->openTerminal("mac", "web");
    f.store->setTerminalMode("mac|web", true);
    f.store->dropFiles({"/a"});
    f.settle();
    EXPECT_EQ(f.store->fileTransfers().at("mac|web").message, "1 item added to Terminal");

    LaunchFixture mock(Environment{{"TOLVANE_MOCK", "1"}});
    const bool before = mock.store->explorerOpen();
    mock.store->toggleExplorer();
    EXPECT_EQ(mock.store->explorerOpen(), !before);
}

}  // namespace
}  // namespace tolvane
