/*
 * Runs the defaults pane against a scripted command runner and checks what it looks up, which
 * commands it sends and in what order, and which editors survive a reload. Constructing a pane
 * starts its load, so replies and stored requests are set first, and settle() then lets the
 * pending work finish. Many tests clear the recorded calls after that load, so that the commands
 * compared belong to the action under test. Requests made through the store, such as a host to
 * show or the overrides to open, reach the pane both before and after it is built.
 */
#include <gtest/gtest.h>

#include <map>

#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/Models/ContextDefaultRow.h"
#include "Tolvane/Models/DefaultModelCell.h"
#include "Tolvane/Models/DefaultsSettings.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

// Replies are keyed by the command's words and must be in place before a test builds its pane. A
// test can still replace one afterwards, to change what the next read returns.
struct PaneFixture : StoreFixture {
    PaneFixture() {
        launch();
        // The number 5 stands where a runtime name belongs, to exercise the fallback to
        // role_runtimes. The codex lane model exists under the host "mini" only, so a lookup that
        // ignores the host would be noticed.
        runner->replies["config get"] = ok(json(R"({"config":{"defaults":{"orchestrator_runtime":5},
            "models":{"claude":{"default":{"model":"m","effort":"high"}}},
            "hosts":{"mini":{"models":{"codex":{"lane":{"model":"g"}}}}}}})"));
        runner->replies["models defaults"] =
            ok(json(R"({"role_runtimes":{"orchestrator":"claude","agent":"gemini cli"}})"));
        // The first host has no id, so the lookup for "local" has to pass over it to reach the
        // claude roster.
        runner->replies["models ls --all"] =
            ok(json(R"({"hosts":[{"runtimes":{}},{"id":"local","runtimes":{"claude":{"models":[{"id":"m"}]}}}]})"));
    }
};

TEST(DefaultsSettings, LookupsInTheConfigurationDocument) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    ASSERT_TRUE(pane.loaded());
    EXPECT_EQ(pane.host(), "local");
    EXPECT_EQ(pane.runtime(), "claude");  // a non-string configured value falls back
    EXPECT_EQ(pane.runtimeOf("agent"), "gemini cli");
    // Neither the configuration nor role_runtimes knows this role, which gives an empty name, not
    // an error.
    EXPECT_EQ(pane.runtimeOf("lane"), "");
    EXPECT_EQ(pane.row("claude", "default", "").model, "m");
    EXPECT_EQ(pane.row("codex", "lane", "mini").model, "g");
    // An unknown host still yields a row, one without a model.
    EXPECT_FALSE(pane.row("codex", "lane", "other").model);
    EXPECT_EQ(pane.models("claude").size(), 1u);
    EXPECT_TRUE(pane.models("codex").empty());
}

TEST(DefaultsSettings, StartWithWritesEachRoleAndStopsAtTheFirstFailure) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    f.runner->calls.clear();
    f.runner->replies["config set defaults.agent_runtime codex"] = failure("denied");
    QCoro::waitFor(pane.setRuntime("codex", {"orchestrator", "agent", "lane"}));
    // The roles are written one by one in the order given, and the refusal of the second keeps
    // "lane" from being sent. The three reads follow even so, because the first role has already
    // been changed and the pane must match what is now stored.
    EXPECT_EQ(f.runner->commands(),
              (Words{"config set defaults.orchestrator_runtime codex", "config set defaults.agent_runtime codex",
                     "config get", "models ls --all", "models defaults"}));
    // The failure outlives the reload that follows it; three successful reads do not wipe it out.
    ASSERT_TRUE(pane.failure());
    EXPECT_EQ(pane.failureCommand(), "tolvane config set defaults.agent_runtime codex --json");
    EXPECT_FALSE(pane.saving());
}

TEST(DefaultsSettings, FailedLoadShowsTheFirstFailedCommand) {
    PaneFixture f;
    f.runner->replies["config get"] = failure("x");
    f.runner->replies["models ls --all"] = failure("y");
    DefaultsSettings pane(*f.store);
    f.settle();
    // A failed load still counts as loaded, so the pane can show the error. Of the two failures,
    // the one sent first is reported.
    EXPECT_TRUE(pane.loaded());
    EXPECT_EQ(pane.failureCommand(), "tolvane config get --json");
}

