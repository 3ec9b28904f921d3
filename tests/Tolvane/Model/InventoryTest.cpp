/*
 * Checks the records around the host inventory: hosts, their check reports and the plan for a
 * permission change. Decoding keeps list order and skips elements of the wrong type. Checks are
 * then graded from their level or status, sorted by that grade and hashed for use in sets. The
 * last test picks one host's report out of a larger JSON value.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Tolvane/Model/Inventory.h"

namespace tolvane {
namespace {

TEST(Inventory, HostListKeepsGoodHostsInOrder) {
    // "devbox" is a string, not a host record, so it is dropped and gpu moves up to index 1. The
    // gpu entry stays although two of its fields have the wrong type.
    auto list = parseJSON<HostList>(R"({"hosts": [
        {"id": "mac", "local": true, "slots": 4.0, "permissions": {"mode": "auto"}},
        "devbox",
        {"id": "gpu", "slots": "4", "label": "GPU", "permissions": "ask"}]})");
    ASSERT_TRUE(list && list->hosts);
    ASSERT_EQ(list->hosts->size(), 2u);
    const auto& mac = list->hosts->at(0);
    const auto& gpu = list->hosts->at(1);
    EXPECT_EQ(mac.slots, 4);
    EXPECT_EQ(mac.permissions->mode, "auto");
    EXPECT_EQ(gpu.id, "gpu");
    // The text "4" is not converted to a number, unlike mac's 4.0, which is whole and reads as 4.
    EXPECT_FALSE(gpu.slots.has_value());
    EXPECT_FALSE(gpu.permissions.has_value());
    EXPECT_EQ(gpu.label, "GPU");
    EXPECT_EQ(InventoryHost{}.id,
              parseJSON<InventoryHost>("{}")->id);  // hosts without id share one identity
}

TEST(Inventory, CheckFields) {
    auto check = parseJSON<Check>(
        R"({"id": "brew.missing", "command": ["brew", 3, "install"], "operator_only": "yes",
                                      "leavable": true})");
    ASSERT_TRUE(check);
    // The 3 vanishes from the middle of the command, so the words after it move up by one place.
    EXPECT_EQ(check->command, (std::vector<std::string>{"brew", "install"}));
    // "yes" is not a boolean. The field is absent rather than true or false.
    EXPECT_FALSE(check->operator_only.has_value());
    EXPECT_EQ(check->leavable, true);

    auto empty = parseJSON<Check>(R"({"command": []})");
    // A command that is given but empty remains distinct from one that is missing.
    ASSERT_TRUE(empty->command);
    EXPECT_TRUE(empty->command->empty());

    // A single object is not accepted as a one-element list of checks; the verdict is kept.
    auto report = parseJSON<CheckReport>(R"({"verdict": "fail", "checks": {"id": "x"}})");
    EXPECT_EQ(report->verdict, "fail");
    EXPECT_FALSE(report->checks.has_value());
}

TEST(Inventory, GradeOfCheck) {
    struct Case {
        const char* json;
        const char* grade;
    };
    // The level wins over the status, the status is used when there is no level, and "info" is the
    // fallback. The result is in lower case. In the last row the level 3 does not decode, so it
    // counts as missing and "PASS" decides.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"level": "FAIL", "status": "pass"})", "fail"},
             {R"({"status": "Warn"})", "warn"},
             {R"({})", "info"},
             {R"({"level": "Wait"})", "wait"},
             {R"({"level": 3, "status": "PASS"})", "pass"},
         }) {
        EXPECT_EQ(grade(parseJSON<Check>(c.json).value()), c.grade) << c.json;
    }
    // An unknown grade ranks with info, neither ahead of warnings nor behind passes.
    EXPECT_EQ(gradeRank("odd"), gradeRank("info"));

    auto checks = parseJSON<std::vector<Check>>(R"([
        {"id": "p", "level": "pass"}, {"id": "i1"}, {"id": "w", "status": "warn"}, {"id": "odd", "level": "meh"},
        {"id": "f1", "level": "fail"}, {"id": "wt", "level": "wait"}, {"id": "f2", "status": "FAIL"}])")
                      .value();
    std::vector<std::string> order;
    for (const auto& check : sortedByGrade(checks)) order.push_back(*check.id);
    // The order runs fail, wait, warn, info, pass. Equal ranks keep their input order: f1 stays
    // before f2, and i1, which has no grade, before odd, whose grade "meh" ranks as info.
    EXPECT_EQ(order, (std::vector<std::string>{"f1", "f2", "wt", "w", "i1", "odd", "p"}));
}

TEST(Inventory, ChecksHashOverAllFields) {
    const auto a = parseJSON<Check>(R"({"id": "x", "level": "fail", "command": ["a", "b"], "leavable": true})").value();
    const auto reordered =
        parseJSON<Check>(R"({"leavable": true, "command": ["a", "b"], "level": "fail", "id": "x"})").value();
    auto notLeavable = a;
    notLeavable.leavable = false;
    auto operatorOnly = a;
    // The field is absent in a, so setting it to false creates a third distinct value although
    // neither one says true.
    operatorOnly.operator_only = false;
    EXPECT_EQ(a, reordered);
    EXPECT_EQ(hashOf(a), hashOf(reordered));
    EXPECT_NE(a, notLeavable);
    std::unordered_set<Check, RecordHash> set{a, reordered, notLeavable, operatorOnly};
    // a and reordered merge into one element, and the two changed copies bring the size to 3.
    EXPECT_EQ(set.size(), 3u);
}

TEST(Inventory, PermissionPlanSkips) {
    // The bare string "lane-2" is dropped from the skipped list, while lane-1 stays without its
    // reason, since 4 is not text.
    auto plan = parseJSON<PermissionPlan>(R"({"from": "ask", "to": "auto", "will_restart": ["a", "b"],
        "skipped": [{"unit": "lane-1", "reason": 4}, "lane-2"], "policy_stale": true})");
    ASSERT_TRUE(plan && plan->skipped);
    ASSERT_EQ(plan->skipped->size(), 1u);
    EXPECT_EQ(plan->skipped->at(0).unit, "lane-1");
    EXPECT_FALSE(plan->skipped->at(0).reason.has_value());
    EXPECT_EQ(plan->policy_stale, true);
}

TEST(Inventory, HostCheckReportForOneHost) {
    const auto data = JSONValue::parse(R"({"hosts": {"mac": {"verdict": "ok", "checks": [{"id": "tmux"}]},
                                                       "gpu": "unreachable"}})")
                          .value();
    auto mac = hostCheckReport(data, "mac");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->checks->size(), 1u);
    // A member that is not an object, a host that is not listed and data that is not an object
    // itself lead to the same empty result.
    EXPECT_FALSE(hostCheckReport(data, "gpu"));
    EXPECT_FALSE(hostCheckReport(data, "devbox"));
    EXPECT_FALSE(hostCheckReport(JSONValue::parse("[]").value(), "mac"));
}

}  // namespace
}  // namespace tolvane
