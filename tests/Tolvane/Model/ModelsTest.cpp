/*
 * Covers decoding of model defaults, rosters and provider records, and the lookup of a default row
 * by runtime and role. The rule to keep in mind is that maps and lists fail differently: one bad
 * value discards a whole map, while a bad list element is simply dropped. The row lookup depends
 * on this, since a discarded runtimes map leaves it nothing to find.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Models.h"

namespace tolvane {
namespace {

TEST(Models, DefaultRowLookup) {
    // Only claude has a "default" row here, so the two runtimes show the lookup with and without a
    // fallback.
    const auto defaults = parseJSON<ModelsDefaults>(R"({"host": "mac", "runtimes": {
        "claude": {"orchestrator": {"model": "opus"}, "default": {"model": "sonnet"}},
        "codex": {"orchestrator": {"model": "gpt-5"}}}})")
                              .value();
    struct Case {
        const char* runtime;
        const char* role;
        std::optional<std::string> model;
    };
    // An agent under claude has no row of its own and falls back to sonnet; under codex there is
    // no fallback, so nothing is found. Runtime names are case-sensitive.
    for (const auto& c : std::initializer_list<Case>{
             {"claude", "orchestrator", "opus"},
             {"claude", "agent", "sonnet"},
             {"claude", "default", "sonnet"},
             {"codex", "orchestrator", "gpt-5"},
             {"codex", "agent", std::nullopt},
             {"codex", "default", std::nullopt},
             {"gemini", "default", std::nullopt},
             {"Claude", "orchestrator", std::nullopt},
         }) {
        // Merges "no row" and "row without a model" into one empty result, so the table needs a
        // single expected value.
        const auto found = row(defaults, c.runtime, c.role);
        EXPECT_EQ(found ? found->model : std::nullopt, c.model) << c.runtime << "/" << c.role;
    }
    EXPECT_FALSE(row(ModelsDefaults{}, "claude", "default"));
}

TEST(Models, MapsAreReadWhole) {
    // The "agent" value is a string instead of a row. That costs the good claude default as well,
    // but not the neighbouring fields host and role_runtimes.
    auto defaults = parseJSON<ModelsDefaults>(R"({"host": "mac", "role_runtimes": {"lane": "codex"},
        "runtimes": {"claude": {"default": {"model": "sonnet"}, "agent": "opus"}}})")
                        .value();
    EXPECT_FALSE(defaults.runtimes.has_value());
    EXPECT_FALSE(row(defaults, "claude", "default"));
    EXPECT_EQ(defaults.host, "mac");
    EXPECT_EQ(defaults.role_runtimes->at("lane"), "codex");

    auto roster = parseJSON<HostRoster>(R"({"id": "mac", "runtimes": {"claude": {"installed": true}, "codex": null}})");
    EXPECT_FALSE(roster->runtimes.has_value());

    // The number inside sources discards that map; the row's own ctx_limit, though it has the same
    // name, is unaffected.
    auto rowWithBadSources = parseJSON<DefaultRow>(R"({"model": "m", "ctx_limit": 9, "sources": {"ctx_limit": 1}})");
    EXPECT_FALSE(rowWithBadSources->sources.has_value());
    EXPECT_EQ(rowWithBadSources->ctx_limit, 9);
}

TEST(Models, ListsAndFields) {
    // "devbox" is not an object and is dropped, leaving mac and gpu.
    auto list = parseJSON<ModelsList>(R"({"hosts": [{"id": "mac"}, "devbox", {"id": "gpu"}]})").value();
    EXPECT_EQ(list.hosts->size(), 2u);
    EXPECT_FALSE(parseJSON<ModelsList>(R"({"hosts": {"id": "mac"}})")->hosts.has_value());

    // 64.0 has no fraction and is accepted as an integer, but 1 is not accepted as a boolean, nor
    // is the text "true".
    auto entry = parseJSON<ModelEntry>(R"({"id": "opus", "window": 64.0, "hidden": 1})").value();
    EXPECT_EQ(entry.window, 64);
    EXPECT_FALSE(entry.hidden.has_value());
    EXPECT_FALSE(parseJSON<ModelEntry>(R"({"hidden": "true"})")->hidden.has_value());
    EXPECT_FALSE(parseJSON<ProviderRecord>(R"({"key_present": 0})")->key_present.has_value());
    // Absent fields are left out of the text, and keys come in alphabetical order rather than the
    // order of initialization.
    EXPECT_EQ(toJSONText(ModelEntry{.id = "opus", .hidden = true}).value(), R"({"hidden":true,"id":"opus"})");

    ModelsDefaults defaults;
    defaults.runtimes = {{"claude", {{"default", DefaultRow{.model = "sonnet"}}}}};
    EXPECT_EQ(toJSONText(defaults).value(), R"({"runtimes":{"claude":{"default":{"model":"sonnet"}}}})");
    for (const char* empty : {"{}"}) {
        EXPECT_TRUE(parseJSON<ModelsList>(empty) && parseJSON<ProvidersList>(empty) && parseJSON<HostRoster>(empty) &&
                    parseJSON<RuntimeRoster>(empty) && parseJSON<ProviderRecord>(empty));
        EXPECT_FALSE(row(parseJSON<ModelsDefaults>(empty).value(), "claude", "default"));
    }
}

}  // namespace
}  // namespace tolvane
