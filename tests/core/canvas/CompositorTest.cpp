/*
 * Follows pixels from a stride into 16-lane batches, through an operator and back into storage.
 * StrideOperand loads whole or partial batches, Compositor stores them, run() applies a list of
 * steps to a stride, and compositeSpan builds on a surface, a pattern and an opacity. Loading
 * widens packed alpha to eight bits and storing narrows it again. Pixels next to a run must keep
 * their values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "canvas/Compositor.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::OwnedSurface;
using canvas_test::rawAt;
using Op = CompositeOperator;

TEST(StrideOperand, LoadsAndStoresEachFormat) {
    std::uint8_t bytes[64] = {10, 20, 30, 40};
    PixelStride argb{bytes, 16, 0, 0, PixelFormat::argb};
    IntBatch b = StrideOperand::loadBatch(argb, 0);
    // In memory an argb word lies as blue, green, red, alpha on a little-endian machine, so bytes
    // 10, 20, 30, 40 load as red 30, green 20, blue 10.
    EXPECT_EQ((std::array{b.c[0][0], b.c[1][0], b.c[2][0], b.c[3][0]}), (std::array<std::uint16_t, 4>{30, 20, 10, 40}));
    PixelStride abgr{bytes, 16, 0, 0, PixelFormat::abgr};
    b = StrideOperand::loadBatch(abgr, 0);
    EXPECT_EQ((std::array{b.c[0][0], b.c[1][0], b.c[2][0], b.c[3][0]}), (std::array<std::uint16_t, 4>{10, 20, 30, 40}));
    Compositor::storeBatch(b, abgr, 0);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 40);

    std::uint8_t x[8] = {1, 2, 3, 99, 4, 5, 6, 77};
    PixelStride xrgb{x, 2, 0, 0, PixelFormat::xrgb};
    b = StrideOperand::loadPartial(xrgb, 0, 2);
    EXPECT_EQ(b.c[3][0], 255);
    // Formats without alpha load as opaque even in lanes past the two requested pixels, while
    // colour lanes there are zero.
    EXPECT_EQ(b.c[3][15], 255);
    EXPECT_EQ(b.c[0][2], 0);
    Compositor::storePartial(b, xrgb, 0, 2);
    // The unused byte is overwritten with zero, so 99 and 77 are not kept.
    EXPECT_EQ(x[3], 0);
    EXPECT_EQ(x[7], 0);
    // A lane of 256 keeps its low byte.
    b.c[0][0] = 256;
    Compositor::storePartial(b, xrgb, 0, 1);
    EXPECT_EQ(x[2], 0);
}

TEST(StrideOperand, PackedAlphaRoundTrips) {
    // Storing keeps the top bits and loading repeats them: 200 >> 4 = 12 comes back as 12·17 =
    // 204, and 200 >> 6 = 3 as 255. For alpha1 the cut lies between 127 and 128.
    const struct {
        PixelFormat f;
        std::uint16_t in, stored, back;
    } cases[] = {
        {PixelFormat::alpha4, 200, 12, 204},
        {PixelFormat::alpha2, 200, 3, 255},
        {PixelFormat::alpha1, 128, 1, 255},
        {PixelFormat::alpha1, 127, 0, 0},
    };
    for (const auto& c : cases) {
        std::uint8_t buf[4] = {};
        // The offset, third in the list, counts pixels and not bits: 1 means the second pixel of
        // the byte at each depth, which readPacked then finds at index 1.
        PixelStride st{buf, 4, 1, 1, c.f};
        IntBatch b;
        b.c[3][0] = c.in;
        Compositor::storePartial(b, st, 0, 1);
        EXPECT_EQ(readPacked(buf, bitsPerPixel(c.f), 1), c.stored) << int(c.f);
        EXPECT_EQ(readPacked(buf, bitsPerPixel(c.f), 0), 0u);
        EXPECT_EQ(StrideOperand::loadPartial(st, 0, 1).c[3][0], c.back) << int(c.f);
    }
    // An alpha2 stride that starts at the third pixel of its byte.
    std::uint8_t buf[5] = {0b00100111, 0b00000010, 0, 0, 0};
    // Skipping 2 pixels and taking 16 needs 18·2 = 36 bits, hence five bytes. Lane 0 is the third
    // pixel of byte 0 and lane 2 the first pixel of byte 1.
    PixelStride st{buf, 5, 2, 16, PixelFormat::alpha2};
    IntBatch b = StrideOperand::loadBatch(st, 0);
    EXPECT_EQ(b.c[3][0], 2 * 85);
    EXPECT_EQ(b.c[3][2], 2 * 85);
    b.c[3].fill(0);
    Compositor::storeBatch(b, st, 0);
    // The two pixels before the stride keep their low four bits, 0111.
    EXPECT_EQ(buf[0], 0b00000111);
}

TEST(Compositor, CompositeSpanPaths) {
    const CanvasPattern red = CanvasPattern::opaque(Pixel{0xFF0000FFu, PixelFormat::abgr});
    OwnedSurface s(20, 1, Pixel{0xFF00FF00u, PixelFormat::abgr});
    Compositor::compositeSpan(Op::src, *s, red, 0, 0, 3, CompositorPrecision::integer, 128);
    // Opacity scales the paint, 255·128/255 = 128, and src then replaces the green instead of
    // blending with it.
    EXPECT_EQ(rawAt(*s, 0, 0), 0x80000080u);
    Compositor::compositeSpan(Op::src_over, *s, red, 3, 0, 1, CompositorPrecision::integer, 255);
    EXPECT_EQ(rawAt(*s, 3, 0), 0xFF0000FFu);
    // Neither the opacity of 7 nor the float precision weakens clear: the pixels become zero.
    Compositor::compositeSpan(Op::clear, *s, red, 4, 0, 2, CompositorPrecision::float_, 7);
    EXPECT_EQ(rawAt(*s, 5, 0), 0u);
    // Alpha 254 takes the general path: the paint scaled by opacity, then source-over.
    const CanvasPattern almost = CanvasPattern::opaque(Pixel{0xFE0000FEu, PixelFormat::abgr});
    Compositor::compositeSpan(Op::src_over, *s, almost, 6, 0, 14, CompositorPrecision::integer, 100);
    const std::uint16_t sc = 254 * 100 / 255, sa = sc;  // 99
    // Expected is red 99, green floor(255·156/255) = 156 and alpha 99 + 255 − 99 = 255.
    const PixelLanes want = applyPixel({0, 255, 0, 255}, {sc, 0, 0, sa}, Op::src_over);
    const std::uint32_t got = rawAt(*s, 19, 0);
    EXPECT_EQ(got & 0xFF, want[0]);
    EXPECT_EQ((got >> 8) & 0xFF, want[1]);
    EXPECT_EQ(got >> 24, want[3]);
    // Nothing for an empty run or a start outside the surface.
    const std::uint32_t before = rawAt(*s, 0, 0);
    Compositor::compositeSpan(Op::src, *s, red, 0, 0, 0, CompositorPrecision::integer, 255);
    Compositor::compositeSpan(Op::src, *s, red, 20, 0, 1, CompositorPrecision::integer, 255);
    EXPECT_EQ(rawAt(*s, 0, 0), before);
}

TEST(Compositor, RunSplitsIntoFullAndPartialBatches) {
    // Batches hold 16 pixels, so these lengths give a lone partial batch, one full batch, a full
    // one plus one pixel, and two full ones plus one.
    for (std::size_t n : {15u, 16u, 17u, 33u}) {
        OwnedSurface s(40, 1, Pixel{0x10, PixelFormat::alpha8});
        const PixelStride st = s->getStride(1, 0, n);
        // The empty first operand stands for the stride itself, so plus gives 0x10 + 0x80 = 0x90.
        const CompositorOperation steps[] = {
            {CompositorOperand{}, CompositorOperand::ofPixel(Pixel{0x80, PixelFormat::alpha8}), Op::plus}};
        Compositor::run(st, steps, CompositorPrecision::integer);
        for (int x = 0; x < 40; ++x) EXPECT_EQ(s->buffer[x], (x >= 1 && std::size_t(x) <= n) ? 0x90 : 0x10) << n;
    }
}

TEST(Compositor, FloatPrecisionRoundsAwayFromZero) {
    // 0.5 of 255 is 127.5, stored as 128.
    OwnedSurface s(1, 1, Pixel{0xFF, PixelFormat::alpha8});
    const PixelStride st = s->getStride(0, 0, 1);
    const CompositorOperation steps[] = {
        {CompositorOperand{}, CompositorOperand::ofPixel(Pixel{0x80, PixelFormat::alpha8}), Op::dst_in}};
    // 255/255 · 128/255 = 0.50196 → 128.
    Compositor::run(st, steps, CompositorPrecision::float_);
    EXPECT_EQ(s->buffer[0], 128);
    OwnedSurface alpha1(20, 1, Pixel{0, PixelFormat::alpha1});
    const CanvasPattern half = CanvasPattern::opaque(Pixel{127, PixelFormat::alpha8});
    // Alpha 127 narrows to 0 in an alpha1 surface. The 20 pixels take one full and one partial
    // batch.
    Compositor::compositeSpan(Op::src, *alpha1, half, 0, 0, 20, CompositorPrecision::integer, 255);
    EXPECT_EQ(alpha1->buffer[0], 0);
    const CanvasPattern more = CanvasPattern::opaque(Pixel{128, PixelFormat::alpha8});
    // The destination is still empty, so dst_over yields the paint's 128, which narrows to 1.
    Compositor::compositeSpan(Op::dst_over, *alpha1, more, 0, 0, 20, CompositorPrecision::integer, 255);
    EXPECT_EQ(alpha1->buffer[0], 0xFF);
}
