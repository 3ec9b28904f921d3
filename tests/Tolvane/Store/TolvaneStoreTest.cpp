/*
 * Checks the store's own state over the fakes: mock mode, toasts, change signals, host lists and
 * the reloads that follow a command. A typical test scripts a reply, awaits a store call and then
 * compares the toast, the issued commands and the feed's calls. Tests that look at the feed run
 * launch() first, since that is when one is created, while frames can be applied without it. The
 * selection panel and the standard preferences are shared by the process, so tests that use them
 * set the values they need.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

TEST(TolvaneStore, MockModeOnlyForExactlyOne) {
    Preferences::setStandard(std::make_unique<MemoryPreferences>());
    // Stored as open, so finding the explorer closed can only come from mock mode.
    Preferences::standard().set("explorerOpen", true);
    MemoryPreferences drafts;
    // Only the exact value "1" turns mock mode on; "true" and "yes" leave a normal store.
    for (const auto& [value, mock] :
         std::vector<std::pair<std::string, bool>>{{"1", true}, {"true", false}, {"yes", false}}) {
        TolvaneStore store({{"TOLVANE_MOCK", value}, {"TOLVANE_FIXTURES", "/nowhere"}}, std::make_shared<FakeRunner>(),
                           drafts);
        EXPECT_EQ(store.mock(), mock) << value;
        EXPECT_EQ(store.explorerOpen(), !mock) << value;  // mock mode starts with it closed
        EXPECT_FALSE(store.notifier().gateOpen());
        EXPECT_FALSE(store.answers().path());
    }
    // An explicit TOLVANE_EXPLORER wins over mock mode's closed start.
    TolvaneStore forced({{"TOLVANE_MOCK", "1"}, {"TOLVANE_EXPLORER", "1"}}, std::make_shared<FakeRunner>(), drafts);
    EXPECT_TRUE(forced.explorerOpen());
    EXPECT_EQ(forced.onboarding(), 1);
    EXPECT_EQ(forced.settingsTab(), "General");
}

// The sources are tried in order: the error's message, the data's message, then the warnings. Each
// step below takes the earlier source away to reach the next.
TEST(TolvaneStore, MessageOfAnEnvelope) {
    EXPECT_EQ(TolvaneStore::message(failure("x", "broken")), "broken");
    Envelope fallThrough = failure("x");
    fallThrough.data = json(R"({"message":"from data"})");
    EXPECT_EQ(TolvaneStore::message(fallThrough), "from data");
    // The message is a number, so it is passed over and the warnings are used. Of the three, "b"
    // has no text and is skipped, which leaves "one" and "two" joined by a middle dot.
    Envelope warnings = ok(json(R"({"message":5})"));
    warnings.warnings = std::vector<CLIWarning>{{"a", "one", {}}, {"b", {}, {}}, {"c", "two", {}}};
    EXPECT_EQ(TolvaneStore::message(warnings), "one \u00B7 two");
    EXPECT_EQ(TolvaneStore::message(ok()), "");
}

// A setter given the value already held emits nothing. Toasts are not compared, so setting an
// absent toast twice emits twice.
TEST(TolvaneStore, NotifiesOnlyOnChangeExceptForValuesWithoutEquality) {
    StoreFixture f;
    std::vector<TolvaneStore::Field> fields;
    QObject::connect(f.store.get(), &TolvaneStore::changed, [&](auto field) { fields.push_back(field); });
    // These three values are the ones a new store already has, so the list stays empty.
    f.store->setChatVisible(true);
    f.store->setFeedInterval(5);
    f.store->setOnboarding(1);
    EXPECT_TRUE(fields.empty());
    f.store->setOnboarding(std::nullopt);
    f.store->setToast(std::nullopt);
    f.store->setToast(std::nullopt);
    EXPECT_EQ(fields,
              (std::vector{TolvaneStore::Field::onboarding, TolvaneStore::Field::toast, TolvaneStore::Field::toast}));
}

// Each action runs its command, may show a toast, and reloads what the command could have changed.
// The last argument asks for silence on success, which does not cover messages from the backend or
// failures.
TEST(TolvaneStore, ActionReportsAndReloads) {
    StoreFixture f;
    f.launch();
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"mac","local":true}]})"));
    f.runner->replies["host rm x"] = ok();
    f.runner->replies["models ls"] = ok(json(R"({"message":"listed"})"));
    f.runner->replies["bad"] = failure("boom", "", "try again");

    // A silent success without a message shows nothing; a backend message always shows.
    QCoro::waitFor(f.store->action({"host", "rm", "x"}, std::string("mac"), true));
    EXPECT_FALSE(f.store->toast());
    // The inventory is read again after the command, so the host list reflects the change.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"host rm x", "host ls"}));
    // "start 5" is left over from launch(), which clears only the runner's calls. The action
    // itself adds "refresh", and "restart" follows because the reloaded inventory now has a host
    // it lacked.
    EXPECT_EQ(f.feed().calls, (std::vector<std::string>{"start 5", "refresh", "restart"}));
    EXPECT_EQ(f.store->inventory().size(), 1u);

    QCoro::waitFor(f.store->action({"models", "ls"}, std::nullopt, true));
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "listed");

    f.store->setSheet(AppSheet::addHost());
    // "tick" has no scripted reply and so succeeds without a message. That would normally give a
    // "Done" toast, so the earlier "listed" shows that none was set.
    QCoro::waitFor(f.store->action({"tick"}, std::nullopt, false));
    EXPECT_EQ(f.store->toast()->message, "listed");  // a sheet is open: no "Done"
    f.store->setSheet(std::nullopt);

    // The scripted failure has no message, so the toast falls back to "Command failed" while
    // keeping the hint. The command is shown as the full line, with --host and --json added.
    QCoro::waitFor(f.store->action({"bad"}, std::string("h1"), true));
    const Toast& toast = *f.store->toast();
    EXPECT_TRUE(toast.error);
    EXPECT_EQ(toast.message, "Command failed");
    EXPECT_EQ(toast.hint, "try again");
    EXPECT_EQ(toast.command, "tolvane bad --host h1 --json");
    // Far longer than a timed toast lasts.
    f.clock->advance(60);
    f.settle();
    EXPECT_TRUE(f.store->toast());  // error toasts stay
}

// The command line shown to the user keeps the option's name but must not contain its value.
TEST(TolvaneStore, FailureToastHidesSecretOptionValues) {
    StoreFixture f;
    f.store->show(failure("x"), {"providers", "add", "--header", "Authorization: Bearer s3cr3t"}, std::nullopt);
    const std::string command = *f.store->toast()->command;
    EXPECT_EQ(command.find("s3cr3t"), std::string::npos);
    EXPECT_NE(command.find("--header"), std::string::npos);
}

TEST(TolvaneStore, UnreadableReplyShowsItsCommandLineOnce) {
    StoreFixture f;
    const std::vector<std::string> words{"providers", "add", "--header", "Authorization: Bearer s3cr3t"};
    // Builds the envelope used when a command's output holds no reply, here empty output. It is
    // given the full command line, so the secret header is inside the envelope before show()
    // handles it.
    const Envelope unreadable = Envelopes::noEnvelope(words, CLIArgs::full(words, "h"), "", 0);
    f.store->show(unreadable, words, "h");
    const Toast& toast = *f.store->toast();
    EXPECT_EQ(toast.message, "the backend's reply could not be read");
    EXPECT_FALSE(toast.hint);  // it was the command line, unredacted
    // The value is replaced in place and quoted, and the options around it stay readable.
    EXPECT_EQ(toast.command, "tolvane providers add --header '<redacted>' --host h --json");

    // A hint of the backend's own stays beside the command.
    f.store->show(failure("x", "no", "tolvane init first"), {"status"}, std::nullopt);
    EXPECT_EQ(f.store->toast()->hint, "tolvane init first");
    EXPECT_EQ(f.store->toast()->command, "tolvane status --json");
}

// The first toast would end at 6. The second is set at 4 and so ends at 10. At 6.5 the first
// time-out has passed and must not take the second toast with it; at 10.1 the second is gone.
TEST(TolvaneStore, NewerToastKeepsItsFullTime) {
    StoreFixture f;
    Toast first;
    first.message = "first";
    f.store->setToast(first, 6);
    f.clock->advance(4);
    Toast second;
    second.message = "second";
    f.store->setToast(second, 6);
    f.clock->advance(2.5);  // the first one's time-out
    f.settle();
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "second");
    f.clock->advance(3.6);
    f.settle();
    EXPECT_FALSE(f.store->toast());
}

// The local host comes first although it is listed last, then the rest of the inventory, then
// hosts known only from frames in name order: alpha before zeta, although zeta reported first. The
// entry without an id is dropped.
TEST(TolvaneStore, HostOrderLabelsAndUnits) {
    StoreFixture f;
    f.runner->replies["host ls"] = ok(
        json(R"({"hosts":[{"id":"ssh1","label":"Box"},{"label":"no id"},{"id":"mac","local":true,"label":"Mac"}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    // No frame has arrived yet, and hosts that have not reported do not count as empty.
    EXPECT_FALSE(f.store->allHostsEmpty());
    f.frame("zeta", R"({"units":[{"name":"z"}]})");
    f.frame("alpha", R"({"label":"Alpha"})");
    f.frame("ssh1", R"({"units":[{"id":"ssh1:u1"}]})");
    EXPECT_EQ(f.store->hosts(), (std::vector<std::string>{"mac", "ssh1", "alpha", "zeta"}));
    // A label can come from the frame, as for alpha, or from the inventory, as for ssh1. With
    // neither, the host's id is used, as for zeta.
    EXPECT_EQ(f.store->label("alpha"), "Alpha");
    EXPECT_EQ(f.store->label("ssh1"), "Box");
    EXPECT_EQ(f.store->label("zeta"), "zeta");
    const auto units = f.store->units();
    ASSERT_EQ(units.size(), 2u);
    // Units follow the host order, so ssh1 precedes zeta although its frame came later. The unit
    // has only an id, and its display name is the part after the host.
    EXPECT_EQ(units[0].first, "ssh1");
    EXPECT_EQ(displayName(units[0].second), "u1");
    EXPECT_FALSE(f.store->allHostsEmpty());
}

// The feed restarts when the set of hosts changes, not when only a label does. A reply without a
// host list leaves the inventory as it was.
TEST(TolvaneStore, InventoryReloadDropsRemovedHostsAndRestartsTheFeed) {
    StoreFixture f;
    f.launch();
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a"},{"id":"b"}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    // Gives b a frame and a last-seen time, so there is something to drop.
    f.frame("b", "{}");
    f.feed().calls.clear();
    // Removes b and renames a in one reply, which must still cause a single restart.
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a","label":"renamed"}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    EXPECT_FALSE(f.store->frames().contains("b"));
    EXPECT_FALSE(f.store->lastSeen().contains("b"));
    EXPECT_EQ(f.feed().calls, (std::vector<std::string>{"restart"}));
    f.feed().calls.clear();
    // The same host with another label: the inventory changes but the feed is left running.
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a","label":"again"}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    EXPECT_TRUE(f.feed().calls.empty());
    f.runner->replies["host ls"] = ok(json(R"({"other":1})"));
    QCoro::waitFor(f.store->reloadInventory());
    EXPECT_EQ(f.store->inventory().size(), 1u);

    f.runner->replies["framework describe"] = ok(json(R"({"identity":"fw1"})"));
    QCoro::waitFor(f.store->reloadFramework());
    EXPECT_EQ(f.store->framework().identity, "fw1");
    // A failed call keeps the last known framework, while a successful reply of the wrong shape,
    // the array below, clears its identity.
    f.runner->replies["framework describe"] = failure("x");
    QCoro::waitFor(f.store->reloadFramework());
    EXPECT_EQ(f.store->framework().identity, "fw1");
    f.runner->replies["framework describe"] = ok(json("[1]"));
    QCoro::waitFor(f.store->reloadFramework());
    EXPECT_FALSE(f.store->framework().identity);
}

// A removed host takes its open chat and its selected row with it; what shows another host stays.
TEST(TolvaneStore, RemovingAHostClosesWhatShowedIt) {
    StoreFixture f;
    f.launch();
    PanelSelection& panel = ShellState::shared().panel();
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a"},{"id":"b"}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    f.frame("a", R"({"units":[{"name":"keep"}]})");
    f.frame("b", R"({"units":[{"name":"gone"}]})");

    // One flag covers both effects: the open terminal and the panel selection are closed together
    // or kept together.
    struct Case {
        const char* name;
        std::string open;      // host of the open unit
        std::string selected;  // the sidebar's selection
        bool closes;
    };
    const Case cases[] = {
        {"unit of the removed host", "b", "unit:b:gone", true},
        {"its host row", "b", "host:b", true},
        {"another host's unit", "a", "unit:a:keep", false},
    };
    for (const auto& c : cases) {
        // The previous case removed b together with its frame, so both are put back before the
        // next one.
        f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a"},{"id":"b"}]})"));
        QCoro::waitFor(f.store->reloadInventory());
        f.frame("b", R"({"units":[{"name":"gone"}]})");
        f.store->openTerminal(c.open, c.open == "b" ? "gone" : "keep");
        panel.setId(c.selected);
        f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"a"}]})"));
        QCoro::waitFor(f.store->reloadInventory());
        EXPECT_EQ(!f.store->terminal(), c.closes) << c.name;
        EXPECT_EQ(!panel.id(), c.closes) << c.name;
    }
    // The panel is shared by the process; clearing it keeps this selection out of later tests.
    panel.setId(std::nullopt);
}

// Two sheets of one kind differ when their units differ, and two kinds differ even for the same
// host. A sheet without payload is identified by its bare name.
TEST(AppSheet, IdentityCarriesThePayload) {
    Unit a, b;
    a.name = "a";
    b.name = "b";
    EXPECT_NE(AppSheet::send("h", a).id(), AppSheet::send("h", b).id());
    EXPECT_NE(AppSheet::permissions("h").id(), AppSheet::hostHealth("h").id());
    EXPECT_EQ(AppSheet::addHost().id(), "addHost");
}

}  // namespace
}  // namespace tolvane
