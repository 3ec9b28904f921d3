/*
 * Exercises how the store approves a proposed machine, asks for a setup brief and starts the
 * orchestrator that does the setup. Each call is awaited against a runner with canned replies,
 * after which the tests compare the returned envelope, the commands sent and the sheet left open.
 * An approval passes through a running list and, when it fails, a failure list, both held by the
 * store. In mock mode the same call answers without using the runner.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

// The proposal's own id and the id of the host it would add are separate; either can be missing,
// and the tests use both gaps.
Decision hostProposal(std::optional<std::string> id, std::optional<std::string> hostID = std::nullopt) {
    Decision decision;
    decision.id = std::move(id);
    HostAction action;
    action.kind = std::string(hostAddAction);
    action.host_id = std::move(hostID);
    decision.action = action;
    return decision;
}

TEST(MachineApproval, ASuccessOpensTheNewMachinesHealth) {
    testing::StoreFixture f;
    f.launch();
    // Replies are looked up by the whole command line, so this key must match the words the store
    // sends, the operator flag included.
    f.runner->replies["host approve p1 --operator"] = ok(json(R"({"host_id":"box-b"})"));
    const Envelope reply = QCoro::waitFor(f.store->approveMachine(hostProposal("p1")));
    EXPECT_EQ(reply.ok, true);
    EXPECT_EQ(f.runner->calls.front().timeout, 600.0);
    // After the approval the inventory is read again and the feed refreshed, so the new machine
    // can turn up without a restart.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"host approve p1 --operator", "host ls"}));
    EXPECT_EQ(f.feed().calls.back(), "refresh");
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->id(), AppSheet::hostHealth("box-b").id());
    EXPECT_TRUE(f.store->machineApprovals().empty());
}

TEST(MachineApproval, NoHostIDOpensNothingAndFailuresAreKeptUntilTheNextApproval) {
    // Both replies count as successes, but neither names a machine: one has no host_id and the
    // other has a number where a string is needed. A fresh fixture for each keeps a sheet from one
    // round out of the next.
    for (const char* data : {R"({})", R"({"host_id":7})"}) {
        testing::StoreFixture f;
        f.launch();
        f.runner->replies["host approve p1 --operator"] = ok(json(data));
        QCoro::waitFor(f.store->approveMachine(hostProposal("p1")));
        EXPECT_FALSE(f.store->sheet()) << data;
    }
    testing::StoreFixture f;
    f.launch();
    f.runner->replies["host approve p1 --operator"] = failure("ssh_failed");
    QCoro::waitFor(f.store->approveMachine(hostProposal("p1")));
    EXPECT_TRUE(f.store->machineApprovalFailures().contains("p1"));
    // The inventory is read again after a failure too.
    EXPECT_EQ(f.runner->commands().back(), "host ls");
    // The same proposal is approved again with a good reply, and its earlier failure is dropped
    // from the list.
    f.runner->replies["host approve p1 --operator"] = ok(json(R"({"host_id":"box-b"})"));
    QCoro::waitFor(f.store->approveMachine(hostProposal("p1")));
    EXPECT_TRUE(f.store->machineApprovalFailures().empty());
}

TEST(MachineApproval, RefusalsRunNothingAndNameNoCommand) {
    testing::StoreFixture f;
    f.launch();
    // The store builds this refusal itself. It has the shape of a CLI answer, with schema, error
    // and an empty warning list, but its command stays unset because nothing was run.
    const Envelope noID = QCoro::waitFor(f.store->approveMachine(hostProposal(std::nullopt)));
    EXPECT_EQ(noID.schema, "tolvane/v1");
    EXPECT_EQ(noID.ok, false);
    EXPECT_EQ(noID.command, std::nullopt);
    EXPECT_EQ(noID.error->kind, "internal");
    EXPECT_EQ(noID.error->code, "decision_not_found");
    EXPECT_EQ(noID.error->message, "Proposal has no id");
    EXPECT_EQ(noID.warnings, std::vector<CLIWarning>{});

    // Holding the first approval keeps p1 in the running list, which is what makes the second call
    // refuse at once.
    f.runner->held.insert("host approve p1 --operator");
    QCoro::Task<Envelope> first = f.store->approveMachine(hostProposal("p1"));
    const Envelope second = QCoro::waitFor(f.store->approveMachine(hostProposal("p1")));
    EXPECT_EQ(second.command, std::nullopt);
    EXPECT_EQ(second.error->code, "not_ready");
    EXPECT_EQ(second.error->message, "Machine setup is already running");
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"host approve p1 --operator"});
    f.runner->release("host approve p1 --operator", ok());
    // The first approval has to finish before the list is read, since it is its end that takes p1
    // out.
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(f.store->machineApprovals().empty());
}

TEST(MachineApproval, MockModeOpensTheHealthOfTheProposedOrSampleMachine) {
    // A proposal that names a host shows that host; one without a host falls back to the sample
    // machine.
    const std::pair<std::optional<std::string>, std::string> cases[] = {{"gpu", "gpu"}, {std::nullopt, "box-b"}};
    for (const auto& [proposed, shown] : cases) {
        // The mock setting goes in through the fixture's environment, so it is there before
        // launch.
        testing::StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
        f.launch();
        const Envelope reply = QCoro::waitFor(f.store->approveMachine(hostProposal("p1", proposed)));
        EXPECT_EQ(reply.ok, true);
        EXPECT_EQ(reply.command, "host approve");
        EXPECT_EQ(reply.data, JSONValue::object({}));
        EXPECT_EQ(f.store->sheet()->id(), AppSheet::hostHealth(shown).id());
        // The success above is made up by the store: its data is an empty object, and no command
        // reaches the runner.
        EXPECT_TRUE(f.runner->calls.empty());
    }
}

TEST(MachineSetup, TheBriefSendsTheHintAfterTheSeparatorUnchanged) {
    testing::StoreFixture f;
    f.launch();
    // A hint of nothing but white space counts as no hint, so the separator is left out as well. A
    // real hint keeps its outer spaces, and after "--" it can't be taken for an option.
    QCoro::waitFor(f.store->machineBrief("claude", " \n "));
    QCoro::waitFor(f.store->machineBrief("codex", " box-b "));
    EXPECT_EQ(f.runner->calls[0].words, (std::vector<std::string>{"host", "setup-prompt", "--runtime", "claude"}));
    EXPECT_EQ(f.runner->calls[1].words,
              (std::vector<std::string>{"host", "setup-prompt", "--runtime", "codex", "--", " box-b "}));
}

TEST(MachineSetup, TheOrchestratorStartsOnThisMachineAsAChat) {
    testing::StoreFixture f;
    f.launch();
    InventoryHost mac;
    mac.id = "mac";
    mac.local = true;
    // The start command takes its host from the entry marked local, so the inventory has to be set
    // first.
    f.store->setInventory({mac});
    // The key is the command's words joined by spaces, without shell quotes. The reply names the
    // new unit and its host, which the store needs to pick how to show it.
    f.runner->replies["start --role orchestrator --host mac --runtime claude --cwd ~ --prompt Brief"] =
        ok(json(R"({"unit":{"name":"orch-1","host":"mac"}})"));
    // The result is empty when the start worked and holds the failure otherwise.
    const auto failed = QCoro::waitFor(f.store->startMachineSetup("claude", "Brief"));
    EXPECT_FALSE(failed);
    ASSERT_FALSE(f.runner->calls.empty());
    EXPECT_EQ(f.runner->commands().back(),
              "start --role orchestrator --host mac --runtime claude --cwd ~ --prompt Brief");
    // The new orchestrator shows as a chat, not as a terminal.
    const auto& modes = f.store->terminalModes();
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const auto& mode) { return !mode.second; }));
}

}  // namespace
}  // namespace tolvane