TEST(DefaultsSettings, RememberedRuntimeRoundTripsThroughThePreferences) {
    PaneFixture f;
    f.store->setSettingsModelHost("mini");
    f.store->setSettingsOverridesOpen(true);
    DefaultsSettings pane(*f.store);
    f.settle();
    EXPECT_EQ(pane.scope(), "mini");
    EXPECT_EQ(pane.host(), "mini");
    // Building the pane uses up the request to open the overrides, so a pane built later would not
    // open them again.
    EXPECT_FALSE(f.store->settingsOverridesOpen());
    pane.setRememberedRuntime("codex");
    // The key ends in the host, so each host remembers its own runtime.
    EXPECT_EQ(f.preferences.value("newRuntime.mini"), PreferenceValue(std::string("codex")));
    DefaultsSettings again(*f.store);
    EXPECT_EQ(again.rememberedRuntime(), "codex");
    // An empty runtime removes the preference altogether; no empty string is stored.
    again.setRememberedRuntime("");
    EXPECT_FALSE(f.preferences.value("newRuntime.mini"));
    pane.setScope("");
    EXPECT_EQ(pane.host(), "mini");  // "All hosts" keeps the host
}

TEST(DefaultsSettings, ASavedCellRereadsOnlyTheConfigurationAndEditorsKeepWhatTheyShow) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    DefaultModelCell* cell = pane.defaultCell("claude");
    ContextDefaultRow* saved = pane.contextRow("claude");
    ContextDefaultRow* typing = pane.contextRow("codex");
    ASSERT_TRUE(cell && saved && typing);
    saved->setField("85");
    saved->save();
    f.settle();
    ASSERT_TRUE(saved->saved());
    typing->setField("1500");  // typed, not yet saved
    f.runner->calls.clear();
    Envelope warned = ok();
    warned.warnings =
        std::vector<CLIWarning>{{"a", "Model n is retired soon", std::nullopt}, {"b", "Check", std::nullopt}};
    f.runner->replies["config set models.claude.default.model n"] = warned;
    // Set before the model is chosen, because the reread that follows the write must already find
    // the new value.
    f.runner->replies["config get"] = ok(json(R"({"config":{"models":{"claude":{"default":{"model":"n"}}}}})"));
    cell->chooseModel("n");
    f.settle();
    // The roster and the role runtimes do not depend on this write, so neither is fetched again.
    EXPECT_EQ(f.runner->commands(), (Words{"config set models.claude.default.model n", "config get"}));
    EXPECT_EQ(pane.row("claude", "default", "").model, "n");
    // The same pointer means the cell was updated in place. A rebuilt one would lose its message,
    // and rebuilt context rows would lose the saved mark and the typed 1500.
    EXPECT_EQ(pane.defaultCell("claude"), cell);
    EXPECT_EQ(cell->message(), "Model n is retired soon \u00B7 Check");
    EXPECT_EQ(cell->selection().model, "n");
    EXPECT_EQ(cell->seeded()->model, "n");
    EXPECT_EQ(pane.contextRow("claude"), saved);
    EXPECT_TRUE(saved->saved());
    EXPECT_EQ(pane.contextRow("codex"), typing);
    EXPECT_EQ(typing->field(), "1500");
}

TEST(DefaultsSettings, EditorsAreReplacedOnlyWhenTheirIdentityChanges) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    DefaultModelCell* cell = pane.overrideCell("codex");
    ContextDefaultRow* context = pane.contextRow("codex");
    context->setField("90");
    // A reload under the same host and role keeps the editors, along with the unsaved 90.
    QCoro::waitFor(pane.load());
    EXPECT_EQ(pane.overrideCell("codex"), cell);
    EXPECT_EQ(context->field(), "90");
    pane.setRole("lane");  // the context row has no role
    EXPECT_NE(pane.overrideCell("codex"), cell);
    EXPECT_EQ(pane.contextRow("codex"), context);
    // The host is part of a context row's identity, so this change replaces it. The role is still
    // "lane" from the step before, which is why the override cell now shows g, the model stored
    // for codex on "mini".
    pane.setScope("mini");
    f.settle();
    EXPECT_NE(pane.contextRow("codex"), context);
    EXPECT_EQ(pane.overrideCell("codex")->selection().model, "g");
}

TEST(DefaultsSettings, StoreRequestsReachTheShownPane) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    ASSERT_FALSE(pane.overrides());
    f.runner->calls.clear();
    f.store->setSettingsModelHost("mini");
    f.settle();
    EXPECT_EQ(pane.scope(), "mini");
    EXPECT_EQ(pane.host(), "mini");
    EXPECT_TRUE(pane.overrides());
    // Checked with ASSERT because the next line reads the second call.
    ASSERT_GE(f.runner->calls.size(), 2u);
    EXPECT_EQ(f.runner->calls[1].host, "mini");  // the roster of the requested host
    // Withdrawing the host undoes all three effects: scope, host and open overrides.
    f.store->setSettingsModelHost(std::nullopt);
    f.settle();
    EXPECT_EQ(pane.scope(), "");
    EXPECT_EQ(pane.host(), "local");
    EXPECT_FALSE(pane.overrides());

    f.store->setSettingsOverridesOpen(true);
    EXPECT_TRUE(pane.overrides());
    EXPECT_FALSE(f.store->settingsOverridesOpen());  // the request is consumed
    pane.setOverrides(false);
    // Writing false is not a request, so it must leave the closed overrides closed.
    f.store->setSettingsOverridesOpen(false);
    EXPECT_FALSE(pane.overrides());
}

