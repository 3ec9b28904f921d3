/*
 * Runs the store's launch against scripted replies and checks where it ends: at a numbered setup
 * step, or with no step and a started feed. Launch asks for the version first, then the doctor's
 * checks, and goes on to hosts and framework if neither stops it. The later tests cover
 * overlapping launches, shutdown and waking, where what counts is that retired work changes
 * nothing.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// One launch and its outcome; an empty step means that setup is complete and the feed starts.
struct LaunchCase {
    std::string name;
    std::string version;  // data of `version`, "" for a failure
    std::string doctor;   // data of `doctor`
    std::optional<int> step;
};

TEST(StoreLaunch, SetupStepFromVersionAndDoctor) {
    const std::string fine = R"({"version":"1.0","schema":"tolvane/v1"})";
    // A check's level outranks its status: "warn" with status "fail" does not stop the launch,
    // while status "fail" without a level does. Case is ignored, as "FAIL" shows. The tmux step
    // wins over init even though init comes first in the reply.
    const std::vector<LaunchCase> cases = {
        {"ready", fine, R"({"checks":[{"id":"tmux.version","level":"warn","status":"fail"}]})", std::nullopt},
        {"version 1.0.0.0", R"({"version":"1.0.0.0","schema":"tolvane/v1"})", "{}", std::nullopt},
        {"too old", R"({"version":"0.9.12","schema":"tolvane/v1"})", "{}", 2},
        {"no digits", R"({"version":"v1.2","schema":"tolvane/v1"})", "{}", 2},
        {"other schema", R"({"version":"9.0","schema":"tolvane/v2"})", "{}", 2},
        {"version failed", "", "{}", 2},
        {"tmux before init", fine,
         R"({"checks":[{"id":"init.missing","level":"fail"},{"id":"tmux.version","level":"FAIL"}]})", 3},
        {"init", fine, R"({"checks":[{"id":"init.missing","status":"fail"}]})", 4},
    };
    for (const auto& c : cases) {
        StoreFixture f;
        f.runner->replies["version"] = c.version.empty() ? failure("timeout") : ok(json(c.version));
        f.runner->replies["doctor"] = ok(json(c.doctor));
        QCoro::waitFor(f.store->launch());
        EXPECT_EQ(f.store->onboarding(), c.step) << c.name;
        EXPECT_EQ(f.feeds.size(), c.step ? 0u : 1u) << c.name;
        if (!c.step) {
            EXPECT_EQ(f.runner->commands(),
                      (std::vector<std::string>{"version", "doctor", "host ls", "framework describe"}));
            EXPECT_EQ(f.feed().calls, (std::vector<std::string>{"start 5"}));
        }
    }
}

TEST(StoreLaunch, VersionWithoutNumberIsUnknown) {
    StoreFixture f;
    // The command succeeds but names no version, which leads to the same step as a failed one,
    // without a toast.
    f.runner->replies["version"] = ok(json(R"({"schema":"tolvane/v1"})"));
    QCoro::waitFor(f.store->launch());
    EXPECT_EQ(f.store->cliVersion(), "unknown");
    EXPECT_EQ(f.store->onboarding(), 2);
    EXPECT_FALSE(f.store->toast());
}

TEST(StoreLaunch, ForcedStepRunsNoCommand) {
    // "3" is taken as the step before any command runs. The other values force nothing, so the
    // normal launch runs and finds no step.
    for (const auto& [value, step] : std::vector<std::pair<std::string, std::optional<int>>>{
             {"3", 3}, {"0", std::nullopt}, {"5", std::nullopt}, {"x", std::nullopt}}) {
        StoreFixture f;
        f.env["TOLVANE_FIRSTRUN"] = value;
        f.runner->replies["version"] = ok(json(R"({"version":"1.0","schema":"tolvane/v1"})"));
        QCoro::waitFor(f.store->launch());
        EXPECT_EQ(f.store->onboarding(), step) << value;
        EXPECT_EQ(f.runner->calls.empty(), step.has_value()) << value;
    }
    StoreFixture missing;
    missing.runner->runnerPath.reset();
    QCoro::waitFor(missing.store->launch());
    EXPECT_EQ(missing.store->onboarding(), 1);
    EXPECT_TRUE(missing.runner->calls.empty());
}

TEST(StoreLaunch, NewerLaunchAndShutdownRetireOlderOnes) {
    StoreFixture f;
    f.runner->replies["version"] = ok(json(R"({"version":"1.0","schema":"tolvane/v1"})"));
    // Holding the doctor's reply parks the first launch halfway. Clearing the hold lets the second
    // run to its end, while the first still waits for its release.
    f.runner->held.insert("doctor");
    auto first = f.store->launch();
    ASSERT_TRUE(f.runner->waiting.contains("doctor"));
    f.runner->held.clear();
    QCoro::waitFor(f.store->launch());
    ASSERT_EQ(f.feeds.size(), 1u);
    // Had the old launch still counted, this failed init check would have set step 4.
    f.runner->release("doctor", ok(json(R"({"checks":[{"id":"init.missing","level":"fail"}]})")));
    QCoro::waitFor(first);
    EXPECT_EQ(f.store->onboarding(), std::nullopt);  // the old launch changed nothing more
    EXPECT_EQ(f.feeds.size(), 1u);

    FakeFeed& feed = f.feed();
    Q_EMIT feed.upChanged(true);
    EXPECT_TRUE(f.store->feedUp());
    f.store->shutdown();
    EXPECT_EQ(feed.calls.back(), "stop");
    // Signals sent after shutdown are ignored, so the feed still reads as up and the late beat
    // leaves no arrival time.
    Q_EMIT feed.upChanged(false);
    Q_EMIT feed.line(FeedLine{FeedLine::Beat{"late", std::nullopt}});
    EXPECT_TRUE(f.store->feedUp());
    EXPECT_FALSE(f.store->lastSeen().contains("late"));
}

TEST(StoreLaunch, WakeRestartsTheFeedAndTicks) {
    StoreFixture f;
    f.launch();
    f.store->wake();
    f.settle();
    // The feed's calls run "start 5", "restart" and finally "refresh", which follows the tick
    // command so that the feed picks up its result.
    EXPECT_EQ(f.feed().calls.back(), "refresh");  // after the tick
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"tick"}));
    EXPECT_EQ(f.feed().calls[1], "restart");
}

}  // namespace
}  // namespace tolvane
