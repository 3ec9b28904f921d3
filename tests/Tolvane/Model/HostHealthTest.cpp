/*
 * Checks the records that describe a host's condition: metrics, capacity, permissions, tmux, chips
 * and framework status. They share one decoding scheme, in which plain fields and record lists
 * lose just the bad value while permission maps are dropped whole if one entry is bad. Framework
 * warnings may be strings or objects, and two lookups read codes and messages from that mixed
 * list.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Tolvane/Model/HostHealth.h"

namespace tolvane {
namespace {

// Runs the same checks for each record type in the pack by calling one lambda per type.
// ASSERT_TRUE returns from the enclosing function, here the lambda, so a failure in one type does
// not keep the following types from being checked.
template <class... Records>
void expectEmptyRoundTrip() {
    (
        [] {
            auto record = parseJSON<Records>("{}");
            ASSERT_TRUE(record);
            EXPECT_EQ(*record, Records{});
            EXPECT_EQ(toJSONText(*record).value(), "{}");
            // An array is not a record, even an empty one.
            EXPECT_FALSE(parseJSON<Records>("[]"));
        }(),
        ...);
}

TEST(HostHealth, EmptyObjectsDecodeWithEveryFieldAbsent) {
    expectEmptyRoundTrip<HostMetrics, HostCapacity, HostPermissions, HostTmux, TmuxServer, TmuxWatched, Chip,
                         FrameworkStatus>();
}

TEST(HostHealth, CapacityFieldsFailAlone) {
    // 4.0 is a whole number and reads as 4. The list accepts loses its 1 and its null, while tags
    // is a string instead of a list and becomes absent.
    auto whole = parseJSON<HostCapacity>(R"({"slots": 4.0, "accepts": ["a", 1, null, "b"], "tags": "gpu"})");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->slots, 4);
    EXPECT_EQ(whole->accepts, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(whole->tags.has_value());

    auto text = parseJSON<HostCapacity>(R"({"slots": "4", "used": 2})");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->slots.has_value());
    EXPECT_EQ(text->used, 2);
}

TEST(HostHealth, PermissionMapsAreReadWhole) {
    // The number under "claude" removes the whole degraded map, including the good "codex" entry.
    // A partly read map would look complete, so callers see an absent one instead; mode, supported
    // and flags are unaffected.
    auto badDegraded = parseJSON<HostPermissions>(
        R"({"mode": "auto", "supported": {"claude": ["ask", "auto"]}, "degraded": {"codex": "old", "claude": 3},
            "flags": {"claude": {"auto": ["--x"]}}})");
    ASSERT_TRUE(badDegraded);
    EXPECT_EQ(badDegraded->mode, "auto");
    EXPECT_FALSE(badDegraded->degraded.has_value());
    ASSERT_TRUE(badDegraded->supported && badDegraded->flags);
    EXPECT_EQ(badDegraded->flags->at("claude").at("auto"), std::vector<std::string>{"--x"});

    // The rule reaches through nested maps: a string where "ask" needs a list discards "auto" and
    // the outer map with it.
    auto badFlags = parseJSON<HostPermissions>(R"({"flags": {"claude": {"auto": ["--x"], "ask": "--y"}}})");
    ASSERT_TRUE(badFlags);
    EXPECT_FALSE(badFlags->flags.has_value());
    // Lists inside these maps are strict too. The 3 makes supported absent, whereas in accepts
    // above it would merely be skipped.
    auto badSupported = parseJSON<HostPermissions>(R"({"supported": {"claude": ["ask", 3]}})");
    EXPECT_FALSE(badSupported->supported.has_value());
}

TEST(HostHealth, TmuxNestedRecordsFailAlone) {
    // The server is a bare string, not a record, so it is absent. In watched the 3 disappears, but
    // "a" stays as an element without panes because 3.5 is not whole.
    auto tmux = parseJSON<HostTmux>(R"({"version": "3.4", "server": "tolvane",
        "watched": [{"name": "a", "panes": 3.5}, 3, {"name": "b", "panes": 2}]})");
    ASSERT_TRUE(tmux);
    EXPECT_FALSE(tmux->server.has_value());
    ASSERT_EQ(tmux->watched->size(), 2u);
    EXPECT_FALSE(tmux->watched->at(0).panes.has_value());
    EXPECT_EQ(tmux->watched->at(1).panes, 2);
}

TEST(HostHealth, WarningCodesAndMessages) {
    // A code is either the warning itself, when it is a string, or the string member "code" of an
    // object. The last three elements offer neither and are passed over.
    auto status = parseJSON<FrameworkStatus>(R"({"warnings": ["framework_missing",
        {"code": "framework_incompatible", "message": "T"}, {"message": "x"}, 3, {"code": 5}]})")
                      .value();
    EXPECT_EQ(warningCodes(status), (std::vector<std::string>{"framework_missing", "framework_incompatible"}));
    EXPECT_EQ(warningMessage(status, "framework_missing"),
              std::nullopt);  // a string has no message
    EXPECT_EQ(warningMessage(status, "framework_incompatible"), "T");
    EXPECT_EQ(warningMessage(status, "other"), std::nullopt);

    // Only the first warning with a code is consulted.
    auto shadowed =
        parseJSON<FrameworkStatus>(R"({"warnings": [{"code": "c"}, {"code": "c", "message": "later"}, "c", ""]})")
            .value();
    // The first "c" has no message, and the search does not go on to the second one, which has.
    EXPECT_EQ(warningMessage(shadowed, "c"), std::nullopt);
    // Codes are listed in order with duplicates and the empty string kept.
    EXPECT_EQ(warningCodes(shadowed), (std::vector<std::string>{"c", "c", "c", ""}));

    EXPECT_TRUE(warningCodes(FrameworkStatus{}).empty());
    EXPECT_EQ(warningMessage(FrameworkStatus{}, "framework_missing"), std::nullopt);
}

TEST(HostHealth, ChipsHashByAllFields) {
    const Chip a{.text = "review", .tone = "ok", .url = std::nullopt, .hint = "h"};
    // The keys come in another order and url is missing, which equals the std::nullopt in a.
    const Chip same = parseJSON<Chip>(R"({"hint": "h", "tone": "ok", "text": "review"})").value();
    Chip emptyURL = a;
    // A present but empty url is a different value from an absent one.
    emptyURL.url = "";
    EXPECT_EQ(a, same);
    EXPECT_EQ(hashOf(a), hashOf(same));
    EXPECT_NE(a, emptyURL);
    // Equal chips must hash alike for the set to merge a and same; emptyURL stays separate, which
    // makes two.
    std::unordered_set<Chip, RecordHash> set{a, same, emptyURL};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace tolvane
