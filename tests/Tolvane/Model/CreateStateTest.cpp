/*
 * Checks how drafts and start results are read from JSON, and how a model selection becomes
 * command flags. Reading is strict about the outer keys of a create state but forgiving inside its
 * model, and the tests mark where that line runs.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/CreateState.h"

namespace tolvane {
namespace {

// The two literals join into one JSON object. It must hold each required key with the right type,
// because the tests below break one key at a time.
const char* const fullState =
    R"({"kind":"agent","name":"","host":"h","runtime":"","cwd":"","prompt":"","worktree":false,"role":"",)"
    R"("ref":"","tier":"","flags":[],"command":[],"model":{"model":"m","effort":"","context":"","provider":"p"}})";

TEST(CreateState, EveryKeyIsRequiredWithItsType) {
    // Checks the unchanged text first; if it failed by itself, the refusals in the loop would
    // prove nothing.
    ASSERT_TRUE(CreateState::fromJSON(nlohmann::json::parse(fullState)));
    const auto base = nlohmann::json::parse(fullState);
    for (const auto& [key, value] : base.items()) {
        auto missing = base;
        missing.erase(key);
        EXPECT_FALSE(CreateState::fromJSON(missing)) << "missing " << key;
        auto null = base;
        null[key] = nullptr;
        EXPECT_FALSE(CreateState::fromJSON(null)) << "null " << key;
        auto mistyped = base;
        // Picks a value of a type the key does not have: a number for strings, a string for
        // booleans, lists and the model object.
        mistyped[key] = value.is_string() ? nlohmann::json(1) : nlohmann::json("x");
        EXPECT_FALSE(CreateState::fromJSON(mistyped)) << "mistyped " << key;
    }
    auto extra = base;
    extra["other"] = 1;
    EXPECT_TRUE(CreateState::fromJSON(extra));
}

TEST(CreateState, LenientModelAndCollapsedFlags) {
    auto json = nlohmann::json::parse(fullState);
    json["model"] = nlohmann::json::object();
    // Flags become a set, so the repeated "b" goes and the order is lost.
    json["flags"] = {"b", "a", "b"};
    const auto state = CreateState::fromJSON(json);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->model.empty());
    EXPECT_EQ(state->flags, (std::set<std::string>{"a", "b"}));
    // Inside the model a wrong type reads as empty: the 3 is dropped while the effort beside it is
    // kept.
    json["model"] = {{"model", 3}, {"effort", "high"}};
    EXPECT_EQ(CreateState::fromJSON(json)->model, (ModelSelection{"", "high", "", ""}));
}

TEST(NewSessionDraft, RoundTripKeepsEveryField) {
    NewSessionDraft draft;
    draft.state.kind = "lane";
    draft.state.host = "studio";
    draft.state.cwd = "~/src";
    draft.state.flags = {"fast", "deep"};
    draft.state.command = {"make", "-j2"};
    draft.state.model = {"opus", "high", "200000", "anthropic"};
    // An empty text is a valid value and must come back as such, not be taken for a missing key.
    draft.text = "";
    draft.folderExplicit = true;
    EXPECT_EQ(NewSessionDraft::parse(draft.jsonText()), draft);
    for (const char* bad : {"not json", "{}", R"({"state":{},"text":"","folderExplicit":false})",
                            R"({"text":"","folderExplicit":false})"}) {
        EXPECT_FALSE(NewSessionDraft::parse(bad)) << bad;
    }
}

TEST(StartSessionResult, UnitIsOptionalButDataMustBeAnObject) {
    const auto read = [](const char* text) { return StartSessionResult::from(*JSONValue::parse(text)); };
    EXPECT_FALSE(read("{}")->unit);
    EXPECT_FALSE(read(R"({"unit":null})")->unit);
    // A unit of the wrong type counts as absent, but data that is not an object gives no result at
    // all.
    EXPECT_FALSE(read(R"({"unit":"x"})")->unit);
    EXPECT_EQ(read(R"({"unit":{"name":"a"},"x":1})")->unit->name, "a");
    EXPECT_FALSE(read("[]"));
    EXPECT_FALSE(read(R"("unit")"));
}

TEST(ModelSelection, FlagsAndChangedFlags) {
    EXPECT_TRUE(ModelSelection{}.flags().empty());
    EXPECT_EQ((ModelSelection{"", "high", "", ""}.flags()), (std::vector<std::string>{"--effort", "high"}));
    // A model always brings its provider along, even an empty one, while an empty effort or
    // context adds no flag.
    EXPECT_EQ((ModelSelection{"m", "e", "70%", ""}.flags()),
              (std::vector<std::string>{"--model", "m", "--provider", "", "--effort", "e", "--ctx-limit", "70%"}));
    const ModelSelection before{"m", "e", "1", "p"};
    // Only differences are listed: the context stays "1" and is left out. The provider cleared
    // from "p" is sent as an empty value, but the cleared effort adds nothing.
    EXPECT_EQ((ModelSelection{"n", "", "1", ""}.changedFlags(before)),
              (std::vector<std::string>{"--provider", "", "--model", "n"}));
}

TEST(RuntimeDisplayName, KnownNamesAndCapitals) {
    EXPECT_EQ(runtimeDisplayName("claude"), "Claude Code");
    EXPECT_EQ(runtimeDisplayName("codex"), "Codex");
    // Known names match by exact case, so "Claude" gets the general rule, which capitalises each
    // word and lowers the rest: "open CODE" becomes "Open Code".
    EXPECT_EQ(runtimeDisplayName("Claude"), "Claude");
    EXPECT_EQ(runtimeDisplayName("gemini"), "Gemini");
    EXPECT_EQ(runtimeDisplayName("open CODE"), "Open Code");
    EXPECT_EQ(runtimeDisplayName(""), "");
}

}  // namespace
}  // namespace tolvane
