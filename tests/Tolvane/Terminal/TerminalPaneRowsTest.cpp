// What the agent terminal pane shows around its terminal: the sign-in of a unit stuck on a
// login, a chat send failure meant for its target, and the adoption of a running unit.
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/StoreTestSupport.h"
#include "Tolvane/Store/UnitAdoption.h"
#include "Tolvane/Terminal/TerminalPane.h"
#include "Tolvane/Terminal/TerminalPaneRows.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using testing::StoreFixture;

// The third field differs from the target in case, so a lookup that used it in place of the target
// would find no unit in these tests.
const TermTarget builder{"box-a", "builder", "Builder", false};

// Each case is fed to the store as a host frame, and the row that comes back is compared with the
// runtime the case expects.
TEST(TerminalPaneRows, SignInOnlyForALoginBlockOfTheNamedUnitWithARuntime) {
    struct Case {
        // The JSON array of units, spliced as it stands into the frame below.
        const char* units;
        // Empty when the case must give no sign-in row.
        std::optional<std::string> runtime;
    };
    // Only the first case yields a row, which is why the loop can compare the blocked time and
    // fingerprint with fixed values. A further case that yields one needs the same `since` and
    // `fingerprint`, or fields of its own for them.
    const Case cases[] = {
        {R"([{"name":"builder","runtime":"codex","blocked":{"kind":"login","since":1700000000,"fingerprint":"f1"}}])",
         "codex"},
        {R"([{"name":"builder","runtime":"codex","blocked":{"kind":"permission"}}])", std::nullopt},
        {R"([{"name":"builder","blocked":{"kind":"login"}}])", std::nullopt},
        // The id's last part names it for adoption, yet the sign-in needs the name itself.
        {R"([{"id":"box-a:builder","runtime":"codex","blocked":{"kind":"login"}}])", std::nullopt},
        // The first unit of that name decides.
        {R"([{"name":"builder","runtime":"claude"},{"name":"builder","runtime":"codex","blocked":{"kind":"login"}}])",
         std::nullopt},
        {R"([{"name":"other","runtime":"codex","blocked":{"kind":"login"}}])", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new store for each case, so units from the frame before cannot answer for this one.
        StoreFixture f;
        f.frame("box-a", std::string(R"({"id":"box-a","units":)") + c.units + "}");
        const auto row = terminalSignIn(*f.store, builder);
        // This must be an ASSERT: an unexpected row would otherwise go on to dereference an empty
        // `c.runtime`. A failure here also ends the remaining cases.
        ASSERT_EQ(row.has_value(), c.runtime.has_value()) << c.units;
        if (!row) continue;
        EXPECT_EQ(row->runtime, *c.runtime);
        EXPECT_EQ(row->options.target, "builder");
        EXPECT_TRUE(row->options.loginBlocked);
        EXPECT_EQ(row->options.blockedSince, 1700000000.0);
        EXPECT_EQ(row->options.blockedFingerprint, "f1");
    }
}

TEST(TerminalPaneRows, SendFailureOfThisTargetOnly) {
    MemoryPreferences preferences;
    ChatSession chat(preferences, false);
    // With no failure recorded, the target has no block at all.
    EXPECT_FALSE(terminalSendFailure(chat, builder));

    // The chat holds the target's id, the command and the failure separately. The block needs the
    // id to match this pane's target, and takes its text from the other two.
    chat.setFailedSendTargetID(builder.id());
    chat.setFailedSendCommand({"send", "builder", "--text=fix it"});
    chat.setSendFailure(failure("busy", "Unit is busy", "Wait for the turn to end."));
    auto block = terminalSendFailure(chat, builder);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->message, "Unit is busy");
    EXPECT_EQ(block->hint, "Wait for the turn to end.");
    // The shown command is built from the stored arguments: the program's name goes in front, the
    // argument with a space is quoted whole, and the target's host and `--json` are added at the
    // end.
    EXPECT_EQ(block->command, "tolvane send builder '--text=fix it' --host box-a --json");
    EXPECT_FALSE(block->retry);
    EXPECT_EQ(block->retryLabel, "Try again");

    // A failed envelope that carries no error of its own falls back to the general message and
    // hint.
    Envelope bare;
    bare.ok = false;
    chat.setSendFailure(bare);
    block = terminalSendFailure(chat, builder);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->message, "Command was not sent");
    EXPECT_EQ(block->hint, "Return to Chat to edit or retry the preserved draft.");

    // The shell has the same host and unit as `builder`, but its id differs. The failure is still
    // set in the chat, so only the id keeps it out of the agent's pane.
    TermTarget shell = builder;
    shell.isShell = true;
    chat.setFailedSendTargetID(shell.id());
    EXPECT_FALSE(terminalSendFailure(chat, builder));
}

