/*
 * Follows font settings on their way to a shared grid. FontDerivedConfig::from picks the font
 * fields out of a parsed configuration, SharedGridSetKey::make combines them with a size into a
 * key that can be compared and hashed, and SharedGridSet::ref hands out the grid for that key,
 * building it on first use. Each ref has to be balanced by a deref with the same key, and the grid
 * leaves the set with the last one. The closing tests look inside a grid's collection to see which
 * faces the settings produced.
 */
#include <gtest/gtest.h>

#include "config/Config.h"
#include "core/font/FontTestSupport.h"
#include "font/SharedGridSet.h"
#include "support/core/LogCapture.h"

namespace quorrel::font {
namespace {

// The set is constructed from the font list, so it has to be declared after it. The size of 12
// points at 96 dpi makes an em of 12 * 96 / 72 = 16 pixels.
class GridSet : public ::testing::Test {
protected:
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    SharedGridSet set{fonts.builtin};
    FontSize size{12, 96, 96};
};

TEST_F(GridSet, EqualConfigurationsShareOneGridUntilTheLastReference) {
    FontDerivedConfig config;
    auto a = set.ref(config, size), b = set.ref(config, size), c = set.ref(config, size);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->grid, b->grid);
    EXPECT_EQ(a->grid, c->grid);
    // The point size is the same and just the resolution doubles, which must be enough for a
    // separate grid.
    auto other = set.ref(config, FontSize{12, 192, 192});
    ASSERT_TRUE(other);
    EXPECT_NE(other->grid, a->grid);
    EXPECT_EQ(set.count(), 2u);

