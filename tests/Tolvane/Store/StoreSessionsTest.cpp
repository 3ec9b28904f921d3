/*
 * Drives the store's session calls against scripted command replies and then reads back the
 * launch, the store's maps, the chat record and the preferences. Most tests take a resolved draft
 * from draft(), script the start reply, and run launchDraft; the replace and retry tests register
 * a session by hand instead. Replies must be in place before the call that uses them, because a
 * command without an entry succeeds with no data. The last test swaps the scripted runner for
 * MockCLI and builds its own store.
 */
#include <gtest/gtest.h>

#include "LaunchTestSupport.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Store/RecentFolders.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// Lookup key for the scripted start reply. The runner matches the whole joined command, so
// changing an option, its order or the folder in draft() misses the entry; the start then succeeds
// without a unit and the launch gets no target.
const char* const startCommand = "start --role agent --host mac --runtime claude --idle --cwd /src/app";

// Leaves the store with a pending launch that is already resolved and carries the text. Resolving
// comes before launchDraft because the launch itself issues the start command and nothing else.
std::shared_ptr<SessionLaunch> draft(LaunchFixture& f, std::string text) {
    f.store->beginNew("agent", "", "/src/app");
    auto launch = f.store->pendingSession();
    f.resolve(launch);
    launch->text = std::move(text);
    return launch;
}

TEST(StoreSessions, ChatLaunchRegistersOpensAndSendsTheFirstMessage) {
    LaunchFixture f;
    auto launch = draft(f, "fix the build");
    f.runner->replies[startCommand] = ok(json(
        R"({"unit":{"name":"a1","host":"mac","runtime":"claude","dir":"/src/app","model":"opus","ctx_limit":200000}})"));
    // Drops what draft() recorded, so the command list checked below belongs to the launch alone.
    f.runner->calls.clear();
    QCoro::waitFor(f.store->launchDraft(launch, false));

    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{startCommand}));  // a draft launch does not resolve again
    ASSERT_TRUE(launch->target);
    EXPECT_EQ(launch->target->id(), "mac|a1");
    EXPECT_EQ(f.store->sessions().at("mac|a1"), launch);
    EXPECT_FALSE(f.store->pendingSession());
    EXPECT_EQ(f.store->terminal()->id(), "mac|a1");
    // The mode follows launchDraft's second argument: false here for chat, true for the terminal
    // start in the next test.
    EXPECT_EQ(f.store->terminalModes().at("mac|a1"), false);
    EXPECT_EQ(ShellState::shared().panel().id(), "unit:mac:a1");
    EXPECT_EQ(f.store->frames().at("mac").units->size(), 1u);
    // The model is taken from the reply's unit, and the numeric ctx_limit 200000 arrives as the
    // string "200000".
    EXPECT_EQ(launch->resolvedModel, (ModelSelection{"opus", "", "200000", ""}));
    // The text is both kept and sent under the new session's id. The two records differ for a
    // slash command, which is kept but not sent.
    EXPECT_EQ(f.chat->kept, (std::vector<std::pair<std::string, std::string>>{{"fix the build", "mac|a1"}}));
    EXPECT_EQ(f.chat->sent, f.chat->kept);
    // On success the text moves from the editable field to pendingText, and awaitingSince is set
    // along with it.
    EXPECT_EQ(launch->text, "");
    EXPECT_EQ(launch->pendingText, "fix the build");
    EXPECT_TRUE(launch->awaitingSince);
    EXPECT_FALSE(launch->busy);
    EXPECT_FALSE(f.store->launchQueued());
    // A successful start removes the saved draft and only then are host, folder and model
    // remembered; the failed start below checks the opposite.
    EXPECT_FALSE(f.preferences.contains("newDraft.v1"));
    EXPECT_EQ(f.preferences.string("newHost.agent"), "mac");
    EXPECT_EQ(RecentFolders::list("mac", f.preferences), (std::vector<std::string>{"/src/app"}));
    EXPECT_TRUE(f.preferences.contains("newModel.mac.claude"));
    EXPECT_GT(f.focused, 0);
}

