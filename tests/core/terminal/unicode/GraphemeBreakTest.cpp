/*
 * Checks where the terminal splits text into grapheme clusters. A helper walks a sequence pair by
 * pair through graphemeBreak and turns the answers into a string of marks, which is compared with
 * short hand-written cases and with a fixture of Unicode's own test lines. Lines where the
 * terminal differs by design are listed, and a listed line must really differ. Further tests look
 * at the state carried between pairs and at the unused entries of the lookup table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/unicode/CodepointProperties.h"

namespace quorrel {
namespace {

// Cluster boundaries the way the terminal finds them: each cluster starts in
// state `none`, the state carries across its pairs. "|" marks a boundary,
// "." none, one mark between each two code points.
std::string boundaries(const std::vector<std::uint32_t>& cps) {
    std::string out;
    // One state object lives through the whole walk, since some decisions need more than the two
    // neighbours: whether two regional indicators join depends on how many came before.
    GraphemeBreakState state = GraphemeBreakState::none;
    // Starting at 1 gives n - 1 marks for n code points, and an empty string for none or one.
    for (std::size_t i = 1; i < cps.size(); ++i) {
        const bool brk = graphemeBreak(cps[i - 1], cps[i], state);
        // The next pair starts in a new cluster, so nothing learned in the old one may reach it.
        // In U+1F1FA U+1F1F8 U+1F1FA the first pair joins, the second breaks, and a fourth
        // indicator would then pair with the third.
        if (brk) state = GraphemeBreakState::none;
        out += brk ? '|' : '.';
    }
    return out;
}

struct BreakCase {
    const char* name;
    std::vector<std::uint32_t> cps;
    const char* expected;
};

TEST(GraphemeBreak, Cases) {
    // Each expected string has one mark fewer than its code points. Two flags give ".|.": joined,
    // split, joined.
    const BreakCase cases[] = {
        {"combining acute", {'e', 0x0301}, "."},
        {"flag pair, third indicator starts anew", {0x1F1FA, 0x1F1F8, 0x1F1FA}, ".|"},
        {"two flags", {0x1F1FA, 0x1F1F8, 0x1F1E9, 0x1F1EA}, ".|."},
        {"ZWJ family", {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, "...."},
        {"ZWJ after extend", {0x2764, 0xFE0F, 0x200D, 0x1F525}, "..."},
        {"skin tone on a base", {0x1F44D, 0x1F3FD}, "."},
        {"skin tone on a letter", {'a', 0x1F3FD}, "|"},
        {"skin tone then ZWJ", {0x1F469, 0x1F3FD, 0x200D, 0x1F4BB}, "..."},
        {"Devanagari conjunct", {0x0915, 0x094D, 0x0937}, ".."},
        {"conjunct across ZWJ", {0x0915, 0x094D, 0x200D, 0x0937}, "..."},
        {"Hangul L V", {0x1100, 0x1161}, "."},
        {"Hangul L V T", {0x1100, 0x1161, 0x11A8}, ".."},
        {"Hangul LV T, then L", {0xAC00, 0x11A8, 0x1100}, ".|"},
        {"CR LF", {'\r', '\n'}, "|"},
        {"prepend joins anything", {0x0600, 'a'}, "."},
        {"spacing mark", {0x0915, 0x093E}, "."},
        {"ZWJ alone before a pictographic", {'a', 0x200D, 0x1F469}, ".|"},
        {"text then emoji", {'a', 0x1F600, 'b'}, "||"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundaries(c.cps), c.expected) << c.name;
    }
}

TEST(GraphemeBreak, JoinerJoinsPictographOnlyAfterReplay) {
    // From state `none` a joiner followed by a pictograph is a boundary, because the pair alone
    // does not show what stood before the joiner.
    GraphemeBreakState state = GraphemeBreakState::none;
    EXPECT_TRUE(graphemeBreak(0x200D, 0x1F469, state));

    // Replaying from the pictograph before the joiner gives the state that joins.
    state = GraphemeBreakState::none;
    // The pictograph before the joiner moves the state to `emoji`, and with it the same pair that
    // broke above now joins. The join uses the state up, so it is `none` again afterwards.
    EXPECT_FALSE(graphemeBreak(0x1F468, 0x200D, state));
    EXPECT_EQ(state, GraphemeBreakState::emoji);
    EXPECT_FALSE(graphemeBreak(0x200D, 0x1F469, state));
    EXPECT_EQ(state, GraphemeBreakState::none);
}

TEST(GraphemeBreak, StatesAdvance) {
    GraphemeBreakState state = GraphemeBreakState::none;
    // Two indicators complete a flag. The state records that, so the third one breaks although its
    // pair has the same classes as the first.
    EXPECT_FALSE(graphemeBreak(0x1F1FA, 0x1F1F8, state));
    EXPECT_EQ(state, GraphemeBreakState::regional_pair);
    EXPECT_TRUE(graphemeBreak(0x1F1F8, 0x1F1FA, state));
    EXPECT_EQ(state, GraphemeBreakState::none);

    state = GraphemeBreakState::none;
    // An extending mark between linker and consonant must not lose the linker: the state remembers
    // it, and the consonant still joins on the next call.
    EXPECT_FALSE(graphemeBreak(0x094D, 0x0301, state));  // linker, extend
    EXPECT_EQ(state, GraphemeBreakState::linker);
    EXPECT_FALSE(graphemeBreak(0x0301, 0x0937, state));  // extend, consonant
    EXPECT_EQ(state, GraphemeBreakState::none);
}

// Unused corners of the table (states 5-7, classes above 17) say "no boundary,
// state none", so a garbage state can never index outside meaningful entries.
TEST(GraphemeBreak, UnusedEntriesAreZero) {
    // The loops cover the whole index space of 32 * 32 * 8 = 8192 entries: five bits for each
    // class and three for the state.
    for (unsigned b = 0; b < 32; ++b) {
        for (unsigned a = 0; a < 32; ++a) {
            for (unsigned s = 0; s < 8; ++s) {
                // Skips the 18 * 18 * 5 = 1620 entries that carry meaning, which leaves 6572 that
                // must be zero.
                if (a <= 17 && b <= 17 && s <= 4) continue;
                // The state takes bits 0 to 2, `a` bits 3 to 7 and `b` bits 8 to 12. For example b
                // = 1, a = 2, s = 3 gives 256 + 16 + 3 = 275.
                ASSERT_EQ(unicode_tables::graphemeBreakTable[(b << 8) | (a << 3) | s], 0) << a << " " << b << " " << s;
            }
        }
    }
}

struct UnicodeCase {
    // Kept exactly as read, since it is the key by which the deviation list finds its lines; a
    // change in spacing would lose the match.
    std::string line;
    std::vector<std::uint32_t> cps;
    std::string expected;
};

// A file that cannot be opened yields an empty list, not an error, so the caller has to check the
// size.
std::vector<UnicodeCase> loadUnicodeCases() {
    std::vector<UnicodeCase> out;
    std::ifstream in(std::string(TOLVANE_TEST_FIXTURES) + "/unicode/GraphemeBreakTest.txt");
    std::string line;
    while (std::getline(in, line)) {
        // What remains must consist of marks and hexadecimal numbers. A word that does not start
        // like a number makes std::stoul throw.
        if (line.empty() || line[0] == '#') continue;
        UnicodeCase c{line, {}, {}};
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "÷" || w == "×") {
                // The marks between code points; the ones at either end say nothing.
                if (!c.cps.empty()) c.expected += (w == "÷") ? '|' : '.';
            } else {
                c.cps.push_back(static_cast<std::uint32_t>(std::stoul(w, nullptr, 16)));
            }
        }
        // The closing mark was added like the inner ones and comes off here. For "÷ 000D × 000A ÷"
        // the first mark is skipped because no code point was read yet, × adds ".", the last ÷
        // adds "|", and "." is left.
        if (!c.expected.empty()) c.expected.pop_back();
        out.push_back(std::move(c));
    }
    return out;
}

// Lines of Unicode's test where the terminal deliberately clusters otherwise.
// (The prefix linkers U+1CF5, U+1CF6 and U+11A3A, which never join the cluster
// before them, appear in no line of the test.)
struct Deviation {
    // Printed when a listed line unexpectedly agrees, so the failure names the rule concerned.
    const char* why;
    std::vector<std::string> lines;
};

// The list is built on the first call and lives until the program ends, so callers may keep
// pointers into it. A string must equal its fixture line byte for byte.
const std::vector<Deviation>& knownDeviations() {
    static const std::vector<Deviation> all = {
        {
            // Controls, CR and LF have no rules of their own: they cluster as `other`.
            "controls",
            {
                "÷ 000D ÷ 0308 ÷ 0020 ÷", "÷ 000D ÷ 0308 ÷ 000D ÷",
                "÷ 000D × 000A ÷",        "÷ 000D ÷ 0308 ÷ 000A ÷",
                "÷ 000D ÷ 0308 ÷ 0001 ÷", "÷ 000D ÷ 200C ÷",
                "÷ 000D ÷ 0308 × 200C ÷", "÷ 000D ÷ 0308 ÷ 1F1E6 ÷",
                "÷ 000D ÷ 0308 ÷ 0600 ÷", "÷ 000D ÷ 0A03 ÷",
                "÷ 000D ÷ 0308 × 0A03 ÷", "÷ 000D ÷ 0308 ÷ 1100 ÷",
                "÷ 000D ÷ 0308 ÷ 1160 ÷", "÷ 000D ÷ 0308 ÷ 11A8 ÷",
                "÷ 000D ÷ 0308 ÷ AC00 ÷", "÷ 000D ÷ 0308 ÷ AC01 ÷",
                "÷ 000D ÷ 0903 ÷",        "÷ 000D ÷ 0308 × 0903 ÷",
                "÷ 000D ÷ 0308 ÷ 0904 ÷", "÷ 000D ÷ 0308 ÷ 0D4E ÷",
                "÷ 000D ÷ 0308 ÷ 0915 ÷", "÷ 000D ÷ 0308 ÷ 231A ÷",
                "÷ 000D ÷ 0300 ÷",        "÷ 000D ÷ 0308 × 0300 ÷",
                "÷ 000D ÷ 0900 ÷",        "÷ 000D ÷ 0308 × 0900 ÷",
                "÷ 000D ÷ 094D ÷",        "÷ 000D ÷ 0308 × 094D ÷",
                "÷ 000D ÷ 200D ÷",        "÷ 000D ÷ 0308 × 200D ÷",
                "÷ 000D ÷ 0308 ÷ 0378 ÷", "÷ 000A ÷ 0308 ÷ 0020 ÷",
                "÷ 000A ÷ 0308 ÷ 000D ÷", "÷ 000A ÷ 0308 ÷ 000A ÷",
                "÷ 000A ÷ 0308 ÷ 0001 ÷", "÷ 000A ÷ 200C ÷",
                "÷ 000A ÷ 0308 × 200C ÷", "÷ 000A ÷ 0308 ÷ 1F1E6 ÷",
                "÷ 000A ÷ 0308 ÷ 0600 ÷", "÷ 000A ÷ 0A03 ÷",
                "÷ 000A ÷ 0308 × 0A03 ÷", "÷ 000A ÷ 0308 ÷ 1100 ÷",
                "÷ 000A ÷ 0308 ÷ 1160 ÷", "÷ 000A ÷ 0308 ÷ 11A8 ÷",
                "÷ 000A ÷ 0308 ÷ AC00 ÷", "÷ 000A ÷ 0308 ÷ AC01 ÷",
                "÷ 000A ÷ 0903 ÷",        "÷ 000A ÷ 0308 × 0903 ÷",
                "÷ 000A ÷ 0308 ÷ 0904 ÷", "÷ 000A ÷ 0308 ÷ 0D4E ÷",
                "÷ 000A ÷ 0308 ÷ 0915 ÷", "÷ 000A ÷ 0308 ÷ 231A ÷",
                "÷ 000A ÷ 0300 ÷",        "÷ 000A ÷ 0308 × 0300 ÷",
                "÷ 000A ÷ 0900 ÷",        "÷ 000A ÷ 0308 × 0900 ÷",
                "÷ 000A ÷ 094D ÷",        "÷ 000A ÷ 0308 × 094D ÷",
                "÷ 000A ÷ 200D ÷",        "÷ 000A ÷ 0308 × 200D ÷",
                "÷ 000A ÷ 0308 ÷ 0378 ÷", "÷ 0001 ÷ 0308 ÷ 0020 ÷",
                "÷ 0001 ÷ 0308 ÷ 000D ÷", "÷ 0001 ÷ 0308 ÷ 000A ÷",
                "÷ 0001 ÷ 0308 ÷ 0001 ÷", "÷ 0001 ÷ 200C ÷",
                "÷ 0001 ÷ 0308 × 200C ÷", "÷ 0001 ÷ 0308 ÷ 1F1E6 ÷",
                "÷ 0001 ÷ 0308 ÷ 0600 ÷", "÷ 0001 ÷ 0A03 ÷",
                "÷ 0001 ÷ 0308 × 0A03 ÷", "÷ 0001 ÷ 0308 ÷ 1100 ÷",
                "÷ 0001 ÷ 0308 ÷ 1160 ÷", "÷ 0001 ÷ 0308 ÷ 11A8 ÷",
                "÷ 0001 ÷ 0308 ÷ AC00 ÷", "÷ 0001 ÷ 0308 ÷ AC01 ÷",
                "÷ 0001 ÷ 0903 ÷",        "÷ 0001 ÷ 0308 × 0903 ÷",
                "÷ 0001 ÷ 0308 ÷ 0904 ÷", "÷ 0001 ÷ 0308 ÷ 0D4E ÷",
                "÷ 0001 ÷ 0308 ÷ 0915 ÷", "÷ 0001 ÷ 0308 ÷ 231A ÷",
                "÷ 0001 ÷ 0300 ÷",        "÷ 0001 ÷ 0308 × 0300 ÷",
                "÷ 0001 ÷ 0900 ÷",        "÷ 0001 ÷ 0308 × 0900 ÷",
                "÷ 0001 ÷ 094D ÷",        "÷ 0001 ÷ 0308 × 094D ÷",
                "÷ 0001 ÷ 200D ÷",        "÷ 0001 ÷ 0308 × 200D ÷",
                "÷ 0001 ÷ 0308 ÷ 0378 ÷", "÷ 0600 ÷ 000D ÷",
                "÷ 0600 ÷ 000A ÷",        "÷ 0600 ÷ 0001 ÷",
                "÷ 0D4E ÷ 000D ÷",        "÷ 0D4E ÷ 000A ÷",
                "÷ 0D4E ÷ 0001 ÷",        "÷ 000D × 000A ÷ 0061 ÷ 000A ÷ 0308 ÷",
            },
        },
        {
            // An emoji modifier joins only an emoji modifier base.
            "emoji modifier",
            {
                "÷ 0061 × 1F3FF ÷ 1F476 ÷",
                "÷ 0061 × 1F3FF ÷ 1F476 × 200D × 1F6D1 ÷",
            },
        },
        {
            // A consonant joins after a linker without a consonant before the linker.
            "linker",
            {
                "÷ 094D ÷ 0915 ÷",
                "÷ 094D × 0308 ÷ 0915 ÷",
                "÷ 0061 × 094D ÷ 0924 ÷",
                "÷ 003F × 094D ÷ 0924 ÷",
            },
        },
        {
            // Pictographs that are not emoji (U+2701) have class `other`, so a joiner
            // does not join them.
            "non-emoji pictograph",
            {
                "÷ 2701 × 200D × 2701 ÷",
            },
        },
    };
    return all;
}

TEST(GraphemeBreak, UnicodeBreakTest) {
    const auto cases = loadUnicodeCases();
    // Without this a missing or cut-off fixture would leave the loop with little or nothing to
    // compare.
    ASSERT_GT(cases.size(), 1000u);
    std::map<std::string, const char*> deviating;
    for (const auto& d : knownDeviations()) {
        // A map ignores a line listed twice, which keeps its size comparable with the set of lines
        // seen.
        for (const auto& line : d.lines) deviating.emplace(line, d.why);
    }
    std::set<std::string> seen;
    for (const auto& c : cases) {
        // Checks the parsing itself: n code points need n - 1 marks, or the comparison below would
        // mean nothing.
        ASSERT_EQ(c.expected.size() + 1, c.cps.size()) << c.line;
        const std::string got = boundaries(c.cps);
        if (const auto it = deviating.find(c.line); it != deviating.end()) {
            seen.insert(c.line);
            // A listed line must disagree. Once the terminal starts to follow Unicode there, this
            // fails and the entry has to go, so the list cannot hide stale exceptions.
            EXPECT_NE(got, c.expected) << "listed as a deviation (" << it->second << ") but agrees: " << c.line;
        } else {
            EXPECT_EQ(got, c.expected) << c.line;
        }
    }
    // The set holds only listed lines, so equal sizes mean that each one occurred. A mistyped
    // entry, or one dropped from the fixture, shows up here.
    EXPECT_EQ(seen.size(), deviating.size()) << "a listed deviation is not in the test file";
}

}  // namespace
}  // namespace quorrel
