/*
 * Covers the unit record and the questions asked of it: what name to show, whether it is leased to
 * a move, whether it can be dragged, and whether a change is pending. The answers rest on which
 * optional fields are present, so lenient decoding feeds straight into them: a mistyped move is
 * absent and therefore no lease. Table cases start from JSON where that interplay matters.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Unit.h"

namespace tolvane {
namespace {

TEST(Unit, EmptyUnit) {
    // An empty object is a valid unit and writes back as an empty object, without defaults
    // appearing in the text.
    auto unit = parseJSON<Unit>("{}").value();
    EXPECT_EQ(unit, Unit{});
    EXPECT_EQ(displayName(unit), "?");
    EXPECT_TRUE(isDraggable(unit));
    EXPECT_FALSE(isLeased(unit));
    EXPECT_FALSE(hasPending(unit));
    EXPECT_EQ(toJSONText(unit).value(), "{}");
}

TEST(Unit, DisplayName) {
    struct Case {
        std::optional<std::string> name, id;
        const char* shown;
    };
    // Without a name, the last non-empty part of the id between colons is shown: "mac:orch:" gives
    // "orch" and "mac::" gives "mac". If no part is left, "?" is shown. A name that is present
    // wins, even an empty one.
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, "mac:orch:lane-2", "lane-2"},
             {std::nullopt, "mac:orch:", "orch"},
             {std::nullopt, "mac::", "mac"},
             {std::nullopt, "solo", "solo"},
             {std::nullopt, ":", "?"},
             {std::nullopt, "::", "?"},
             {std::nullopt, "", "?"},
             {"", "mac:orch", ""},
             {"Orchestrator", "mac:orch", "Orchestrator"},
         }) {
        Unit unit{.id = c.id, .name = c.name};
        EXPECT_EQ(displayName(unit), c.shown) << c.id.value_or("(absent)");
    }
}

TEST(Unit, DraggingAndLeases) {
    struct Case {
        const char* json;
        bool leased, draggable;
    };
    // Dragging is barred by a lease, by on_move "refuse", or by one of the listed activities. A
    // move without a state counts as a lease, but a finished move does not. Words must match in
    // case, so "Moving" and "Refuse" bar nothing.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"activity": "idle"})", false, true},
             {R"({"activity": "moving"})", false, false},
             {R"({"activity": "done"})", false, false},
             {R"({"activity": "failed"})", false, false},
             {R"({"activity": "stopped"})", false, false},
             {R"({"activity": "Moving"})", false, true},
             {R"({"move": {"state": "active"}})", true, false},
             {R"({"move": {"state": "done"}})", false, true},
             {R"({"move": {"id": "mv-1"}})", true, false},
             {R"({"move": "mv-1"})", false, true},
             {R"({"on_move": "refuse"})", false, false},
             {R"({"on_move": "Refuse"})", false, true},
             {R"({"on_move": "allow", "activity": "Done"})", false, true},
         }) {
        const auto unit = parseJSON<Unit>(c.json).value();
        EXPECT_EQ(isLeased(unit), c.leased) << c.json;
        EXPECT_EQ(isDraggable(unit), c.draggable) << c.json;
    }
}

TEST(Unit, Pending) {
    struct Case {
        const char* json;
        bool pending;
    };
    // Absent, null and {} mean nothing is pending. Any other value here counts, including [],
    // false, 0 and "", so this is not a truthiness test.
    for (const auto& c : std::initializer_list<Case>{
             {R"({})", false},
             {R"({"pending": null})", false},
             {R"({"pending": {}})", false},
             {R"({"pending": {"model": "x"}})", true},
             {R"({"pending": []})", true},
             {R"({"pending": false})", true},
             {R"({"pending": 0})", true},
             {R"({"pending": ""})", true},
         }) {
        EXPECT_EQ(hasPending(parseJSON<Unit>(c.json).value()), c.pending) << c.json;
    }
}

TEST(Unit, FieldsFailAlone) {
    auto unit = parseJSON<Unit>(R"({"id": "mac:a", "ctx_tokens": 12.0, "ctx_window": 12.5, "ctx_limit": "9",
        "caps": "all", "permissions": {"mode": "ask", "matches_host": "no", "degraded": null},
        "move_notes": ["one", 2, "three"], "auto": true, "queue": [], "blocked": {"kind": "login"}})")
                    .value();
    EXPECT_EQ(unit.id, "mac:a");
    EXPECT_EQ(unit.ctx_tokens, 12);
    // In turn: a fraction, a text for a number, a text for a record and a list for a record. Each
    // leaves its own field absent.
    EXPECT_FALSE(unit.ctx_window || unit.ctx_limit || unit.caps || unit.queue);
    EXPECT_EQ(unit.permissions->mode, "ask");
    EXPECT_FALSE(unit.permissions->matches_host.has_value());
    // This field accepts any JSON, so null is stored as a value instead of being read as absent.
    EXPECT_EQ(unit.permissions->degraded, JSONValue::null());
    EXPECT_EQ(unit.move_notes, (std::vector<std::string>{"one", "three"}));
    // The member has a trailing underscore because auto is a C++ keyword; the JSON key stays
    // "auto" in both directions.
    EXPECT_EQ(unit.auto_, true);
    EXPECT_EQ(unit.blocked->kind, "login");

    auto caps = parseJSON<Unit>(R"({"caps": {"refresh": "yes", "inbox": true, "restart": false}})").value();
    // "yes" is not a boolean, so refresh is absent, which is distinct from the explicit false of
    // restart.
    EXPECT_FALSE(caps.caps->refresh.has_value());
    EXPECT_EQ(caps.caps->inbox, true);
    EXPECT_EQ(caps.caps->restart, false);

    EXPECT_NE(toJSONText(unit).value().find(R"("auto":true)"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
