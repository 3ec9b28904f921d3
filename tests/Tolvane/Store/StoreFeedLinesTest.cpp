#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

TEST(StoreFeedLines, BeatsAndHostErrors) {
    StoreFixture f;
    f.launch();
    f.store->apply(FeedLine{FeedLine::HostError{"h", BriefError{"ssh", "down", {}}, std::nullopt}});
    ASSERT_TRUE(f.store->frames().contains("h"));
    EXPECT_EQ(f.store->frames().at("h").id, "h");
    EXPECT_EQ(f.store->frames().at("h").reachable, false);
    const double first = f.store->lastSeen().at("h");
    f.clock->advance(3);
    f.store->apply(FeedLine{FeedLine::HostError{"h", BriefError{"ssh", "still", {}}, std::nullopt}});
    EXPECT_EQ(f.store->lastSeen().at("h"), first);

    f.frame("g", R"({"label":"G","reachable":false,"error":{"code":"x"}})");
    f.store->apply(FeedLine{FeedLine::Beat{"g", std::nullopt}});
    EXPECT_EQ(f.store->frames().at("g").reachable, true);
    EXPECT_FALSE(f.store->frames().at("g").error);
    EXPECT_EQ(f.store->frames().at("g").label, "G");
    f.store->apply(FeedLine{FeedLine::Beat{"nobody", std::nullopt}});
    EXPECT_FALSE(f.store->frames().contains("nobody"));

    Envelope finalEnvelope;  // `ok` absent counts as a failure
    f.store->apply(FeedLine{FeedLine::Final{finalEnvelope}});
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->command, "tolvane status --json");
}

TEST(StoreFeedLines, FirstRunPreviewStripsTheStoredFrameOnly) {
    StoreFixture f;
    f.launch();
    f.env["TOLVANE_FIRSTRUN"] = "5";
    f.frame("h", R"({"units":[{"name":"u"}],"decisions":[{"id":"d"}],"capacity":{"used":3},"events":[{"seq":1}]})");
    const HostStatus& stored = f.store->frames().at("h");
    EXPECT_TRUE(stored.units->empty());
    EXPECT_TRUE(stored.decisions->empty());
    EXPECT_EQ(stored.capacity->used, 0);
    EXPECT_EQ(f.store->notifier().ledger().sequences.at("h"), 1);
    f.env["TOLVANE_FIRSTRUN"] = "05";
    f.frame("h", R"({"units":[{"name":"u"}]})");
    EXPECT_EQ(f.store->frames().at("h").units->size(), 1u);
}

TEST(StoreFeedLines, WaitingLaunchGivesUpAfter120Seconds) {
    StoreFixture f;
    f.launch();
    auto launch = std::make_shared<SessionLaunch>();
    launch->awaitingSince = f.clock->now();
    launch->pendingText = "hi";
    launch->target = TermTarget{"h", "u", "u", false};
    f.store->setSession("h|u", launch);
    f.store->openTerminal("h", "u");
    f.clock->advance(119);
    f.frame("h", R"({"units":[{"name":"u","activity":"idle"}]})");
    EXPECT_TRUE(launch->awaitingSince);
    f.clock->advance(1);
    f.frame("h", R"({"units":[{"name":"u","activity":"idle"}]})");
    EXPECT_FALSE(launch->awaitingSince);
    EXPECT_EQ(launch->pendingText, "");
    EXPECT_EQ(f.store->termGeneration(), 1);
    ASSERT_EQ(launch->timings.size(), 2u);
    EXPECT_EQ(launch->timings[0].first, "new");
    EXPECT_EQ(launch->timings[1].first, "idle.observed");
}

TEST(StoreFeedLines, AnsweredDialogHiddenFromOneFrame) {
    StoreFixture f;
    f.launch();
    const std::string blocked =
        R"({"units":[{"name":"u","activity":"needs_you","blocked":{"kind":"permission","fingerprint":"fp"}}]})";
    f.frame("h", blocked);
    f.store->openTerminal("h", "u");
    f.store->chat()->dialog = Blocked{"permission", {}, {}, "fp", {}, {}};
    QCoro::waitFor(f.store->chooseDialog("h", "u", *f.store->frames().at("h").units->at(0).blocked, 1, false));
    EXPECT_EQ(f.runner->commands().back(), "dialog u --choose 1 --fingerprint fp --operator");
    EXPECT_EQ(f.store->frames().at("h").units->at(0).activity, "unknown");
    EXPECT_FALSE(f.store->chat()->dialog);

    f.feed().calls.clear();
    f.frame("h", blocked);  // a stale frame
    EXPECT_FALSE(f.store->frames().at("h").units->at(0).blocked);
    EXPECT_EQ(f.feed().calls, (std::vector<std::string>{"refresh"}));
    f.frame("h", blocked);  // still there after the refresh: shown again
    EXPECT_TRUE(f.store->frames().at("h").units->at(0).blocked);
    EXPECT_TRUE(f.store->clearedDialogs().empty());
}