TEST(TerminalPaneRows, ARunningUnitIsAdoptedOnceWithItsModelAndRoster) {
    StoreFixture f;
    // The unit has an id but no name, so the name `builder` expected below has to come from the
    // part after the colon.
    f.frame("box-a", R"({"id":"box-a","units":[{"id":"box-a:builder","role":"lane","runtime":"codex",
        "dir":"/src/app","model":"gpt-5","effort":"high","ctx_limit":200000,"provider":"openai"}]})");
    // Canned replies, keyed by the command adoption runs: the first fills the launch's roster, the
    // second its defaults.
    f.runner->replies["models ls --all"] = ok(json(R"({"hosts":[{"id":"box-a"}]})"));
    f.runner->replies["models defaults"] = ok(json(R"({"host":"box-a"})"));
    // Adoption is a coroutine; waitFor runs the event loop until it finishes, so the store can be
    // read on the next line.
    QCoro::waitFor(adoptTerminalUnit(*f.store, builder));

    ASSERT_TRUE(f.store->sessions().contains(builder.id()));
    const auto launch = f.store->sessions().at(builder.id());
    EXPECT_EQ(launch->target, builder);
    EXPECT_TRUE(launch->submitted);
    CreateState expected;
    expected.kind = "lane";
    expected.name = "builder";
    expected.host = "box-a";
    expected.runtime = "codex";
    expected.cwd = "/src/app";
    // In order: model, effort, context limit and provider. The limit arrives as the number 200000
    // and is kept as text.
    expected.model = {"gpt-5", "high", "200000", "openai"};
    EXPECT_EQ(launch->state, expected);
    EXPECT_EQ(launch->defaults.host, "box-a");
    // Checked before the size is read through it, since the roster may have no host list.
    ASSERT_TRUE(launch->roster.hosts);
    EXPECT_EQ(launch->roster.hosts->size(), 1u);

    // A record that exists is kept as it is.
    f.runner->calls.clear();
    // The runner's calls were cleared just before, so an empty list afterwards shows that the
    // second adoption ran no command.
    QCoro::waitFor(adoptTerminalUnit(*f.store, builder));
    EXPECT_EQ(f.store->sessions().at(builder.id()), launch);
    EXPECT_TRUE(f.runner->calls.empty());

    // A bare unit becomes an agent with empty fields; a missing unit gets nothing.
    Unit bare;
    // The unit gives no role, so the expected form leaves `kind` at its default; the host comes
    // from the argument, not from the unit.
    bare.name = "x";
    CreateState agent;
    agent.name = "x";
    agent.host = "box-b";
    EXPECT_EQ(adoptedForm(bare, "box-b"), agent);
    const TermTarget missing{"box-a", "ghost", "Ghost", false};
    QCoro::waitFor(adoptTerminalUnit(*f.store, missing));
    EXPECT_FALSE(f.store->sessions().contains(missing.id()));
}

TEST(TerminalPane, ShowsTheSignInAndTheSendFailureAsTheStoreChanges) {
    StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    auto chat = std::make_shared<ChatSession>(f.preferences, false);
    f.store->setChat(chat);
    // Declared after the fixture, so the pane is destroyed before the store it refers to.
    TerminalPane pane(*f.store, builder);
    pane.resize(720, 420);
    EXPECT_EQ(pane.signIn(), nullptr);
    EXPECT_EQ(pane.sendFailure(), nullptr);

    f.frame("box-a", R"({"id":"box-a","units":[{"name":"builder","runtime":"codex",
        "blocked":{"kind":"login","fingerprint":"a"}}]})");
    ASSERT_NE(pane.signIn(), nullptr);
    // Kept to compare addresses: the next frame changes only the fingerprint, from `a` to `b`, and
    // must not rebuild the row.
    const RuntimeSignInView* first = pane.signIn();
    // A new frame for the same runtime keeps the row; the block's end removes it.
    f.frame("box-a", R"({"id":"box-a","units":[{"name":"builder","runtime":"codex",
        "blocked":{"kind":"login","fingerprint":"b"}}]})");
    EXPECT_EQ(pane.signIn(), first);
    f.frame("box-a", R"({"id":"box-a","units":[{"name":"builder","runtime":"codex"}]})");
    EXPECT_EQ(pane.signIn(), nullptr);

    chat->setFailedSendTargetID(builder.id());
    chat->setSendFailure(failure("busy", "Unit is busy"));
    ASSERT_NE(pane.sendFailure(), nullptr);
    // The block sits in a wrapper, and it is the wrapper that must reach the pane's bottom edge.
    EXPECT_EQ(pane.sendFailure()->parentWidget()->geometry().bottom(), pane.rect().bottom());
    // Clearing the failure alone removes the block, although the failed target's id is still set.
    chat->setSendFailure(std::nullopt);
    EXPECT_EQ(pane.sendFailure(), nullptr);
}

}  // namespace
}  // namespace tolvane
