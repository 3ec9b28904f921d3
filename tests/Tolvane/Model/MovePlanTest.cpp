/*
 * Exercises decoding of move reports, plans, host checks and evacuation plans, mostly by mixing
 * good and mistyped values in one document. A bad scalar leaves its own field absent, a bad list
 * element disappears, and a bad map value removes the map. The later tests build on the difference
 * between absent and empty, which decides what an evacuation lists and whether two path records
 * are equal.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Tolvane/Model/MovePlan.h"

namespace tolvane {
namespace {

TEST(MovePlan, ReportFieldsFailAlone) {
    // "soon" is no plan object, so plan stays absent; the 3 is removed from checks, which moves
    // git.dirty to index 0.
    auto report =
        parseJSON<MoveReport>(R"({"verdict": "warn", "plan": "soon", "checks": [3, {"id": "git.dirty"}]})").value();
    EXPECT_EQ(report.verdict, "warn");
    EXPECT_FALSE(report.plan.has_value());
    ASSERT_EQ(report.checks->size(), 1u);
    EXPECT_EQ(report.checks->at(0).id, "git.dirty");
}

TEST(MovePlan, PlanFields) {
    auto plan = parseJSON<MovePlan>(R"({
        "session": {"runtime": "claude", "bytes": 90.0},
        "workspace": {"history_mb": 12, "carry": {"commits": 3, "staged": 1.5, "unstaged": "2", "untracked": true,
                                                   "ignored": 90.0, "mb": 4},
                      "not_carried": [{"path": 7}, "node_modules", {"path": "dist", "why": "build output"}]},
        "deps": ["node", 3, null, "pnpm"], "stops": "watcher", "waits_for": [],
        "model": {"value": "opus", "changed": "true"},
        "permissions": {"source": 1, "dest": "auto"},
        "decisions": 2.0, "estimated_seconds": 90.5})")
                    .value();
    EXPECT_EQ(plan.session->bytes, 90);
    EXPECT_EQ(plan.workspace->history_mb, 12.0);
    const auto& carry = *plan.workspace->carry;
    EXPECT_EQ(carry.commits, 3);
    // Rejected in turn: 1.5 has a fraction, "2" is text and true is a boolean. The integral 90.0
    // is accepted for ignored.
    EXPECT_FALSE(carry.staged || carry.unstaged || carry.untracked);
    EXPECT_EQ(carry.ignored, 90);
    EXPECT_EQ(carry.mb, 4.0);
    ASSERT_EQ(plan.workspace->not_carried->size(), 2u);
    // {"path": 7} is still an object, so the entry survives with its path absent; the bare string
    // "node_modules" is dropped.
    EXPECT_EQ(plan.workspace->not_carried->at(0), PathWhy{});
    EXPECT_EQ(plan.deps, (std::vector<std::string>{"node", "pnpm"}));
    // A lone string is not read as a list of one. An empty list, by contrast, stays present, as
    // waits_for shows.
    EXPECT_FALSE(plan.stops.has_value());
    ASSERT_TRUE(plan.waits_for);
    EXPECT_TRUE(plan.waits_for->empty());
    EXPECT_FALSE(plan.model->changed.has_value());
    EXPECT_FALSE(plan.permissions->source.has_value());
    EXPECT_EQ(plan.permissions->dest, "auto");
    EXPECT_EQ(plan.decisions, 2);
    EXPECT_FALSE(plan.estimated_seconds.has_value());
}

TEST(MovePlan, CheckAllHostsMapIsReadWhole) {
    auto broken = parseJSON<MoveCheckAll>(R"({"unit": "mac:api", "from": "mac", "source": {"verdict": "ok"},
        "hosts": {"devbox": {"verdict": "ok"}, "gpu": null}})")
                      .value();
    // The null for gpu costs the devbox entry as well.
    EXPECT_FALSE(broken.hosts.has_value());
    EXPECT_EQ(broken.unit, "mac:api");
    EXPECT_EQ(broken.source->verdict, "ok");

    // Here the bad value sits one level deeper: the entry is still an object, so just its verdict
    // is lost and the map is kept.
    auto numeric = parseJSON<MoveCheckAll>(R"({"hosts": {"devbox": {"verdict": 3, "headline": "Ready"}}})").value();
    ASSERT_TRUE(numeric.hosts);
    EXPECT_FALSE(numeric.hosts->at("devbox").verdict.has_value());
    EXPECT_EQ(numeric.hosts->at("devbox").headline, "Ready");

    EXPECT_TRUE(parseJSON<MoveCheckAll>(R"({"hosts": {}})")->hosts->empty());
    EXPECT_FALSE(parseJSON<MoveCheckAll>(R"({"hosts": []})")->hosts.has_value());
}

TEST(MovePlan, EvacuationItems) {
    // A present plan wins even when it is empty; units serve as the source when plan is absent.
    auto emptyPlan = parseJSON<EvacuatePlan>(R"({"plan": [], "units": [{"unit": "a", "to": "devbox"}]})").value();
    EXPECT_EQ(emptyPlan.units->size(), 1u);
    EXPECT_TRUE(items(emptyPlan).empty());

    // The numeric destination reads as absent, and an item without a destination is one that stays
    // where it is.
    auto unitsOnly = parseJSON<EvacuatePlan>(R"({"units": [{"unit": "a", "to": 4, "reason": "pinned"}]})").value();
    ASSERT_EQ(items(unitsOnly).size(), 1u);
    EXPECT_FALSE(items(unitsOnly)[0].to.has_value());  // stays
    EXPECT_TRUE(items(EvacuatePlan{}).empty());
}

TEST(MovePlan, PathWhyHash) {
    const PathWhy noWhy{.path = "dist"};
    const PathWhy emptyWhy{.path = "dist", .why = ""};
    EXPECT_EQ(noWhy, (PathWhy{.path = "dist"}));
    EXPECT_EQ(hashOf(noWhy), hashOf(PathWhy{.path = "dist"}));
    EXPECT_NE(noWhy, emptyWhy);
    // The third element equals the first and is not added. An absent why and an empty one are
    // different values, so two remain.
    std::unordered_set<PathWhy, RecordHash> set{noWhy, emptyWhy, PathWhy{.path = "dist"}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace tolvane
