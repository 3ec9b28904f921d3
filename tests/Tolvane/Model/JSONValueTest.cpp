/*
 * Checks JSONValue, which holds free JSON, and the decoding rules that the record types share. The
 * first tests cover display, encoding, lookup, equality and hashing of values. The rest use two
 * small records, Inner and Sample, that have one field for each kind of rule: plain types, lossy
 * lists, strict maps, nested records and free values. Text goes in through parseJSON or JSONValue
 * and comes back through toJSONText, so the round trips exercise both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

namespace {

// A parse failure is recorded with its text, and a default value is returned so that the test can
// carry on instead of reading an empty optional.
JSONValue parsed(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

struct Inner {
    std::optional<std::string> name;
};
// The macro call connects the struct with the parsing, encoding, comparison and hashing used
// below; it has to name the fields that take part.
TOLVANE_RECORD(Inner, name)

struct Sample {
    // An optional that is empty means that the member was missing or had the wrong type; decoding
    // does not tell these two apart.
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<double> ratio;
    std::optional<std::int64_t> count;
    // For a JSONValue field null is a real value, so only a missing member leaves it empty.
    std::optional<JSONValue> data;
    std::optional<Inner> inner;
    std::optional<std::vector<Inner>> items;
    std::optional<std::vector<std::string>> words;
    std::optional<std::vector<JSONValue>> values;
    // Maps are strict at every depth: one bad value leaves the whole field absent.
    std::optional<std::map<std::string, std::vector<std::string>>> groups;
    std::optional<std::vector<std::vector<std::int64_t>>> spans;
    std::optional<std::string> default_;
};
// The trailing underscore of default_ is not part of the JSON key, which is "default".
TOLVANE_RECORD(Sample, text, flag, ratio, count, data, inner, items, words, values, groups, spans, default_)

Sample decode(std::string_view text) {
    // As in parsed, a failure is reported and an empty Sample stands in, so later checks fail one
    // by one instead of dereferencing nothing.
    auto sample = parseJSON<Sample>(text);
    EXPECT_TRUE(sample.has_value()) << text;
    return sample.value_or(Sample{});
}

}  // namespace

TEST(JSONValue, EveryJSONValueLandsInOneVariantAndDisplays) {
    const JSONValue value = parsed(R"([1, "a", true, null])");
    ASSERT_NE(value.asArray(), nullptr);
    const auto& items = *value.asArray();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind(), JSONValue::Kind::number);
    EXPECT_EQ(items[1].kind(), JSONValue::Kind::string);
    EXPECT_EQ(items[2].kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(items[3].kind(), JSONValue::Kind::null);
    // A list shows its elements joined by a comma and a space, with true as "on" and null as a
    // dash.
    EXPECT_EQ(value.display(), "1, a, on, \u2014");
    EXPECT_FALSE(JSONValue::parse("{not json").has_value());
}

TEST(JSONValue, DisplayForms) {
    struct Case {
        const char* json;
        const char* display;
    } cases[] = {
        {"3.0", "3"},
        {"3", "3"},
        {"2.5", "2.5"},
        {"0.1", "0.1"},
        {"-0.0", "0"},
        {"false", "off"},
        {"[]", ""},
        {"[[1, 2], 3]", "1, 2, 3"},
        {"{}", "{}"},
        {R"({"path":"/usr/bin"})", R"({"path":"\/usr\/bin"})"},
        {R"({"n":1e15})", R"({"n":1e+15})"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.json).display(), c.display) << c.json;

    // Infinity has no JSON form, so the object cannot be encoded and display falls back to braces
    // around an ellipsis.
    JSONValue::Object members{{"x", JSONValue::number(std::numeric_limits<double>::infinity())}};
    EXPECT_EQ(JSONValue::object(members).display(), "{\u2026}");
}

TEST(JSONValue, EncodingWritesWholeNumbersBelow1e15AsIntegers) {
    // The two values sit on either side of the limit: one below 1e15 is written out in digits, and
    // 1e15 itself takes exponent form.
    EXPECT_EQ(JSONValue::number(999999999999999.0).encode().value(), "999999999999999");
    EXPECT_EQ(JSONValue::number(1e15).encode().value(), "1e+15");
    EXPECT_EQ(JSONValue::number(-7).encode().value(), "-7");
    EXPECT_EQ(JSONValue::number(2.5).encode().value(), "2.5");
    EXPECT_FALSE(JSONValue::number(std::nan("")).encode().has_value());
    // A number that cannot be written fails the whole encoding, even from inside a list.
    EXPECT_FALSE(JSONValue::array({JSONValue::number(INFINITY)}).encode().has_value());
}

TEST(JSONValue, SubscriptOnlyFindsObjectMembersAsUnicodeText) {
    const JSONValue object = parsed("{\"caf\u00e9\": 1, \"a\": null}");
    // The key was stored with a single accented character and is looked up as a plain e plus a
    // combining accent. Both spell the same text in Unicode, so the member is found.
    EXPECT_EQ(object.subscript("cafe\u0301"), JSONValue::number(1));
    // A null member is found and returned as null, which differs from the empty result for a
    // missing key.
    EXPECT_EQ(object.subscript("a"), JSONValue::null());
    EXPECT_FALSE(object.subscript("b").has_value());
    for (const char* other : {"[1]", "\"a\"", "null"}) EXPECT_FALSE(parsed(other).subscript("a").has_value());
}

TEST(JSONValue, EqualityAndHash) {
    EXPECT_EQ(JSONValue::number(0.0), JSONValue::number(-0.0));
    // Values that compare equal must hash alike, or a hash set could hold both; the two zeros
    // differ in their bits, so this needs its own check.
    EXPECT_EQ(JSONValue::number(0.0).hash(), JSONValue::number(-0.0).hash());
    // NaN is unequal to itself, as in ordinary floating-point comparison.
    EXPECT_NE(JSONValue::number(std::nan("")), JSONValue::number(std::nan("")));
    EXPECT_NE(JSONValue::number(1), JSONValue::boolean(true));
    EXPECT_NE(JSONValue::number(1), JSONValue::string("1"));
    EXPECT_EQ(JSONValue::string("\u00e9"), JSONValue::string("e\u0301"));
    EXPECT_EQ(JSONValue::string("\u00e9").hash(), JSONValue::string("e\u0301").hash());
    // Neither the order of members nor the spelling 1 or 1.0 matters in an object, whereas the
    // order in a list does.
    EXPECT_EQ(parsed(R"({"a":[1,2],"b":"x"})"), parsed(R"({"b":"x","a":[1.0,2]})"));
    EXPECT_EQ(parsed(R"({"a":[1,2],"b":"x"})").hash(), parsed(R"({"b":"x","a":[1.0,2]})").hash());
    EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
    std::unordered_set<JSONValue, RecordHash> set{parsed("[1]"), parsed("[1.0]"), parsed("{}")};
    // [1] and [1.0] merge, and the empty object is the second element.
    EXPECT_EQ(set.size(), 2u);
}

TEST(RecordDecoding, PlainFieldsReadOnlyTheirOwnType) {
    // Nothing is converted: 1 is not true, true is not 1, and "2" is not a number.
    const Sample wrong = decode(R"({"text": 3, "flag": 1, "ratio": "2", "count": true, "default": 7})");
    EXPECT_FALSE(wrong.text || wrong.flag || wrong.ratio || wrong.count || wrong.default_);
    // A ratio written as the whole number 2 is still a number and reads as 2.0. The unknown member
    // x is ignored.
    const Sample right = decode(R"({"text": "t", "flag": false, "ratio": 2, "count": 3, "default": "d", "x": 1})");
    EXPECT_EQ(right.text, "t");
    EXPECT_EQ(right.flag, false);
    EXPECT_EQ(right.ratio, 2.0);
    EXPECT_EQ(right.count, 3);
    EXPECT_EQ(right.default_, "d");
    EXPECT_FALSE(parseJSON<Sample>("[]").has_value());
    EXPECT_FALSE(parseJSON<Sample>("\"text\"").has_value());
}

TEST(RecordDecoding, LenientInteger) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"-7e0", -7},
        {"7.5", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"8999999999999999.0", 8999999999999999},
        {"9000000000000000.0", std::nullopt},
    };
    for (const auto& c : cases) {
        const Sample s = decode(std::string(R"({"count": )") + c.json + "}");
        EXPECT_EQ(s.count, c.expected) << c.json;
    }
}

TEST(RecordDecoding, WholeNumbersAbove1e15SurviveTheDecodeRoundTrip) {
    // The number lies between two limits: above 1e15, where encoding changes to exponent form, and
    // below 9e15, where whole floating-point numbers stop being read as integers.
    const JSONValue value = parsed(R"({"count": 5000000000000000})");
    const auto sample = value.decode<Sample>();
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->count, 5000000000000000);
}

TEST(RecordDecoding, LossyLists) {
    Sample s = decode(R"({"items": [{"name": "a"}, "b", {"name": "c"}], "words": ["a", null, 3, "b"],
                          "values": [null, 1]})");
    ASSERT_TRUE(s.items.has_value());
    ASSERT_EQ(s.items->size(), 2u);
    EXPECT_EQ((*s.items)[1].name, "c");
    EXPECT_EQ(s.words, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(s.values.has_value());
    // The same null that is skipped in words is kept in values, because a JSONValue can hold it.
    EXPECT_EQ(*s.values, (std::vector<JSONValue>{JSONValue::null(), JSONValue::number(1)}));

    // A value that is not a list, or no member at all, leaves the field absent.
    for (const char* absent : {R"({"items": "x"})", R"({"items": null})", R"({})", R"({"items": {}})"}) {
        EXPECT_FALSE(decode(absent).items.has_value()) << absent;
    }
    // A real list gives a present field even if none of its elements could be read.
    for (const char* empty : {R"({"items": []})", R"({"items": ["x", 3]})"}) {
        const Sample e = decode(empty);
        ASSERT_TRUE(e.items.has_value()) << empty;
        EXPECT_TRUE(e.items->empty()) << empty;
    }
    // Inner lists read strictly: one bad member drops that inner list only.
    s = decode(R"({"spans": [[1, 2], [3, "x"], [4.0]]})");
    // [3, "x"] is gone as a whole, its good 3 included, and 4.0 reads as 4.
    EXPECT_EQ(s.spans, (std::vector<std::vector<std::int64_t>>{{1, 2}, {4}}));
}

TEST(RecordDecoding, MapsReadStrictlyAndNestedRecordsLeniently) {
    // The good list under "a" is lost along with the string under "b".
    Sample s = decode(R"({"groups": {"a": ["x"], "b": "y"}})");
    EXPECT_FALSE(s.groups.has_value());
    // The stray 3 would merely be skipped in words, but inside a map it invalidates everything.
    s = decode(R"({"groups": {"a": ["x"], "b": ["y", 3]}})");
    EXPECT_FALSE(s.groups.has_value());
    s = decode(R"({"groups": {"a": ["x"], "b": []}})");
    ASSERT_TRUE(s.groups.has_value());
    EXPECT_EQ(s.groups->at("a"), std::vector<std::string>{"x"});

    s = decode(R"({"inner": "a bare message", "text": "kept"})");
    EXPECT_FALSE(s.inner.has_value());
    EXPECT_EQ(s.text, "kept");
    // An object is enough for inner to be present, even though its single field is unreadable.
    s = decode(R"({"inner": {"name": 3}})");
    ASSERT_TRUE(s.inner.has_value());
    EXPECT_FALSE(s.inner->name.has_value());
}

TEST(RecordDecoding, JSONValueFieldKeepsNull) {
    Sample s = decode(R"({"data": null, "text": null})");
    // The two nulls are treated differently: data keeps its null, while text cannot hold one and
    // is absent.
    EXPECT_EQ(s.data, JSONValue::null());
    EXPECT_FALSE(s.text.has_value());
    EXPECT_FALSE(decode("{}").data.has_value());
}

TEST(RecordDecoding, DecodeThroughJSONValue) {
    EXPECT_FALSE(JSONValue::string("x").decode<Sample>().has_value());
    const auto ignored = parsed(R"({"unknown": 1})").decode<Sample>();
    ASSERT_TRUE(ignored.has_value());
    // An object with nothing but unknown members decodes to an empty record, not to a failure.
    EXPECT_EQ(*ignored, Sample{});
    const auto list = parsed(R"([{"name": "a"}, {}])").decode<std::vector<Inner>>();
    ASSERT_TRUE(list.has_value());
    // The empty object counts as an Inner without a name and is not dropped.
    EXPECT_EQ(list->size(), 2u);
}

TEST(RecordEncoding, PresentFieldsOnlyAndRoundTrip) {
    EXPECT_EQ(toJSONText(Sample{}).value(), "{}");
    Sample s;
    s.data = JSONValue::null();
    s.default_ = "d";
    s.count = 5;
    // The keys are sorted by name, not by the order of declaration or assignment, and the null in
    // data is written.
    EXPECT_EQ(toJSONText(s).value(), R"({"count":5,"data":null,"default":"d"})");

    // The sample fills all twelve fields, with empty and null elements among them, so the round
    // trip would expose a field that is lost in either direction.
    const Sample full = decode(R"({"text": "t", "flag": true, "ratio": 0.5, "count": -3, "data": {"k": [1]},
        "inner": {"name": "n"}, "items": [{}], "words": ["w"], "values": [null], "groups": {"g": []},
        "spans": [[1]], "default": "x"})");
    const auto text = toJSONText(full);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(parseJSON<Sample>(*text), full);

    s.ratio = std::numeric_limits<double>::infinity();
    // One number without a JSON form fails the encoding as a whole; the field is not silently left
    // out.
    EXPECT_FALSE(toJSONText(s).has_value());
}

TEST(RecordEquality, FieldByFieldWithUnicodeText) {
    // The two texts differ in their bytes but are the same Unicode text, so the records must be
    // equal and hash alike.
    Sample a = decode("{\"text\": \"caf\u00e9\", \"words\": [\"x\"]}");
    Sample b = decode("{\"text\": \"cafe\u0301\", \"words\": [\"x\"]}");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashOf(a), hashOf(b));
    b.words->push_back("y");
    EXPECT_NE(a, b);
    // The copy removes the extra word first, otherwise the records would differ for that reason
    // and the NaN comparison would show nothing.
    b = a;
    b.ratio = std::nan("");
    a.ratio = std::nan("");
    EXPECT_NE(a, b);
}

}  // namespace tolvane
