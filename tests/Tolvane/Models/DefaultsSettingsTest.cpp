#include <gtest/gtest.h>

#include "Tolvane/Models/DefaultsSettings.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

struct PaneFixture : StoreFixture {
    PaneFixture() {
        launch();
        runner->replies["config get"] = ok(json(R"({"config":{"defaults":{"orchestrator_runtime":5},
            "models":{"claude":{"default":{"model":"m","effort":"high"}}},
            "hosts":{"mini":{"models":{"codex":{"lane":{"model":"g"}}}}}}})"));
        runner->replies["models defaults"] =
            ok(json(R"({"role_runtimes":{"orchestrator":"claude","agent":"gemini cli"}})"));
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
    EXPECT_EQ(pane.runtimeOf("lane"), "");
    EXPECT_EQ(pane.row("claude", "default", "").model, "m");
    EXPECT_EQ(pane.row("codex", "lane", "mini").model, "g");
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
    EXPECT_EQ(f.runner->commands(),
              (Words{"config set defaults.orchestrator_runtime codex", "config set defaults.agent_runtime codex",
                     "config get", "models ls --all", "models defaults"}));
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
    EXPECT_FALSE(f.store->settingsOverridesOpen());
    pane.setRememberedRuntime("codex");
    EXPECT_EQ(f.preferences.value("newRuntime.mini"), PreferenceValue(std::string("codex")));
    DefaultsSettings again(*f.store);
    EXPECT_EQ(again.rememberedRuntime(), "codex");
    again.setRememberedRuntime("");
    EXPECT_FALSE(f.preferences.value("newRuntime.mini"));
    pane.setScope("");
    EXPECT_EQ(pane.host(), "mini");  // "All hosts" keeps the host
}

}  // namespace
}  // namespace tolvane
