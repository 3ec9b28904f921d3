/*
 * Feeds rosters, current selections and typed text to the model menu functions and checks the rows
 * and texts that come back. Menu tests change one input struct step by step and compare row ids,
 * which carry the provider before a colon, as in "acme:p1". The remaining tests cover effort
 * segments, context window captions, number parsing and runtime names. No widget is built here, as
 * the functions return plain values.
 */
#include <gtest/gtest.h>

#include "Tolvane/Models/ModelMenus.h"

namespace tolvane {
namespace {

// Leaves hidden unset when the flag is false, so ordinary entries look like ones for which nothing
// was said about hiding.
ModelEntry menuEntry(std::string id, std::optional<std::string> provider = {},
                     std::optional<std::string> providerName = {}, std::optional<std::int64_t> priority = {},
                     bool hidden = false) {
    ModelEntry e;
    e.id = std::move(id);
    e.provider = std::move(provider);
    e.provider_name = std::move(providerName);
    e.priority = priority;
    if (hidden) e.hidden = true;
    return e;
}

// Reduces a menu to its row ids, so that one comparison covers both which rows exist and their
// order.
QStringList ids(const std::vector<TMenuItem>& items) {
    QStringList out;
    for (const auto& item : items) out << item.id;
    return out;
}

TEST(ModelPopupMenu, EmptyRosterOffersDefaultTypedIdAndCustom) {
    ModelPopupInput in{.model = "", .runtime = "claude", .defaultLabel = "Default"};
    EXPECT_EQ(ids(ModelMenus::items(in)), (QStringList{"", "custom"}));
    in.model = "typed";
    in.runtime = "codex";
    const auto items = ModelMenus::items(in);
    // A current model that the roster lacks still gets a row, with an empty provider before the
    // colon, so the selection stays visible. The "hidden" row appears here for codex although the
    // roster has nothing hidden; the claude menus in these tests go without it.
    EXPECT_EQ(ids(items), (QStringList{"", ":typed", "hidden", "custom"}));
    EXPECT_EQ(items[1].title, "Typed");
    EXPECT_EQ(items[2].title, "Show hidden models");
    EXPECT_TRUE(items[2].separatorBefore);
    EXPECT_EQ(items[3].title, QStringLiteral("Add model id\u2026"));
}

TEST(ModelPopupMenu, SortsByProviderNamePriorityAndIdAndTitlesSections) {
    // An empty provider string is not the same as an unset one: set but empty, it lets entries of
    // other providers such as "acme" into the menu.
    ModelPopupInput in{.provider = std::string(),
                       .models = {menuEntry("b"), menuEntry("a", std::nullopt, std::nullopt, 100),
                                  menuEntry("z", std::nullopt, std::nullopt, 5), menuEntry("p1", "acme", "Acme"),
                                  menuEntry("", std::nullopt), menuEntry("h", std::nullopt, std::nullopt, {}, true)},
                       .runtime = "claude",
                       .defaultLabel = "Default"};
    in.models[4].id.reset();  // never listed without an id
    const auto items = ModelMenus::items(in);
    // Priority goes before id: z (5) precedes a (100), and b, which has no priority, follows them.
    // The provider-less group comes before Acme, and the hidden entry is dropped.
    EXPECT_EQ(ids(items), (QStringList{"", ":z", ":a", ":b", "acme:p1", "custom"}));
    // The first row of a provider's group carries the section title; a second row in the group
    // must have none, or the heading would repeat.
    EXPECT_EQ(items[1].sectionTitle, QStringLiteral("Anthropic"));
    EXPECT_FALSE(items[2].sectionTitle);
    EXPECT_EQ(items[4].sectionTitle, QStringLiteral("Acme"));
    EXPECT_FALSE(items[0].sectionTitle);
}

TEST(ModelPopupMenu, ProviderBindingHiddenEntriesAndCurrentModel) {
    ModelPopupInput in{.model = "p1",
                       .models = {menuEntry("p1", "acme"), menuEntry("h", std::nullopt, std::nullopt, {}, true)},
                       .runtime = "codex",
                       .defaultLabel = "Default"};
    // Without a provider binding other providers' models are not offered; the current one shows as typed.
    EXPECT_EQ(ids(ModelMenus::items(in)), (QStringList{"", ":p1", "hidden", "custom"}));
    // The current model is listed even though its roster entry is hidden and hidden entries are
    // not being shown.
    in.model = "h";
    EXPECT_EQ(ids(ModelMenus::items(in)), (QStringList{"", ":h", "hidden", "custom"}));
    in.model = "";
    in.showHidden = true;
    in.provider = std::string();
    const auto items = ModelMenus::items(in);
    EXPECT_EQ(ids(items), (QStringList{"", ":h", "acme:p1", "hidden", "custom"}));
    EXPECT_EQ(items[3].title, "Hide hidden models");
    // Resolving the row id must give back the roster entry with its provider, because the bare id
    // "p1" would not say whose model was chosen.
    const auto chosen = ModelMenus::entryFor(in, "acme:p1");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->provider, "acme");
}

TEST(ModelPopupMenu, ButtonValue) {
    ModelPopupInput in{.model = "", .runtime = "codex", .defaultLabel = "Default"};
    EXPECT_EQ(ModelMenus::value(in), "Default");
    in.defaultDetail = QStringLiteral("gpt-x");
    EXPECT_EQ(ModelMenus::value(in), QStringLiteral("Default \u00B7 gpt-x"));
    // Once a model is set its readable name replaces the default label, and the detail still
    // stored in the input is ignored.
    in.model = "gpt-9-2";
    EXPECT_EQ(ModelMenus::value(in), "GPT 9.2");
}

TEST(EffortSegments, DefaultFirstKeptEffortLastAndPopupAboveFour) {
    // Three efforts plus the leading default make four segments, the largest set still shown as
    // segments; four efforts make five and need a popup. The second argument of effortAsPopup asks
    // for a popup whatever the count.
    const auto three = ModelMenus::effortSegments({"low", "medium", "high"}, "", "Default");
    ASSERT_EQ(three.size(), 4u);
    EXPECT_EQ(three[0].label, "Default");
    EXPECT_EQ(three[0].value.toString(), "");
    EXPECT_EQ(three[3].label, "High");
    EXPECT_FALSE(ModelMenus::effortAsPopup(three, false));
    EXPECT_TRUE(ModelMenus::effortAsPopup(three, true));
    EXPECT_TRUE(ModelMenus::effortAsPopup(ModelMenus::effortSegments({"a", "b", "c", "d"}, "", "Keep"), false));
    // The current effort is not among the offered ones, so it is appended rather than lost. Its
    // value stays exactly "x high", and the label alone is capitalised.
    const auto kept = ModelMenus::effortSegments({"low"}, "x high", "Keep");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].value.toString(), "x high");
    EXPECT_EQ(kept[2].label, "X High");
    EXPECT_EQ(ModelMenus::effortSegments({}, "", "Keep").size(), 1u);
}

