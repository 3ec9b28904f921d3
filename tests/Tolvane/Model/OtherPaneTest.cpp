/*
 * Describes how a pane gets its reference, title and status label. The title falls back to the
 * reference, so a change to the reference format also shows up in titles. The status label
 * combines the activity with whether a runtime or a block is present.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/OtherPane.h"

namespace tolvane {
namespace {

TEST(OtherPane, ReferenceAndTitle) {
    const auto empty = parseJSON<OtherPane>("{}").value();
    // With no id, the reference is server, colon and pane id. A missing server becomes "default"
    // and a missing pane id becomes nothing, hence the bare "default:".
    EXPECT_EQ(paneRef(empty), "default:");
    EXPECT_EQ(title(empty), "default:");
    EXPECT_EQ(statusLabel(empty), "Unknown");

    EXPECT_EQ(paneRef(OtherPane{.id = "p1", .server = "work", .pane_id = "%3"}), "p1");
    EXPECT_EQ(paneRef(OtherPane{.server = "work", .pane_id = "%3"}), "work:%3");
    EXPECT_EQ(paneRef(OtherPane{.pane_id = "%3"}), "default:%3");

    EXPECT_EQ(title(OtherPane{.target = "t:0.0", .session = "work"}), "work");
    // A session that is present but empty still wins over the target; absence is what triggers the
    // fallback.
    EXPECT_EQ(title(OtherPane{.target = "t:0.0", .session = ""}), "");
    EXPECT_EQ(title(OtherPane{.target = "t:0.0"}), "t:0.0");
    EXPECT_EQ(title(OtherPane{.server = "s", .pane_id = "%1"}), "s:%1");
}

TEST(OtherPane, StatusLabel) {
    struct Case {
        std::optional<std::string> activity;
        bool runtime, blocked;
        const char* label;
    };
    // A block overrides the activity, so an idle pane reads as waiting. A runtime changes the
    // wording for working, running and shell. Matching is case-sensitive, and unlisted words give
    // "Unknown".
    for (const auto& c : std::initializer_list<Case>{
             {"idle", false, true, "Waiting for input"},
             {std::nullopt, false, true, "Waiting for input"},
             {"needs_you", false, false, "Waiting for input"},
             {"asked", true, false, "Waiting for input"},
             {"working", true, false, "Running agent"},
             {"running", true, false, "Running agent"},
             {"working", false, false, "Working"},
             {"running", false, false, "Running"},
             {"shell", false, false, "Idle shell"},
             {"shell", true, false, "Shell"},
             {"done", true, false, "Finished"},
             {"refreshing", false, false, "Refreshing context"},
             {"unknown", false, false, "Unknown"},
             {"WORKING", true, false, "Unknown"},
             {"sleeping", false, false, "Unknown"},
             {std::nullopt, false, false, "Unknown"},
         }) {
        OtherPane pane;
        pane.activity = c.activity;
        if (c.runtime) pane.runtime = "claude";
        // An empty record is enough, because its presence counts and not its contents.
        if (c.blocked) pane.blocked = Blocked{};
        EXPECT_EQ(statusLabel(pane), c.label) << c.activity.value_or("(absent)") << " runtime " << c.runtime;
    }
}

TEST(OtherPane, FieldsFailAlone) {
    auto pane =
        parseJSON<OtherPane>(R"({"id": "p", "window": 3.0, "adoptable": [], "permissions": {"mode": "ask"}})").value();
    EXPECT_EQ(pane.window, 3);
    // The empty array is not an adoptable record, so the field is absent while its neighbours
    // decode.
    EXPECT_FALSE(pane.adoptable.has_value());
    EXPECT_EQ(pane.permissions->mode, "ask");
    auto textWindow = parseJSON<OtherPane>(R"({"window": "3", "adoptable": {"in_place": true, "reason": 1}})").value();
    EXPECT_FALSE(textWindow.window.has_value());
    EXPECT_EQ(textWindow.adoptable->in_place, true);
    // The record survives a mistyped reason and loses that one field.
    EXPECT_FALSE(textWindow.adoptable->reason.has_value());
}

}  // namespace
}  // namespace tolvane
