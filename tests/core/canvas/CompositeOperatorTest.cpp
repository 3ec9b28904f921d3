/*
 * Compares the blend formulas with hand-worked values and with a plain per-pixel reference. Both
 * kernels take the destination first and the source second, on premultiplied channels in the order
 * red, green, blue, alpha. The integer form works on 0 to 255 and floors its divisions, while the
 * float form works on 0 to 1. floatToLane leads from float results back to byte lanes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "canvas/CompositeOperator.h"

using namespace quorrel::canvas;
using Op = CompositeOperator;

namespace {

// Each lane of a channel gets the same value, so the tests may read whichever lane they like.
IntBatch splat(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
    IntBatch x;
    x.c[0].fill(r);
    x.c[1].fill(g);
    x.c[2].fill(b);
    x.c[3].fill(a);
    return x;
}

FloatBatch splatF(float r, float g, float b, float a) {
    FloatBatch x;
    x.c[0].fill(r);
    x.c[1].fill(g);
    x.c[2].fill(b);
    x.c[3].fill(a);
    return x;
}

// Straight per-pixel reference of the integer formulas with plain division.
int floorDiv(int x) { return x / 255; }

}  // namespace

TEST(CompositeOperator, IntegerKernelCases) {
    // In the first row colour is 128 + floor(128·127/255) = 191, while alpha is 128 + 128 −
    // floor(128·128/255) = 192. Colour adds a floored product and alpha subtracts one, so equal
    // inputs can end one apart. In the dst_in row, 200·128/255 is floored to 100.
    const struct {
        Op op;
        std::uint16_t sc, sa, dc, da;
        std::uint16_t wantC, wantA;
    } cases[] = {
        {Op::src_over, 128, 128, 128, 128, 128 + 63, 192},
        {Op::src_over, 77, 255, 10, 200, 77, 255},
        {Op::src_over, 0, 0, 10, 200, 10, 200},
        {Op::dst_in, 50, 128, 200, 255, 100, 128},
        {Op::plus, 200, 200, 100, 100, 255, 255},
        {Op::overlay, 255, 255, 255, 255, 255, 255},
        {Op::overlay, 100, 200, 0, 100, 60, 222},  // Dc = 0: floor(Sc·(255 − Da)/255)
        {Op::clear, 9, 9, 9, 9, 0, 0},
        {Op::xor_, 255, 255, 255, 255, 0, 0},
        {Op::color_dodge, 9, 9, 9, 9, 0, 0},  // float-only operators give zero lanes
    };
    for (const auto& c : cases) {
        const IntBatch r = applyInt(splat(c.dc, c.dc, c.dc, c.da), splat(c.sc, c.sc, c.sc, c.sa), c.op);
        EXPECT_EQ(r.c[0][5], c.wantC) << int(c.op);
        EXPECT_EQ(r.c[3][5], c.wantA) << int(c.op);
    }
}

TEST(CompositeOperator, IntegerKernelsMatchReferenceAndPixelForm) {
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Picks alpha first and then a colour from 0 to alpha, since the formulas expect premultiplied
    // input.
    auto premul = [&](int& c, int& a) {
        a = int(rng() % 256);
        c = a ? int(rng() % std::uint32_t(a + 1)) : 0;
    };
    for (int op = 0; op < compositeOperatorCount; ++op) {
        // These operators give zero lanes in the integer kernel, so there is nothing to compare.
        if (needsFloatPrecision(Op(op))) continue;
        for (int trial = 0; trial < 400; ++trial) {
            int sc, sa, dc, da;
            premul(sc, sa);
            premul(dc, da);
            const PixelLanes s{std::uint16_t(sc), std::uint16_t(sc), std::uint16_t(sc), std::uint16_t(sa)};
            const PixelLanes d{std::uint16_t(dc), std::uint16_t(dc), std::uint16_t(dc), std::uint16_t(da)};
            const IntBatch rb = applyInt(splat(d[0], d[1], d[2], d[3]), splat(s[0], s[1], s[2], s[3]), Op(op));
            // Operator 0 is left out of the comparison with applyPixel, but the range checks below
            // still cover it.
            if (op != 0) {
                const PixelLanes rp = applyPixel(d, s, Op(op));
                for (int k = 0; k < 4; ++k) ASSERT_EQ(rp[std::size_t(k)], rb.c[std::size_t(k)][3]) << op;
            }
            // Every result of premultiplied inputs stays premultiplied and within a byte.
            ASSERT_LE(rb.c[3][0], 255) << op;
            // One unit of slack is allowed because colour and alpha are floored separately.
            ASSERT_LE(rb.c[0][0], rb.c[3][0] + 1)
                << "op " << op << " s " << sc << "/" << sa << " d " << dc << "/" << da;
            // Against a plain reference for a few operators.
            const int inv_sa = 255 - sa, inv_da = 255 - da;
            // Zero is a valid result, so -1 marks operators without a reference formula.
            int want = -1;
            switch (Op(op)) {
            case Op::src_over: want = sc + floorDiv(dc * inv_sa); break;
            // Each product is floored by itself, and the reference has to do the same. Source
            // 50/200 over destination 100/200 gives 19 + 10 + 21 = 50, while flooring the sum once
            // would give 51.
            case Op::multiply: want = floorDiv(sc * dc) + floorDiv(sc * inv_da) + floorDiv(dc * inv_sa); break;
            // The tie sa = 2·sc belongs to the first formula. For source 50/200 and destination
            // 100/200 that one applies: 39 + 10 + 21 = 70.
            case Op::hard_light:
                want = sa >= 2 * sc ? floorDiv(2 * sc * dc) + floorDiv(sc * inv_da) + floorDiv(dc * inv_sa)
                                    : floorDiv(sc * (255 + da)) + floorDiv(dc * (255 + sa)) - floorDiv(sa * da) -
                                          floorDiv(2 * sc * dc);
                break;
            default: break;
            }
            if (want >= 0) {
                ASSERT_EQ(rb.c[0][0], want) << op;
            }
        }
    }
}

TEST(CompositeOperator, FloatKernelCases) {
    const float eps = 1e-6f;
    // soft_light over a transparent destination yields the source colour.
    EXPECT_NEAR(applyFloat(splatF(0, 0, 0, 0), splatF(0.3f, 0.3f, 0.3f, 0.6f), Op::soft_light).c[0][0], 0.3f, eps);
    // color_dodge with Dc = 0 and Sc = Sa.
    EXPECT_NEAR(applyFloat(splatF(0, 0, 0, 0.5f), splatF(0.4f, 0.4f, 0.4f, 0.4f), Op::color_dodge).c[0][0], 0.4f * 0.5f,
                eps);
    // color_burn with Sc = 0: Dc·(1−Sa) + Sa·Da when Dc = Da.
    EXPECT_NEAR(applyFloat(splatF(0.5f, 0.5f, 0.5f, 0.5f), splatF(0, 0, 0, 0.4f), Op::color_burn).c[0][0],
                0.5f * 0.6f + 0.4f * 0.5f, eps);
    // With Dc below Da the Sa·Da term drops out, which leaves 0.3·0.6 = 0.18.
    EXPECT_NEAR(applyFloat(splatF(0.3f, 0.3f, 0.3f, 0.5f), splatF(0, 0, 0, 0.4f), Op::color_burn).c[0][0], 0.3f * 0.6f,
                eps);
    // saturation keeps a grey destination grey.
    const FloatBatch grey = applyFloat(splatF(0.4f, 0.4f, 0.4f, 1), splatF(0.9f, 0.1f, 0.2f, 1), Op::saturation);
    // Source and destination are opaque, so the grey comes back unchanged at 0.4, however
    // colourful the source is.
    EXPECT_NEAR(grey.c[0][0], grey.c[1][0], eps);
    EXPECT_NEAR(grey.c[1][0], grey.c[2][0], eps);
    EXPECT_NEAR(grey.c[0][0], 0.4f, 1e-5f);
    // luminosity clips its largest channel to Sa·Da.
    const FloatBatch lumi = applyFloat(splatF(0.9f, 0.1f, 0.1f, 1), splatF(1, 1, 1, 1), Op::luminosity);
    EXPECT_NEAR(std::max({lumi.c[0][0], lumi.c[1][0], lumi.c[2][0]}), 1.0f, 1e-5f);
    EXPECT_NEAR(applyFloat(splatF(0.5f, 0, 0, 0.5f), splatF(0.5f, 0, 0, 0.5f), Op::src_over).c[3][0], 0.75f, eps);
    // The sum 1.6 is cut to 1, the float counterpart of the integer limit of 255.
    EXPECT_FLOAT_EQ(applyFloat(splatF(0.8f, 0, 0, 0.8f), splatF(0.8f, 0, 0, 0.8f), Op::plus).c[0][0], 1.0f);
}

TEST(CompositeOperator, FloatToLaneRoundsAwayFromZeroAndSaturates) {
    // 0.5·255 = 127.5 goes up to 128. Negative values and NaN become 0 and values above 1 become
    // 255, so a lane can't wrap round.
    EXPECT_EQ(floatToLane(0.5f), 128);
    EXPECT_EQ(floatToLane(-0.2f), 0);
    EXPECT_EQ(floatToLane(NAN), 0);
    EXPECT_EQ(floatToLane(1.0f), 255);
    EXPECT_EQ(floatToLane(1.2f), 255);
}
