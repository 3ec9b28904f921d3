/*
 * Checks that Decision and HistoryEntry records decode field by field, and how a lost delivery is
 * recognised from a decision's status. JSON text goes through parseJSON, where a value of the
 * wrong type leaves just its own field absent. Equality and encoding then work on the fields that
 * remain.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Decision.h"

namespace tolvane {
namespace {

TEST(Decision, DeliveryUnknown) {
    struct Case {
        std::optional<std::string> status;
        std::optional<std::string> movingFrom;
        bool unknown;
    };
    // The current status decides first. The status it is moving from counts just while the current
    // one is "moving", so "open" with an earlier "delivery_unknown" is false. Comparison is
    // case-sensitive, and an absent status is never unknown.
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, "delivery_unknown", false},
             {"delivery_unknown", std::nullopt, true},
             {"delivery_unknown", "open", true},
             {"moving", "delivery_unknown", true},
             {"moving", std::nullopt, false},
             {"moving", "open", false},
             {"open", "delivery_unknown", false},
             {"DELIVERY_UNKNOWN", std::nullopt, false},
             {"moving", "Delivery_Unknown", false},
         }) {
        Decision decision;
        decision.status = c.status;
        decision.moving_from_status = c.movingFrom;
        decision.answer = "yes";  // answers take no part
        EXPECT_EQ(isDeliveryUnknown(decision), c.unknown)
            << c.status.value_or("(absent)") << " / " << c.movingFrom.value_or("(absent)");
    }
}

TEST(Decision, FieldsFailAlone) {
    // Wrong types sit at three depths: whole fields (asker, age_s), one list element (the 2 in
    // options) and a field of the nested action (check). The surrounding values must survive at
    // each depth.
    auto decision = parseJSON<Decision>(R"({"id": "d1", "asker": "orchestrator", "created": 1700000000,
        "options": ["yes", 2, "no"], "age_s": "old",
        "action": {"kind": "host.add", "host_id": "build", "ssh": "ci@build", "check": "ok",
                   "error": {"code": "tmux_old"}}})");
    ASSERT_TRUE(decision);
    // The condition is true if either field is present, so this demands that both are absent.
    EXPECT_FALSE(decision->asker || decision->age_s);
    EXPECT_EQ(decision->created, 1700000000.0);
    EXPECT_EQ(decision->options, (std::vector<std::string>{"yes", "no"}));
    ASSERT_TRUE(decision->action);
    EXPECT_EQ(decision->action->kind, hostAddAction);
    EXPECT_EQ(decision->action->ssh, "ci@build");
    EXPECT_FALSE(decision->action->check.has_value());
    EXPECT_EQ(decision->action->error->code, "tmux_old");

    // A bare string is not wrapped into a one-element list; options becomes absent and question is
    // still read.
    auto single = parseJSON<Decision>(R"({"options": "yes", "question": "Go?"})");
    EXPECT_FALSE(single->options.has_value());
    EXPECT_EQ(single->question, "Go?");

    auto empty = parseJSON<Decision>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Decision{});
    EXPECT_FALSE(isDeliveryUnknown(*empty));
}

TEST(Decision, HistoryEntries) {
    // A whole number written as 1.0 reads as exit 1. The text "1" and the fraction 1.5 leave exit
    // absent, but their entries stay in the list, hence size 3.
    auto history = parseJSON<std::vector<HistoryEntry>>(
                       R"([{"id": "h1", "exit": 1.0}, {"id": "h2", "exit": "1"},
                                                            {"id": "h3", "exit": 1.5}])")
                       .value();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].exit, 1);
    EXPECT_FALSE(history[1].exit || history[2].exit);

    auto resumable = history[0];
    // Changing a single field that was absent is enough to make two entries unequal.
    resumable.resumable = true;
    EXPECT_NE(resumable, history[0]);
}

TEST(Decision, EqualityAndEncoding) {
    Decision a{.id = "d1", .status = "open"};
    Decision older = a;
    older.age_s = 30;
    EXPECT_NE(a, older);
    EXPECT_EQ(toJSONText(a).value(), R"({"id":"d1","status":"open"})");
}

}  // namespace
}  // namespace tolvane
