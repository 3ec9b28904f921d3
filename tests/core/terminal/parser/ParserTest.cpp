/*
 * Runs the escape-sequence parser without a stream and compares its actions, written as text, with
 * expected lists. The parse helpers feed one byte at a time and turn each action into a string at
 * once; a parameterised table covers the sequences, and separate tests cover warnings and the
 * transition table. Events use the texts of the shared support header where both have them, but an
 * OSC command appears only as its index in the variant, since its fields are tested elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "terminal/parser/Parser.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds bytes to a Parser on its own and records its actions.
std::vector<std::string> parse(Parser& p, std::string_view input) {
    std::vector<std::string> out;
    for (char ch : input) {
        // One byte can give several actions, and their order matters: CAN inside an OSC string
        // first ends the string ("osc 1") and then executes ("exec 18").
        for (const auto& a : p.next(std::uint8_t(ch))) {
            // Unused slots of the result are empty optionals.
            if (!a) continue;
            using T = ParserAction::Tag;
            switch (a->tag) {
            case T::print: out.push_back(cpText(a->value)); break;
            case T::execute: out.push_back(cat("exec ", hex(a->value))); break;
            case T::csi_dispatch:
                // The separators print as one hex digit with a bit for each colon: "38:2:1:2:3"
                // has four, so bits 0 to 3 are set and the text shows f. Semicolons leave their
                // bits at 0.
                out.push_back(cat("csi ", bytesText(a->csi.intermediates), "[", joinParams(a->csi.params), "]",
                                  hex(a->csi.separators, 1), " ", char(a->csi.final)));
                break;
            case T::esc_dispatch:
                out.push_back(cat("esc ", bytesText(a->esc.intermediates), char(a->esc.final)));
                break;
            case T::osc_dispatch: out.push_back(cat("osc ", a->osc->index())); break;
            case T::dcs_hook:
                out.push_back(cat("dcs_hook ", bytesText(a->dcs.intermediates), "[", joinParams(a->dcs.params), "]",
                                  char(a->dcs.final)));
                break;
            case T::dcs_put: out.push_back(cat("dcs_put ", hex(a->value))); break;
            case T::dcs_unhook: out.push_back("dcs_unhook"); break;
            case T::apc_start: out.push_back("apc_start"); break;
            case T::apc_put: out.push_back(cat("apc_put ", hex(a->value))); break;
            case T::apc_end: out.push_back("apc_end"); break;
            }
        }
    }
    return out;
}

// A new parser for each call, so that a sequence left open by one input cannot reach the next.
std::vector<std::string> parse(std::string_view input) {
    std::pmr::memory_resource* alloc = std::pmr::new_delete_resource();
    Parser p(alloc);
    return parse(p, input);
}

struct Case {
    // Becomes part of the test name, so names must still differ after spaces and punctuation have
    // turned into underscores.
    const char* name;
    // Literals convert as C strings, so a row written as a plain literal would be cut at a zero
    // byte.
    std::string input;
    std::vector<std::string> expected;
};

class ParserSequences : public ::testing::TestWithParam<Case> {};

TEST_P(ParserSequences, YieldsActions) {
    LogCapture capture;
    EXPECT_EQ(parse(GetParam().input), GetParam().expected) << GetParam().name;
}

// params(3) gives "1;2;3"; numbering the values makes a lost or shifted parameter visible.
std::string params(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ";" : "") + std::to_string(i + 1);
    return s;
}

// The same numbers joined by commas, as joinParams prints them.
std::string listOf(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(i + 1);
    return s;
}

// The limit is 24 parameters: 24 pass, while a 25th or even a separator after the 24th drops the
// sequence. A trailing separator adds no parameter ("1;" gives [1]), but a leading or doubled one
// adds 0. A newline inside CSI executes at once without splitting the number, so 1 and 2 around it
// join to 12. Literals are split where the next letter or digit would be taken into the hex escape
// before it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserSequences,
    ::testing::Values(
        Case{"colon sgr", "\x1b[38:2:1:2:3m", {"csi [38,2,1,2,3]f m"}},
        Case{"trailing separator", "\x1b[1;m", {"csi [1]0 m"}}, Case{"leading separator", "\x1b[;5H", {"csi [0,5]0 H"}},
        Case{"empty between", "\x1b[1;;3H", {"csi [1,0,3]0 H"}}, Case{"saturates", "\x1b[99999m", {"csi [65535]0 m"}},
        Case{"24 params delivered", "\x1b[" + params(24) + "m", {"csi [" + listOf(24) + "]0 m"}},
        Case{"25 params dropped", "\x1b[" + params(25) + "m", {}},
        Case{"24 and separator dropped", "\x1b[" + params(24) + ";m", {}},
        Case{"private mark", "\x1b[?1000h", {"csi ?[1000]0 h"}},
        Case{"abandoned by ESC", "\x1b[1\x1b[2m", {"csi [2]0 m"}},
        Case{"colon directly after CSI ignored", "\x1b[:1m", {}},
        Case{"C0 inside CSI executes first", "\x1b[1\n2H", {"exec 0a", "csi [12]0 H"}},
        Case{"high byte skipped in CSI", "\x1b[1\xc4\xa0m", {"csi [1]0 m"}},
        Case{"C1 byte aborts CSI", "\x1b[1\xc4\x80m", {"exec 80", "U+006D"}},
        Case{"esc intermediates", "\x1b(B", {"esc (B"}}, Case{"DEL printed in ground", "\x7f", {"U+007F"}},
        Case{"osc BEL", "\x1b]0;title\x07", {"osc 1"}}, Case{"osc ST", "\x1b]0;title\x1b\\", {"osc 1", "esc \\"}},
        Case{"osc CAN", "\x1b]0;x\x18", {"osc 1", "exec 18"}},
        Case{"0x9C is OSC payload",
             "\x1b]0;a\x9c"
             "b\x07",
             {"osc 1"}},
        Case{"dcs", "\x1bP1$qm\x1b\\", {"dcs_hook $[1]q", "dcs_put 6d", "dcs_unhook", "esc \\"}},
        Case{"dcs keeps C1",
             "\x1bPq\x9c\x85\x1b\\",
             {"dcs_hook []q", "dcs_put 9c", "dcs_put 85", "dcs_unhook", "esc \\"}},
        Case{"dcs colon ignored", "\x1bP1:2qab\x1b\\", {"esc \\"}},
        Case{"dcs 24 params no hook", "\x1bP" + params(24) + ";qa\x1b\\", {"dcs_put 61", "dcs_unhook", "esc \\"}},
        Case{"apc",
             "\x1bX"
             "abc\x1b\\",
             {"apc_start", "apc_put 61", "apc_put 62", "apc_put 63", "apc_end", "esc \\"}},
        Case{"apc ended by 0x9C", "\x1b_a\x9c", {"apc_start", "apc_put 61", "apc_end"}},
        Case{"apc drops high bytes",
             "\x1b^a\xa0\xff\x9e\x9f\x98"
             "b\x9c",
             {"apc_start", "apc_put 61", "apc_put 62", "apc_end"}},
        Case{"apc ended by C1 execute", "\x1b_a\x85", {"apc_start", "apc_put 61", "apc_end", "exec 85"}},
        Case{"C1 CSI introducer",
             "\x9b"
             "5A",
             {"csi [5]0 A"}}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or punctuation in test names, so "osc BEL" is
        // registered as "osc_BEL".
        std::string n = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// The same parameters are delivered with final m in the table above; with H the whole sequence is
// dropped, and the log line lists what was collected.
TEST(Parser, ColonWithOtherFinalIsDroppedWithWarning) {
    LogCapture capture;
    EXPECT_THAT(parse("\x1b[38:2:1:2:3H"), IsEmpty());
    EXPECT_THAT(capture.lines(),
                ElementsAre("warning(parser): CSI colon or mixed separators only allowed for 'm' command, got: "
                            "ESC [  { 38, 2, 1, 2, 3 } H"));
}

// Five "(" arrive and four are kept. The surplus one costs a warning but not the sequence, which
// is still dispatched with its final B.
TEST(Parser, FifthIntermediateDroppedWithOneWarning) {
    LogCapture capture;
    EXPECT_THAT(parse("\x1b(((((B"), ElementsAre("esc ((((B"));
    EXPECT_THAT(capture.lines(), ElementsAre("warning(parser): invalid intermediates count"));
}

TEST(Parser, CsiIntroducerInsideCsiStartsAfresh) {
    // 0x9B in csi_param re-enters csi_entry, which clears what was collected.
    EXPECT_THAT(parse("\x1b[?5\x9b"
                      "1h"),
                ElementsAre("csi [1]0 h"));
}

TEST(Parser, TableIsCompleteAndStable) {
    // Every entry names a real state and action; the anywhere rules hold.
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned s = 0; s < parserStateCount; ++s) {
            // Entries are grouped by byte, with one for each state, so byte b starts at b *
            // parserStateCount.
            const auto t = parserTable[b * parserStateCount + s];
            // ASSERT stops at the first bad entry, so a damaged table does not flood the output
            // with thousands of failures.
            ASSERT_LT(t.state, parserStateCount);
            ASSERT_LE(t.action, 10);
            // ESC leads to the escape state from all states; this is what lets a new sequence
            // abandon an unfinished one.
            if (b == 0x1B) {
                EXPECT_EQ(t.state, unsigned(ParserState::escape));
            }
        }
}

}  // namespace
}  // namespace quorrel::testing