TEST(StoreFeedLines, DialogKeysOfOneHostNeverReachAnother) {
    StoreFixture f;
    f.launch();
    f.frame("a|b", R"({"units":[{"name":"c","blocked":{"fingerprint":"fp"}}]})");
    f.frame("a", R"({"units":[{"name":"b|c","blocked":{"fingerprint":"fp"}}]})");
    QCoro::waitFor(f.store->chooseDialog("a|b", "c", Blocked{"question", {}, {}, "fp", {}, {}}, 2, false));
    f.frame("a", R"({"units":[{"name":"b|c","blocked":{"fingerprint":"fp"}}]})");
    EXPECT_TRUE(f.store->frames().at("a").units->at(0).blocked);
    EXPECT_EQ(f.store->clearedDialogs().size(), 1u);
}

TEST(StoreFeedLines, NewFrameworkIdentityReloadsOnce) {
    StoreFixture f;
    f.launch();
    f.frame("h", R"({"framework":{"identity":"x"}})");
    f.settle();
    f.frame("h", R"({"framework":{"identity":"x"}})");
    f.settle();
    const auto commands = f.runner->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "framework describe"), 1);
}

TEST(StoreHealth, StalenessAndBadge) {
    StoreFixture f;
    f.launch();
    f.store->updateHealth(f.clock->now());
    f.frame("h",
            R"({"units":[{"name":"a","blocked":{}},{"name":"b","blocked":{}}],)"
            R"("other":[{"runtime":"claude","blocked":{}},{"blocked":{}}],)"
            R"("decisions":[{"id":"d1","status":"open"},{"id":"d2","status":"moving","moving_from_status":"open"},)"
            R"({"id":"d3","status":"moving","moving_from_status":"delivery_unknown"}]})");
    EXPECT_EQ(f.badge->labels.back(), "5");  // not d2, on the move from "open"
    f.frame("h", "{}");
    EXPECT_EQ(f.badge->labels.back(), std::nullopt);

    const double seen = f.store->lastSeen().at("h");
    EXPECT_FALSE(f.store->isStale("h", seen + 9.9));
    EXPECT_TRUE(f.store->isStale("h", seen + 10));
    f.store->updateHealth(seen + 10);
    EXPECT_EQ(f.badge->labels.back(), "!");
    Q_EMIT f.feed().upChanged(false);
    EXPECT_TRUE(f.store->isStale("h", seen));
}

// The window title stands in for the badge: it shows the badge's label and changes only with
// it, however often the health pass runs.
TEST(StoreHealth, TheTitleShowsTheBadgeAndChangesOnlyWithIt) {
    for (const auto& [label, title] : std::vector<std::pair<std::optional<std::string>, const char*>>{
             {std::nullopt, "Needs You"}, {"8", "(8) Needs You"}, {"!", "(!) Needs You"}}) {
        LauncherBadge badge;
        int changes = 0;
        QObject::connect(&badge, &LauncherBadge::labelChanged, [&] { ++changes; });
        badge.setLabel(label);
        EXPECT_EQ(badge.decorate(QStringLiteral("Needs You")), QString::fromUtf8(title));
        badge.setLabel(label);
        EXPECT_EQ(badge.decorate(QStringLiteral("Needs You")), QString::fromUtf8(title));
        EXPECT_EQ(changes, label ? 1 : 0);
    }
}

// Until the feed first speaks nothing is known; a line or the news that it is down both count.
TEST(StoreHealth, TheFeedIsHeardByItsFirstLineOrFailure) {
    for (const bool up : {true, false}) {
        StoreFixture f;
        f.runner->replies["version"] = ok(json(R"({"version":"1.2.0","schema":"tolvane/v1"})"));
        QCoro::waitFor(f.store->launch());
        EXPECT_FALSE(f.store->feedHeard());
        Q_EMIT f.feed().upChanged(up);
        EXPECT_TRUE(f.store->feedHeard()) << up;
        QCoro::waitFor(f.store->launch());  // a relaunch knows what the last one heard
        EXPECT_TRUE(f.store->feedHeard()) << up;
    }
}

// A host that keeps sending frames never reads as not reporting, however long the run; one
// whose frames stop does after two intervals, and recovers with its next frame.
TEST(StoreHealth, StaleOnlyOnceFramesStop) {
    StoreFixture f;
    f.launch();
    f.frame("quiet", "{}");
    bool busyEverStale = false;
    std::optional<double> quietStaleAfter;
    const double start = f.clock->now();
    for (int second = 1; second <= 60; ++second) {
        f.clock->advance(1);
        f.frame("busy",
                R"({"units":[{"name":"a","activity":")" + std::string(second % 2 ? "idle" : "working") + R"("}]})");
        busyEverStale |= f.store->isStale("busy");
        if (!quietStaleAfter && f.store->isStale("quiet")) quietStaleAfter = f.clock->now() - start;
    }
    EXPECT_FALSE(busyEverStale);
    EXPECT_EQ(quietStaleAfter, 10.0);
    f.frame("quiet", "{}");
    EXPECT_FALSE(f.store->isStale("quiet"));
}

