/*
 * Tests how installed fonts are ranked and found. The score tests compare made-up candidates
 * without touching any font, while the fixture runs real searches over the private test fonts and
 * collects the results in ranked order. A search returns deferred faces, which know their family,
 * style and colour before they are loaded.
 */
#include <gtest/gtest.h>

#include "core/font/FontTestSupport.h"
#include "font/FontCollection.h"
#include "font/FontDiscovery.h"

namespace quorrel::font {
namespace {

TEST(FontDiscoveryScore, RanksAsTheFieldsSay) {
    FontDescriptor bold;
    bold.bold = true;
    // The glyph counts are equal, so only the style can separate the two faces.
    const CandidateTraits boldFace{false, false, "Bold", true, false, 100};
    const CandidateTraits regularFace{false, false, "Regular", false, false, 100};
    EXPECT_GT(FontDiscovery::score(bold, boldFace), FontDiscovery::score(bold, regularFace));

    // "Regular" equals the first expected name but does not contain the lower-case "regular".
    const std::uint32_t plain = FontDiscovery::score({}, regularFace);
    EXPECT_TRUE(plain & (1u << 26));
    // This field is 248 and sits above the 16 bits of the glyph count, so more glyphs cannot
    // outweigh it.
    EXPECT_EQ((plain >> 16) & 0xFF, 255u - 7);

    CandidateTraits mono = regularFace, proportional = regularFace;
    mono.monospace = true;
    proportional.glyphCount = 60000;
    // Being monospace beats 60000 glyphs against 100.
    EXPECT_GT(FontDiscovery::score({}, mono), FontDiscovery::score({}, proportional));

    CandidateTraits huge = regularFace;
    huge.glyphCount = 70000;
    // The count is capped at 65535. Otherwise 70000 would spill into bit 16 and leave only 70000 -
    // 65536 = 4464 here.
    EXPECT_EQ(FontDiscovery::score({}, huge) & 0xFFFF, 65535u);

    FontDescriptor withCodepoint;
    withCodepoint.codepoint = 0x4E2D;
    CandidateTraits covers = regularFace, best = mono;
    covers.hasCodepoint = true;
    best.glyphCount = 65535;
    // Covering the requested codepoint outranks a monospace face with the highest possible glyph
    // count.
    EXPECT_GT(FontDiscovery::score(withCodepoint, covers), FontDiscovery::score(withCodepoint, best));
}

class Discovery : public ::testing::Test {
protected:
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();  // before the discovery reads it
    FontDiscovery discovery;

    // Reads the iterator to its end and keeps its order, so front() is the best match.
    std::vector<DeferredFace> all(const FontDescriptor& d) {
        auto it = discovery.discover(d);
        EXPECT_TRUE(it);
        std::vector<DeferredFace> out;
        while (auto f = it->next()) out.push_back(std::move(*f));
        return out;
    }
};

TEST_F(Discovery, FamilyAndTraitsPickTheStyle) {
    FontDescriptor d;
    d.family = "JetBrains Mono";
    auto regular = all(d);
    // ASSERT is used because front() on an empty vector is undefined.
    ASSERT_EQ(regular.size(), 4u) << "only the four private files are visible";
    EXPECT_EQ(regular.front().style, "Regular");
    d.bold = true;
    auto bold = all(d);
    ASSERT_FALSE(bold.empty());
    EXPECT_EQ(bold.front().style, "Bold");
    d.italic = true;
    EXPECT_EQ(all(d).front().style, "Bold Italic");
    // Clears the bold and italic flags set above, so the style name alone has to pick the face.
    d = {};
    d.family = "JetBrains Mono";
    d.style = "Italic";
    EXPECT_EQ(all(d).front().style, "Italic");
}

TEST_F(Discovery, CodepointFindsTheFontsThatCoverIt) {
    struct Case {
        std::uint32_t codepoint;
        const char* family;
    };
    for (Case c : {Case{0x4E2D, "WenQuanYi Micro Hei"}, Case{0x2B1F, "DejaVu Sans"}, Case{0x1F600, ""}}) {
        FontDescriptor d;
        d.codepoint = c.codepoint;
        auto found = all(d);
        ASSERT_FALSE(found.empty()) << std::hex << c.codepoint;
        for (const auto& f : found) EXPECT_TRUE(f.hasCodepoint(c.codepoint)) << f.family;
        // An empty family means that any font covering the codepoint may come first.
        if (*c.family) {
            EXPECT_EQ(found.front().family.rfind(c.family, 0), 0u) << found.front().family;
        }
    }
    FontDescriptor missing;
    missing.family = "No Such Family";
    // An unknown family gives no results rather than the nearest other font.
    EXPECT_TRUE(all(missing).empty());
    DiscoverIterator empty;
    EXPECT_FALSE(empty.next());
}

TEST_F(Discovery, DeferredFaceLoadsAndKnowsColour) {
    FontDescriptor d;
    d.family = "Noto Color Emoji";
    auto found = all(d);
    ASSERT_EQ(found.size(), 1u);
    // The colour flag is known before loading, and the loaded face must agree with it.
    EXPECT_TRUE(found[0].color);
    auto face = found[0].load({12, 96, 96});
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->color());
    EXPECT_EQ(DeferredFace{}.name(), "unknown");
}

}  // namespace
}  // namespace quorrel::font