// Each popup is heard by the setting it chooses, its value beside: never a bare "Choose".
TEST(DefaultsSettings, EveryPopupIsNamedByItsSetting) {
    PaneFixture f;
    DefaultsSettings pane(*f.store);
    f.settle();
    // The overrides are opened and a host is chosen first, so that the popups for a single host
    // are covered too.
    pane.setOverrides(true);
    pane.setScope("mini");
    f.settle();
    std::vector<std::pair<std::string, std::string>> heard;
    for (TPopup* popup : pane.findChildren<TPopup*>()) {
        if (!popup->options().custom)
            heard.emplace_back(popup->field()->accessibleName().toStdString(),
                               popup->field()->accessibleValue().toStdString());
    }
    const auto has = [&](const std::string& name) {
        return std::any_of(heard.begin(), heard.end(), [&](const auto& h) { return h.first == name; });
    };
    EXPECT_TRUE(has("Start with"));
    EXPECT_TRUE(has("Host"));
    EXPECT_TRUE(has("Role"));
    EXPECT_TRUE(has("Runtime on this host"));
    for (const auto& [name, value] : heard) {
        EXPECT_NE(name, "Choose") << value;
        // A name equal to its value would be read out twice and say nothing about the setting.
        EXPECT_NE(name, value);
    }
    // Each model and effort popup shown is told apart by name: its runtime, role and host.
    std::map<std::string, int> names;
    // Unlike the loop above, this one counts visible popups only: a hidden one may share a name
    // without confusing anybody.
    for (TPopup* popup : pane.findChildren<TPopup*>()) {
        if (!popup->options().custom && popup->isVisibleTo(&pane))
            ++names[popup->field()->accessibleName().toStdString()];
    }
    for (const auto& [name, count] : names) {
        if (name.ends_with(" model") || name.ends_with(" effort") || name == "Model" || name == "Effort") {
            EXPECT_EQ(count, 1) << name << " is heard " << count << " times";
        }
    }
    EXPECT_FALSE(names.contains("Model"));
    EXPECT_FALSE(names.contains("Effort"));
}

TEST(DefaultsSettings, FrameworksLiveInTheOverridesAndAreFetchedOnEachExpand) {
    PaneFixture f;
    f.runner->replies["framework ls"] = ok(json(R"({"active":"a","frameworks":[{"id":"a"}]})"));
    int built = 0;
    // Stands in for the real section and counts how often one is built. The parent passed in owns
    // the widget, so the test does not delete it.
    DefaultsSettings pane(*f.store, nullptr, [&built](const FrameworkList&, QWidget* parent) {
        ++built;
        return new QWidget(parent);
    });
    // Counts every fetch since launch, not since the last call, so an unchanged number after
    // collapsing means that nothing new was sent.
    const auto fetches = [&f] {
        f.settle();
        const Words sent = f.runner->commands();
        return std::count(sent.begin(), sent.end(), "framework ls");
    };
    EXPECT_EQ(fetches(), 0);  // collapsed
    EXPECT_FALSE(pane.frameworkSection());
    pane.setOverrides(true);
    EXPECT_EQ(fetches(), 1);
    ASSERT_TRUE(pane.frameworkSection());
    EXPECT_TRUE(pane.frameworkSection()->isVisibleTo(&pane));
    EXPECT_EQ(pane.frameworks().active, "a");
    pane.setOverrides(false);
    EXPECT_EQ(fetches(), 1);
    pane.setOverrides(true);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(built, 1);  // an unchanged list keeps the section
}

TEST(DefaultsSettings, AnOpeningRequestForTheOverridesFetchesFrameworksOnceLoaded) {
    PaneFixture f;
    // Holds back the last reply of the load. The overrides are already requested, yet the
    // framework list must wait until this reply arrives.
    f.runner->held.insert("models defaults");
    f.store->setSettingsOverridesOpen(true);
    DefaultsSettings pane(*f.store);
    f.settle();
    EXPECT_EQ(f.runner->commands(), (Words{"config get", "models ls --all", "models defaults"}));
    f.runner->release("models defaults", ok());
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "framework ls");
}

}  // namespace
}  // namespace tolvane
