/*
 * Checks how commit text, note lines and links are drawn from loosely shaped result JSON. The
 * inputs mix well-formed entries with wrong types, and the expected lists also fix the order and
 * the removal of duplicates.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/LaneResult.h"

namespace tolvane {
namespace {

using testing::json;

// A null pointer means no value at all, which differs from JSON that holds null.
std::optional<JSONValue> value(const char* text) { return text ? std::optional(json(text)) : std::nullopt; }

// A string `sha` wins; otherwise `id` is used, so a `sha` of 5 gives way to "i3". Bare strings and
// numbers are taken as text.
TEST(LaneResult, CommitText) {
    const struct {
        const char* result;
        std::optional<std::string> text;
    } cases[] = {
        {nullptr, std::nullopt},
        {R"js([1])js", std::nullopt},
        {R"js({"commits":[]})js", std::nullopt},
        {R"js({"commits":null})js", std::nullopt},
        {R"js({"commits":"abc"})js", "abc"},
        {R"js({"commits":3})js", "3"},
        {R"js({"commits":[{"sha":"s1"},{"id":"i2"},{"sha":5,"id":"i3"},"plain",7]})js", "s1\ni2\ni3\nplain\n7"},
    };
    // Streaming a null `char*` is undefined, hence the dash.
    for (const auto& c : cases)
        EXPECT_EQ(LaneResult::commitText(value(c.result)), c.text) << (c.result ? c.result : "-");
}

TEST(LaneResult, NoteLinesFromResultAndRuns) {
    const auto lines = LaneResult::noteLines(
        value(R"js({"blocked":"x","assumed":["ASSUMED(kept)","y"],
                  "denied":[{"question":"q","recommend":"r"},{"other":1},"Denied: already"]})js"),
        value(R"js({"b":{"last_message":"Fine.\n  BLOCKED:late  \nBLOCKED without colon\r\nASSUMED(z)"},
                  "a":{"denied":["rm"],"last_message":"BLOCKED: x"}})js"));
    // The result's notes come first, then the runs by key, a before b. The "BLOCKED: x" from run a
    // is already listed and is not repeated, entries that already carry their prefix keep it, and
    // "BLOCKED without colon" is no note.
    EXPECT_EQ(lines, (std::vector<std::string>{"BLOCKED: x", "ASSUMED(kept)", "ASSUMED(y)", "Denied: q — recommend: r",
                                               "Denied: {\"other\":1}", "Denied: already", "Denied: rm", "BLOCKED:late",
                                               "ASSUMED(z)"}));
    EXPECT_TRUE(LaneResult::noteLines(std::nullopt, std::nullopt).empty());
}

TEST(LaneResult, LinksAreWebAddressesOnceWithTheirLabels) {
    const auto found = LaneResult::links(value(R"js({
        "links":[{"url":"ftp://x/a"},{"url":"file:///etc/passwd"},{"label":"no url"},{"url":"HTTPS://example.com/pr/1","label":"PR"},
                 {"url":"https://example.com/pr/1","label":"again"},{"url":"javascript:alert(1)"}],
        "commits":[{"url":"https://example.com/c/abc","sha":"abc"}],
        "chips":[{"url":"http://ci.example.com/7"}],
        "other":[{"url":"https://never.example.com"}]})js"));
    std::vector<std::string> labels;
    for (const auto& link : found) labels.push_back(link.label + " " + link.url.toString().toStdString());
    // Only http and https entries pass. The scheme's case is ignored, so the second copy is
    // dropped and the first label, "PR", stays. Commits are labelled by `sha`, an unlabelled chip
    // by its address, and `other` is not read.
    EXPECT_EQ(labels, (std::vector<std::string>{"PR https://example.com/pr/1", "abc https://example.com/c/abc",
                                                "http://ci.example.com/7 http://ci.example.com/7"}));
    EXPECT_TRUE(LaneResult::links(std::nullopt).empty());
}

}  // namespace
}  // namespace tolvane
