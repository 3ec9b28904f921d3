/*
 * Turns ids, providers and runtimes into display texts and compares them with tables of expected
 * results. The first table covers the id-to-name rules alone, the second adds a roster whose
 * labels can replace those names, and the last test reads the help text that joins name, provider
 * and raw id. Table rows print their input on failure, so a broken row is found without counting.
 */
#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"

namespace tolvane {
namespace {

ModelEntry entry(std::string id, std::optional<std::string> provider = {}, std::optional<std::string> label = {},
                 std::optional<std::string> providerName = {}) {
    ModelEntry e;
    e.id = std::move(id);
    e.provider = std::move(provider);
    e.label = std::move(label);
    e.provider_name = std::move(providerName);
    return e;
}

TEST(ModelDisplay, ReadableNames) {
    // A run of '-', '_' or '/' becomes one space, but a dot where digits stand on both sides:
    // "x2-5" gives "X2.5", "4-mini" gives "4 Mini". The first letter of a word is raised and the
    // rest kept, apart from "gpt", which becomes "GPT". An id with no words left falls back to
    // "Custom model".
    const std::pair<const char*, const char*> cases[] = {
        {"gpt-9-2-lite", "GPT 9.2 Lite"},
        {"claude_big/7-1", "Claude Big 7.1"},
        {"beta-API", "Beta API"},
        {"o9", "O9"},
        {"x2-5", "X2.5"},
        {"4-mini", "4 Mini"},
        {"mIxEd", "MIxEd"},
        {"gPT", "GPT"},
        {"---", "Custom model"},
        {"", "Custom model"},
        {"a--_/b", "A B"},
        {"1-2-3", "1.2.3"},
        {"ß-x", "SS X"},
        {"  spaced\tout ", "Spaced Out"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(ModelDisplay::readable(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
}

TEST(ModelDisplay, NameProviderAndBrandFromRoster) {
    const std::vector<ModelEntry> roster{
        entry("m1", std::nullopt, "  Model One  "),
        entry("m1", "acme", "Acme One", "Acme Inc"),
        entry("same", std::nullopt, "same"),
        entry("blank", std::nullopt, "   "),
    };
    struct Case {
        const char* model;
        const char* provider;
        const char* runtime;
        const char* name;
        const char* providerName;
        std::optional<QString> brand;
    };
    // A label counts when both id and provider match: "m1" under "other" has no entry, so the name
    // comes from the id as "M1". A label that is blank or equal to the id gives way to the
    // readable id too. With no provider given, the runtime decides the provider name and brand.
    const Case cases[] = {
        {"m1", "", "claude", "Model One", "Anthropic", QStringLiteral("anthropic")},
        {"m1", "acme", "claude", "Acme One", "Acme Inc", std::nullopt},
        {"m1", "other", "claude", "M1", "Other", std::nullopt},
        {"same", "", "codex", "Same", "OpenAI", QStringLiteral("openai")},
        {"blank", "", "codex", "Blank", "OpenAI", QStringLiteral("openai")},
        {"x", "OpenAI", "claude", "X", "OpenAI", QStringLiteral("openai")},
        {"x", "acme-cloud", "codex", "X", "Acme Cloud", std::nullopt},
        {"x", "", "gemini", "X", "Model", std::nullopt},
        {"", "", "codex", "Default model", "OpenAI", QStringLiteral("openai")},
    };
    for (const Case& c : cases) {
        const ModelDisplay d = ModelDisplay::make(c.model, c.provider, c.runtime, roster);
        EXPECT_EQ(d.name, QString::fromUtf8(c.name)) << c.model << "/" << c.provider;
        EXPECT_EQ(d.providerName, QString::fromUtf8(c.providerName)) << c.model << "/" << c.provider;
        EXPECT_EQ(d.brand, c.brand) << c.model << "/" << c.provider;
        EXPECT_EQ(d.identifier, QString::fromUtf8(c.model));
    }
}

TEST(ModelDisplay, HelpRevealsTheRawId) {
    EXPECT_EQ(ModelDisplay::make("gpt-9-2-lite", "", "codex", {}).help(),
              QStringLiteral("OpenAI \u00B7 GPT 9.2 Lite\nModel ID: gpt-9-2-lite"));
    // Without a model id there is nothing raw to reveal, so both the provider and the id line are
    // left out.
    EXPECT_EQ(ModelDisplay::make("", "", "codex", {}).help(), QStringLiteral("Default model"));
}

}  // namespace
}  // namespace tolvane
