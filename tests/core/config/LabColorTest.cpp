// L*a*b* conversions and the palette generated in them.

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/LabColor.h"
#include "config/Values.h"

namespace quorrel::config {
namespace {

// Within one step per channel: the two conversions round on the way.
::testing::AssertionResult nearRgb(RGB got, RGB want) {
    if (std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << int(got.r) << "," << int(got.g) << "," << int(got.b) << " is not "
                                         << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

TEST(LabColor, KnownColoursConvertBothWays) {
    const struct {
        std::uint32_t rgb;
        float l, a, b;
    } cases[] = {
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 100, 0, 0},
        {0x0000FF, 53.24f, 80.09f, 67.20f},    // red (packed red-low)
        {0x00FF00, 87.73f, -86.18f, 83.18f},   // green
        {0xFF0000, 32.30f, 79.19f, -107.86f},  // blue
        {0x808080, 53.59f, 0, 0},
    };
    for (const auto& c : cases) {
        const LabColor lab = LabColor::fromRgb(c.rgb);
        EXPECT_NEAR(lab.l, c.l, 0.05) << std::hex << c.rgb;
        EXPECT_NEAR(lab.a, c.a, 0.05) << std::hex << c.rgb;
        EXPECT_NEAR(lab.b, c.b, 0.05) << std::hex << c.rgb;
        EXPECT_EQ(LabColor::toRgb(lab), c.rgb);
    }
    // Out of gamut clamps rather than wraps.
    EXPECT_EQ(LabColor::toRgb({150, 0, 0}), 0xFFFFFFu);
    EXPECT_EQ(LabColor::toRgb({-20, 0, 0}), 0u);
}

TEST(LabColor, PaletteGeneration) {
    const ColorPalette configured;
    const RGB darkBg{0x28, 0x2C, 0x34}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};

    // Nothing set explicitly: the configured palette as it is.
    EXPECT_EQ(generatePalette(configured.colors, {}, darkBg, white, false), configured.colors);

    std::bitset<256> set;
    set.set(5);
    set.set(100);
    std::array<RGB, 256> colours = configured.colors;
    colours[100] = RGB{1, 2, 3};
    const auto dark = generatePalette(colours, set, darkBg, white, false);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(dark[i], colours[i]) << i;
    EXPECT_TRUE(nearRgb(dark[16], darkBg));
    EXPECT_TRUE(nearRgb(dark[231], white));
    EXPECT_TRUE(nearRgb(dark[16 + 36 * 5], colours[1])) << "the red corner";
    EXPECT_TRUE(nearRgb(dark[16 + 5], colours[4])) << "the blue corner";
    EXPECT_EQ(dark[100], (RGB{1, 2, 3})) << "an explicit entry stays";
    // The grey ramp runs between the ends, lighter at every step.
    for (std::size_t i = 233; i < 256; ++i) EXPECT_GE(LabColor::of(dark[i]).l, LabColor::of(dark[i - 1]).l) << i;
    EXPECT_GT(LabColor::of(dark[232]).l, LabColor::of(darkBg).l);
    EXPECT_LT(LabColor::of(dark[255]).l, LabColor::of(white).l);

    // A light theme runs dark to light unless harmonious, which starts at the background.
    const auto light = generatePalette(colours, set, white, black, false);
    EXPECT_TRUE(nearRgb(light[16], black));
    EXPECT_TRUE(nearRgb(light[231], white));
    const auto harmonious = generatePalette(colours, set, white, black, true);
    EXPECT_TRUE(nearRgb(harmonious[16], white));
    EXPECT_TRUE(nearRgb(harmonious[231], black));
}

}  // namespace
}  // namespace quorrel::config
