/*
 * Checks the rules behind the session bar without building a widget: chip texts, which chips can
 * be edited and in what order they cycle, failure hints, places to retry, and lane checks. A test
 * makes a launch with the helper below, changes its fields between calls and asks again. The
 * answers are worked out from the launch, with the store or framework where one is passed, so no
 * change has to be reported first.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "../Store/LaunchTestSupport.h"
#include "Tolvane/Launch/SessionBarModel.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
namespace M = SessionBarModel;

// Makes a launch on host "mac" that is not handed to the store, unlike a draft begun there. An
// empty runtime or folder is a valid argument and stands for one not chosen yet.
std::shared_ptr<SessionLaunch> launch(std::string runtime, std::string cwd) {
    CreateState s;
    s.host = "mac";
    s.runtime = std::move(runtime);
    s.cwd = std::move(cwd);
    return std::make_shared<SessionLaunch>(s, 0);
}

TEST(SessionBarModel, ChipsOfADraft) {
    LaunchFixture f;
    const std::string app = QDir::homePath().toStdString() + "/src/app";
    auto l = launch("claude", app);
    std::vector<std::string> values;
    // The values come in the order of chipIDs: kind, runtime, host, folder, model. The expected
    // list depends on that order.
    for (const auto& id : M::chipIDs) values.push_back(M::chipValue(*l, id, *f.store));
    EXPECT_EQ(values, (std::vector<std::string>{"Agent", "Claude Code", "Studio", "~/src/app", "Default model"}));
    EXPECT_EQ(M::editableChips(*l), M::chipIDs);
    EXPECT_EQ(M::newSessionSummary(*l, *f.store), "New agent \u00B7 Claude Code \u00B7 Studio \u00B7 ~/src/app");

    // With nothing chosen, the runtime chip shows its own name and the folder chip shows ~. The
    // model chip cannot be edited until there is a runtime, and the summary leaves out the empty
    // parts, the folder among them.
    auto bare = launch("", "");
    bare->state.host = "";
    EXPECT_EQ(M::chipValue(*bare, "runtime", *f.store), "Runtime");
    EXPECT_EQ(M::chipValue(*bare, "folder", *f.store), "~");
    EXPECT_EQ(M::editableChips(*bare), (std::vector<std::string>{"kind", "runtime", "host", "folder"}));
    EXPECT_EQ(M::newSessionSummary(*bare, *f.store), "New agent");

    l->busy = true;
    EXPECT_TRUE(M::editableChips(*l).empty());
    // busy is cleared first because it empties the list whatever else holds. Only then does the
    // list show the effect of submission, which leaves just the model open to change.
    l->busy = false;
    l->markSubmitted();
    EXPECT_EQ(M::editableChips(*l), (std::vector<std::string>{"model"}));
    EXPECT_EQ(M::foldedSummary(*l), "Agent \u00B7 Claude Code");
}

TEST(SessionBarModel, ModelChipFromFormResolvedOrDefaults) {
    LaunchFixture f;
    auto l = launch("claude", "");
    // The three sources are filled from weakest to strongest: the defaults give sonnet, the
    // resolved model replaces it with opus, and the model set in the form beats both. Setting them
    // in another order would hide the weaker ones.
    l->defaults = *parseJSON<ModelsDefaults>(R"({"runtimes":{"claude":{"default":{"model":"sonnet"}}}})");
    l->roster = *parseJSON<ModelsList>(
        R"({"hosts":[{"id":"mac","runtimes":{"claude":{"models":[{"id":"opus","label":"Opus 4"}]}}}]})");
    // The roster's label, else the id in words; the tooltip names provider, name and id.
    EXPECT_EQ(M::modelDisplay(*l).name.toStdString(), "Sonnet");
    l->resolvedModel.model = "opus";
    EXPECT_EQ(M::modelDisplay(*l).name.toStdString(), "Opus 4");
    // This id is not in the roster, so its name is made from its words, with the trailing "4-5"
    // read as version 4.5.
    l->state.model.model = "claude-sonnet-4-5";
    const ModelDisplay shown = M::modelDisplay(*l);
    EXPECT_EQ(shown.name.toStdString(), "Claude Sonnet 4.5");
    EXPECT_EQ(M::chipValue(*l, "model", *f.store), "Claude Sonnet 4.5");
    EXPECT_EQ(shown.brand, QStringLiteral("anthropic"));
    EXPECT_EQ(shown.help().toStdString(), "Anthropic \u00B7 Claude Sonnet 4.5\nModel ID: claude-sonnet-4-5");
}

TEST(SessionBarModel, FailureHints) {
    // Builds a failure with a fixed message "m", so a hint equal to "m" would show the message
    // leaking in. Details are added only on request.
    const auto hint = [](const char* code, const char* givenHint, bool details) {
        Envelope e = failure(code, "m", givenHint);
        if (details) e.error->details = JSONValue::string("disk full");
        return M::failureHint(e);
    };
    EXPECT_EQ(hint("no_capacity", "", false),
              "Raise this host's limit in Settings \u203A Hosts, stop an idle session, or try another host.");
    // A hint sent with the failure wins over the text kept for its code.
    EXPECT_EQ(hint("no_capacity", "Given", false), "Given");
    EXPECT_EQ(hint("timeout", "", false), "Check the host connection, then retry or choose another host.");
    EXPECT_EQ(hint("runtime_logged_out", "", false), "Choose an installed, signed-in runtime or try another host.");
    // A code without a text of its own falls back to the details, and without those to no hint. An
    // envelope with no error gives none either.
    EXPECT_EQ(hint("other", "", true), "disk full");
    EXPECT_EQ(hint("other", "", false), std::nullopt);
    EXPECT_EQ(M::failureHint(Envelope{}), std::nullopt);
}

TEST(SessionBarModel, HostsThatCanTakeALaunch) {
    LaunchFixture f;
    // Each host but "free" has one reason to be refused. "mac" is the launch's own host, "full"
    // has 3 used and 1 reserved of 4 slots, "down" is unreachable, and "none" is unknown. The
    // inventory lets "orch" take only orchestrators, and the agent entry in its frame does not
    // overrule that.
    f.store->setInventory({*parseJSON<InventoryHost>(R"({"id":"mac","local":true})"),
                           *parseJSON<InventoryHost>(R"({"id":"orch","accepts":["orchestrator"]})")});
    f.frame("free", R"({"id":"free"})");
    f.frame("full", R"({"capacity":{"slots":4,"used":3,"reserved":1}})");
    f.frame("down", R"({"reachable":false})");
    f.frame("orch", R"({"capacity":{"accepts":["agent"]}})");
    f.frame("mac", R"({})");
    auto l = launch("claude", "");
    const std::vector<std::pair<std::string, bool>> cases = {{"mac", false},  {"free", true},  {"full", false},
                                                             {"down", false}, {"orch", false}, {"none", false}};
    for (const auto& [host, expected] : cases) EXPECT_EQ(M::canTake(*l, host, *f.store), expected) << host;
    EXPECT_EQ(M::retryHost(*l, *f.store), "free");
    EXPECT_EQ(M::retryRuntime(*l), "codex");
    // The runtime is compared by exact case, so "Claude" differs from "claude" and the retry
    // offers claude, where before it offered codex.
    l->state.runtime = "Claude";
    EXPECT_EQ(M::retryRuntime(*l), "claude");
}

TEST(SessionBarModel, ChipCycling) {
    auto l = launch("claude", "");
    // With no chooser open, a step forward starts at the first chip and a step back at the last.
    // Steps past either end wrap around.
    EXPECT_EQ(M::cycled(*l, std::nullopt, 1), "kind");
    EXPECT_EQ(M::cycled(*l, std::nullopt, -1), "model");
    EXPECT_EQ(M::cycled(*l, "folder", 1), "model");
    EXPECT_EQ(M::cycled(*l, "kind", -1), "model");
    // Without a runtime the model chip drops out, so folder is now the last and one step forward
    // wraps to kind. A busy launch has no editable chips, hence no next one.
    l->state.runtime.clear();
    EXPECT_EQ(M::cycled(*l, "folder", 1), "kind");
    l->busy = true;
    EXPECT_EQ(M::cycled(*l, "folder", 1), std::nullopt);
}

TEST(SessionBarModel, LaneValidity) {
    FrameworkDescribe framework = *parseJSON<FrameworkDescribe>(R"({"roles":[
        {"name":"review","kind":"lane","ref":{"type":"pr","pattern":"[0-9]+","help":"PR number"}},
        {"name":"sweep","kind":"lane","ref":{"type":"none"}}]})");
    auto l = launch("claude", "");
    EXPECT_FALSE(M::validLane(*l, framework));
    l->state.role = "sweep";
    EXPECT_TRUE(M::validLane(*l, framework));
    l->state.role = "review";
    // The pattern must match the whole reference: "12" alone would fit, but the "a" after it makes
    // it invalid. Blanks at the ends are trimmed first, so "  42 " passes and a reference of
    // blanks counts as missing.
    l->state.ref = "12a";
    EXPECT_FALSE(M::validLane(*l, framework));
    l->state.ref = "  42 ";
    EXPECT_TRUE(M::validLane(*l, framework));
    l->state.ref = "   ";
    EXPECT_FALSE(M::validLane(*l, framework));
    l->state.ref = " 42\n";
    l->state.role.clear();
    // laneState gives the state in the form a lane is started with: the kind becomes lane, the
    // reference loses its outer blanks and line break, and an empty role is filled with the
    // framework's first, review.
    const CreateState lane = M::laneState(*l, framework);
    EXPECT_EQ(lane.kind, "lane");
    EXPECT_EQ(lane.ref, "42");
    EXPECT_EQ(lane.role, "review");
}

}  // namespace
}  // namespace tolvane