// Blank text stops a chat launch before any command is issued, while a terminal launch goes ahead
// with the same blank text and sends no message.
TEST(StoreSessions, LaunchGuardsAndTerminalMode) {
    LaunchFixture f;
    auto launch = draft(f, " \n\t");
    f.runner->calls.clear();
    QCoro::waitFor(f.store->launchDraft(launch, false));
    EXPECT_TRUE(f.runner->calls.empty());

    f.runner->replies[startCommand] = ok(json(R"({"unit":{"name":"t","host":"mac"}})"));
    // Reuses the launch that was just turned down, so the guard must leave it in a state that can
    // still start.
    QCoro::waitFor(f.store->launchDraft(launch, true));
    EXPECT_TRUE(launch->target);
    EXPECT_TRUE(f.chat->sent.empty());
    EXPECT_EQ(f.store->terminalModes().at("mac|t"), true);

    // A slash command becomes the conversation's draft, unsent.
    LaunchFixture g;
    auto slash = draft(g, "/review");
    g.runner->replies[startCommand] = ok(json(R"({"unit":{"name":"s","host":"mac"}})"));
    QCoro::waitFor(g.store->launchDraft(slash, false));
    EXPECT_EQ(g.chat->kept.size(), 1u);
    EXPECT_TRUE(g.chat->sent.empty());
    EXPECT_EQ(slash->pendingText, "");
}

// A refused start must cost the user nothing: the launch stays pending, its text stays in the
// saved draft, and neither host nor folder is remembered from an attempt that did not work.
TEST(StoreSessions, FailedStartKeepsTheDraftAndWritesNoChoice) {
    LaunchFixture f;
    auto launch = draft(f, "hi");
    f.runner->replies[startCommand] = failure("no_slots", "No free slots");
    QCoro::waitFor(f.store->launchDraft(launch, false));
    EXPECT_FALSE(launch->target);
    ASSERT_TRUE(launch->failure);
    EXPECT_EQ(launch->failure->error->code, "no_slots");
    EXPECT_EQ(launch->command.front(), "start");
    EXPECT_EQ(launch->pendingText, "");
    EXPECT_EQ(f.store->pendingSession(), launch);
    // Reads the draft back through its own parser, so the stored form is checked as well as the
    // key.
    EXPECT_EQ(NewSessionDraft::parse(*f.preferences.string("newDraft.v1"))->text, "hi");
    EXPECT_FALSE(f.preferences.contains("newHost.agent"));
    EXPECT_FALSE(f.preferences.contains("recentFolders.mac"));
}

