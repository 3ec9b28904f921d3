/*
 * Follows a colour through the paint sources: a gradient maps a pixel to an offset, the offset to
 * a pair of stops, and a batch of pairs to blended channels, while a dither turns a source pixel
 * into channels shifted by a threshold per position. The tests call these stages one by one with
 * hand-computed values, then paint a dithered pattern through a surface to check the stages
 * together. Batch results are indexed by channel first and lane second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "canvas/Compositor.h"
#include "canvas/Dither.h"
#include "canvas/Gradient.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::OwnedSurface;

namespace {
CanvasColor linear(float r, float g, float b, float a = 1) { return {r, g, b, a, ColorSpace::linear}; }
}  // namespace

TEST(Gradient, Positions) {
    const GradientStop stops[] = {{linear(1, 0, 0), 0}, {linear(0, 0, 1), 1}};
    const Gradient lin = Gradient::makeLinear(0, 0, 10, 0, stops);
    // Offsets are taken at pixel centres: pixel 0 gives 0.5 / 10 = 0.05, and pixel 12 gives 1.25,
    // which is clamped to 1.
    EXPECT_FLOAT_EQ(lin.offsetAt(0, 0), 0.05f);
    EXPECT_FLOAT_EQ(lin.offsetAt(9, 0), 0.95f);
    EXPECT_FLOAT_EQ(lin.offsetAt(12, 3), 1.0f);
    // A line of zero length has no direction to project on, so the answer is -1 for "no offset",
    // as for two circles of radius 0 below.
    EXPECT_EQ(Gradient::makeLinear(3, 3, 3, 3, stops).offsetAt(0, 0), -1);
    // Concentric circles: t = distance / r1. The pixel centre (5.5, 0.5) relative to (0.5, 0.5).
    EXPECT_NEAR(Gradient::makeRadial(0.5, 0.5, 0, 0.5, 0.5, 10, stops).offsetAt(5, 0), 0.5f, 1e-6);
    EXPECT_EQ(Gradient::makeRadial(0, 0, 0, 5, 5, 0, stops).offsetAt(1, 1), -1);
    const Gradient conic = Gradient::makeConic(0.5, 0.5, 0, stops);
    EXPECT_NEAR(conic.offsetAt(3, 0), 0.0f, 1e-6);
    // With y pointing down, a quarter turn from the positive x axis points to larger y, hence
    // 0.25.
    EXPECT_NEAR(conic.offsetAt(0, 3), 0.25f, 1e-6);
    // A NaN matrix gives no colour rather than a stuck stop search.
    Gradient bad = lin;
    bad.matrix.xx = NAN;
    EXPECT_EQ(bad.offsetAt(1, 1), -1);
    // NaN compares false with each stop offset, so the lookup needs its own exit and returns a
    // transparent colour.
    EXPECT_EQ(bad.stopPairAt(NAN).a.alpha, 0);
}

TEST(Gradient, StopsAndInterpolation) {
    const GradientStop stops[] = {{linear(1, 0, 0), 0.25f}, {linear(0, 0, 1), 0.75f}};
    const Gradient g = Gradient::makeLinear(0, 0, 10, 0, stops);
    // Outside the stops the nearest end colour holds; between them the fraction is (0.5 - 0.25) /
    // (0.75 - 0.25) = 0.5.
    EXPECT_EQ(g.stopPairAt(0.1f).a.c0, 1);
    EXPECT_EQ(g.stopPairAt(0.9f).b.c2, 1);
    EXPECT_FLOAT_EQ(g.stopPairAt(0.5f).f, 0.5f);
    EXPECT_EQ(Gradient::makeLinear(0, 0, 1, 0, {}).stopPairAt(0.5f).a.alpha, 0);

    std::array<StopPair, batchLanes> pairs{};
    pairs[0] = {linear(1, 0, 0, 1), linear(0, 0, 1, 0), 0.5f};  // premultiplied: no blue from a clear stop
    pairs[1] = {{350, 1, 0.5f, 1, ColorSpace::hsl}, {10, 1, 0.5f, 1, ColorSpace::hsl}, 0.5f};
    pairs[2] = {linear(0.5f, 0.5f, 0.5f, 1), linear(0.5f, 0.5f, 0.5f, 1), 0};
    pairs[3] = {linear(0.5f, 0.5f, 0.5f, 0.5f), linear(0.5f, 0.5f, 0.5f, 0.5f), 0};
    const FloatBatch f = Gradient::interpolate(InterpolationMethod::linear, HueMethod::shorter, pairs);
    // Blending is premultiplied, but the float result is divided by alpha again: red is 1 · 1 ·
    // 0.5 = 0.5, and 0.5 / 0.5 = 1.
    EXPECT_FLOAT_EQ(f.c[3][0], 0.5f);
    EXPECT_FLOAT_EQ(f.c[0][0], 1);
    EXPECT_FLOAT_EQ(f.c[2][0], 0);
    const FloatBatch h = Gradient::interpolate(InterpolationMethod::hsl, HueMethod::shorter, pairs);
    EXPECT_NEAR(h.c[0][1], 1, 1e-5);  // hue 0: pure red
    EXPECT_NEAR(h.c[1][1], 0, 1e-5);
    // The short way from 350 to 10 is 20 degrees through 0; the long way is 340 back, and half of
    // it gives 350 - 170 = 180.
    const FloatBatch longer = Gradient::interpolate(InterpolationMethod::hsl, HueMethod::longer, pairs);
    EXPECT_NEAR(longer.c[0][1], 0, 1e-5);  // hue 180: cyan
    const IntBatch i = Gradient::interpolateInt(InterpolationMethod::linear, HueMethod::shorter, pairs);
    EXPECT_EQ(i.c[0][2], 128);
    EXPECT_EQ(i.c[3][3], 128);
    // Unlike the float batch, the integer batch stays premultiplied: 0.5 · 0.5 · 255 = 63.75,
    // rounded to 64.
    EXPECT_EQ(i.c[0][3], 64);
    // The transfer is a plain 2.2 power: 0.5^2.2 = 0.2176 and 0.5^(1/2.2) = 0.7297. The piecewise
    // sRGB curve would give 0.2140 and 0.7354, outside the tolerance.
    EXPECT_NEAR(CanvasColor::toLinear({0.5f, 0, 0, 1, ColorSpace::srgb}).c0, 0.2176f, 1e-4);
    EXPECT_NEAR(CanvasColor::toSrgb(linear(0.5f, 0, 0)).c0, 0.7297f, 1e-4);
    ColorValue hv;
    hv.tag = ColorValue::Tag::hsl;
    // Hues wrap by whole turns, yet exactly 360 is kept and not folded to 0.
    for (auto [in, want] : {std::pair{-30.0f, 330.0f}, {720.0f, 0.0f}, {360.0f, 360.0f}}) {
        hv.v[0] = in;
        EXPECT_EQ(ColorValue::normalize(hv).c0, want) << in;
    }
}

TEST(Dither, NoiseAndTable) {
    EXPECT_EQ(BlueNoiseTable[0], 3039);
    EXPECT_EQ(BlueNoiseTable[15], 1973);
    std::array<bool, 4096> seen{};
    // Entries index seen unchecked, so each must be below 4096; the check after this shows that no
    // value from 0 to 4095 is absent.
    for (std::uint16_t v : BlueNoiseTable) seen[v] = true;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));

    Dither d;
    d.source = Pixel{0x80000080u, PixelFormat::abgr};  // un-premultiplies to red 255
    d.kind = DitherKind::none;
    EXPECT_FLOAT_EQ(DitherOperand::loadBatch(d, 0, 0).c[0][0], 1.0f);
    d.kind = DitherKind::bayer;
    d.depth = 1;
    const FloatBatch b = DitherOperand::loadBatch(d, 0, 0);
    // Subtracting 63/128 centres the 64 thresholds on zero, from -63/128 to +63/128, so dithering
    // does not shift the average level.
    EXPECT_NEAR(b.c[3][0], 128 / 255.0f - 0.4921875f, 1e-6);                                 // v(0,0) = 0
    EXPECT_NEAR(b.c[3][1], std::min(1.0f, 128 / 255.0f + (48 / 64.0f - 0.4921875f)), 1e-6);  // v(1,0) = 48

    // An alpha1 surface painted with a Bayer-dithered half alpha is a checkerboard.
    OwnedSurface s(8, 8, Pixel{0, PixelFormat::alpha1});
    Dither half;
    half.source = Pixel{128, PixelFormat::alpha8};
    half.kind = DitherKind::bayer;
    half.depth = 1;
    for (int y = 0; y < 8; ++y)
        s->paintSpan(CompositeOperator::src, CanvasPattern::dither(half), 0, y, 8, CompositorPrecision::integer);
    // Rounding to one bit decides each pixel: at (0, 0) the alpha is 0.502 - 0.492 = 0.01 and
    // gives 0, at (1, 0) it is 0.502 + 0.258 = 0.76 and gives 1.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas_test::rawAt(*s, x, y), unsigned((x + y) & 1)) << x << "," << y;
}
