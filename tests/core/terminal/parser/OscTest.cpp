/*
 * Checks OSC strings from the numeric prefix to the resulting event, payload limits, warnings and
 * colour lists. Most tests go through osc(), which wraps a body in its introducer and terminator,
 * feeds a fresh recording stream and compares event texts. Tests that need the fields of a command
 * use Direct or an OscParser, where the order is reset, nextSlice, end, and the result is read
 * before the parser is used again. Refused strings show up as an empty event list, so the tests
 * about reasons also read the captured log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "terminal/parser/OscParser.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs one OSC string (body between ESC ] and the terminator) through a stream.
std::vector<std::string> osc(std::string_view body, std::string_view term = "\x07") {
    // A new stream for each call means that nothing left by one string can affect the next.
    RecordingStream s(std::pmr::new_delete_resource());
    std::string all = "\x1b]" + std::string(body) + std::string(term);
    s.nextSlice(bytesOf(all));
    // Drop the ESC \ that follows an ST-terminated string.
    std::erase(s.handler.events, "esc \\");
    // This is a copy, so the events outlive the stream.
    return s.handler.events;
}

// The parser alone, for the command's fields.
struct Direct {
    // Kept as a member so that the pointer returned by run stays usable after run has returned,
    // for as long as this object lives and run is not called again.
    OscParser p{std::pmr::new_delete_resource()};
    const OscCommand* run(std::string_view body, std::uint8_t term = 0x07) {
        // Resetting first lets one Direct take many strings in a row.
        p.reset();
        p.nextSlice(bytesOf(body));
        return p.end(term);
    }
};

// An empty expected list means that the string is consumed without an event.
struct OscCase {
    std::string body;
    std::vector<std::string> expected;
};

class OscStrings : public ::testing::TestWithParam<OscCase> {};

// The capture keeps the warnings of refused rows off the real standard error; their text is not
// compared here.
TEST_P(OscStrings, Dispatch) {
    LogCapture capture;
    EXPECT_EQ(osc(GetParam().body), GetParam().expected) << GetParam().body;
}

// In the colour rows the source is printed as a number: 10 gives 2 and 19 gives 11, 110 gives 14
// and 119 gives 23. "10;?;?;?" yields three operations because each further value moves on to the
// next dynamic colour, while "19;?;?" yields one, as no colour follows the last. "110;1" still
// dispatches a command, but with an empty list. For hyperlinks the first id wins, and an id
// without a target gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Numbers, OscStrings,
    ::testing::Values(
        OscCase{"0;hello", {"window_title hello"}}, OscCase{"0;", {"window_title "}},
        OscCase{"2;a;b", {"window_title a;b"}}, OscCase{"2", {}}, OscCase{";x", {}}, OscCase{"3;x", {}},
        OscCase{"6;x", {}}, OscCase{"30;x", {}}, OscCase{"300;x", {}}, OscCase{"55;x", {}}, OscCase{"77;x", {}},
        OscCase{"552;x", {}}, OscCase{"105;x", {}}, OscCase{"1a;x", {}},
        OscCase{"7;file:///tmp", {"report_pwd file:///tmp"}}, OscCase{"22;hand", {"mouse_shape 3"}},
        OscCase{"22;hand1", {"mouse_shape 15"}}, OscCase{"22;bottom_right_corner", {"mouse_shape 26"}},
        OscCase{"22;Pointer", {}}, OscCase{"8;id=a:foo=b;x", {"start_hyperlink a x"}},
        OscCase{"8;;", {"end_hyperlink"}}, OscCase{"8;id=a;", {}},
        OscCase{"8;id=a:junk:id=b;x", {"start_hyperlink a x"}}, OscCase{"8;x", {}},
        OscCase{"52;;aGk=", {"clipboard c aGk= 1"}}, OscCase{"52;p;?", {"clipboard p ? 1"}}, OscCase{"52;pc;x", {}},
        OscCase{"52;", {}}, OscCase{"5522;a", {"kitty_clipboard a - 1"}}, OscCase{"5522;a;", {"kitty_clipboard a  1"}},
        OscCase{"72;t=q:i=7", {"kitty_drag_drop t=q:i=7 - 1"}}, OscCase{"4;1;?", {"color_operation 0 ops=1 term=1"}},
        OscCase{"5;0;red", {"color_operation 1 ops=1 term=1"}}, OscCase{"10;?;?;?", {"color_operation 2 ops=3 term=1"}},
        OscCase{"19;?;?", {"color_operation 11 ops=1 term=1"}}, OscCase{"104", {"color_operation 12 ops=1 term=1"}},
        OscCase{"110", {"color_operation 14 ops=1 term=1"}}, OscCase{"119;;", {"color_operation 23 ops=1 term=1"}},
        OscCase{"110;1", {"color_operation 14 ops=0 term=1"}}));

TEST(Osc, TerminatorFollowsTheString) {
    EXPECT_THAT(osc("4;1;?", "\x1b\\"), ElementsAre("color_operation 0 ops=1 term=0"));
    EXPECT_THAT(osc("52;c;?", "\x1b\\"), ElementsAre("clipboard c ? 0"));
}

// Both sides of the boundary: 2047 bytes of title text pass, and one more gives no event at all
// instead of a shortened title.
TEST(Osc, FixedPayloadLimit) {
    EXPECT_THAT(osc("2;" + std::string(2047, 'a')), ElementsAre("window_title " + std::string(2047, 'a')));
    EXPECT_THAT(osc("2;" + std::string(2048, 'a')), IsEmpty());
}

TEST(Osc, GrowablePayloadLimits) {
    const std::size_t max = OscParser::defaultMaxPayload;
    // n counts the "c;" as well as the text, hence n - 2 letters. It must be at least 2, or the
    // unsigned subtraction wraps around.
    auto clip = [](std::size_t n) { return "52;c;" + std::string(n - 2, 'A'); };
    // The clipboard text needs room for its zero byte; framed kitty payloads don't.
    EXPECT_EQ(osc(clip(max - 1)).size(), 1u);
    // One byte more than the accepted string before it, and refused, although a kitty payload of
    // exactly max bytes passes below.
    EXPECT_THAT(osc(clip(max)), IsEmpty());
    EXPECT_EQ(osc("5522;" + std::string(max, 'a')).size(), 1u);
    EXPECT_EQ(osc("72;" + std::string(max, 'a')).size(), 1u);
    // The framed limit is max itself, so the first refused size is max + 1.
    EXPECT_THAT(osc("5522;" + std::string(max + 1, 'a')), IsEmpty());
}

TEST(Osc, ByteAtATimeMatchesSlices) {
    // The OSC loop of the stream and the parser's per-byte path agree.
    const std::string input = "\x1b]8;id=x;http://e\x07\x1b]2;t\xc3\xa9\x1b\\\x1b]4;1;red;2;?\x07";
    // Two streams, so that neither run sees state left by the other.
    RecordingStream fast(std::pmr::new_delete_resource()), slow(std::pmr::new_delete_resource());
    fast.nextSlice(bytesOf(input));
    slow.nextBytewise(bytesOf(input));
    EXPECT_EQ(fast.handler.events, slow.handler.events);
    // Without a fixed count, two equally empty lists would pass the comparison above.
    EXPECT_EQ(fast.handler.events.size(), 4u);  // link, title, esc \, colours
}

TEST(Osc, WarningsOfTheDispatch) {
    // Must exist before the first string: its constructor clears the once-only keys, so the icon
    // warning appears even if an earlier test has already caused it.
    LogCapture capture;
    EXPECT_THAT(osc("2;\xff"), IsEmpty());
    EXPECT_THAT(osc("2;ok"), ElementsAre("window_title ok"));
    EXPECT_THAT(osc("1;icon"), IsEmpty());
    // A second icon string adds no second line, because that warning is written once.
    EXPECT_THAT(osc("1;again"), IsEmpty());
    EXPECT_THAT(osc("22;nope"), IsEmpty());
    // The unknown option is skipped with a warning, and the link still starts with its id.
    EXPECT_THAT(osc("8;id=a:foo=b;x"), ElementsAre("start_hyperlink a x"));
    // ElementsAre fixes both number and order: six strings leave four lines, since the valid title
    // and the repeated icon add none.
    EXPECT_THAT(capture.lines(), ElementsAre("warning(stream): change title request: invalid utf-8, ignoring request",
                                             "warning(stream): OSC 1 (change icon) received and ignored icon=icon",
                                             "warning(stream): unknown cursor shape: nope",
                                             "warning(osc_hyperlink): unknown hyperlink option: 'foo'"));
}

TEST(Osc, DragDropOnlyForHandlersThatTakeIt) {
    struct LiveHandler : RecordingHandler {};  // no acceptsKittyDragDrop override possible: use a bare one
    // Unlike RecordingHandler, this handler declares no acceptsKittyDragDrop, which is what the
    // test depends on.
    struct Bare {
        std::vector<std::string> events;
        void vtExecute(std::uint8_t) {}
        void vtEscDispatch(const EscCommand&) {}
        void vtCsiDispatch(const CsiCommand&) {}
        // Only the tag name is kept, so the check is about which actions arrive and not about
        // their fields.
        void vt(const StreamAction& a) { events.emplace_back(tagName(a.tag)); }
    };
    Stream<Bare> s(std::pmr::new_delete_resource());
    // The drag-and-drop string comes first, so the clipboard event after it also shows that the
    // stream carries on.
    s.nextSlice(bytesOf("\x1b]72;t=q\x07\x1b]5522;a\x07"));
    EXPECT_THAT(s.handler.events, ElementsAre("kitty_clipboard"));
}

// Without a memory resource a colour list cannot be built and is refused with a warning, while a
// short clipboard text still gets through.
TEST(Osc, NoAllocator) {
    LogCapture capture;
    OscParser p;  // no allocator
    p.nextSlice(bytesOf("4;1;red"));
    EXPECT_EQ(p.end(0x07), nullptr);
    // Clears the refused string so that the same parser can take the next one.
    p.reset();
    p.nextSlice(bytesOf("52;c;aGk="));
    const OscCommand* cmd = p.end(0x07);
    // ASSERT ends the test here on null, before the pointer is dereferenced.
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(std::get<osc::ClipboardContents>(*cmd).data, "aGk=");
    EXPECT_THAT(capture.lines(),
                ElementsAre("warning(osc): An allocator is required to process OSC 4 but none was provided."));
}

TEST(Osc, ColorOperationFields) {
    Direct d;
    using Op = ColorOperation;
    // Copies the operations out so that whole lists can be compared. The command must be non-null
    // and a colour command, as std::get throws for another alternative; an empty result therefore
    // means a command without operations, not a missing one.
    auto ops = [](const OscCommand* c) {
        std::vector<Op> out;
        std::get<osc::ColorOperationCommand>(*c).operations.forEach([&](const Op& op) { out.push_back(op); });
        return out;
    };
    const Op setRed1{Op::Tag::set, ColorTarget::palette(1), {255, 0, 0}};
    EXPECT_THAT(ops(d.run("4;1;red;2;?")), ElementsAre(setRed1, Op{Op::Tag::query, ColorTarget::palette(2), {}}));
    // An index without a colour is dropped, and the complete pair before it stays.
    EXPECT_THAT(ops(d.run("4;1;red;2")), ElementsAre(setRed1));
    // An unreadable colour ends the list: the valid "2;blue" after it is not applied either.
    EXPECT_THAT(ops(d.run("4;1;nonsense;2;blue")), IsEmpty());
    // 257 lies past the 256 palette entries (0 to 255) and selects a special colour instead.
    EXPECT_THAT(ops(d.run("4;257;?")),
                ElementsAre(Op{Op::Tag::query, ColorTarget::special(SpecialColor::underline), {}}));
    EXPECT_THAT(ops(d.run("4;300;red")), IsEmpty());
    // A sign and an underscore between digits are accepted, so "+1_0" reads as 10; the rows below
    // show that a negative index or a leading underscore is not.
    EXPECT_THAT(ops(d.run("4;+1_0;red")), ElementsAre(Op{Op::Tag::set, ColorTarget::palette(10), {255, 0, 0}}));
    EXPECT_THAT(ops(d.run("4;-0;red")), ElementsAre(Op{Op::Tag::set, ColorTarget::palette(0), {255, 0, 0}}));
    EXPECT_THAT(ops(d.run("4;-1;red")), IsEmpty());
    EXPECT_THAT(ops(d.run("4;_1;red")), IsEmpty());
    EXPECT_THAT(ops(d.run("5;5;red")), IsEmpty());
    // The position picks the colour: the first value is for 10 (foreground), the next for 11
    // (background), the third for 12 (cursor).
    EXPECT_THAT(ops(d.run("10;?;?;?")),
                ElementsAre(Op{Op::Tag::query, ColorTarget::dynamic(DynamicColor::foreground), {}},
                            Op{Op::Tag::query, ColorTarget::dynamic(DynamicColor::background), {}},
                            Op{Op::Tag::query, ColorTarget::dynamic(DynamicColor::cursor), {}}));
    EXPECT_THAT(ops(d.run("104")), ElementsAre(Op{Op::Tag::reset_palette, {}, {}}));
    // When no listed index is usable, the result is the same as for "104" alone: the whole palette
    // is reset.
    EXPECT_THAT(ops(d.run("104;999")), ElementsAre(Op{Op::Tag::reset_palette, {}, {}}));
    // A reset list skips the bad entry and goes on, unlike the set list above, which stops.
    EXPECT_THAT(ops(d.run("104;1;x;2")), ElementsAre(Op{Op::Tag::reset, ColorTarget::palette(1), {}},
                                                     Op{Op::Tag::reset, ColorTarget::palette(2), {}}));
    EXPECT_THAT(ops(d.run("110;;")),
                ElementsAre(Op{Op::Tag::reset, ColorTarget::dynamic(DynamicColor::foreground), {}}));
}

TEST(Osc, LongColorListKeepsEveryEntry) {
    // Beyond the inline entries the list grows in segments; all entries stay.
    Direct d;
    std::string body = "4";
    // Builds "4;0;#010203;1;#010203" and so on up to index 149.
    for (int i = 0; i < 150; ++i) body += ";" + std::to_string(i) + ";#010203";
    // The reference points into the parser held by d, so d must not run another string while list
    // is in use.
    const auto& list = std::get<osc::ColorOperationCommand>(*d.run(body)).operations;
    // Checked with ASSERT because the loop below indexes up to 149.
    ASSERT_EQ(list.size(), 150u);
    // Targets count up with the position, so a lost, repeated or reordered entry shows. The cast
    // loses nothing, as 149 fits in a byte.
    for (std::size_t i = 0; i < 150; ++i) EXPECT_EQ(list[i].target, ColorTarget::palette(std::uint8_t(i)));
}

TEST(Osc, EscapeCodeSafeText) {
    EXPECT_TRUE(isEscapeCodeSafeUtf8(""));
    // Length and a trailing three-byte character together cover both long plain runs and
    // multi-byte text.
    EXPECT_TRUE(isEscapeCodeSafeUtf8("plain text that is longer than sixteen bytes \xe2\x82\xac"));
    EXPECT_FALSE(isEscapeCodeSafeUtf8("bell\x07"));
    EXPECT_FALSE(isEscapeCodeSafeUtf8("del\x7f"));
    // These bytes are well-formed UTF-8 for U+0085, but that is a C1 control, so correct encoding
    // alone is not enough.
    EXPECT_FALSE(isEscapeCodeSafeUtf8("c1 \xc2\x85"));
    // The bytes would decode to U+D800, which UTF-8 does not allow.
    EXPECT_FALSE(isEscapeCodeSafeUtf8("surrogate \xed\xa0\x80"));
    // A two-byte form of "/" (0x2F), which has to be written as a single byte.
    EXPECT_FALSE(isEscapeCodeSafeUtf8("overlong \xc0\xaf"));
    // 0xE2 announces three bytes, and the text ends after two.
    EXPECT_FALSE(isEscapeCodeSafeUtf8("cut \xe2\x82"));
}

}  // namespace
}  // namespace quorrel::testing