TEST(StoreSessions, UnitAddressFromTheReply) {
    struct Case {
        const char* data;
        // Expected target id; nullopt means the start succeeded but its reply gave no usable
        // address.
        std::optional<std::string> key;
    };
    // Without a host field the id must have exactly the form host:name, so "mac:named" works and
    // "mac:x:named" does not. With a host field the id supplies only the name, its last non-empty
    // part: "a:b:" gives b. A host without id or name is not enough.
    const std::vector<Case> cases = {
        {R"({"unit":{"id":"mac:named"}})", "mac|named"},
        {R"({"unit":{"id":"mac:x:named"}})", std::nullopt},
        {R"({"unit":{"host":"mac","id":"a:b:"}})", "mac|b"},
        {R"({"unit":{"host":"mac"}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so the check for an empty session map cannot see a session
        // from an earlier one.
        LaunchFixture f;
        auto launch = draft(f, "go");
        f.runner->replies[startCommand] = ok(json(c.data));
        QCoro::waitFor(f.store->launchDraft(launch, false));
        if (c.key) {
            EXPECT_EQ(launch->target->id(), *c.key) << c.data;
        } else {
            EXPECT_FALSE(launch->target) << c.data;
            // The launch counts as submitted although it has a failure, because the start itself
            // did succeed.
            EXPECT_TRUE(launch->submitted) << c.data;
            EXPECT_EQ(launch->failure->error->message, "Started, but the session address was missing") << c.data;
            EXPECT_TRUE(f.store->sessions().empty()) << c.data;
        }
    }
}

TEST(StoreSessions, StartWhileLookingElsewhereDoesNotMoveTheSelection) {
    LaunchFixture f;
    auto launch = draft(f, "go");
    // The command must be held before launchDraft runs, since the runner decides at the time of
    // the call. The coroutine then stops at the start command and returns here, which leaves room
    // to open another terminal.
    f.runner->held.insert(startCommand);
    auto task = f.store->launchDraft(launch, false);
    f.store->openTerminal("far", "other");
    f.runner->release(startCommand, ok(json(R"({"unit":{"name":"a","host":"mac"}})")));
    QCoro::waitFor(std::move(task));
    EXPECT_EQ(f.store->terminal()->id(), "far|other");
    EXPECT_FALSE(f.store->terminalModes().contains("mac|a"));
    // The new session is still registered; only the selection, the terminal mode and the
    // "chat.open" record are left out when the user has moved on.
    EXPECT_EQ(f.store->sessions().count("mac|a"), 1u);
    EXPECT_FALSE(launch->recorded("chat.open"));
}

// A session whose "show" reply carries a last message has already done work, so replacing it is
// refused even though the wanted model differs. The refusal marks the launch submitted, and a
// second attempt then issues no command at all.
TEST(StoreSessions, ReplaceRefusesAnUnderwaySession) {
    LaunchFixture f;
    auto launch = std::make_shared<SessionLaunch>();
    launch->target = TermTarget{"mac", "a", "a", false};
    f.store->setSession("mac|a", launch);
    f.runner->replies["show a"] = ok(json(R"({"unit":{"name":"a","last_message":"done it"}})"));
    CreateState next = launch->state;
    next.model.model = "other";
    QCoro::waitFor(f.store->replaceSession(launch, next));
    EXPECT_TRUE(launch->submitted);
    EXPECT_EQ(launch->message, "Session underway");
    EXPECT_EQ(f.store->terminal()->id(), "mac|a");
    const auto calls = f.runner->calls.size();
    QCoro::waitFor(f.store->replaceSession(launch, next));
    EXPECT_EQ(f.runner->calls.size(), calls);
}

// Replacing stops the old session before starting the new one. When the stop fails, the target and
// registration stay, and the wanted form is put in retryState so that a retry without arguments
// can use it.
TEST(StoreSessions, FailedStopKeepsTheSessionAndRetryTriesAgain) {
    LaunchFixture f;
    auto launch = std::make_shared<SessionLaunch>();
    launch->state.host = "mac";
    launch->state.runtime = "claude";
    launch->target = TermTarget{"mac", "a", "a", false};
    f.store->setSession("mac|a", launch);
    f.runner->replies["stop a"] = failure("tmux", "Could not stop");
    CreateState next = launch->state;
    next.model.model = "sonnet";
    QCoro::waitFor(f.store->replaceSession(launch, next));
    EXPECT_EQ(launch->failure->error->message, "Could not stop");
    // The recorded command is the full line with host and --json, whereas the reply above is keyed
    // by the words "stop a" alone.
    EXPECT_EQ(launch->command, (std::vector<std::string>{"stop", "a", "--host", "mac", "--json"}));
    EXPECT_EQ(launch->retryState, next);
    EXPECT_TRUE(launch->target);
    EXPECT_EQ(f.store->sessions().count("mac|a"), 1u);

    // The retry replaces again with the wanted form: stop, then a start without resolving.
    f.runner->replies["stop a"] = ok();
    // The trailing space is part of the key: the provider is passed as an empty word, and joining
    // "--provider" with "" yields "--provider ". There is no --cwd because this launch has no
    // folder.
    f.runner->replies["start --role agent --host mac --runtime claude --idle --model sonnet --provider "] =
        ok(json(R"({"unit":{"name":"b","host":"mac"}})"));
    f.runner->calls.clear();
    // The retry is not awaited, so settle() has to run the event loop before the results can be
    // read.
    f.store->retrySession(launch, std::nullopt, std::nullopt);
    f.settle();
    EXPECT_EQ(
        f.runner->commands(),
        (std::vector<std::string>{"show a", "stop a",
                                  "start --role agent --host mac --runtime claude --idle --model sonnet --provider "}));
    EXPECT_EQ(launch->target->id(), "mac|b");
    // The session is registered under its new id and the old key goes away, so the map does not
    // keep the stopped one.
    EXPECT_EQ(f.store->sessions().count("mac|a"), 0u);
}

// Moving a retry to another host drops what was chosen for the old one: folder and model are
// emptied, and even the runtime passed in, "codex", is not kept.
TEST(StoreSessions, RetryFormRules) {
    LaunchFixture f;
    auto launch = draft(f, "go");
    launch->state.model.model = "m";
    f.runner->held.insert("config get");  // keep the retry from starting
    f.store->retrySession(launch, "far", "codex");
    EXPECT_EQ(launch->state.host, "far");
    EXPECT_EQ(launch->state.runtime, "");  // a host change resolves the runtime anew
    EXPECT_EQ(launch->state.cwd, "");
    EXPECT_TRUE(launch->state.model.empty());
    EXPECT_FALSE(launch->rememberRuntime);
    // Cleared before the release, because release() answers only the waiting call; a further
    // "config get" would be held again.
    f.runner->held.clear();
    f.runner->release("config get", ok());
    f.settle();
    EXPECT_TRUE(launch->submitted);  // the start reply carries no unit: no address
}

// The text is not blank, so the absence of commands comes from mock mode and not from the
// blank-text guard.
TEST(StoreSessions, MockModeStartsNothing) {
    LaunchFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    auto launch = std::make_shared<SessionLaunch>();
    launch->text = "go";
    f.store->setPendingSession(launch);
    QCoro::waitFor(f.store->launchDraft(launch, false));
    QCoro::waitFor(f.store->replaceSession(launch, launch->state));
    EXPECT_TRUE(f.runner->calls.empty());
    EXPECT_EQ(launch->message, "");
}

// Runs the same path with replies read from the Fixtures folder. The expected id "studio|agent-7"
// therefore depends on that data, and nothing in the test names the host or folder.
TEST(StoreSessions, StartsAgainstTheFixtureRunner) {
    MemoryPreferences prefs;
    StorePlatform platform;
    platform.clock = std::make_shared<ManualFeedClock>();
    platform.environment = [] { return Environment{}; };
    // No feed is supplied, so the launch has to complete without one.
    platform.feeds = [](std::optional<std::string>,
                        std::optional<std::filesystem::path>) -> std::unique_ptr<StatusFeed> { return nullptr; };
    auto runner = std::make_shared<MockCLI>(std::filesystem::path(TOLVANE_SOURCE_DIR) / "Fixtures");
    TolvaneStore store({}, runner, prefs, platform);
    QCoro::waitFor(store.reloadInventory());
    store.beginNew("agent", "", std::nullopt);
    auto launch = store.pendingSession();
    launch->text = "hello";
    QCoro::waitFor(store.launchDraft(launch, false));
    ASSERT_TRUE(launch->target);
    EXPECT_EQ(launch->target->id(), "studio|agent-7");
    EXPECT_EQ(store.terminal()->id(), "studio|agent-7");
    EXPECT_EQ(launch->command.front(), "start");
}

}  // namespace
}  // namespace tolvane
