/*
 * Checks framework descriptions: which roles are lanes, what a framework is called, and whether a
 * role accepts a typed reference. A reference is trimmed, refused if nothing is left, and then
 * matched as a whole against the role's optional pattern. Matching also has to stay bounded in
 * time and work from several threads at once. The last test covers how the records decode from
 * imperfect JSON.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Tolvane/Model/Framework.h"

namespace tolvane {
namespace {

// The pattern is the part that varies; std::nullopt builds a role that has a ref but no pattern.
Role roleWithPattern(std::optional<std::string> pattern) {
    Role role;
    role.ref = RoleRef{.type = "ticket", .pattern = std::move(pattern)};
    return role;
}

TEST(Framework, LaneRolesAndName) {
    // The 7 and the null are dropped from the list. "impl" has a kind of the wrong type, which
    // decodes as absent, and a role without a kind counts as a lane. "Lane" and "lane " are
    // excluded because the kind is compared exactly.
    auto framework = parseJSON<FrameworkDescribe>(R"({"roles": [
        {"name": "impl", "kind": 3}, 7, null, {"name": "review", "kind": "lane"}, {"name": "boss", "kind": "orchestrator"},
        {"name": "cap", "kind": "Lane"}, {"name": "sp", "kind": "lane "}]})")
                         .value();
    std::vector<std::string> names;
    for (const auto& role : laneRoles(framework)) names.push_back(*role.name);
    EXPECT_EQ(names, (std::vector<std::string>{"impl", "review"}));
    EXPECT_TRUE(laneRoles(FrameworkDescribe{}).empty());

    struct Case {
        std::optional<std::string> identity;
        const char* name;
    };
    // The name is the text before the first "@", so "a@b@c" gives "a" and "@x" gives an empty
    // name. An absent identity gives "none", while an empty one stays empty.
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, "none"}, {"", ""}, {"review@2", "review"}, {"a@b@c", "a"}, {"@x", ""}, {"solo", "solo"}}) {
        EXPECT_EQ(name(FrameworkDescribe{.identity = c.identity}), c.name) << c.identity.value_or("(absent)");
    }
}

TEST(Framework, RoleAcceptsReference) {
    struct Case {
        std::optional<std::string> pattern;
        const char* ref;
        bool accepted;
    };
    // Tabs and space separators are trimmed from the ends, but a line feed is not. The first match
    // found must cover the whole trimmed text: "a|ab" stops at "a" in "ab" and fails, while the
    // anchors in "^(a|ab)$" force the longer choice. "[0-9]*" finds an empty match at the start of
    // "x1" and fails too. A pattern that does not compile accepts text that is not blank, and
    // blank text is refused even then.
    for (const auto& c : std::initializer_list<Case>{
             {"[a-z]+-[0-9]+", " abc-12\t", true},
             {"[a-z]+-[0-9]+", "\u00a0abc-12\u2003", true},  // Unicode space separators are trimmed
             {"[a-z]+-[0-9]+", "abc-12x", false},
             {"[a-z]+-[0-9]+", "abc-12\n", false},
             {"abc", "ABC", false},
             {"a|ab", "ab", false},  // the first match decides
             {"^(a|ab)$", "ab", true},
             {"[0-9]*", "x1", false},
             {"^b", "a\nb", false},
             {"a.b", "a\nb", false},
             {"caf\u00e9", "caf\u00e9", true},
             {"(", "x", true},  // does not compile
             {std::nullopt, "x", true},
             {"[a-z]+", "", false},
             {"[a-z]+", " \t ", false},
             {"(", " ", false},
             {std::nullopt, "", false},
         }) {
        EXPECT_EQ(accepts(roleWithPattern(c.pattern), c.ref), c.accepted)
            << c.pattern.value_or("(none)") << " ~ [" << c.ref << "]";
    }
    // A role without a ref puts no limit on the reference except that it must not be blank.
    EXPECT_TRUE(accepts(Role{}, "x"));
    EXPECT_FALSE(accepts(Role{}, "\t"));
}

TEST(Framework, PathologicalPatternIsBounded) {
    // Exponential backtracking on a reference of this size would take far longer than a test run.
    const auto role = roleWithPattern("(a+)+$");
    // The final "!" stops "$" from matching, so a plain backtracking matcher would try the ways to
    // split 40 letters into groups, about 2 to the power of 39.
    const std::string ref = std::string(40, 'a') + "!";
    EXPECT_FALSE(accepts(role, ref));
    // The same length without the "!" must still match, so the bound must not turn away a good
    // reference of this size.
    EXPECT_TRUE(accepts(role, std::string(40, 'a')));
}

TEST(Framework, ConcurrentUseOfOnePattern) {
    // One const role is shared by reference, so the threads use the same pattern text at the same
    // time.
    const auto role = roleWithPattern("[A-Z]+-[0-9]+");
    std::vector<std::thread> threads;
    std::atomic<int> accepted = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The references run from SHOP-0 to SHOP-199 and all fit the pattern, so a single
            // wrong answer in any thread shows up in the total.
            for (int i = 0; i < 200; ++i) accepted += accepts(role, "SHOP-" + std::to_string(i)) ? 1 : 0;
        });
    }
    // The threads must finish before the total is read, and before role and accepted go out of
    // scope, because the lambdas hold references to both.
    for (auto& thread : threads) thread.join();
    // Four threads with 200 accepted references each make 800.
    EXPECT_EQ(accepted, 800);
}

TEST(Framework, RecordsDecodeLeniently) {
    auto role = parseJSON<Role>(
                    R"({"name": "impl", "requires_unattended": true, "weight": 3, "ref": "ticket",
                                    "flags": [{"name": "--fast"}, "x"]})")
                    .value();
    // A boolean, a number and a bare string each miss the type their field expects, and name is
    // not disturbed by them.
    EXPECT_FALSE(role.requires_unattended || role.weight || role.ref);
    EXPECT_EQ(role.flags->size(), 1u);
    EXPECT_EQ(toJSONText(Role{.name = "impl"}).value(), R"({"name":"impl"})");

    // The effort record is lenient inside as well: a bad codex value does not cost the claude
    // value.
    auto tier = parseJSON<Tier>(R"({"name": "lead", "effort": {"claude": "high", "codex": 3}})").value();
    EXPECT_EQ(tier.effort->claude, "high");
    EXPECT_FALSE(tier.effort->codex.has_value());

    // The members enum_ and default_ carry an underscore because enum and default are C++
    // keywords; the JSON keys have none. A null default is kept as a value, whereas the missing
    // value member stays absent.
    auto setting = parseJSON<FrameworkSetting>(R"({"key": "k", "enum": ["a", 1, null, "b"], "default": null})").value();
    EXPECT_EQ(setting.enum_, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(setting.default_, JSONValue::null());
    EXPECT_FALSE(setting.value.has_value());
    EXPECT_EQ(toJSONText(setting).value(), R"({"default":null,"enum":["a","b"],"key":"k"})");
    // A default that was never given must not come back as null when encoded.
    EXPECT_EQ(toJSONText(parseJSON<FrameworkSetting>(R"({"key": "k"})").value()).value(), R"({"key":"k"})");

    auto describe = parseJSON<FrameworkDescribe>(R"({"warnings": [null, "old"]})").value();
    // These warnings are free JSON values, so the null counts as an element and the size is 2.
    EXPECT_EQ(describe.warnings->size(), 2u);
    auto list = parseJSON<FrameworkList>(R"({"active": "review", "frameworks": {"name": "review"}})").value();
    EXPECT_EQ(list.active, "review");
    EXPECT_FALSE(list.frameworks.has_value());
}

}  // namespace
}  // namespace tolvane
