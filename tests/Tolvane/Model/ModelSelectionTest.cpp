/*
 * Checks how a model choice becomes command-line flags, config keys, labels and JSON. Full flags
 * describe a whole selection, while changed flags describe the difference from an earlier one. The
 * provider is the odd field in both, because its empty value can still be sent.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/ModelSelection.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;

TEST(ModelSelection, FlagsOfChosenFields) {
    struct Case {
        ModelSelection selection;
        Words flags;
    };
    // A chosen model brings its provider along even when that is empty, so the second argument may
    // be "". Empty effort and context are left out.
    const Case cases[] = {
        {{}, {}},
        {{.provider = "p"}, {}},  // a provider alone says nothing
        {{.model = "M", .effort = "E"}, {"--model", "M", "--provider", "", "--effort", "E"}},
        {{.model = "M", .effort = "", .context = "70%", .provider = "P"},
         {"--model", "M", "--provider", "P", "--ctx-limit", "70%"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.selection.flags(), c.flags) << c.selection.model;
}

TEST(ModelSelection, ChangedFlagsNameOnlyNonEmptyChanges) {
    // Positional order is model, effort, context, provider. Below, clearing the provider sends an
    // empty value, whereas clearing the model or the context sends nothing.
    const ModelSelection before{"M", "high", "700000", "P"};
    struct Case {
        ModelSelection after;
        Words flags;
    };
    const Case cases[] = {
        {before, {}},
        {{"M", "high", "700000", ""}, {"--provider", ""}},
        {{"", "high", "700000", "P"}, {}},  // emptied fields send nothing
        {{"M", "low", "", "Q"}, {"--provider", "Q", "--effort", "low"}},
        {{"N", "high", "70%", "P"}, {"--model", "N", "--ctx-limit", "70%"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.after.changedFlags(before), c.flags);
}

TEST(ModelSelection, ConfigKeys) {
    // The context limit is kept per runtime, so agent and lane share one key; the effort key
    // includes the role.
    EXPECT_EQ(ModelSelection::configKey("codex", "agent", "context"), "context.codex.limit_pct");
    EXPECT_EQ(ModelSelection::configKey("codex", "lane", "context"), "context.codex.limit_pct");
    EXPECT_EQ(ModelSelection::configKey("claude", "orchestrator", "effort"), "models.claude.orchestrator.effort");
}

TEST(ModelSelection, JSONFormIsLenientPerKey) {
    // The mistyped model becomes empty and the unknown key x is ignored, but a value that is not
    // an object fails as a whole.
    const auto decoded = ModelSelection::fromJSON(nlohmann::json::parse(R"({"model":5,"effort":"E","x":1})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (ModelSelection{"", "E", "", ""}));
    EXPECT_FALSE(ModelSelection::fromJSON(nlohmann::json::array()));
    // Empty fields are written too, with the keys in alphabetical order.
    EXPECT_EQ(ModelSelection{}.toJSON().dump(), R"({"context":"","effort":"","model":"","provider":""})");
    const ModelSelection full{"m", "e", "c", "p"};
    EXPECT_EQ(ModelSelection::fromJSON(full.toJSON()), full);
}

TEST(ModelApply, LabelsMatchExactly) {
    EXPECT_EQ(ModelApply::label("now"), "Now");
    EXPECT_EQ(ModelApply::label("next-restart"), "At next restart");
    EXPECT_EQ(ModelApply::label("Now"), "Now");
    // An unknown word comes back unchanged.
    EXPECT_EQ(ModelApply::label("soon"), "soon");
}

}  // namespace
}  // namespace tolvane
