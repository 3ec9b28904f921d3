/*
 * Asks a shared grid which face should draw a codepoint and checks the answer by family name and
 * style. The cases cover built-in sprites, the user's codepoint map, presentation, disabled
 * styles, fallback to other fonts and codepoints that no font has. The fixture owns the grid set
 * and builds grids from it, so each test starts without remembered lookups. The last test checks
 * UTF-8 encoding alone.
 */
#include <gtest/gtest.h>

#include "core/font/FontTestSupport.h"
#include "font/CodepointResolver.h"
#include "font/SharedGridSet.h"
#include "support/core/LogCapture.h"

namespace quorrel::font {
namespace {

class Resolver : public ::testing::Test {
protected:
    // Declared before the set because members are built in order and the set's constructor reads
    // fonts.builtin.
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    SharedGridSet set{fonts.builtin};

    // The result refers to a grid obtained from the fixture's set, so it must not be kept beyond
    // the test.
    SharedGrid& grid(const FontDerivedConfig& c = {}) {
        auto ref = set.ref(c, {12, 96, 96});
        EXPECT_TRUE(ref);
        return *ref->grid;
    }
    static std::string familyOf(SharedGrid& g, std::optional<FontIndex> i) {
        // A sprite index is special and has no face to ask for a name, so it gives the same empty
        // string as no index at all.
        if (!i || i->special()) return "";
        const Face* f = g.face(*i);
        return f ? f->name() : "";
    }
};

TEST_F(Resolver, SpritesWinInEveryStyle) {
    SharedGrid& g = grid();
    for (FontStyle s : fontStyles) EXPECT_EQ(*g.getIndex(0x2500, s, std::nullopt), FontIndex::sprite());
}

TEST_F(Resolver, FallbackFindsTheOnlyFontThatCoversACodepoint) {
    SharedGrid& g = grid();
    struct Case {
        std::uint32_t codepoint;
        std::string family;
    };
    for (const Case& c : {Case{0x4E2D, "WenQuanYi Micro Hei"}, Case{0x2B1F, "DejaVu Sans"}}) {
        auto idx = g.getIndex(c.codepoint, FontStyle::regular, std::nullopt);
        // The result has two layers: the outer one says whether the lookup worked, the inner one
        // whether a font was found. Both must hold before the index is read.
        ASSERT_TRUE(idx && *idx) << std::hex << c.codepoint;
        // rfind with position 0 is a prefix test, which allows a face name that goes on after the
        // family.
        EXPECT_EQ(familyOf(g, *idx).rfind(c.family, 0), 0u) << familyOf(g, *idx);
        EXPECT_EQ((*idx)->style(), FontStyle::regular);
        // A bold request found only through fallback comes back in the regular style.
        auto bold = g.getIndex(c.codepoint, FontStyle::bold, std::nullopt);
        ASSERT_TRUE(bold && *bold);
        EXPECT_EQ((*bold)->style(), FontStyle::regular);
    }
}

TEST_F(Resolver, PresentationChoosesBetweenColourAndText) {
    SharedGrid& g = grid();
    auto emoji = g.getIndex(0x1F600, FontStyle::regular, std::nullopt);
    ASSERT_TRUE(emoji && *emoji);
    EXPECT_EQ(familyOf(g, *emoji), "Noto Color Emoji");
    // U+2764 defaults to text: the emoji font alone would not do, DejaVu Sans Mono has a text glyph.
    auto heart = g.getIndex(0x2764, FontStyle::regular, std::nullopt);
    ASSERT_TRUE(heart && *heart);
    EXPECT_EQ(familyOf(g, *heart), "DejaVu Sans Mono");
    // An explicit presentation overrides the default of the codepoint, so the same heart now comes
    // from the colour font.
    auto colourHeart = g.getIndex(0x2764, FontStyle::regular, Presentation::emoji);
    ASSERT_TRUE(colourHeart && *colourHeart);
    EXPECT_EQ(familyOf(g, *colourHeart), "Noto Color Emoji");
    // Text asked for a codepoint only a colour font has: any face that has it.
    auto star = g.getIndex(0x2B50, FontStyle::regular, Presentation::text);
    ASSERT_TRUE(star && *star);
    EXPECT_EQ(familyOf(g, *star), "Noto Color Emoji");
}

TEST_F(Resolver, CodepointMapOverridesSpritesAndLaterEntriesWin) {
    FontDerivedConfig c;
    // Both ranges contain 0x2500 and include their last codepoint. Without a map this codepoint
    // gives a sprite, so a named family also shows that the map is consulted first.
    c.codepointMap = {{0x2500, 0x2500, OwnedDescriptor{"WenQuanYi Micro Hei"}},
                      {0x2500, 0x2501, OwnedDescriptor{"DejaVu Sans"}}};
    SharedGrid& g = grid(c);
    auto idx = g.getIndex(0x2500, FontStyle::regular, std::nullopt);
    ASSERT_TRUE(idx && *idx);
    EXPECT_EQ(familyOf(g, *idx), "DejaVu Sans");
}

TEST_F(Resolver, MissingMappedFamilyIsLookedUpOnce) {
    // Created before the grid, so that warnings from the first lookup onwards are captured.
    testsupport::LogCapture logs(log::destStderr);
    FontDerivedConfig c;
    c.codepointMap = {{0x41, 0x5A, OwnedDescriptor{"No Such Family"}}};
    SharedGrid& g = grid(c);
    // The missing family does not leave the letters without a font: both still resolve, the second
    // without another warning although it lies in the same mapped range.
    EXPECT_TRUE(*g.getIndex('A', FontStyle::regular, std::nullopt));
    EXPECT_TRUE(*g.getIndex('B', FontStyle::regular, std::nullopt));
    std::size_t warnings = 0;
    // Each comparison adds 0 or 1, so this counts the lines that contain the message.
    for (const auto& line : logs.stderrLines())
        warnings += line.find("font lookup for codepoint map failed codepoint=") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(Resolver, DisabledStyleResolvesAsRegular) {
    FontDerivedConfig c;
    // Entry 1 is the bold style, as the request below shows.
    c.style[1].kind = FontDerivedConfig::StyleSetting::Kind::false_;
    SharedGrid& g = grid(c);
    auto idx = g.getIndex('A', FontStyle::bold, std::nullopt);
    ASSERT_TRUE(idx && *idx);
    EXPECT_EQ((*idx)->style(), FontStyle::regular);
}

TEST_F(Resolver, UncoveredCodepointsStayCheapAndBounded) {
    SharedGrid& g = grid();
    // Taken before the searches, so the later comparison shows that 6000 failed lookups added no
    // face to the collection.
    const std::size_t before = g.resolver().collection().count(FontStyle::regular);
    // Unassigned codepoints across many blocks: each block searches a few times, then stops.
    for (std::uint32_t cp = 0xE0080; cp < 0xE0080 + 6000; ++cp)
        EXPECT_FALSE(*g.getIndex(cp, FontStyle::regular, std::nullopt));
    EXPECT_EQ(g.resolver().collection().count(FontStyle::regular), before);
    EXPECT_FALSE(*g.getIndex(0xE0080, FontStyle::regular, std::nullopt)) << "still none once remembered";
}

// Surrogates such as 0xD800 and values above 0x10FFFF have no UTF-8 form and become U+FFFD, three
// bytes long. The buffer gets no terminator here, so strings are built from it with the returned
// length.
TEST(CodepointToUtf8, ReplacesWhatUtf8CannotHold) {
    char out[4];
    ASSERT_EQ(codepointToUtf8(0xD800, out), 3u);
    EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
    ASSERT_EQ(codepointToUtf8(0x110000, out), 3u);
    EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
    ASSERT_EQ(codepointToUtf8(0x1F600, out), 4u);
    EXPECT_EQ(std::string(out, 4), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quorrel::font