TEST(WindowCaption, CaptionTexts) {
    ModelEntry m = menuEntry("m");
    // No window has been set on the entry yet, so there is nothing to caption.
    EXPECT_FALSE(ModelMenus::windowCaption(m, false));
    struct Case {
        std::int64_t window;
        std::optional<std::string> source;
        bool onlyAssumed;
        std::optional<QString> caption;
    };
    // Thousands become K and millions M, with a decimal where needed: 1500000 gives 1.5M, while
    // 999 stays as it is. The flag suppresses captions for windows whose source is not "assumed",
    // including those with no source.
    const Case cases[] = {
        {200000, std::nullopt, false, QStringLiteral("Window 200K")},
        {1000000, "reported", false, QStringLiteral("Window 1M")},
        {1500000, std::nullopt, false, QStringLiteral("Window 1.5M")},
        {999, std::nullopt, false, QStringLiteral("Window 999")},
        {200000, "assumed", false, QStringLiteral("Window 200K \u00B7 assumed")},
        {200000, "assumed", true, QStringLiteral("Window 200K \u00B7 assumed")},
        {200000, std::nullopt, true, std::nullopt},
        {200000, "reported", true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The same entry serves all rows, so both fields are written each time and no source
        // carries over from the row before.
        m.window = c.window;
        m.window_source = c.source;
        EXPECT_EQ(ModelMenus::windowCaption(m, c.onlyAssumed), c.caption) << c.window;
    }
}

TEST(WindowCaption, WholeNumbers) {
    // One sign and then digits is the whole grammar; spaces, suffixes and exponents are refused.
    // The largest 64-bit value passes, and one more gives no value instead of wrapping round.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"+200000", 200000},
        {"-5", -5},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"200K", std::nullopt},
        {"2e5", std::nullopt},
        {" 200000", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ModelMenus::wholeNumber(QString::fromUtf8(text)), value) << text;
}

TEST(RuntimeNames, KnownRuntimesAndCapitalisedWords) {
    EXPECT_EQ(ModelMenus::runtimeName("claude"), "Claude Code");
    EXPECT_EQ(ModelMenus::runtimeName("codex"), "Codex");
    // Letters after the first are lowered here, unlike in ModelDisplay::readable, which turns
    // "mIxEd" into "MIxEd".
    EXPECT_EQ(ModelMenus::runtimeName("gEMINI cli"), "Gemini Cli");
    EXPECT_EQ(ModelMenus::runtimeName(""), "");
}

}  // namespace
}  // namespace tolvane