    // Three references were taken, so two returns leave the grid in place and the third removes
    // it, taking the count from 2 to 1.
    set.deref(*a->key);
    set.deref(*b->key);
    EXPECT_EQ(set.count(), 2u);
    set.deref(*c->key);
    EXPECT_EQ(set.count(), 1u);
    // The key is read after its entry has gone, so what ref returns must keep it valid for that
    // long.
    set.deref(*c->key);  // not in the set any more: nothing happens
    EXPECT_EQ(set.count(), 1u);
}

TEST(FontDerivedConfig, ReadsTheFontKeys) {
    auto c = config::Config::makeDefault();
    ASSERT_TRUE(c);
    for (auto [key, value] : {std::pair{"font-family", "DejaVu Sans"},
                              {"font-family-bold", "JetBrains Mono"},
                              {"font-style-italic", "false"},
                              {"font-style-bold", "Heavy"},
                              {"font-variation", "wght=450"},
                              {"font-codepoint-map", "U+2500-U+257F=DejaVu Sans"},
                              {"adjust-cell-height", "20%"},
                              {"adjust-underline-position", "-2"},
                              {"font-synthetic-style", "no-bold"}})
        ASSERT_TRUE(config::Config::parseIntoField(*c, key, std::string_view(value))) << key;
    // The per-style arrays are indexed 0 regular, 1 bold, 2 italic and 3 bold italic, as the
    // expectations below rely on.
    const FontDerivedConfig d = FontDerivedConfig::from(*c);
    EXPECT_EQ(d.family[0], std::vector<std::string>{"DejaVu Sans"});
    EXPECT_EQ(d.family[1], std::vector<std::string>{"JetBrains Mono"});
    EXPECT_EQ(d.style[2].kind, FontDerivedConfig::StyleSetting::Kind::false_);
    EXPECT_EQ(d.style[1].name, "Heavy");
    ASSERT_EQ(d.variation[0].size(), 1u);
    EXPECT_EQ(d.variation[0][0], (FontVariation{axisTag("wght"), 450}));
    ASSERT_EQ(d.codepointMap.size(), 1u);
    EXPECT_EQ(d.codepointMap[0].first, 0x2500u);
    EXPECT_EQ(d.codepointMap[0].descriptor.family, "DejaVu Sans");
    // A percentage is a change relative to the font's own value, so 20% is stored as the factor 1
    // + 0.2, whereas a plain number is kept as an absolute amount.
    EXPECT_DOUBLE_EQ(d.metricModifiers.byKey[std::size_t(MetricKey::cellHeight)]->factor, 1.2);
    EXPECT_EQ(d.metricModifiers.byKey[std::size_t(MetricKey::underlinePosition)]->absolute, -2);
    // Switching off one synthetic style must leave the others as they were.
    EXPECT_FALSE(d.syntheticStyle.bold);
    EXPECT_TRUE(d.syntheticStyle.italic);
    EXPECT_EQ(d.freetypeLoadFlags, 0b11001);
}

TEST_F(GridSet, KeysCompareEveryFontSetting) {
    FontDerivedConfig base;
    base.family[0] = {"JetBrains Mono"};
    base.variation[0] = {{axisTag("wght"), 400.5}};
    FontDerivedConfig fraction = base;
    // Both weights become 400 when cut to an integer, so a key that dropped the fraction would
    // give two different fonts the same grid.
    fraction.variation[0] = {{axisTag("wght"), 400.9}};
    FontDerivedConfig synthetic = base;
    synthetic.syntheticStyle.bold = false;
    FontDerivedConfig styleOff = base;
    styleOff.style[1].kind = FontDerivedConfig::StyleSetting::Kind::false_;
    FontDerivedConfig flags = base;
    flags.freetypeLoadFlags = 0;
    const auto key = SharedGridSetKey::make(base, size);
    for (const FontDerivedConfig* c : {&fraction, &synthetic, &styleOff, &flags}) {
        const auto k = SharedGridSetKey::make(*c, size);
        EXPECT_FALSE(k == key);
        // Equality alone would keep the grids apart; this also requires that each of these
        // settings goes into the hash.
        EXPECT_NE(k.hash(), key.hash());
    }
    // A key built afresh from equal settings must match, or no grid would ever be shared.
    EXPECT_TRUE(SharedGridSetKey::make(base, size) == key);
}

TEST_F(GridSet, KeyDescriptorsFollowTheStyles) {
    FontDerivedConfig c;
    // Two regular families, one bold, none for italic and one for bold italic give four
    // descriptors. The repeated "A" is kept.
    c.family = {std::vector<std::string>{"A", "A"}, {"B"}, {}, {"D"}};
    c.style[3] = {FontDerivedConfig::StyleSetting::Kind::name, "Heavy"};
    const auto key = SharedGridSetKey::make(c, size);
    ASSERT_EQ(key.descriptors.size(), 4u);
    // An offset is the end of a style's descriptors, and its start is the end of the style before.
    // Italic runs from 3 to 3 and is therefore empty; bold italic runs from 3 to 4 and holds "D".
    EXPECT_EQ(key.styleOffsets, (std::array<std::uint32_t, 4>{2, 3, 3, 4}));
    EXPECT_TRUE(key.descriptors[2].bold);
    EXPECT_FALSE(key.descriptors[2].italic);
    EXPECT_EQ(key.descriptors[3].style, "Heavy");
    EXPECT_FALSE(key.descriptors[3].bold) << "a style name replaces the traits";
}

TEST_F(GridSet, CollectionHoldsTheBuiltInFontsAndTheEmojiFont) {
    auto ref = set.ref(FontDerivedConfig{}, size);
    ASSERT_TRUE(ref);
    FontCollection& c = ref->grid->resolver().collection();
    EXPECT_EQ(c.count(FontStyle::regular), 3u);  // JetBrains Mono, the icon font and the emoji font
    // A password prompt's cursor is the icon font's lock; letters stay JetBrains Mono's.
    auto lock = ref->grid->getIndex(0xF023, FontStyle::regular, std::nullopt);
    // The outer check is for an error and the inner one for a font that has the codepoint.
    ASSERT_TRUE(lock && *lock);
    EXPECT_EQ(**lock, FontIndex::make(FontStyle::regular, 1));
    auto letter = ref->grid->getIndex('a', FontStyle::regular, std::nullopt);
    ASSERT_TRUE(letter && *letter);
    EXPECT_EQ(**letter, FontIndex::make(FontStyle::regular, 0));
    // The icon and emoji fonts are added to the regular style alone, so the other styles hold one
    // face each.
    for (FontStyle s : {FontStyle::bold, FontStyle::italic, FontStyle::bold_italic}) EXPECT_EQ(c.count(s), 1u);
    EXPECT_EQ((*c.getFace(FontIndex::make(FontStyle::bold, 0)))->name(), "JetBrains Mono");
    const GridMetrics& m = ref->grid->metrics();
    EXPECT_EQ(m.cellWidth, 10u);
    EXPECT_EQ(m.cellHeight, 21u);
}

TEST_F(GridSet, MissingFamilyIsLoggedAndSkipped) {
    testsupport::LogCapture logs(log::destStderr);
    FontDerivedConfig c;
    c.family[0] = {"No Such Family"};
    auto ref = set.ref(c, size);
    // A family that cannot be found is no error: ref still returns a grid.
    ASSERT_TRUE(ref);
    EXPECT_NE(logs.stderrText().find("font-family regular not found: No Such Family"), std::string::npos);
}

TEST_F(GridSet, ConfiguredRegularGetsSyntheticStyles) {
    FontDerivedConfig c;
    c.family[0] = {"DejaVu Sans"};
    auto ref = set.ref(c, size);
    ASSERT_TRUE(ref);
    FontCollection& col = ref->grid->resolver().collection();
    auto italic = col.getFace(FontIndex::make(FontStyle::italic, 0));
    ASSERT_TRUE(italic);
    // The italic slot holds the configured upright family with a shear applied, in preference to
    // the built-in italic of another design.
    EXPECT_EQ((*italic)->name(), "DejaVu Sans");
    EXPECT_TRUE((*italic)->italicShear);
}

}  // namespace
}  // namespace quorrel::font
