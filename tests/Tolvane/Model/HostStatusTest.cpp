/*
 * Checks HostStatus, the large record that gathers a host's units, decisions, events and health,
 * against a fixture of three frames. The fixture first goes through decoding and encoding to show
 * that nothing is lost. It is then damaged on purpose, list by list, and must decode to the same
 * result as before. Small inline frames cover wrong types, empty lists and absent members.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Tolvane/Model/HostStatus.h"

namespace tolvane {
namespace {

// The fixture directory comes from a macro set outside this code. A missing or malformed file
// makes the parser throw, which fails the calling test.
nlohmann::json loadFrames() {
    std::ifstream file(std::string(TOLVANE_TEST_FIXTURES) + "/model/status-frames.json");
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str());
}

// Puts a number into every lossy list of records or strings below `json`. Lists of free JSON
// values keep such an element, and strict maps fail as a whole, so those are left alone.
int damageLists(nlohmann::json& json, const std::string& parentKey = "") {
    int damaged = 0;
    if (json.is_object()) {
        for (auto& [key, value] : json.items()) {
            if (key == "data" || key == "result" || key == "pending" || key == "degraded" || key == "supported" ||
                key == "flags" || key == "details")
                continue;
            // The same key names elsewhere may hold lossy lists, so the parent decides. A list
            // hands its own parentKey on to its elements, which lets objects inside it still be
            // judged by the key the list was stored under.
            if (parentKey == "framework" && (key == "errors" || key == "warnings")) continue;
            damaged += damageLists(value, key);
        }
    } else if (json.is_array()) {
        for (auto& element : json) damaged += damageLists(element, parentKey);
        // The number goes after the first element, so [a, b] becomes [a, 42, b] and good elements
        // on both sides have to survive. For an empty list the position is 0, giving [42], which
        // must decode to an empty list again.
        json.insert(json.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(1, json.size())), 42);
        ++damaged;
    }
    return damaged;
}

TEST(HostStatus, FixtureDecodesCompletely) {
    const auto frames = loadFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) {
        auto status = fromJSON<HostStatus>(frame);
        ASSERT_TRUE(status) << frame.dump();
        // Every member of the fixture is a known field of the right type: nothing is lost.
        auto encoded = toJSON(*status);
        ASSERT_TRUE(encoded);
        // Both sides are compared as JSONValue, so 4 and 4.0 or a different member order do not
        // count as a difference. A misspelt or badly typed member would be missing from the
        // encoded side.
        EXPECT_EQ(JSONValue::fromJSON(*encoded), JSONValue::fromJSON(frame)) << *status->id;
    }

    const auto mac = fromJSON<HostStatus>(frames[0]).value();
    EXPECT_EQ(mac.units->size(), 3u);
    EXPECT_EQ(mac.other->size(), 2u);
    EXPECT_EQ(mac.decisions->size(), 3u);
    EXPECT_EQ(mac.events->size(), 3u);
    EXPECT_EQ(mac.units->at(0).queue->messages->at(1).attachments->size(), 2u);
    EXPECT_EQ(mac.decisions->at(2).action->check->checks->size(), 2u);
    EXPECT_EQ(mac.permissions->flags->at("claude").at("unattended").front(), "--dangerously-skip-permissions");
    // Event data keeps null apart from missing: the second event carries a null and the third has
    // no data member.
    EXPECT_EQ(mac.events->at(1).data, JSONValue::null());
    EXPECT_FALSE(mac.events->at(2).data.has_value());

    const auto gpu = fromJSON<HostStatus>(frames[2]).value();
    EXPECT_EQ(gpu.reachable, false);
    EXPECT_EQ(gpu.error->code, "unreachable");
}

TEST(HostStatus, OneBadElementPerListCostsOnlyThatElement) {
    const auto frames = loadFrames();
    for (const auto& frame : frames) {
        // The damage is done to a copy, because the untouched frame is decoded as the reference.
        auto damaged = frame;
        const int lists = damageLists(damaged);
        const auto clean = fromJSON<HostStatus>(frame);
        const auto rough = fromJSON<HostStatus>(damaged);
        ASSERT_TRUE(clean && rough);
        EXPECT_EQ(*rough, *clean) << *clean->id << " with " << lists << " damaged lists";
    }
    auto all = frames;
    // Without this lower limit a fixture with hardly any lists would let the comparison above pass
    // while proving little. The count includes the outer list of frames.
    EXPECT_GT(damageLists(all), 40);  // the fixture exercises many lists
}

TEST(HostStatus, DefectsStayLocal) {
    // Valid JSON that is not an object is no frame at all, so decoding fails instead of giving an
    // empty status.
    for (const char* notAFrame : {"[]", R"("mac")", "null", "3"}) {
        EXPECT_FALSE(parseJSON<HostStatus>(notAFrame)) << notAFrame;
    }

    // Four members have the wrong type and two lists hold a stray element. The good members, among
    // them id, must still come through.
    auto frame = parseJSON<HostStatus>(
        R"({"id": "mac", "metrics": "busy", "reachable": "false", "units": [{"id": "a"}, "x", {"id": "b"}],
            "events": [{"seq": 12.0}, 7, {"seq": "13"}], "moves": {}, "error": "down"})");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->id, "mac");
    EXPECT_FALSE(frame->metrics || frame->reachable || frame->moves || frame->error);
    ASSERT_EQ(frame->units->size(), 2u);
    EXPECT_EQ(frame->units->at(1).id, "b");
    ASSERT_EQ(frame->events->size(), 2u);
    // The event list drops the 7, then 12.0 reads as the whole number 12.
    EXPECT_EQ(frame->events->at(0).seq, 12);
    EXPECT_FALSE(frame->events->at(1).seq.has_value());  // kept, but never notified

    // A list whose elements are all bad is present and empty, but a null in its place makes units
    // absent.
    auto noneFail = parseJSON<HostStatus>(R"({"units": ["x", 1, null]})");
    ASSERT_TRUE(noneFail && noneFail->units);
    EXPECT_TRUE(noneFail->units->empty());
    EXPECT_FALSE(parseJSON<HostStatus>(R"({"units": null})")->units.has_value());
}

TEST(HostStatus, EmptyRoundTripAndAbsentIsNotEmpty) {
    EXPECT_EQ(toJSONText(parseJSON<HostStatus>("{}").value()).value(), "{}");
    EXPECT_EQ(toJSONText(parseJSON<HostEvent>("{}").value()).value(), "{}");
    HostStatus absent;
    HostStatus empty;
    // An empty list says that there are no units, an absent one that nothing was reported, so the
    // two must compare unequal.
    empty.units = std::vector<Unit>{};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, HostStatus{});
}

}  // namespace
}  // namespace tolvane
