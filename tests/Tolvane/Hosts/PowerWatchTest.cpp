/*
 * Checks when this machine offers to move its units elsewhere and when it holds off sleep. An
 * offer needs a local host with a unit that could move, and passes through a snooze and a
 * half-hourly limit on notifications; the banner's actions then plan, snooze or dismiss it. The
 * sleep lock follows the phase of this machine's moves. Snooze time, inhibitor and lock are static
 * state of the watch, shared by all tests here, so each must leave them clean.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Tolvane/Hosts/PowerWatch.h"
#include "Tolvane/Inbox/EvacuateBanner.h"
#include "Tolvane/Platform/SleepInhibitor.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::json;
using testing::ok;

// Counts calls in place of the real lock. A refused take is not counted, so taken equals the locks
// granted.
class EvacFakeInhibitor final : public SleepInhibitor {
public:
    int taken = 0;
    int released = 0;
    bool refuse = false;
    bool take() override {
        if (refuse) return false;
        ++taken;
        return true;
    }
    void release() override { ++released; }
};

// A store whose inventory has this machine "mac" and "box-b".
struct EvacFixture {
    testing::StoreFixture f;
    std::shared_ptr<EvacFakeInhibitor> inhibitor = std::make_shared<EvacFakeInhibitor>();

    EvacFixture() {
        f.launch();
        // The snooze outlives a single store, so one left by an earlier test would silence the
        // offers in this one.
        PowerWatch::snoozedUntil() = 0;
        PowerWatch::setInhibitor(inhibitor);
        InventoryHost mac;
        mac.id = "mac";
        mac.local = true;
        InventoryHost box;
        box.id = "box-b";
        // The local host comes second, so code that took the first entry instead of looking at the
        // local flag would fail.
        f.store->setInventory({box, mac});
    }
    // Detaches the fake from the static state so that later tests do not reach it.
    ~EvacFixture() { PowerWatch::setInhibitor(nullptr); }
    void units(const std::string& host, const std::string& unitsJSON) {
        f.frame(host, R"({"id":")" + host + R"(","units":)" + unitsJSON + "}");
    }
    void moves(const std::string& host, const std::string& movesJSON) {
        f.frame(host, R"({"id":")" + host + R"(","moves":)" + movesJSON + "}");
    }
};

TEST(EvacuateOfferPolicy, NetworkDrops) {
    // Three drops within 600 seconds make an offer, with the limit included: at 600 the drop at 0
    // still counts, at 601 it is too old and two remain.
    const std::tuple<std::vector<double>, double, bool> cases[] = {
        {{0, 300, 599}, 599, true}, {{0, 300, 600}, 600, true}, {{0, 300, 601}, 601, false},
        {{0, 10}, 10, false},       {{0, 10, 900}, 20, true},  // a drop after now still counts
    };
    for (const auto& [drops, now, offers] : cases) EXPECT_EQ(EvacuateOfferPolicy::network(drops, now), offers) << now;
}

TEST(PowerWatch, OffersOnlyWhenALocalUnitCouldMove) {
    // One working unit is enough. Units that are stopped, done, failed or already moving do not
    // count, nor do those that refuse to move or have an active move of their own.
    const std::pair<const char*, bool> cases[] = {
        {R"([{"name":"api","activity":"working"}])", true},
        {R"([{"name":"a","activity":"stopped"},{"name":"b","activity":"done"},{"name":"c","activity":"failed"},
             {"name":"d","activity":"moving"}])",
         false},
        {R"([{"name":"a","activity":"idle","on_move":"refuse"}])", false},
        {R"([{"name":"a","activity":"idle","move":{"state":"active"}}])", false},
        {R"([])", false},
    };
    for (const auto& [units, offers] : cases) {
        EvacFixture s;
        s.units("mac", units);
        // A working unit on the other host is present in every case and must never cause an offer.
        s.units("box-b", R"([{"name":"far","activity":"working"}])");
        PowerWatch::offer("This Mac is going to sleep", *s.f.store);
        EXPECT_EQ(s.f.store->evacuateOffer().has_value(), offers) << units;
    }
}

TEST(PowerWatch, NoLocalHostOrNoFrameMakesNoOffer) {
    EvacFixture s;
    // The local host is in the inventory, but no frame has told of its units yet.
    PowerWatch::offer("Battery at 15% or less", *s.f.store);
    EXPECT_FALSE(s.f.store->evacuateOffer());
    s.units("mac", R"([{"name":"api","activity":"working"}])");
    // Now the reverse: the units are known, but no host is marked as local.
    s.f.store->setInventory({});
    PowerWatch::offer("Battery at 15% or less", *s.f.store);
    EXPECT_FALSE(s.f.store->evacuateOffer());
}

TEST(PowerWatch, SnoozeAndNotificationBuckets) {
    EvacFixture s;
    s.units("mac", R"([{"name":"api","activity":"working"}])");
    // The last part is the time divided by 1800 seconds and rounded down: 1,000,000 / 1800 is
    // 555.6, so 555.
    EXPECT_EQ(PowerWatch::notificationKey("x", 1'000'000), "evacuate:x:555");
    const double start = s.f.clock->now();
    // Takes offsets from the start, not steps, and advances the clock by the difference. Calls
    // must therefore come in rising order.
    const auto offerAt = [&](double at, const std::string& reason) {
        s.f.clock->advance(start + at - s.f.clock->now());
        PowerWatch::offer(reason, *s.f.store);
    };
    const auto evacKeys = [&] {
        const auto& keys = s.f.store->notifier().ledger().keys;
        return std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.starts_with("evacuate:"); });
    };
    offerAt(0, "This Mac is going to sleep");
    offerAt(1, "This Mac is going to sleep");  // the same half-hour: no second notification
    EXPECT_EQ(s.f.store->evacuateOffer(), "This Mac is going to sleep");
    EXPECT_EQ(evacKeys(), 1);
    EXPECT_TRUE(
        s.f.store->notifier().ledger().keys.contains(PowerWatch::notificationKey("This Mac is going to sleep", start)));
    // The reason is part of the key, so a different one posts at once within the same half-hour.
    offerAt(2, "Network dropped three times");
    EXPECT_EQ(evacKeys(), 2);

    EvacuateBannerActions::snooze(*s.f.store);
    EXPECT_FALSE(s.f.store->evacuateOffer());
    // The snooze began at offset 2 and lasts 1800 seconds, to 1802. Offset 1202 falls inside it
    // and 1862 is past it.
    offerAt(2 + 20 * 60, "This Mac is going to sleep");
    EXPECT_FALSE(s.f.store->evacuateOffer());
    offerAt(2 + 31 * 60, "This Mac is going to sleep");
    EXPECT_TRUE(s.f.store->evacuateOffer());
    EXPECT_EQ(evacKeys(), 3);                    // the next half-hour posts again
    EvacuateBannerActions::dismiss(*s.f.store);  // no snooze: the next trigger offers again
    offerAt(3 + 31 * 60, "Battery at 15% or less");
    EXPECT_EQ(s.f.store->evacuateOffer(), "Battery at 15% or less");
}

TEST(PowerWatch, PlanOpensTheEvacuationOfThisMachine) {
    EvacFixture s;
    s.f.store->setEvacuateOffer("This Mac is going to sleep");
    EvacuateBannerActions::plan(*s.f.store);
    ASSERT_TRUE(s.f.store->sheet());
    EXPECT_EQ(s.f.store->sheet()->id(), AppSheet::evacuate("mac").id());
    // Opening the plan does not use up the offer, so the banner stays if the sheet is closed
    // without acting.
    EXPECT_TRUE(s.f.store->evacuateOffer());
    const TBannerContent content = evacuateBannerContent(*s.f.store, "Battery at 15% or less");
    ASSERT_EQ(content.actions.size(), 2u);
    EXPECT_EQ(content.actions[0].label, QStringLiteral("Plan"));
    EXPECT_EQ(content.actions[1].label, QStringLiteral("Snooze 30m"));
    EXPECT_EQ(content.detail, QStringLiteral("Battery at 15% or less"));
}

TEST(PowerWatch, TheSleepLockFollowsMovesOfThisMachine) {
    EvacFixture s;
    const std::string transfer = R"([{"id":"m1","phase":"transfer","state":"active"}])";
    s.moves("box-b", transfer);
    PowerWatch::updateAssertion(*s.f.store);
    EXPECT_EQ(s.inhibitor->taken, 0);  // another machine's move

    s.moves("mac", transfer);
    PowerWatch::updateAssertion(*s.f.store);
    // The second call finds the lock already held and must not take another, since a single
    // release is expected to end it.
    PowerWatch::updateAssertion(*s.f.store);
    EXPECT_EQ(s.inhibitor->taken, 1);
    EXPECT_TRUE(PowerWatch::assertionHeld());

    // The move is still active, but prepare is not a phase that needs the machine awake, unlike
    // transfer, freeze and snapshot.
    s.moves("mac", R"([{"id":"m1","phase":"prepare","state":"active"}])");
    PowerWatch::updateAssertion(*s.f.store);
    EXPECT_EQ(s.inhibitor->released, 1);
    EXPECT_FALSE(PowerWatch::assertionHeld());

    s.moves("mac", R"([{"id":"m1","phase":"freeze","state":"active"}])");
    PowerWatch::updateAssertion(*s.f.store);
    // Lets go although the move is still in freeze, because no further frame would come to end it.
    PowerWatch::releaseAssertion();  // quit
    EXPECT_EQ(s.inhibitor->released, 2);
}

TEST(PowerWatch, ARefusedLockIsTriedAgainOnTheNextLine) {
    EvacFixture s;
    s.inhibitor->refuse = true;
    s.moves("mac", R"([{"id":"m1","phase":"snapshot","state":"active"}])");
    PowerWatch::updateAssertion(*s.f.store);
    // A refusal must not be recorded as held, or the next update would see nothing to do and the
    // move would run without a lock.
    EXPECT_FALSE(PowerWatch::assertionHeld());
    s.inhibitor->refuse = false;
    PowerWatch::updateAssertion(*s.f.store);
    EXPECT_TRUE(PowerWatch::assertionHeld());
    // The held state is static and would carry over into the next test.
    PowerWatch::releaseAssertion();
}

}  // namespace
}  // namespace tolvane
