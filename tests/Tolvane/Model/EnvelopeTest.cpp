/*
 * Checks the Envelope that wraps a command's reply, and the version comparison used with its
 * schema. Decoding separates a null data member from a missing one and drops badly typed members
 * one at a time. Encoding then has to keep those distinctions so that a reply survives a round
 * trip.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Envelope.h"

namespace tolvane {

TEST(Envelope, DataNullIsPresentAndMissingIsAbsent) {
    auto withNull = parseJSON<Envelope>(R"({"ok": true, "data": null})");
    ASSERT_TRUE(withNull);
    // data holds free JSON, so null is a value of its own here, not a sign of absence.
    EXPECT_EQ(withNull->data, JSONValue::null());
    auto without = parseJSON<Envelope>(R"({"ok": true})");
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->data.has_value());
}

TEST(Envelope, BadFieldsCostOnlyThemselves) {
    // Neither the text "true" nor the number 1 is accepted as a boolean; schema and command beside
    // it are unaffected.
    for (const char* ok : {R"("true")", "1"}) {
        auto e = parseJSON<Envelope>(std::string(R"({"schema":"tolvane/v1","command":"x","ok":)") + ok + "}");
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->ok.has_value());
        EXPECT_EQ(e->schema, "tolvane/v1");
        EXPECT_EQ(e->command, "x");
    }
    // An error must be an object. A bare string is not taken as its message.
    auto bare = parseJSON<Envelope>(R"({"ok": false, "error": "boom"})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->error.has_value());

    auto partial = parseJSON<Envelope>(R"({"error": {"message": "no such unit"}})");
    ASSERT_TRUE(partial && partial->error);
    EXPECT_EQ(partial->error->message, "no such unit");
    EXPECT_FALSE(partial->error->kind || partial->error->code || partial->error->hint || partial->error->details);

    // The top level must be an object, but an empty one is a valid envelope with its fields
    // absent.
    EXPECT_FALSE(parseJSON<Envelope>("[]").has_value());
    EXPECT_TRUE(parseJSON<Envelope>("{}").has_value());
}

TEST(Envelope, Warnings) {
    // The number 3 is dropped while records with just a code or just a message stay, which leaves
    // two.
    auto two = parseJSON<Envelope>(R"({"warnings": [{"code": "a"}, {"message": "b"}, 3]})");
    ASSERT_TRUE(two && two->warnings);
    EXPECT_EQ(two->warnings->size(), 2u);
    // A null or an object in place of the list makes warnings absent, unlike the empty list below,
    // which stays present and empty.
    for (const char* absent : {"null", "{}"}) {
        auto e = parseJSON<Envelope>(std::string(R"({"warnings": )") + absent + "}");
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->warnings.has_value()) << absent;
    }
    auto empty = parseJSON<Envelope>(R"({"warnings": []})");
    ASSERT_TRUE(empty && empty->warnings);
    EXPECT_TRUE(empty->warnings->empty());
}

TEST(Envelope, EncodesOnlyPresentFields) {
    Envelope e;
    e.ok = true;
    EXPECT_EQ(toJSONText(e).value(), R"({"ok":true})");
    e.data = JSONValue::null();
    e.error = CLIError{.kind = "internal", .code = "timeout"};
    const auto text = toJSONText(e).value();
    // Keys come out in alphabetical order, not in the order they were set, and the null data is
    // written out.
    EXPECT_EQ(text, R"({"data":null,"error":{"code":"timeout","kind":"internal"},"ok":true})");
    EXPECT_EQ(parseJSON<Envelope>(text), e);
}

TEST(Schema, VersionAtLeast) {
    struct Case {
        const char* tested;
        const char* required;
        bool expected;
    } cases[] = {
        {"1.0", "1.0.0", true},
        {"1.10", "1.9", true},
        {"0.9.9", "1.0.0", false},
        {"2", "1.99.99", true},
        {"1.0.0-rc1", "1.0.0", true},
        {"v1.2", "1.0.0", false},
        {"unknown", "1.0.0", false},
        {"", "0", true},
        {"", "1.0.0", false},
        {"1..2.", "1.2", true},
        {"99999999999999999999.1", "1", false},
        {"1.\u0663", "1.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schema::version(c.tested, c.required), c.expected) << c.tested << " vs " << c.required;
    }
}

}  // namespace tolvane
