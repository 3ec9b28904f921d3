/*
 * Blends a source over a destination, both premultiplied, in 16-bit integers scaled to 255 or in
 * floats scaled to 1. Lanes 0 to 2 carry colour and lane 3 carries alpha. applyInt and applyPixel
 * pick a function from a table by operator number, and both kinds of function run laneInt, so a
 * batch and a single pixel agree. applyFloat chooses its formula at run time for each lane.
 * Operators that need float precision give all zeros on the integer path, so they have to go
 * through applyFloat.
 */
#include "canvas/CompositeOperator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorrel::canvas {

namespace {

using u16 = std::uint16_t;
using u32 = std::uint32_t;
using Op = CompositeOperator;

// Exact floor(x / 255) for x < 65536.
constexpr u16 div255(u16 x) noexcept { return u16((u32(x) * 32897u) >> 23); }
// Exact floor(x / 255) for 32-bit x.
constexpr u16 div255Wide(u32 x) noexcept { return u16((std::uint64_t(x) * 2155905153ull) >> 39); }
// Multiplies as u32 because u16 operands would promote to int, which large products could
// overflow. For channels up to 255 the product is at most 65025 and fits u16.
constexpr u16 mul(u16 a, u16 b) noexcept { return u16(u32(a) * u32(b)); }
constexpr u16 inv(u16 a) noexcept { return u16(255 - a); }

struct LaneInt {
    u16 c[3];
    u16 a;
};

// One lane of the integer kernel; every sum and difference wraps modulo 65536.
template <Op op>
constexpr LaneInt laneInt(const u16 d[4], const u16 s[4]) noexcept {
    const u16 Sa = s[3], Da = d[3];
    // Alpha of both layers together: for 128 and 128 it is 256 minus 64, which is 192.
    const u16 unionA = u16(Sa + Da - div255(mul(Sa, Da)));
    LaneInt r{};
    for (int k = 0; k < 3; ++k) {
        const u16 Sc = s[k], Dc = d[k];
        u16 v = 0;
        // An operator without a branch below, such as clear, leaves v at 0. Each product is
        // divided and truncated on its own: src_over with Sc = 100, Sa = 128 and Dc = 200 gives
        // 100 + floor(25400 / 255) = 199.
        if constexpr (op == Op::src) v = Sc;
        else if constexpr (op == Op::dst) v = Dc;
        else if constexpr (op == Op::src_over) v = u16(Sc + div255(mul(Dc, inv(Sa))));
        else if constexpr (op == Op::dst_over) v = u16(Dc + div255(mul(Sc, inv(Da))));
        else if constexpr (op == Op::src_in) v = div255(mul(Sc, Da));
        else if constexpr (op == Op::dst_in) v = div255(mul(Dc, Sa));
        else if constexpr (op == Op::src_out) v = div255(mul(Sc, inv(Da)));
        else if constexpr (op == Op::dst_out) v = div255(mul(Dc, inv(Sa)));
        else if constexpr (op == Op::src_atop) v = u16(div255(mul(Sc, Da)) + div255(mul(Dc, inv(Sa))));
        else if constexpr (op == Op::dst_atop) v = u16(div255(mul(Dc, Sa)) + div255(mul(Sc, inv(Da))));
        else if constexpr (op == Op::xor_) v = u16(div255(mul(Sc, inv(Da))) + div255(mul(Dc, inv(Sa))));
        else if constexpr (op == Op::plus) v = u16(std::min<u16>(u16(Sc + Dc), 255));
        else if constexpr (op == Op::multiply)
            v = u16(div255(mul(Sc, Dc)) + div255(mul(Sc, inv(Da))) + div255(mul(Dc, inv(Sa))));
        else if constexpr (op == Op::screen) v = u16(Sc + Dc - div255(mul(Sc, Dc)));
        else if constexpr (op == Op::overlay || op == Op::hard_light) {
            // Both operators share one formula: overlay lets the destination choose the branch and
            // hard_light the source. The test asks whether the colour, taken without its alpha, is
            // at most half.
            const bool low = op == Op::overlay ? Da >= u16(2 * Dc) : Sa >= u16(2 * Sc);
            // Up to 2 * 255 * 255 = 130050, which does not fit u16, hence the wide division.
            const u16 twoScDc = div255Wide(2u * Sc * Dc);
            if (low) {
                v = u16(twoScDc + div255(mul(Sc, inv(Da))) + div255(mul(Dc, inv(Sa))));
            } else {
                // With all four inputs at 255 this is 510 + 510 - 255 - 510 = 255.
                v = u16(div255Wide(u32(Sc) * (255u + Da)) + div255Wide(u32(Dc) * (255u + Sa)) - div255(mul(Sa, Da)) -
                        twoScDc);
            }
        } else if constexpr (op == Op::darken || op == Op::lighten) {
            // Multiplying each colour by the other layer's alpha brings both to the same scale, so
            // premultiplied values can be compared.
            const u16 x = div255(mul(Sc, Da)), y = div255(mul(Dc, Sa));
            v = u16((op == Op::darken ? std::min(x, y) : std::max(x, y)) + div255(mul(Sc, inv(Da))) +
                    div255(mul(Dc, inv(Sa))));
        } else if constexpr (op == Op::difference)
            v = u16(Sc + Dc - 2 * std::min(div255(mul(Sc, Da)), div255(mul(Dc, Sa))));
        else if constexpr (op == Op::exclusion)
            v = u16(div255(mul(Sc, Da)) + div255(mul(Sc, inv(Da))) - 2 * div255(mul(Sc, Dc)) + div255(mul(Dc, Sa)) +
                    div255(mul(Dc, inv(Sa))));
        r.c[k] = v;
    }
    // Alpha has its own rules: the atop operators keep the alpha of the layer they draw onto, and
    // the blend modes not named here take the union.
    if constexpr (op == Op::src) r.a = Sa;
    else if constexpr (op == Op::dst) r.a = Da;
    else if constexpr (op == Op::src_in || op == Op::dst_in) r.a = div255(mul(Sa, Da));
    else if constexpr (op == Op::src_out) r.a = div255(mul(Sa, inv(Da)));
    else if constexpr (op == Op::dst_out) r.a = div255(mul(Da, inv(Sa)));
    else if constexpr (op == Op::src_atop) r.a = Da;
    else if constexpr (op == Op::dst_atop) r.a = Sa;
    else if constexpr (op == Op::xor_) r.a = u16(div255(mul(Sa, inv(Da))) + div255(mul(Da, inv(Sa))));
    else if constexpr (op == Op::plus) r.a = std::min<u16>(u16(Sa + Da), 255);
    else if constexpr (op == Op::screen) r.a = u16(Sa + Da - div255(mul(Sa, Da)));
    else if constexpr (op == Op::clear || needsFloatPrecision(op)) r.a = 0;
    else r.a = unionA;
    // Goes with the zero alpha set above, since a premultiplied colour may not exceed its alpha.
    if constexpr (needsFloatPrecision(op)) r.c[0] = r.c[1] = r.c[2] = 0;
    return r;
}

// Batches are stored channel by channel, so each lane is gathered into two small arrays, blended
// and scattered back. The operator is a template argument, so the loop does not branch on it at
// run time.
template <int I>
IntBatch batchInt(const IntBatch& d, const IntBatch& s) noexcept {
    IntBatch out;
    for (int i = 0; i < batchLanes; ++i) {
        const u16 dl[4] = {d.c[0][i], d.c[1][i], d.c[2][i], d.c[3][i]};
        const u16 sl[4] = {s.c[0][i], s.c[1][i], s.c[2][i], s.c[3][i]};
        const LaneInt r = laneInt<Op(I)>(dl, sl);
        out.c[0][i] = r.c[0];
        out.c[1][i] = r.c[1];
        out.c[2][i] = r.c[2];
        out.c[3][i] = r.a;
    }
    return out;
}

template <int I>
PixelLanes pixelInt(const PixelLanes& d, const PixelLanes& s) noexcept {
    const LaneInt r = laneInt<Op(I)>(d.data(), s.data());
    return {r.c[0], r.c[1], r.c[2], r.a};
}

template <std::size_t... I>
constexpr auto intTable(std::index_sequence<I...>) {
    return std::array<IntBatch (*)(const IntBatch&, const IntBatch&) noexcept, sizeof...(I)>{&batchInt<int(I)>...};
}
template <std::size_t... I>
constexpr auto pixelTable(std::index_sequence<I...>) {
    return std::array<PixelLanes (*)(const PixelLanes&, const PixelLanes&) noexcept, sizeof...(I)>{
        &pixelInt<int(I)>...};
}

constexpr auto kIntTable = intTable(std::make_index_sequence<compositeOperatorCount>{});
constexpr auto kPixelTable = pixelTable(std::make_index_sequence<compositeOperatorCount>{});

// ---- float precision ----

struct Rgb {
    float r, g, b;
    // Any index other than 0 and 1 yields b.
    float& operator[](int k) { return k == 0 ? r : k == 1 ? g : b; }
    float operator[](int k) const { return k == 0 ? r : k == 1 ? g : b; }
};

// The weights add up to 1, so adding d to each channel raises the luminosity by d; setLum depends
// on that.
float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
float maxOf(Rgb c) { return std::fmax(c.r, std::fmax(c.g, c.b)); }
float minOf(Rgb c) { return std::fmin(c.r, std::fmin(c.g, c.b)); }
float sat(Rgb c) { return maxOf(c) - minOf(c); }

// Stretches the channels so that the smallest becomes 0 and the largest s: (0.2, 0.5, 0.8) with s
// = 0.3 gives (0, 0.15, 0.3). A grey has no spread to divide by and gives zeros.
Rgb setSat(Rgb c, float s) {
    const float mx = maxOf(c), mn = minOf(c);
    if (mx == mn) return {0, 0, 0};
    Rgb out;
    for (int k = 0; k < 3; ++k) out[k] = (c[k] - mn) * s / (mx - mn);
    return out;
}

// The shift can push channels below 0 or above the limit, so callers pass the result to clipColor.
Rgb setLum(Rgb c, float l) {
    const float d = l - lum(c);
    return {c.r + d, c.g + d, c.b + d};
}

// Pulls the channels towards the luminosity L until the offending extreme meets its bound, which
// keeps L. For (1.2, 0.6, 0.6) and limit 1, L is 0.78 and the result is about (1, 0.686, 0.686).
Rgb clipColor(Rgb c, float limit) {
    const float L = lum(c), n = minOf(c), x = maxOf(c);
    Rgb out = c;
    if (x > limit) {
        for (int k = 0; k < 3; ++k) out[k] = x == L ? 0.0f : L + (c[k] - L) * (limit - L) / (x - L);
    } else if (n < 0) {
        for (int k = 0; k < 3; ++k) out[k] = L == n ? 0.0f : L + (c[k] - L) * L / (L - n);
    }
    return out;
}

Rgb scale(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Computes one premultiplied colour channel. In the blend modes, Sc * (1 - Da) and Dc * (1 - Sa)
// are the shares where only one layer covers, and the remaining terms are the mixed overlap.
float separableFloat(Op op, float Sc, float Dc, float Sa, float Da) {
    switch (op) {
    case Op::src: return Sc;
    case Op::dst: return Dc;
    case Op::src_over: return Sc + Dc * (1 - Sa);
    case Op::dst_over: return Dc + Sc * (1 - Da);
    case Op::src_in: return Sc * Da;
    case Op::dst_in: return Dc * Sa;
    case Op::src_out: return Sc * (1 - Da);
    case Op::dst_out: return Dc * (1 - Sa);
    case Op::src_atop: return Sc * Da + Dc * (1 - Sa);
    case Op::dst_atop: return Sc * (1 - Da) + Dc * Sa;
    case Op::xor_: return Sc * (1 - Da) + Dc * (1 - Sa);
    case Op::plus: return std::fmin(Sc + Dc, 1.0f);
    case Op::multiply: return Sc * Dc + Sc * (1 - Da) + Dc * (1 - Sa);
    case Op::screen: return (Sc + Dc) - Sc * Dc;
    case Op::overlay:
        if (Da >= 2 * Dc) return 2 * Sc * Dc + Sc * (1 - Da) + Dc * (1 - Sa);
        return Sc * (1 + Da) + Dc * (1 + Sa) - 2 * Sc * Dc - Sa * Da;
    case Op::darken: return std::fmin(Sc * Da, Dc * Sa) + Sc * (1 - Da) + Dc * (1 - Sa);
    case Op::lighten: return std::fmax(Sc * Da, Dc * Sa) + Sc * (1 - Da) + Dc * (1 - Sa);
    case Op::hard_light:
        if (Sa >= 2 * Sc) return 2 * Sc * Dc + Sc * (1 - Da) + Dc * (1 - Sa);
        return Sc * (1 + Da) + Dc * (1 + Sa) - Sa * Da - 2 * Sc * Dc;
    case Op::difference: return (Sc + Dc) - 2 * std::fmin(Sc * Da, Dc * Sa);
    case Op::exclusion: return (Sc * Da + Dc * Sa) - 2 * Sc * Dc + Sc * (1 - Da) + Dc * (1 - Sa);
    case Op::color_dodge:
        // Sc == Sa would make the divisor Sa - Sc zero, so it is handled first, and a black
        // destination then stays black. If Da and Dc are both 0, the quotient below is NaN, but
        // fmin returns the 1 and the factor Sa * Da removes the term.
        if (Dc == 0 && Sc == Sa) return Sc * (1 - Da);
        if (Sc == Sa) return Sc * (1 - Da) + Sa * Da + Dc * (1 - Sa);
        return Sc * (1 - Da) + Sa * Da * std::fmin(1.0f, ((Dc / Da) * Sa) / (Sa - Sc)) + Dc * (1 - Sa);
    case Op::color_burn:
        // Avoids dividing by Sc. A black source burns the overlap to 0 unless the destination is
        // at full value, Dc == Da, where it keeps Sa * Da.
        if (Sc == 0) return Dc * (1 - Sa) + (Dc == Da ? Sa * Da : 0.0f);
        return Sc * (1 - Da) + Sa * Da * (1 - std::fmin(1.0f, ((1 - Dc / Da) * Sa) / Sc)) + Dc * (1 - Sa);
    case Op::soft_light: {
        // Without destination coverage only the source remains, and Dc / Da must not be computed.
        if (Da == 0) return Sc;
        const float m = Dc / Da;
        if (2 * Sc <= Sa) return Dc * (Sa + (2 * Sc - Sa) * (1 - m)) + Sc * (1 - Da) + Dc * (1 - Sa);
        // Up to a quarter of full value a polynomial stands in for the square root. The two meet
        // at m = 0.25, where the polynomial gives -1.5 + 1.75 = 0.25 and sqrt(m) - m is also 0.25.
        if (4 * Dc <= Da)
            return Dc * Sa + Da * (2 * Sc - Sa) * (4 * m * (4 * m + 1) * (m - 1) + 7 * m) + Sc * (1 - Da) +
                   Dc * (1 - Sa);
        return Dc + ((Sc + Da * (2 * Sc - Sa) * (std::sqrt(m) - m)) - Da * Sc);
    }
    default: return 0;
    }
}

// The default covers the blend modes, including the non-separable ones, with the union of both
// alphas.
float alphaFloat(Op op, float Sa, float Da) {
    switch (op) {
    case Op::clear: return 0;
    case Op::src: return Sa;
    case Op::dst: return Da;
    case Op::src_over:
    case Op::dst_over: return (Sa + Da) - Sa * Da;
    case Op::src_in:
    case Op::dst_in: return Sa * Da;
    case Op::src_out: return Sa * (1 - Da);
    case Op::dst_out: return Da * (1 - Sa);
    case Op::src_atop: return Da;
    case Op::dst_atop: return Sa;
    // Coverage of exactly one layer: two alphas of 0.5 give 1 - 0.5 = 0.5.
    case Op::xor_: return (Sa + Da) - Da * (2 * Sa);
    case Op::plus: return std::fmin(Sa + Da, 1.0f);
    default: return Sa + Da - Sa * Da;
    }
}

}  // namespace

// The remainder keeps the index inside the table even for a number that names no operator.
IntBatch applyInt(const IntBatch& dst, const IntBatch& src, CompositeOperator op) noexcept {
    return kIntTable[std::uint8_t(op) % compositeOperatorCount](dst, src);
}

PixelLanes applyPixel(const PixelLanes& dst, const PixelLanes& src, CompositeOperator op) noexcept {
    return kPixelTable[std::uint8_t(op) % compositeOperatorCount](dst, src);
}

FloatBatch applyFloat(const FloatBatch& d, const FloatBatch& s, CompositeOperator op) noexcept {
    FloatBatch out;
    // The range test needs hue, saturation, color and luminosity to stay next to each other in the
    // enum, with hue first and luminosity last.
    const bool nonSeparable = op >= Op::hue && op <= Op::luminosity;
    for (int i = 0; i < batchLanes; ++i) {
        const float Sa = s.c[3][i], Da = d.c[3][i];
        out.c[3][i] = alphaFloat(op, Sa, Da);
        if (op == Op::clear) {
            out.c[0][i] = out.c[1][i] = out.c[2][i] = 0;
            continue;
        }
        if (!nonSeparable) {
            for (int k = 0; k < 3; ++k) out.c[k][i] = separableFloat(op, s.c[k][i], d.c[k][i], Sa, Da);
            continue;
        }
        const Rgb S{s.c[0][i], s.c[1][i], s.c[2][i]};
        const Rgb D{d.c[0][i], d.c[1][i], d.c[2][i]};
        // The overlap of two premultiplied layers can reach at most Sa * Da, so this takes the
        // place of 1 in clipColor.
        const float limit = Sa * Da;
        Rgb B;
        switch (op) {
        // Each case takes hue, saturation and luminosity from S or D. A value from one layer is
        // multiplied by the other layer's alpha, so all of them share the scale Sa * Da before
        // they are combined.
        case Op::hue: B = clipColor(setLum(setSat(scale(S, Sa), sat(D) * Sa), lum(D) * Sa), limit); break;
        case Op::saturation: B = clipColor(setLum(setSat(scale(D, Sa), sat(S) * Da), lum(D) * Sa), limit); break;
        case Op::color: B = clipColor(setLum(scale(S, Da), lum(D) * Sa), limit); break;
        default: B = clipColor(setLum(scale(D, Sa), lum(S) * Da), limit); break;
        }
        // Adds the shares where only the source or only the destination covers to the blended
        // overlap B.
        for (int k = 0; k < 3; ++k) out.c[k][i] = S[k] * (1 - Da) + D[k] * (1 - Sa) + B[k];
    }
    return out;
}

}  // namespace quorrel::canvas
