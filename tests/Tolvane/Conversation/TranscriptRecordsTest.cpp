/*
 * Checks how one line of tool output becomes a typed record, and how a page explains that it has
 * nothing to show. A JSON line goes through TranscriptParser::parse, which returns either no value
 * or a TranscriptLine whose kind selects the payload the tests then read. Bad input shows up as
 * absence, either of the whole line or of a single field inside it. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/TranscriptRecords.h"

namespace tolvane {
namespace {

using Kind = TranscriptLine::Kind;

TEST(TranscriptParserTest, LineForms) {
    struct Case {
        const char* line;
        // No value means that parse must reject the line altogether.
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"plain text", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"ok":false,"error":{"code":"x"}})", Kind::failure},
        {R"({"ok":true,"data":{"events":[]}})", Kind::page},
        {R"({"ok":true,"data":{"events":null}})", Kind::page},
        {R"({"ok":true,"data":{"session_id":"s"}})", std::nullopt},
        {R"({"ok":true})", std::nullopt},
        // An ok envelope is never read as a frame.
        {R"({"ok":true,"event":{"type":"transcript","data":{"id":"a"}}})", std::nullopt},
        {R"({"schema":"tolvane/v1","event":{"type":"transcript","data":{"id":"a","text":"hi"}}})", Kind::event},
        {R"({"event":{"type":"transcript","data":{"id":"a"}}})", Kind::event},
        {R"({"schema":"other","event":{"type":"transcript","data":{"id":"a"}}})", std::nullopt},
        {R"({"event":{"type":"transcript","data":{"text":"no id"}}})", std::nullopt},
        {R"({"event":{"type":"transcript"}})", std::nullopt},
        {R"({"event":{"type":"other","data":{"id":"a"}}})", std::nullopt},
        {R"({"event":{"data":{"id":"a"}}})", std::nullopt},
        {R"({"event":{"type":"transcript_reset"}})", Kind::reset},
    };
    for (const auto& c : cases) {
        const auto line = TranscriptParser::parse(c.line);
        // Stops the test unless both sides agree on presence, so the check of line below also
        // guards the dereference of c.kind.
        ASSERT_EQ(line.has_value(), c.kind.has_value()) << c.line;
        if (line) {
            EXPECT_EQ(line->kind(), *c.kind) << c.line;
        }
    }
}

TEST(TranscriptParserTest, ResetCarriesOnlyATextSession) {
    // Both the optional and the variant are opened unchecked, so this helper only suits lines that
    // parse as a reset. The session is returned by value and outlives the temporary record.
    const auto session = [](const char* line) {
        return std::get<TranscriptLine::Reset>(TranscriptParser::parse(line)->value).session;
    };
    EXPECT_EQ(session(R"({"event":{"type":"transcript_reset","data":{"session_id":"s2"}}})"), "s2");
    // A number or a null data object costs only the session; the line still counts as a reset.
    EXPECT_EQ(session(R"({"event":{"type":"transcript_reset","data":{"session_id":3}}})"), std::nullopt);
    EXPECT_EQ(session(R"({"event":{"type":"transcript_reset","data":null}})"), std::nullopt);
}

TEST(TranscriptParserTest, FieldsOfTheWrongTypeAreAbsent) {
    const auto line = TranscriptParser::parse(
        R"({"event":{"type":"transcript","data":{"id":"a","ts":"x","truncated":1,"tool":"t","text":"hi"}}})");
    ASSERT_TRUE(line && line->event());
    const auto& event = *line->event();
    EXPECT_EQ(event.text, "hi");
    EXPECT_FALSE(event.ts);
    EXPECT_FALSE(event.truncated);
    EXPECT_FALSE(event.tool);

    // Of three entries the one without an id is dropped, leaving two. An exit of 2.0 is a whole
    // number and reads as 2, while 2.5 is treated as absent and its entry is kept.
    const auto page = TranscriptParser::parse(
        R"({"ok":true,"data":{"events":[{"id":"a","tool":{"result":{"exit":2.0}}},{"text":"no id"},
            {"id":"b","tool":{"result":{"exit":2.5}}}]}})");
    ASSERT_TRUE(page && page->page());
    const auto& events = *page->page()->events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].tool->result->exit, 2);
    EXPECT_FALSE(events[1].tool->result->exit);
    // An object in place of the list still makes a page, but one without events.
    const auto objectEvents = TranscriptParser::parse(R"({"ok":true,"data":{"events":{}}})");
    EXPECT_FALSE(objectEvents->page()->events);
}

TEST(TranscriptPageTest, UnavailableMessage) {
    const auto message = [](const char* json) { return parseJSON<TranscriptPage>(json)->unavailableMessage(); };
    EXPECT_EQ(message(R"({"session_id":"s"})"), std::nullopt);
    EXPECT_EQ(message(R"({})"), "The conversation transcript is not available yet.");
    // Events alone are enough to count as available, even with no session id.
    EXPECT_EQ(message(R"({"events":[{"id":"a"}]})"), std::nullopt);
    // A reason wins over a session id that is present.
    EXPECT_EQ(message(R"({"reason":"runtime_unsupported","session_id":"s"})"), "Chat is unavailable for this runtime.");
    EXPECT_EQ(message(R"({"reason":"session_unknown"})"), "The conversation session has not been identified yet.");
    EXPECT_EQ(message(R"({"reason":"transcript_missing"})"), "The conversation transcript is not available yet.");
    EXPECT_EQ(message(R"({"reason":"whatever"})"), "The conversation could not be loaded.");
}

}  // namespace
}  // namespace tolvane
