/*
 * Parses literal JSON lines with FeedParser and checks the kind, the payload and the frame hash
 * that comes with a host line. FeedParser::parse is called on its own text each time, so those
 * cases do not depend on order. The hashes that hashOf() takes from parsed frames then drive
 * FrameDiff, which does keep state: its answer for a host depends on the frame last passed in for
 * that host. The order of calls in the FrameDiff tests is therefore part of what they check.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tolvane/Bridge/FeedLine.h"

namespace tolvane {
namespace {

using Kind = FeedLine::Kind;

// The id a line carries, or the reason it was refused.
std::string subject(const FeedLine& line) {
    // Each accessor is dereferenced only under its matching kind. There is no default label, so a
    // compiler that warns about unhandled enumerators can point here when a kind is added.
    switch (line.kind()) {
    case Kind::host: return line.host()->id;
    case Kind::beat: return line.beat()->id;
    case Kind::hostError: return line.hostError()->id;
    case Kind::final: return line.final()->envelope.command.value_or("");
    case Kind::invalid: return line.invalid()->reason;
    }
    return "";
}

// One row of the table: `subject` is what subject() must return for the parsed line, so its
// meaning changes with `kind` from a host id to a command or a refusal reason.
struct Case {
    const char* name;
    std::string line;
    Kind kind;
    std::string subject;
};

TEST(FeedParserTest, ClassifiesLines) {
    // A bare member without the outer braces, so a row can put other members such as a schema or
    // `ok` in front of it and close the object itself.
    const std::string frame = R"("event":{"type":"host","host":"A","data":{"label":"a"}})";
    // The rows also fix the order of the checks. A foreign schema refuses even a line with `ok`, a
    // boolean `ok` then makes the line final even beside an event, and only after that does the
    // event count. A schema that is absent or not text is no reason to refuse.
    const Case cases[] = {
        {"no schema", "{" + frame + "}", Kind::host, "A"},
        {"own schema", R"({"schema":"tolvane/v1",)" + frame + "}", Kind::host, "A"},
        {"empty pieces pass", R"({"schema":"tolvane//v1",)" + frame + "}", Kind::host, "A"},
        {"outer slashes pass", R"({"schema":"/tolvane/v1/",)" + frame + "}", Kind::host, "A"},
        {"schema not text", R"({"schema":2,)" + frame + "}", Kind::host, "A"},
        {"newer schema", R"({"schema":"tolvane/v2",)" + frame + "}", Kind::invalid, "schema tolvane/v2"},
        {"schema without version", R"({"schema":"tolvane",)" + frame + "}", Kind::invalid, "schema tolvane"},
        {"schema of slashes", R"({"schema":"//",)" + frame + "}", Kind::invalid, "schema //"},
        {"final failure", R"({"ok":false,"command":"status"})", Kind::final, "status"},
        {"final wins over event", R"({"ok":true,"command":"status",)" + frame + "}", Kind::final, "status"},
        {"ok as text is absent", R"({"ok":"true",)" + frame + "}", Kind::host, "A"},
        {"foreign final", R"({"schema":"other/v1","ok":true})", Kind::invalid, "schema other/v1"},
        {"no event", R"({"schema":"tolvane/v1","host":"A"})", Kind::invalid, "no event"},
        {"event not an object", R"({"event":[1]})", Kind::invalid, "no event"},
        {"line host", R"({"host":"L","event":{"type":"host_beat"}})", Kind::beat, "L"},
        {"event host wins", R"({"host":"L","event":{"type":"host_beat","host":"E"}})", Kind::beat, "E"},
        {"no host at all", R"({"event":{"type":"host_beat"}})", Kind::beat, ""},
        {"frame's own id wins", R"({"event":{"type":"host","host":"A","data":{"id":"B"}}})", Kind::host, "B"},
        {"frame is an array", R"({"event":{"type":"host","host":"A","data":[1]}})", Kind::invalid,
         "undecodable host frame for A"},
        {"frame missing", R"({"event":{"type":"host","host":"A"}})", Kind::invalid, "undecodable host frame for A"},
        {"frame null", R"({"event":{"type":"host","host":"A","data":null}})", Kind::invalid,
         "undecodable host frame for A"},
        {"host error", R"({"event":{"type":"host_error","host":"A"}})", Kind::hostError, "A"},
        {"type in capitals", R"({"event":{"type":"HOST","host":"A"}})", Kind::invalid, "event type HOST"},
        {"type missing", R"({"event":{"host":"A"}})", Kind::invalid, "event type nil"},
        {"type not text", R"({"event":{"type":1}})", Kind::invalid, "event type nil"},
        {"top level array", R"([{"ok":true}])", Kind::invalid, R"([{"ok":true}])"},
        {"not JSON", "hello", Kind::invalid, "hello"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure below, as the expectations themselves do not tell
        // which row they ran for.
        SCOPED_TRACE(c.name);
        const auto parsed = FeedParser::parse(c.line);
        EXPECT_EQ(parsed.line.kind(), c.kind);
        EXPECT_EQ(subject(parsed.line), c.subject);
        // A host event whose data cannot be decoded comes out as invalid, so it must have no hash
        // either.
        EXPECT_EQ(parsed.hash.has_value(), c.kind == Kind::host);
    }
}

TEST(FeedParserTest, CarriesPayloads) {
    auto frame = FeedParser::parse(
        R"({"event":{"type":"host","host":"A","ts":12.5,"data":{"label":"Studio","reachable":false}}})");
    // ASSERT rather than EXPECT: the lines below dereference host(), so the test has to end here
    // if the line has another kind.
    ASSERT_TRUE(frame.line.host());
    EXPECT_EQ(frame.line.host()->ts, 12.5);
    EXPECT_EQ(frame.line.host()->status.id, "A");  // the stream's id fills an id-less frame
    EXPECT_EQ(frame.line.host()->status.label, "Studio");
    EXPECT_EQ(frame.line.host()->status.reachable, false);

    auto beat = FeedParser::parse(R"({"event":{"type":"host_beat","host":"A","ts":"soon"}})");
    ASSERT_TRUE(beat.line.beat());
    EXPECT_EQ(beat.line.beat()->ts, std::nullopt);  // ts must be a JSON number

    // With no `error` member the line still has to carry an error, so the parser fills in a fixed
    // code and message.
    auto silent = FeedParser::parse(R"({"event":{"type":"host_error","host":"A","ts":3}})");
    ASSERT_TRUE(silent.line.hostError());
    EXPECT_EQ(silent.line.hostError()->error, (BriefError{"unreachable", "no response", std::nullopt}));
    EXPECT_EQ(silent.line.hostError()->ts, 3);

    auto told = FeedParser::parse(
        R"({"event":{"type":"host_error","host":"A","error":{"code":"ssh","message":"refused","hint":"check"}}})");
    ASSERT_TRUE(told.line.hostError());
    EXPECT_EQ(told.line.hostError()->error, (BriefError{"ssh", "refused", "check"}));

    auto final =
        FeedParser::parse(R"({"schema":"tolvane/v1","ok":false,"error":{"code":"boom","message":"stream died"}})");
    ASSERT_TRUE(final.line.final());
    EXPECT_EQ(final.line.final()->envelope.ok, false);
    EXPECT_EQ(final.line.final()->envelope.error->message, "stream died");
}

TEST(FeedParserTest, ReasonOfUnreadableLineIsItsFirst120Bytes) {
    const std::string text(500, 'x');
    EXPECT_EQ(FeedParser::parse(text).line.invalid()->reason, std::string(120, 'x'));

    // A two-byte character cut at byte 120 becomes U+FFFD.
    const std::string cut = std::string(119, 'y') + "\xC3\xA9" + "tail";
    // Byte 120 is 0xC3, the first half of the character. Its replacement takes three bytes, so the
    // reason is 119 + 3 = 122 bytes long: the limit applies to the input, not to the result.
    EXPECT_EQ(FeedParser::parse(cut).line.invalid()->reason, std::string(119, 'y') + "\xEF\xBF\xBD");
}

// Hashes `data`, which must be the text of a JSON value, as a frame of host A. A fatal ASSERT
// cannot be used in a function that returns a value, so a missing hash is reported with its data
// and an empty FrameHash lets the test go on.
FrameHash hashOf(const std::string& data) {
    auto parsed = FeedParser::parse(R"({"event":{"type":"host","host":"A","data":)" + data + "}}");
    EXPECT_TRUE(parsed.hash) << data;
    return parsed.hash.value_or(FrameHash{});
}

TEST(FeedParserTest, FrameHashFollowsTheValueNotItsSpelling) {
    // Same value, different spelling: member order, number forms, signed zero.
    EXPECT_EQ(hashOf(R"({"label":"a","units":[{"id":"u","tokens":1}]})"),
              hashOf(R"({"units":[{"tokens":1.0,"id":"u"}],"label":"a"})"));
    EXPECT_EQ(hashOf(R"({"stale_s":0})"), hashOf(R"({"stale_s":-0.0})"));

    // Different values: array order counts, and values swapped between keys differ.
    EXPECT_NE(hashOf(R"({"units":[{"id":"a"},{"id":"b"}]})").canonical,
              hashOf(R"({"units":[{"id":"b"},{"id":"a"}]})").canonical);
    // Both frames hold the same two keys and the same two values. A hash that mixed keys and
    // values without regard to which belong together would give one number for both.
    const auto ab = hashOf(R"({"label":"x","os":"y"})");
    const auto ba = hashOf(R"({"label":"y","os":"x"})");
    EXPECT_NE(ab.value, ba.value);
    EXPECT_NE(ab.canonical, ba.canonical);
}

// Only the last frame of a host is remembered: after `one`, `other`, the frame `one` is new again
// because `other` took its place. Forgetting A makes the same frame new once more, while
// forgetting an unknown host leaves B's entry alone.
TEST(FrameDiffTest, RepeatedFrameIsNotNewUntilForgotten) {
    FrameDiff diff;
    const auto one = hashOf(R"({"label":"a","os":"b"})");
    const auto same = hashOf(R"({"os":"b","label":"a"})");
    const auto other = hashOf(R"({"label":"c"})");

    EXPECT_TRUE(diff.isNew("A", one));
    EXPECT_FALSE(diff.isNew("A", same));
    EXPECT_TRUE(diff.isNew("B", same));  // hosts are tracked apart
    EXPECT_TRUE(diff.isNew("A", other));
    EXPECT_TRUE(diff.isNew("A", one));
    diff.forget("A");
    EXPECT_TRUE(diff.isNew("A", one));
    diff.forget("nobody");
    EXPECT_FALSE(diff.isNew("B", same));
}

TEST(FrameDiffTest, EqualHashesOfDifferentFramesStayNew) {
    // A hash collision must never swallow a changed frame.
    FrameDiff diff;
    EXPECT_TRUE(diff.isNew("A", FrameHash{42, R"({"label":"a"})"}));
    // The number 42 matches the stored one, so only the comparison of the canonical text can tell
    // that the label changed. The next call matches in both and is a repeat.
    EXPECT_TRUE(diff.isNew("A", FrameHash{42, R"({"label":"b"})"}));
    EXPECT_FALSE(diff.isNew("A", FrameHash{42, R"({"label":"b"})"}));
}

}  // namespace
}  // namespace tolvane
