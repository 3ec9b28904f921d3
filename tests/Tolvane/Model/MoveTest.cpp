/*
 * Tests the move records and the predicates that sort a move by its state: finished, needing
 * attention, arriving at a host, or keeping the machine awake. Decoding is lenient, so the
 * predicates must cope with absent fields and unfamiliar state words. The table runs the same
 * state through three of them to show how they exclude one another.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Move.h"

namespace tolvane {
namespace {

TEST(Move, RecordsDecodeLeniently) {
    for (const char* empty : {"{}"}) {
        EXPECT_EQ(parseJSON<MoveInfo>(empty), MoveInfo{});
        EXPECT_EQ(parseJSON<MoveRecord>(empty), MoveRecord{});
        EXPECT_EQ(parseJSON<MoveShow>(empty), MoveShow{});
    }
    // The null and the 7 are removed from the warnings, and a text where a time is expected leaves
    // since absent.
    auto info = parseJSON<MoveInfo>(R"({"id": "mv-1", "warnings": ["a", null, 7, "b"], "since": "now"})").value();
    EXPECT_EQ(info.warnings, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(info.since.has_value());

    auto record = parseJSON<MoveRecord>(R"({"id": "mv-1", "started": "today", "updated": 1767311980})").value();
    EXPECT_FALSE(record.started.has_value());
    EXPECT_EQ(record.updated, 1767311980.0);
    EXPECT_EQ(toJSONText(MoveRecord{.id = "mv-2", .state = "done"}).value(), R"({"id":"mv-2","state":"done"})");
}

TEST(Move, ShowListsAndRecoveryCommands) {
    auto show = parseJSON<MoveShow>(R"({"id": "mv-1",
        "events": [{"phase": "freeze", "status": "ok"}, 3, {"phase": "transfer", "status": "failed", "msg": "rsync"}],
        "phases": [{"name": "freeze", "ms": 250.0}, {"name": "transfer", "ms": 250.5}, {"name": "go", "ms": "250"}],
        "recovery": [{"label": "Roll back", "command": ["tolvane", "move", "rollback", "mv-1"]},
                     {"label": "Null", "command": null}, {"label": "None"}]})")
                    .value();
    // The stray 3 is dropped, so the failed transfer is found at index 1.
    ASSERT_EQ(show.events->size(), 2u);
    EXPECT_TRUE(stepFinished(show.events->at(0)));
    EXPECT_TRUE(stepFailed(show.events->at(1)));
    EXPECT_EQ(show.phases->at(0).ms, 250);
    // Both 250.5 and "250" are refused as milliseconds, but the phases themselves stay in the list
    // with their names.
    EXPECT_FALSE(show.phases->at(1).ms || show.phases->at(2).ms);
    EXPECT_EQ(show.phases->at(2).name, "go");
    EXPECT_TRUE(show.recovery->at(0).command->asArray());
    // The command field holds any JSON, so an explicit null is kept as a value and differs from a
    // missing key.
    EXPECT_EQ(show.recovery->at(1).command, JSONValue::null());
    EXPECT_FALSE(show.recovery->at(2).command.has_value());
    EXPECT_FALSE(parseJSON<MoveShow>(R"({"events": {}})")->events.has_value());
}

TEST(Move, StateWords) {
    struct Case {
        const char* state;
        bool finished, attention, arriving;
    };
    // Words match exactly, so "Done" is not finished. A state that is neither finished nor needing
    // attention counts as arriving, provided the host is the destination.
    for (const auto& c : std::initializer_list<Case>{
             {"done", true, false, false},
             {"Done", false, false, true},
             {"active", false, false, true},
             {"frozen", false, true, false},
             {"rolled_back", false, true, false},
             {"release_pending", false, true, false},
             {"queued", false, false, true},
         }) {
        MoveRecord move{.id = "mv", .to = "devbox", .state = c.state};
        EXPECT_EQ(isFinished(move), c.finished) << c.state;
        EXPECT_EQ(needsAttention(move), c.attention) << c.state;
        EXPECT_EQ(isArriving(move, "devbox"), c.arriving) << c.state;
        EXPECT_FALSE(isArriving(move, "mac"));
    }
    EXPECT_TRUE(isArriving(MoveRecord{.to = "devbox"}, "devbox"));  // no state: in progress

    // Both fields matter: an active move keeps the machine awake in the snapshot phase but not in
    // verify, and a frozen one does not even in transfer.
    EXPECT_TRUE(keepsAwake(MoveRecord{.phase = "snapshot", .state = "active"}));
    EXPECT_FALSE(keepsAwake(MoveRecord{.phase = "verify", .state = "active"}));
    EXPECT_FALSE(keepsAwake(MoveRecord{.phase = "transfer", .state = "frozen"}));

    // The prefix is removed when it names the host the move comes from; "gpu:api" from mac keeps
    // its prefix.
    EXPECT_EQ(unitName(MoveRecord{.unit = "mac:api", .from = "mac"}), "api");
    EXPECT_EQ(unitName(MoveRecord{.unit = "api", .from = "mac"}), "api");
    EXPECT_EQ(unitName(MoveRecord{.unit = "gpu:api", .from = "mac"}), "gpu:api");

    EXPECT_TRUE(isDestination(MoveInfo{.role = "dest"}));
    EXPECT_FALSE(isDestination(MoveInfo{.role = "source"}));
    EXPECT_TRUE(isFrozen(MoveInfo{.state = "frozen"}));
}

}  // namespace
}  // namespace tolvane
