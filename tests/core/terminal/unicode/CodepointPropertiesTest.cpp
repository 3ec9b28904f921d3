/*
 * Checks the lookup that maps a code point to its cell width, grapheme class, neutrality and emoji
 * variation base flag. Hand-picked samples come first, among them controls, surrogates, fillers
 * and the last code point. Values past U+10FFFF follow, and last a sweep over 0 to 0x10FFFF holds
 * each packed word to the same rules. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/unicode/CodepointProperties.h"

namespace quorrel {
namespace {

using GC = GraphemeClass;

struct WidthCase {
    std::uint32_t cp;
    unsigned width;
};

TEST(CodepointProperties, Widths) {
    const WidthCase cases[] = {
        {0x0041, 1},  {0x0301, 0},  {0x00AD, 1},   {0x1100, 2},  {0x115F, 0},  {0x1160, 0},   {0x200B, 0},
        {0x200D, 0},  {0x2E3A, 2},  {0x2E3B, 2},   {0x3000, 2},  {0x1F1E6, 2}, {0x1F1FF, 2},  {0x1F600, 2},
        {0xFE0F, 0},  {0xE000, 1},  {0x10EEEE, 1}, {0x0000, 0},  {0x001B, 0},  {0x007F, 0},   {0x0085, 0},
        {0xD800, 0},  {0xDFFF, 0},  {0x2028, 0},   {0x2029, 0},  {0x0600, 1},  {0x06DD, 1},   {0x110BD, 1},
        {0xFFF9, 1},  {0x13430, 1}, {0x13440, 0},  {0x061C, 0},  {0x3164, 0},  {0xFFA0, 0},   {0x11A8, 0},
        {0xD7B0, 0},  {0x2065, 0},  {0xE0001, 0},  {0xE0FFF, 0}, {0x00E9, 1},  {0x4E00, 2},   {0xFF21, 2},
        {0x20000, 2}, {0x00A1, 1},  {0x1F3FB, 2},  {0x302A, 0},  {0xAC00, 2},  {0x10FFFF, 1}, {0x3FFFD, 2},
    };
    // EXPECT rather than ASSERT lets one run list each wrong entry, and std::hex prints the code
    // point in the form the table uses.
    for (const auto& c : cases) {
        EXPECT_EQ(CodepointProperties::get(c.cp).width(), c.width) << std::hex << "U+" << c.cp;
    }
}

struct ClassCase {
    std::uint32_t cp;
    GraphemeClass cls;
};

TEST(CodepointProperties, GraphemeClasses) {
    const ClassCase cases[] = {
        {0x0041, GC::other},
        {0x000D, GC::other},
        {0x000A, GC::other},
        {0x0600, GC::prepend},
        {0x11A3A, GC::prefix_linker},
        {0x1CF5, GC::prefix_linker},
        {0x1CF6, GC::prefix_linker},
        {0x1F1E6, GC::regional_indicator},
        {0x0903, GC::spacing_mark},
        {0x1100, GC::l},
        {0x1161, GC::v},
        {0x11A8, GC::t},
        {0xAC00, GC::lv},
        {0xAC01, GC::lvt},
        {0x200D, GC::zwj},
        {0x200C, GC::zwnj},
        {0x2764, GC::extended_pictographic},
        {0x1F600, GC::extended_pictographic},
        {0x1FC00, GC::extended_pictographic},  // unassigned but pictographic
        {0x261D, GC::emoji_modifier_base},
        {0x1F44D, GC::emoji_modifier_base},
        {0x1F3FB, GC::emoji_modifier},
        {0x1F3FF, GC::emoji_modifier},
        {0x0301, GC::extend},
        {0xFE0F, GC::extend},
        {0x094D, GC::linker},
        {0x0915, GC::consonant},
        {0x0023, GC::other},
        {0x0030, GC::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodepointProperties::get(c.cp).grapheme_class(), c.cls) << std::hex << "U+" << c.cp;
    }
}

// Neutral does not mean zero width: U+1F3FB takes two cells and U+0600 one, yet both are neutral,
// as is the zero-width U+0301.
TEST(CodepointProperties, NeutralAndVariationBases) {
    const auto modifier = CodepointProperties::get(0x1F3FB);
    EXPECT_EQ(modifier.width(), 2u);
    EXPECT_TRUE(modifier.width_neutral());

    EXPECT_TRUE(CodepointProperties::get(0x0301).width_neutral());
    EXPECT_TRUE(CodepointProperties::get(0x0600).width_neutral());  // prepend, though width 1
    EXPECT_FALSE(CodepointProperties::get(0x0041).width_neutral());
    EXPECT_FALSE(CodepointProperties::get(0x1F600).width_neutral());

    const auto heart = CodepointProperties::get(0x2764);
    EXPECT_TRUE(heart.emoji_vs_base());
    EXPECT_EQ(heart.grapheme_class(), GC::extended_pictographic);
    // The characters #, * and three of the digits are variation bases but keep class `other`, so
    // the base flag cannot be derived from the class.
    for (std::uint32_t cp : {0x23u, 0x2Au, 0x30u, 0x35u, 0x39u}) {
        const auto p = CodepointProperties::get(cp);
        EXPECT_TRUE(p.emoji_vs_base()) << cp;
        EXPECT_EQ(p.grapheme_class(), GC::other) << cp;
    }
    EXPECT_TRUE(CodepointProperties::get(0x231A).emoji_vs_base());
    EXPECT_FALSE(CodepointProperties::get(0x1F600).emoji_vs_base());
    EXPECT_FALSE(CodepointProperties::get(0x0041).emoji_vs_base());
}

TEST(CodepointProperties, BeyondUnicodeReadsNarrowNeutralOther) {
    // 0x110000 is the first value past Unicode and 0x1FFFFF the largest that fits in 21 bits.
    for (std::uint32_t cp : {0x110000u, 0x1ABCDEu, 0x1FFFFFu}) {
        const auto p = CodepointProperties::get(cp);
        EXPECT_EQ(p.width(), 1u) << cp;
        EXPECT_TRUE(p.width_neutral()) << cp;
        EXPECT_EQ(p.grapheme_class(), GC::other) << cp;
        EXPECT_FALSE(p.emoji_vs_base()) << cp;
    }
    // Wider values stay inside the tables.
    EXPECT_EQ(CodepointProperties::get(0xFFFFFFFFu), CodepointProperties::get(0x1FFFFFu));
}

// Every word of the table is well formed, whatever the data said.
TEST(CodepointProperties, EveryWordIsWellFormed) {
    unsigned vsBases = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto p = CodepointProperties::get(cp);
        // Bits 9 to 15 must be clear. ASSERT ends the sweep at the first bad word; EXPECT could
        // report over a million failures.
        ASSERT_EQ(p.word & 0xFE00u, 0u) << std::hex << cp;
        ASSERT_LE(p.width(), 2u) << std::hex << cp;
        // Class numbers run from 0 to 17, the same bound the break table's test uses for its
        // meaningful entries.
        ASSERT_LE(static_cast<unsigned>(p.grapheme_class()), 17u) << std::hex << cp;
        // Neutrality is worked out again from width and class, so the stored flag cannot drift
        // from them: U+0600 has width 1 but is neutral through its class.
        const bool neutral =
            p.width() == 0 || p.grapheme_class() == GC::prepend || p.grapheme_class() == GC::emoji_modifier;
        ASSERT_EQ(p.width_neutral(), neutral) << std::hex << cp;
        vsBases += p.emoji_vs_base();
    }
    // The total over the whole range catches a base gained or lost anywhere, which the few samples
    // above would miss; new character data may change it.
    EXPECT_EQ(vsBases, 371u);
}

}  // namespace
}  // namespace quorrel
