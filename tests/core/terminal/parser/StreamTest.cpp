/*
 * Holds the stream's slice path to its byte-at-a-time path. The helper fast() passes chunks to
 * nextSlice and bytewise() passes the input to nextBytewise; both return the handler's record of
 * actions as strings, so the two lists can be compared directly. The first tests spell out the
 * expected actions, and later ones compare the paths over cuts, random bytes and sequences of
 * awkward length. A stream carries its state from chunk to chunk, and each helper call starts a
 * new one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "ParserTestSupport.h"
#include "terminal/parser/Stream.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each chunk is a separate nextSlice call on the same stream, so a character or sequence left open
// at the end of one chunk goes on in the next.
std::vector<std::string> fast(std::initializer_list<std::string_view> chunks) {
    RecordingStream s(std::pmr::new_delete_resource());
    for (auto c : chunks) s.nextSlice(bytesOf(c));
    return s.handler.events;
}

// Supplies the expected list for the comparison tests: the whole input in one nextBytewise call.
std::vector<std::string> bytewise(std::string_view input) {
    RecordingStream s(std::pmr::new_delete_resource());
    s.nextBytewise(bytesOf(input));
    return s.handler.events;
}

TEST(Stream, Utf8AcrossCallsAndErrors) {
    LogCapture capture;
    EXPECT_THAT(fast({"\xe2\x82", "\xac"}), ElementsAre("U+20AC"));
    EXPECT_THAT(fast({"\xe2\x82"
                      "A"}),
                ElementsAre("U+FFFD", "U+0041"));
    EXPECT_THAT(fast({"\xff"}), ElementsAre("U+FFFD"));
    // An ESC that interrupts a character yields the U+FFFD first and then begins its sequence. In
    // a recorded CSI the number after the brackets is the colon mask, 0 when there are no colons.
    EXPECT_THAT(fast({"\xe2\x82", "\x1b[m"}), ElementsAre("U+FFFD", "csi []0 m"));
    EXPECT_THAT(bytewise("\xe2\x82"
                         "A\xff"),
                ElementsAre("U+FFFD", "U+0041", "U+FFFD"));
    EXPECT_THAT(fast({"\x7f"}), ElementsAre("U+007F"));
}

TEST(Stream, LongAsciiIsCutIntoSlices) {
    const std::string text(10000, 'x');
    RecordingStream s(std::pmr::new_delete_resource());
    s.nextSlice(bytesOf(text));
    EXPECT_EQ(s.handler.slices, 3u);  // 4096 + 4096 + 1808
    // Slicing affects only how text is delivered: events hold one entry per character, which keeps
    // the list comparable with the bytewise one.
    EXPECT_EQ(s.handler.events.size(), 10000u);
    EXPECT_EQ(s.handler.events, bytewise(text));
}

TEST(Stream, SequencesContinueAcrossCalls) {
    EXPECT_THAT(fast({"\x1b", "[1m"}), ElementsAre("csi [1]0 m"));
    EXPECT_THAT(fast({"\x1b[1", "2m"}), ElementsAre("csi [12]0 m"));
    EXPECT_THAT(fast({"\x1b]0;ab", "c\x07"}), ElementsAre("window_title abc"));
    // The ESC already ends the APC string, so the backslash in the next call is recorded as an ESC
    // sequence of its own.
    EXPECT_THAT(fast({"\x1b_a", "b\x1b", "\\"}),
                ElementsAre("apc_start", "apc_put 61", "apc_put 62", "apc_end st", "esc \\"));
}

// C2 85 decodes to U+0085, a C1 control, which gives no action on either path. Three of them over
// two streams leave a single log line, so the report is not repeated for a new stream.
TEST(Stream, EncodedC1IsDroppedAndReportedOnce) {
    LogCapture capture;
    EXPECT_THAT(fast({"a\xc2\x85"
                      "b\xc2\x85"}),
                ElementsAre("U+0061", "U+0062"));
    EXPECT_THAT(bytewise("\xc2\x85"), IsEmpty());
    EXPECT_THAT(capture.lines(), ElementsAre("warning(stream): ignoring UTF-8-decoded C1 controls, first: 0x85"));
}

TEST(Stream, ControlsInGroundAndInsideCsi) {
    EXPECT_THAT(fast({"a\r\nb"}), ElementsAre("U+0061", "exec 0d", "exec 0a", "U+0062"));
    // In csi_param: C0 below 0x10 runs at once, 0x10-0x1F are dropped, CAN cancels quietly.
    EXPECT_THAT(fast({"\x1b[1\x08\x10"
                      "2H"}),
                ElementsAre("exec 08", "csi [12]0 H"));
    EXPECT_THAT(fast({"\x1b[1\x18"
                      "x"}),
                ElementsAre("U+0078"));
    EXPECT_THAT(bytewise("\x1b[1\x08\x10"
                         "2H"),
                ElementsAre("exec 08", "csi [12]0 H"));
    // Elsewhere the table executes CAN.
    EXPECT_THAT(fast({"\x1b(\x18"}), ElementsAre("exec 18"));
}

TEST(Stream, CsiChecksOfTheStream) {
    LogCapture capture;
    // The colons follow parameters 0 and 1, so the mask is 1 + 2 = 3. A colon in a sequence ending
    // in H makes the stream drop it, with the warning checked below.
    EXPECT_THAT(fast({"\x1b[38:5:1m\x1b[1:2H"}), ElementsAre("csi [38,5,1]3 m"));
    std::string many = "\x1b[";
    // Twenty-five numbers are more than the stream takes: the sequence gives no action and, as the
    // single log line expected below shows, no warning either.
    for (int i = 0; i < 25; ++i) many += "1;";
    EXPECT_THAT(fast({many + "m"}), IsEmpty());
    EXPECT_THAT(capture.lines(),
                ElementsAre("warning(stream): CSI colon or mixed separators only allowed for 'm' command, got: "
                            "ESC [  { 1, 2 } H"));
}

TEST(Stream, StringsThroughTheStream) {
    EXPECT_THAT(fast({"\x1bP1$qm\x1b\\"}), ElementsAre("dcs_hook $[1]q", "dcs_put 6d", "dcs_unhook", "esc \\"));
    // ESC X opens a string that is recorded with the APC actions; a raw 0x9C ends it, and the 'c'
    // after it is text again.
    EXPECT_THAT(fast({"\x1bX"
                      "ab\x9c"
                      "c"}),
                ElementsAre("apc_start", "apc_put 61", "apc_put 62", "apc_end st", "U+0063"));
    // CAN has two effects here: it ends the string as cancelled and is then executed.
    EXPECT_THAT(fast({"\x1b_a\x18"}), ElementsAre("apc_start", "apc_put 61", "apc_end cancel", "exec 18"));
    EXPECT_THAT(fast({"\x1b]2;\xc3\xa9\x1b\\"}), ElementsAre("window_title \xc3\xa9", "esc \\"));
}

// A mixed input that touches every path of the stream.
const std::string mixed =
    "plain \xe2\x82\xac text\r\n\x1b[1;31mred\x1b[0m \x1b[?25h\x1b[38:2::1:2:3m\xf0\x9f\x98\x80"
    "\x1b]0;title\x07\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\\x1bP1$qm\x1b\\\x1b_Gabc\x1b\\"
    "\x1b(0\x0e\xc2\x85\xff\xe2\x82"
    "A\x1b[12;24r\x7f\x1b"
    "7\x1b[5;;m";

TEST(Stream, SplitAtEveryByteGivesTheSameActions) {
    LogCapture capture;
    const auto whole = fast({mixed});
    EXPECT_EQ(bytewise(mixed), whole);
    // Counting up to and including the full size also covers an empty first chunk and an empty
    // second one.
    for (std::size_t cut = 0; cut <= mixed.size(); ++cut) {
        const std::string_view m(mixed);
        ASSERT_EQ(fast({m.substr(0, cut), m.substr(cut)}), whole) << "cut at " << cut;
    }
}

TEST(Stream, RandomChunksMatchTheByteAtATimePath) {
    LogCapture capture;
    std::mt19937 rng(7);
    const std::string alphabet =
        "ab;:[]?0123456789mHP_X^\\\x1b\x07\x18\x1a\n\x9b\x9c\x90\x9d\xc2\x85\xe2\x82\xac\xf0\x9f\xff";
    for (int round = 0; round < 400; ++round) {
        std::string input;
        const std::size_t n = rng() % 200;
        // Two draws in three come from the alphabet, which is rich in bytes that open, shape or
        // end sequences; the rest can be any byte value.
        for (std::size_t i = 0; i < n; ++i) input += rng() % 3 ? alphabet[rng() % alphabet.size()] : char(rng());
        RecordingStream chunked(std::pmr::new_delete_resource());
        for (std::size_t at = 0; at < input.size();) {
            // At least one byte is taken while input remains, so the loop always advances.
            const std::size_t len = std::min<std::size_t>(1 + rng() % 16, input.size() - at);
            chunked.nextSlice(bytesOf(std::string_view(input).substr(at, len)));
            at += len;
        }
        ASSERT_EQ(chunked.handler.events, bytewise(input)) << "round " << round;
    }
}

// The CSIs and text runs that the ground loop takes in one pass must give
// what the state machine gives, whether the bytes after them fill a word
// scan or the input ends first.
TEST(Stream, OnePassCsiAndTextMatchTheByteAtATimePath) {
    LogCapture capture;
    std::string many = "\x1b[";
    // Gives 23 numbers, so the forms that append to it reach 24, 25 and 26 parameters, close to
    // the count at which CsiChecksOfTheStream expects a sequence to be dropped.
    for (int i = 0; i < 23; ++i) many += "1;";
    // Besides finished sequences there are ones cut off, broken by a control or holding numbers
    // above 65535. A form that is cut off goes on into the tail: ESC [ 12 followed by "Zz" becomes
    // a CSI ending in Z and the text 'z'.
    const std::string forms[] = {"\x1b[H",
                                 "\x1b[5;12H",
                                 "\x1b[;7H",
                                 "\x1b[3;f",
                                 "\x1b[m",
                                 "\x1b[38;5;1;48;2;1;2;3m",
                                 "\x1b[38:2::1:2:3m",
                                 "\x1b[1:2H",
                                 "\x1b[:1m",
                                 "\x1b[?25h",
                                 "\x1b[>1c",
                                 "\x1b[1 q",
                                 "\x1b[1$p",
                                 "\x1b[12\x08;3H",
                                 "\x1b[1\x18x",
                                 "\x1b[1\x7fH",
                                 "\x1b[65535H",
                                 "\x1b[65536;99999H",
                                 "\x1b[1234567;12345678;123456789H",
                                 "\x1b[0000007H",
                                 many + "5H",
                                 many + "5;6H",
                                 many + "5;6;7H",
                                 "\x1b[1;2",
                                 "\x1b[12",
                                 "\x1b[",
                                 "\x1b",
                                 "ok",
                                 "[====>    ]",
                                 "sixteen bytes ok",
                                 "seventeen bytes!!",
                                 "ab\r\ncd",
                                 "ab\x7f",
                                 "ab\xc3\xa9",
                                 "ab\xe2\x82",
                                 "ab\x1b[2Jcd",
                                 "x\x1b[1;1Hy\x1b[2;2Hz",
                                 "\x1b[1;22;333;4444;55555;666666m",
                                 "\x1b[9999;09999;65535;65536;99999m",
                                 "\x1b[;;m",
                                 "\x1b[;1;m",
                                 "\x1b[1;m",
                                 "\x1b[;m",
                                 "\x1b[0;0000;00000m",
                                 "\x1b[4:3;58:2::10:20:30;38::2:1:2:3m",
                                 "\x1b[38:5:200;1:m",
                                 "\x1b[1::2;:3m",
                                 "\x1b[" + std::string(22, ';') + "m",
                                 "\x1b[" + std::string(23, ';') + "m",
                                 "\x1b[" + std::string(24, ';') + "m",
                                 "\x1b[" + std::string(25, ';') + "m",
                                 "\x1b[" + std::string(23, ':') + "1m",
                                 "\x1b[1;2?m",
                                 "\x1b[1;2 q",
                                 "\x1b[1;2\"m",
                                 "\x1b[=1;2c",
                                 "\x1b[<0;10;20M",
                                 "\x1b[38;5;1\r;2m",
                                 "\x1b[38;5;1\x1b[2m",
                                 "\x1b[38;5;\xc3\xa9m",
                                 "\x1b[38;5;1\x80m",
                                 "\x1b[1;2\x7f;3m",
                                 "\x1b[1;2\x18m",
                                 "\x1b[38;5;100;\xc3\xa9m",
                                 "\x1b[38;5;100;2\r;3m",
                                 "\x1b[38;5;100;2\x7f;3m",
                                 "\x1b[38;5;100;2 q",
                                 "\x1b[38;5;100;?m",
                                 "\x1b[38;5;100;2\x1b[m",
                                 "\x1b[38;5;100;2\x18m"};
    // Long tails of text, and of digits and separators (which must not join
    // the sequence before them), leave room for the window scan.
    const std::string longText(40, 'q');
    const std::string longParams = "12;34:56;78;90;12;34:56;78;90;12;34:56;7";
    for (const std::string& form : forms)
        for (std::string_view tail :
             {std::string_view(""), std::string_view("Zz"), std::string_view("0123456789abcdefgh"),
              std::string_view("\x1b[3Hdone and more text"), std::string_view(longText),
              std::string_view(longParams)}) {
            const std::string input = form + std::string(tail);
            ASSERT_EQ(fast({input}), bytewise(input)) << input;
        }
}

// Sequences whose final byte lies just inside or just outside the window
// read at once, with every amount of input after them.
TEST(Stream, CsiAroundTheEndOfTheScanWindowMatchesTheByteAtATimePath) {
    LogCapture capture;
    // Units of five, two, one and six characters put the separators at different places against
    // the end of the window, with wide numbers, short ones and empty ones between them.
    for (std::string_view unit : {"1234;", "5:", ";", "65535;"})
        for (std::size_t length = 26; length <= 36; ++length) {
            std::string params;
            while (params.size() < length) params += unit;
            // Trims to the exact length, which fixes the place of the final byte: behind ESC and
            // '[', a length of 30 puts the 'm' at index 32.
            params.resize(length);
            // Ends the text in a digit whatever the unit: "1234;" repeated to 30 characters would
            // end in ';', which becomes '7'.
            if (params.back() == ';' || params.back() == ':') params.back() = '7';
            // Runs from an input that ends with the sequence itself to one with 40 bytes behind
            // it.
            for (std::size_t after = 0; after <= 40; ++after) {
                const std::string input = "\x1b[" + params + "m" + std::string(after, 'x');
                ASSERT_EQ(fast({input}), bytewise(input)) << input;
            }
        }
}

// SGR-heavy output of varied forms, split in two at every byte and read
// whole, against the byte-at-a-time path.
TEST(Stream, SgrHeavyOutputMatchesTheByteAtATimePathWhereverItIsCut) {
    LogCapture capture;
    std::mt19937 rng(3);
    // 70000 does not fit in 16 bits, and the repeated ';' entries make separators frequent, also
    // several in a row.
    const std::string pieces[] = {"1", "22", "255", "4095", "65535", "70000", ";",
                                  ";", ";",  ":",   ";",    ";",     "38;5;", "48;2;"};
    // Repeating 'm' makes SGR the common case. DEL is not a CSI final byte, so drawing it puts a
    // stray byte where the end of the sequence is due.
    const std::string finals = "mmmmmHJq\x7f";
    std::string output;
    for (int i = 0; i < 24; ++i) {
        output += "\x1b[";
        for (std::size_t k = rng() % 14; k > 0; --k) output += pieces[rng() % std::size(pieces)];
        output += finals[rng() % finals.size()];
        output += char('A' + rng() % 26);
    }
    // The text at the end gives the last sequence input behind it too.
    const std::string whole = output + std::string(40, 'z');
    // Worked out once and used for every cut below, since where the input is split must not change
    // the actions.
    const auto expected = bytewise(whole);
    ASSERT_EQ(fast({whole}), expected);
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string_view w(whole);
        ASSERT_EQ(fast({w.substr(0, cut), w.substr(cut)}), expected) << "cut at " << cut;
    }
}

// One byte of every value between two sequences, as in output that changes
// its style at every cell.
TEST(Stream, OneByteBetweenTwoSequencesMatchesTheByteAtATimePath) {
    LogCapture capture;
    for (unsigned b = 0; b < 256; ++b)
        for (std::string_view tail :
             {std::string_view(""), std::string_view("\x1b[2m"), std::string_view("\x1b[2mz")}) {
            // Building the string from a count and a char keeps the NUL of b = 0, which would end
            // a C string.
            const std::string input = "\x1b[1m" + std::string(1, char(b)) + std::string(tail);
            ASSERT_EQ(fast({input}), bytewise(input)) << b;
        }
}

// Output fed until the first action of each call, then the bytes left over
// in the next call: the actions of one pass, each call ending right after
// its first action. A call may end at the end of an APC string before the
// control that ended it, which the next call takes.
std::vector<std::string> pausingAfterEachAction(std::string_view input, bool bytewisePath) {
    RecordingStream s(std::pmr::new_delete_resource());
    std::size_t at = 0;
    while (at < input.size()) {
        // Taken anew for each call, so acted() turns true at the first action which that call
        // records.
        const std::size_t before = s.handler.events.size();
        auto acted = [&] { return s.handler.events.size() > before; };
        const auto rest = bytesOf(input.substr(at));
        // Both variants return how many bytes they took; what is left is offered again in the next
        // round.
        const std::size_t taken = bytewisePath ? s.nextBytewiseUntil(rest, acted) : s.nextSliceUntil(rest, acted);
        // Taking no bytes is allowed only together with an action, as when an APC string ends and
        // its control is left for the next call.
        EXPECT_TRUE(taken > 0 || acted()) << "nothing taken or done at " << at;
        // The expectation above does not stop the test, so this break keeps a stream that makes no
        // progress from looping for ever.
        if (taken == 0 && !acted()) break;
        // Stopping short of the end of input likewise needs an action as its reason.
        EXPECT_TRUE(at + taken == input.size() || acted()) << "stopped without an action at " << at + taken;
        at += taken;
    }
    return s.handler.events;
}

TEST(Stream, PausingAfterAnyActionAndGoingOnGivesTheActionsOfOnePass) {
    LogCapture capture;
    const std::string inputs[] = {
        mixed,
        // Controls among decoded text, after multi-byte and broken characters.
        "ab\r\n\xe2\x82\xac\n\xc3\xa9\x07\xe2\x82\n\xff\r\xf0\x9f\x98\x80\x08x\x1b[1mq\n",
        // Runs longer than a slice, controls past its end.
        std::string(5000, 'a') + "\n\n" + std::string(4094, 'b') + "\r\n\xe2\x82\xac\n",
        std::string(3000, '\n') +
            "\x1b#8\x1b[5b\x1b"
            "M\x1b[L\x1b[2J",
        // APC strings ended by controls that act on their own, and by ones that begin sequences.
        "\x1b_Ga\x9a\x1b_b\x18x\x1b_c\x85\x1b_d\x1a\x1b_e\x9b"
        "5n\x1b_f\x9a",
    };
    for (const std::string& input : inputs) {
        // One uninterrupted run gives the list that both pausing paths must reproduce.
        const auto whole = fast({input});
        EXPECT_EQ(pausingAfterEachAction(input, false), whole);
        EXPECT_EQ(pausingAfterEachAction(input, true), whole);
    }
    std::mt19937 rng(11);
    const std::string alphabet = "ab;[?09mP_\\\x1b\x07\n\r\x9c\xc2\x85\xe2\x82\xac\xf0\x9f\xff";
    for (int round = 0; round < 200; ++round) {
        std::string input;
        for (std::size_t i = 0, n = rng() % 120; i < n; ++i) input += alphabet[rng() % alphabet.size()];
        // The random rounds pause on the slice path only, and each is compared with a single
        // uninterrupted call.
        ASSERT_EQ(pausingAfterEachAction(input, false), fast({input})) << "round " << round;
    }
}

TEST(Stream, PendingTrackerKeepsTheIncompleteSequence) {
    RecordingStream s(std::pmr::new_delete_resource());
    // With a limit of 8, the unfinished sequence grows from 3 bytes to 5 and would reach 9 with
    // "3456"; at that point overflow is set and the bytes kept so far are dropped.
    s.pending.emplace(std::pmr::new_delete_resource(), 8);
    // The letters are finished characters and leave nothing pending, so the record begins at the
    // ESC.
    s.nextSlice(bytesOf("ab\x1b[1"));
    EXPECT_EQ(bytesText(s.pending->bytes), "\x1b[1");
    s.nextSlice(bytesOf("2;"));
    EXPECT_EQ(bytesText(s.pending->bytes), "\x1b[12;");
    s.nextSlice(bytesOf("3456"));
    EXPECT_TRUE(s.pending->overflow);
    EXPECT_TRUE(s.pending->bytes.empty());
    // The 'm' closes the sequence that overflowed, and tracking starts again: E2 opens a new
    // unfinished character and overflow is cleared.
    s.nextSlice(bytesOf("m\xe2"));
    EXPECT_EQ(bytesText(s.pending->bytes), "\xe2");
    EXPECT_FALSE(s.pending->overflow);
    // These two bytes complete U+20AC, so nothing stays pending.
    s.nextSlice(bytesOf("\x82\xac"));
    EXPECT_TRUE(s.pending->bytes.empty());
}

}  // namespace
}  // namespace quorrel::testing