// Views that follow one unit look it up by host and name, and skip the lines of other hosts.
TEST(StoreFeedLines, UnitLookupAndPerHostRevisions) {
    StoreFixture f;
    f.launch();
    f.frame("a", R"({"units":[{"name":"x","activity":"idle"},{"id":"a:y"},{"name":"x","activity":"working"}]})");
    f.frame("b", R"({"units":[{"name":"x","activity":"working"}]})");
    ASSERT_TRUE(f.store->unit("a", "x"));
    EXPECT_EQ(f.store->unit("a", "x")->activity, "idle");  // the first of that name
    EXPECT_TRUE(f.store->unit("a", "y"));                  // by display name
    EXPECT_EQ(f.store->unit("b", "x")->activity, "working");
    EXPECT_FALSE(f.store->unit("a", "z"));
    EXPECT_FALSE(f.store->unit("nowhere", "x"));

    const auto a = f.store->frameRevision("a");
    const auto b = f.store->frameRevision("b");
    f.frame("b", R"({"units":[]})");
    EXPECT_EQ(f.store->frameRevision("a"), a);
    EXPECT_GT(f.store->frameRevision("b"), b);
    f.store->apply(FeedLine{FeedLine::HostError{"a", BriefError{"ssh", "down", {}}, std::nullopt}});
    EXPECT_GT(f.store->frameRevision("a"), a);
    // A change of the whole map moves every host, also one never heard of.
    const auto other = f.store->frameRevision("c");
    f.store->setFrames({});
    EXPECT_GT(f.store->frameRevision("c"), other);
    EXPECT_GT(f.store->frameRevision("b"), b);
}

// A beat, or a frame equal to the host's last one, only moves the host's arrival time: no field
// is announced and no revision moves, so no view has anything to refresh. Ending a silence
// that is shown is announced.
TEST(StoreFeedLines, UnchangedFramesAndBeatsAnnounceNothing) {
    StoreFixture f;
    f.launch();
    const std::string status = R"({"units":[{"name":"a","activity":"idle"}]})";
    f.frame("h", status);
    f.frame("g", "{}");
    std::vector<TolvaneStore::Field> announced;
    QObject::connect(f.store.get(), &TolvaneStore::changed,
                     [&](TolvaneStore::Field field) { announced.push_back(field); });
    const auto revision = f.store->frameRevision("h");
    const auto health = f.store->healthTime();
    const auto badges = f.badge->labels.size();

    struct Line {
        const char* what;
        std::function<void()> send;
    };
    const std::vector<Line> quiet = {
        {"equal frame", [&] { f.frame("h", status); }},
        {"beat",
         [&] {
             f.store->apply(FeedLine{FeedLine::Beat{"h", std::nullopt}});
         }},
    };
    for (const auto& line : quiet) {
        f.clock->advance(4);
        line.send();
        EXPECT_TRUE(announced.empty()) << line.what;
        EXPECT_EQ(f.store->frameRevision("h"), revision) << line.what;
        EXPECT_EQ(f.store->lastSeen().at("h"), f.clock->now()) << line.what;
        EXPECT_EQ(f.store->healthTime(), health) << line.what;
        EXPECT_EQ(f.badge->labels.size(), badges) << line.what;
    }
    // The health tick still finds "h" reporting; "g" went quiet and is stale.
    f.clock->advance(3);
    f.store->updateHealth(f.clock->now());
    EXPECT_FALSE(f.store->isStale("h"));
    EXPECT_TRUE(f.store->isStale("g"));

    // The silence of "g" ends with an equal frame: that is announced and health is taken again.
    announced.clear();
    f.clock->advance(1);
    f.frame("g", "{}");
    EXPECT_NE(std::find(announced.begin(), announced.end(), TolvaneStore::Field::lastSeen), announced.end());
    EXPECT_EQ(f.store->healthTime(), f.clock->now());
    EXPECT_FALSE(f.store->isStale("g"));

    // A changed frame is announced as before.
    announced.clear();
    f.frame("h", R"({"units":[{"name":"a","activity":"working"}]})");
    EXPECT_GT(f.store->frameRevision("h"), revision);
    EXPECT_NE(std::find(announced.begin(), announced.end(), TolvaneStore::Field::frames), announced.end());
}

TEST(StoreHealth, VisibilityClosesTheChatAndSlowsTheFeed) {
    struct CountingChat : ChatSessionBase {
        using ChatSessionBase::ChatSessionBase;
        int closed = 0;
        void close() override { ++closed; }
    };
    StoreFixture f;
    auto chat = std::make_shared<CountingChat>(f.preferences, false);
    f.store->setChat(chat);
    f.store->visibility(true, true);
    EXPECT_FALSE(f.store->chatVisible());
    EXPECT_EQ(chat->closed, 1);
    EXPECT_EQ(f.store->feedInterval(), 15);  // no feed yet: set directly
    f.launch();
    f.store->visibility(true, false);
    EXPECT_EQ(f.feed().calls.back(), "interval 5");
}

}  // namespace
}  // namespace tolvane
