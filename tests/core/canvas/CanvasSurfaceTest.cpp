/*
 * Checks the pixel storage of a canvas: creation, packing, format conversion and the writing of
 * runs. Expected values are read back from the raw buffer, so the bit layout itself is part of
 * what is fixed here. Packed formats store pixels from the low bits upwards, and rows follow each
 * other without padding. paintPixel converts a colour and overwrites, while paintSpan applies an
 * operator.
 */
#include <gtest/gtest.h>

#include "canvas/CanvasPattern.h"
#include "canvas/Compositor.h"
#include "core/canvas/CanvasTestSupport.h"

using namespace quorrel::canvas;
using canvas_test::heap;
using canvas_test::OwnedSurface;
using canvas_test::rawAt;

TEST(CanvasSurface, InitPixelChecksWidthThenHeight) {
    // With both sizes zero the width error wins, because the width is looked at first.
    EXPECT_EQ(CanvasSurface::initPixel(heap(), 0, 0, {}).error(), CanvasError::InvalidWidth);
    EXPECT_EQ(CanvasSurface::initPixel(heap(), -5, 3, {}).error(), CanvasError::InvalidWidth);
    EXPECT_EQ(CanvasSurface::initPixel(heap(), 1, 0, {}).error(), CanvasError::InvalidHeight);
    // A size beyond any address space is an allocation failure, not a crash.
    EXPECT_EQ(CanvasSurface::initPixel(heap(), 2147483647, 2147483647, {0, PixelFormat::argb}).error(),
              CanvasError::OutOfMemory);
}

TEST(CanvasSurface, InitPixelSizesAndFills) {
    // Lengths are total bits rounded up to bytes: 3×3 alpha1 pixels take 9 bits, so 2 bytes, and
    // 3×3 alpha2 pixels take 18 bits, so 3 bytes. The value is repeated across the byte, spare
    // bits included: alpha2 value 2 is binary 10, four times 0xAA. For alpha8 just the low byte
    // counts, so 0x1234 fills with 0x34.
    const struct {
        PixelFormat f;
        std::uint32_t v;
        int w, h;
        std::size_t len;
        std::uint8_t fill;
    } cases[] = {
        {PixelFormat::alpha1, 1, 3, 3, 2, 0xFF},
        {PixelFormat::alpha2, 2, 3, 3, 3, 0xAA},
        {PixelFormat::alpha4, 9, 3, 1, 2, 0x99},
        {PixelFormat::alpha8, 0x1234, 2, 2, 4, 0x34},
    };
    for (const auto& c : cases) {
        OwnedSurface s(c.w, c.h, Pixel{c.v, c.f});
        EXPECT_EQ(s->len, c.len) << int(c.f);
        for (std::size_t i = 0; i < s->len; ++i) EXPECT_EQ(s->buffer[i], c.fill) << int(c.f);
    }
    OwnedSurface words(2, 3, Pixel{0x80102030u, PixelFormat::argb});
    // For word formats len counts pixels, not bytes: 2×3 gives 6, though the storage takes 24
    // bytes.
    EXPECT_EQ(words->len, 6u);
    EXPECT_EQ(rawAt(*words, 1, 2), 0x80102030u);
}

TEST(CanvasSurface, PackedRowsAreNotByteAligned) {
    OwnedSurface s(3, 3, Pixel{0, PixelFormat::alpha1});
    // Pixel (0, 1) has index 1·3 + 0 = 3, which is bit 3 of byte 0.
    s->paintPixel(0, 1, 1, Pixel{1, PixelFormat::alpha1});
    EXPECT_EQ(s->buffer[0], 0x08);  // second row begins at bit 3
    // Index 2·3 + 2 = 8 is the first bit of byte 1, so the stride starts on a fresh byte.
    const PixelStride st = s->getStride(2, 2, 1);
    EXPECT_EQ(st.buffer, s->buffer + 1);
    EXPECT_EQ(st.bitOffset, 0);
    // x equal to the width is already outside, and the answer is an empty stride.
    EXPECT_EQ(s->getStride(3, 0, 1).pixelCount(), 0u);
}

TEST(CanvasSurface, PixelConversions) {
    const Pixel argb{0x80102030u, PixelFormat::argb};
    EXPECT_EQ(argb.toAbgr(), 0x80302010u);
    EXPECT_EQ(argb.toArgb(), 0x80102030u);
    const Pixel xbgr{0x00302010u, PixelFormat::xbgr};  // red 0x10, green 0x20, blue 0x30
    EXPECT_EQ(xbgr.toArgb(), 0xFF102030u);
    EXPECT_EQ(xbgr.toAbgr(), 0xFF302010u);
    // Packed alpha is widened by repeating its bits: 6 becomes 0x66 and alpha2 value 2 becomes
    // 2·85 = 170. Alpha-only pixels have black as their colour.
    EXPECT_EQ((Pixel{6, PixelFormat::alpha4}.toAbgr()), 0x66000000u);
    EXPECT_EQ((Pixel{2, PixelFormat::alpha2}.alpha()), 170);
    EXPECT_EQ((Pixel{0xFFFFFF01u, PixelFormat::alpha1}.toArgb()), 0xFF000000u);
    EXPECT_EQ((Pixel{0x12, PixelFormat::xrgb}.alpha()), 255);
    // Narrowing to packed depths.
    EXPECT_EQ((Pixel{0xF0, PixelFormat::alpha8}.toAlpha4()), 15);
    // Narrowing widens to eight bits and then keeps the top ones: 2 becomes 170, and 170 >> 4 =
    // 10. Scaling with rounding would differ, as 0xF0 gives 15 here and not 14.
    EXPECT_EQ((Pixel{2, PixelFormat::alpha2}.toAlpha4()), 10);
    EXPECT_EQ((Pixel{0xC0000000u, PixelFormat::abgr}.toAlpha2()), 3);
    EXPECT_EQ((Pixel{8, PixelFormat::alpha4}.toAlpha1()), 1);
    EXPECT_EQ((Pixel{0, PixelFormat::xbgr}.toAlpha1()), 1);
}

