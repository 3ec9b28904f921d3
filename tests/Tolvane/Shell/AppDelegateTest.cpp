/*
 * Checks how AppDelegate turns system news into store state and offers. A fake event source and a
 * fake window take the system's place: a test sets their fields, emits a signal, then reads the
 * result from the store, the feed's recorded calls or the fixture's list of offers. Time comes
 * from a hook, so spans of minutes run at once. The later tests call ScreenSleep,
 * EvacuateOfferPolicy and SingleInstance directly, without a delegate.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "Tolvane/Hosts/PowerWatch.h"
#include "Tolvane/Shell/AppDelegate.h"
#include "Tolvane/Shell/SingleInstance.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

class FakeEvents final : public SystemEvents {
public:
    PowerState power;
    bool locked = false;
    int started = 0, sleepsHandled = 0;
    PowerState powerState() const override { return power; }
    bool screenLocked() const override { return locked; }
    void sleepHandled() override { ++sleepsHandled; }
    void start() override { ++started; }
    // The field is set before the signal goes out, so a slot that asks screenLocked() gets the new
    // state.
    void lock(bool on) {
        locked = on;
        Q_EMIT lockChanged(on);
    }
};

// A main window stand-in whose facts the test sets.
class FakeWindow : public QObject {
    Q_OBJECT
public:
    // This starting combination is one for which chatVisible() is true; flipping any single value
    // makes it false, as ChatVisibleNeedsEveryFact shows.
    WindowFacts facts{true, false, true, false};
    void change(WindowFacts next) {
        facts = next;
        Q_EMIT visibilityMayHaveChanged();
    }
Q_SIGNALS:
    void visibilityMayHaveChanged();
};

// Member order matters: the delegate holds pointers to the events and window, and its hooks use
// now and offers. Declared last, it is built after them and destroyed before them, and the store
// in the base class outlives it too.
struct DelegateFixture : testing::StoreFixture {
    FakeEvents events;
    FakeWindow window;
    double now = 1000;
    std::vector<std::string> offers;
    AppDelegate delegate{&events,
                         DelegateHooks{.now = [this] { return now; },
                                       .offer = [this](const std::string& r, TolvaneStore&) { offers.push_back(r); }}};
    // The store must be set before install(), which does nothing without one. Every test that uses
    // the fixture therefore starts with a delegate already installed.
    DelegateFixture() {
        launch();
        delegate.setWindow(&window, [this] { return window.facts; });
        delegate.setStore(store.get());
        delegate.install();
    }
};

TEST(AppDelegate, InstallsOnceAndOnlyWithAStore) {
    FakeEvents events;
    AppDelegate bare(&events);
    bare.install();
    EXPECT_FALSE(bare.installed());
    EXPECT_EQ(events.started, 0);
    DelegateFixture f;
    // The fixture has installed once already, so this is the second call, and started must stay at
    // 1.
    f.delegate.install();
    EXPECT_TRUE(f.delegate.installed());
    EXPECT_EQ(f.events.started, 1);
    EXPECT_TRUE(f.delegate.healthTimer().isActive());
    EXPECT_EQ(f.delegate.healthTimer().interval(), 5000);
}

TEST(AppDelegate, VisibilityComesFromTheMainWindowAndTheLock) {
    DelegateFixture f;
    f.window.change({true, true, true, false});  // minimised
    EXPECT_FALSE(f.store->chatVisible());
    // Hiding the chat slows the feed to interval 15 and showing it brings back 5. The check reads
    // the last recorded call, so the interval must be the latest thing asked of the feed.
    EXPECT_EQ(f.feed().calls.back(), "interval 15");
    f.window.change({true, false, true, false});
    EXPECT_TRUE(f.store->chatVisible());
    EXPECT_EQ(f.feed().calls.back(), "interval 5");
    f.events.lock(true);
    EXPECT_FALSE(f.store->chatVisible());
    // Unlocking with the main window hidden keeps the chat hidden.
    f.window.facts = {false, false, false, false};
    // The facts were changed above without the window's signal, so the unlock alone has to make
    // the delegate ask for them again.
    f.events.lock(false);
    EXPECT_FALSE(f.store->chatVisible());
    f.window.change({true, false, false, false});  // shown but covered: not exposed
    EXPECT_FALSE(f.store->chatVisible());
}

TEST(AppDelegate, ChatVisibleNeedsEveryFact) {
    EXPECT_TRUE(chatVisible({true, false, true, false}));
    EXPECT_FALSE(chatVisible({false, false, true, false}));
    EXPECT_FALSE(chatVisible({true, true, true, false}));
    EXPECT_FALSE(chatVisible({true, false, false, false}));
    EXPECT_FALSE(chatVisible({true, false, true, true}));
}

// A first update of "down" counts as a drop: in the first case the drops at 0, 10 and 590 make
// three. At exactly 600 seconds the delegate no longer counts the first one, though
// EvacuateOfferPolicy::network by itself accepts that span. In the last case the drops at 0, 2, 4
// and 6 offer twice, on the third and again on the fourth.
TEST(AppDelegate, NetworkDropsOfferOnTheThirdWithinTenMinutes) {
    const struct {
        std::vector<std::pair<double, bool>> updates;  // time, up
        size_t offers;
    } cases[] = {
        {{{0, false}, {5, true}, {10, false}, {15, true}, {590, false}}, 1},
        {{{0, false}, {5, true}, {10, false}, {15, true}, {600, false}}, 0},
        {{{0, true}, {1, false}, {2, false}}, 0},
        {{{0, true}, {1, false}, {2, true}, {3, false}}, 0},
        {{{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}}, 2},
    };
    for (const auto& c : cases) {
        DelegateFixture f;
        for (const auto& [t, up] : c.updates) {
            // The clock moves before the signal, because the drop is timed through the now hook.
            f.now = 1000 + t;
            Q_EMIT f.events.networkChanged(up);
        }
        EXPECT_EQ(f.offers.size(), c.offers);
        for (const auto& o : f.offers) EXPECT_EQ(o, "Network dropped three times");
    }
}

// An offer needs battery power and a known level of 15 or below: 16 is too high, 5 on mains does
// not count, and an unknown level gives none. The health time is updated in all four cases.
TEST(AppDelegate, HealthTickOffersOnLowBatteryAndUpdatesHealth) {
    const struct {
        PowerState power;
        bool offered;
    } cases[] = {{{true, 15}, true}, {{true, 16}, false}, {{false, 5}, false}, {{true, std::nullopt}, false}};
    for (const auto& c : cases) {
        DelegateFixture f;
        f.events.power = c.power;
        f.now = 4242;
        f.delegate.healthTick();
        EXPECT_EQ(!f.offers.empty(), c.offered);
        if (c.offered) {
            EXPECT_EQ(f.offers[0], "Battery at 15% or less");
        }
        EXPECT_EQ(f.store->healthTime(), 4242);
    }
}

// No event loop runs here, so the offer and the sleepHandled() call must both be done by the time
// the emit returns.
TEST(AppDelegate, SleepOffersThenLetsTheSystemSuspend) {
    DelegateFixture f;
    Q_EMIT f.events.willSleep();
    ASSERT_EQ(f.offers.size(), 1u);
    EXPECT_EQ(f.offers[0], "This computer is going to sleep");
    EXPECT_EQ(f.events.sleepsHandled, 1);
}

TEST(AppDelegate, DarkScreensOfferOnlyOnBattery) {
    for (const bool battery : {false, true}) {
        DelegateFixture f;
        f.events.power.onBattery = battery;
        Q_EMIT f.events.screensAsleep();
        EXPECT_EQ(f.offers,
                  battery ? std::vector<std::string>{"Display sleeping on battery"} : std::vector<std::string>{});
    }
}

// Saver and power-save mode are tracked apart, and a call returns true only when the displays go
// from lit to dark. Here mode 3 keeps them dark after the saver ends, mode 0 lights them, mode 1
// darkens them again, and going on to mode 2 is no new change.
TEST(ScreenSleep, SaysOnlyWhenTheDisplaysGoDark) {
    ScreenSleep s;
    EXPECT_TRUE(s.saverActive(true));
    EXPECT_FALSE(s.powerSaveMode(3));    // already dark
    EXPECT_FALSE(s.saverActive(false));  // still powered down
    EXPECT_TRUE(s.asleep());
    EXPECT_FALSE(s.powerSaveMode(0));
    EXPECT_FALSE(s.asleep());
    EXPECT_TRUE(s.powerSaveMode(1));
    EXPECT_FALSE(s.powerSaveMode(2));
}

// The limit is 600 seconds and includes its end: 600 passes, 601 does not. Two drops are too few
// however close they are.
TEST(EvacuateOfferPolicy, CountsDropsWithinTenMinutes) {
    EXPECT_TRUE(EvacuateOfferPolicy::network({0, 10, 590}, 590));
    EXPECT_TRUE(EvacuateOfferPolicy::network({0, 10, 600}, 600));
    EXPECT_FALSE(EvacuateOfferPolicy::network({0, 10, 601}, 601));
    EXPECT_FALSE(EvacuateOfferPolicy::network({0, 10}, 10));
}

TEST(SingleInstance, ASecondLaunchActivatesTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance second(path);
    // Nobody listens on the path yet, so the call must report failure; a launch that gets this
    // answer is the first one.
    EXPECT_FALSE(second.activateRunning(100));
    SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_TRUE(second.activateRunning(1000));
    // The request reaches the first instance through the event loop, so events are pumped until it
    // arrives, for at most 50 rounds.
    for (int i = 0; i < 50 && activations == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, TakesOverASocketLeftBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    {
        // A plain file takes the place of the leftover socket. The inner scope closes it before
        // listen() has to claim the same path.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(path);
    EXPECT_TRUE(instance.listen());
}

}  // namespace
}  // namespace tolvane

#include "AppDelegateTest.moc"