TEST(CanvasSurface, PaintPixelConvertsToTheSurfaceFormat) {
    {
        OwnedSurface s(3, 1, Pixel{0, PixelFormat::alpha4});
        s->paintPixel(1, 0, 2, Pixel{0xF0, PixelFormat::alpha8});
        // Pixel 1 is the high half of byte 0 and pixel 2 the low half of byte 1, so this run
        // crosses a byte boundary.
        EXPECT_EQ(s->buffer[0], 0xF0);
        EXPECT_EQ(s->buffer[1], 0x0F);
    }
    {
        OwnedSurface s(2, 1, Pixel{0x00FFFFFFu, PixelFormat::xrgb});
        s->paintPixel(0, 0, 2, Pixel{0x80, PixelFormat::alpha8});
        // An alpha-only source has no colour, so it writes black, and the unused top byte is
        // written as zero.
        EXPECT_EQ(rawAt(*s, 1, 0), 0u);
        s->paintPixel(0, 0, 1, Pixel{0xFF302010u, PixelFormat::abgr});
        EXPECT_EQ(rawAt(*s, 0, 0), 0x00102030u);
    }
    {
        OwnedSurface s(4, 1, Pixel{0, PixelFormat::alpha1});
        s->paintPixel(1, 0, 1, Pixel{0x80, PixelFormat::alpha8});
        EXPECT_EQ(s->buffer[0], 0x02);
    }
    {
        OwnedSurface s(2, 1, Pixel{0, PixelFormat::abgr});
        s->paintPixel(0, 0, 2, Pixel{0x80102030u, PixelFormat::argb});
        EXPECT_EQ(rawAt(*s, 1, 0), 0x80302010u);
    }
}

TEST(CanvasSurface, PackedRunsKeepNeighbouringBits) {
    // Runs over alpha2 pixels 3 .. 3+n-1 inside a 40-pixel row of ones.
    for (std::size_t n : {1u, 2u, 5u, 13u, 29u}) {
        // Four alpha2 pixels share a byte and the run starts at the last one of byte 0. Length 1
        // stays in that byte, 2 stops inside the next, and 5, 13 and 29 end exactly on a byte
        // boundary.
        OwnedSurface s(40, 1, Pixel{1, PixelFormat::alpha2});
        s->paintPixel(3, 0, n, Pixel{2, PixelFormat::alpha2});
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 3 && std::size_t(x) < 3 + n;
            EXPECT_EQ(rawAt(*s, x, 0), in ? 2u : 1u) << "n=" << n << " x=" << x;
        }
    }
    // A run ending exactly at the end of the storage touches no byte beyond it.
    OwnedSurface s(8, 1, Pixel{0, PixelFormat::alpha1});
    s->paintPixel(2, 0, 6, Pixel{1, PixelFormat::alpha1});
    EXPECT_EQ(s->buffer[0], 0xFC);
}

TEST(CanvasSurface, OutsideStartPointsWriteNothing) {
    OwnedSurface s(2, 2, Pixel{7, PixelFormat::alpha8});
    const CanvasPattern red = CanvasPattern::opaque(Pixel{0xFF, PixelFormat::alpha8});
    // A run starting at x = -1 is dropped whole. It is not clipped to its visible part, so pixel
    // (0, 0) keeps its 7.
    s->paintPixel(-1, 0, 2, Pixel{1, PixelFormat::alpha8});
    s->paintPixel(0, 2, 2, Pixel{1, PixelFormat::alpha8});
    s->paintSpan(CompositeOperator::src_over, red, 2, 0, 1, CompositorPrecision::integer);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s->buffer[i], 7);
}

TEST(CanvasSurface, PaintSpanDirectAndCompositedPaths) {
    OwnedSurface s(4, 1, Pixel{0x80000080u, PixelFormat::abgr});  // half-transparent red
    // Opaque red source-over paints directly.
    s->paintSpan(CompositeOperator::src_over, CanvasPattern::opaque(Pixel{0xFF0000FFu, PixelFormat::abgr}), 0, 0, 1,
                 CompositorPrecision::integer);
    EXPECT_EQ(rawAt(*s, 0, 0), 0xFF0000FFu);
    // Alpha 0xFE goes through the compositor: 254 + floor(128·1/255) = 254.
    s->paintSpan(CompositeOperator::src_over, CanvasPattern::opaque(Pixel{0xFE0000FEu, PixelFormat::abgr}), 1, 0, 1,
                 CompositorPrecision::integer);
    EXPECT_EQ(rawAt(*s, 1, 0), 0xFF0000FEu);  // alpha 254 + 128 − floor(254·128/255)
    // The operator clear ignores the paint and zeroes the two pixels it is given.
    s->paintSpan(CompositeOperator::clear, CanvasPattern::opaque(Pixel{0xFF, PixelFormat::alpha8}), 2, 0, 2,
                 CompositorPrecision::integer);
    EXPECT_EQ(rawAt(*s, 2, 0), 0u);
    EXPECT_EQ(rawAt(*s, 3, 0), 0u);
}
