/*
 * Turns gradient geometry and colour stops into colours for up to 16 pixels of a row. For each
 * pixel, offsetAt maps its centre to a position t, stopPairAt finds the two stops around t and the
 * fraction between them, and interpolate mixes a whole batch of such pairs in the chosen colour
 * space. Results come out as linear RGB whatever space they were mixed in. A negative t is the
 * shared signal for "no colour": it becomes a default StopPair with zero alpha, which mixes to
 * zero. Stops must be sorted by offset, because the lookup is a binary search.
 */
#include "canvas/Gradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorrel::canvas {

namespace {

// The transfer curve is a plain power in both directions, and kInvGamma is 1 / 2.2, so toSrgb
// undoes toLinear up to rounding.
constexpr float kGamma = 2.2f;
constexpr float kInvGamma = 0.45454544f;

// Divides the hue circle into twelve steps of 30 degrees and reads the three channels from one
// trapezoid wave at different phases. For h = 120, s = 1, l = 0.5: hh = 4 and a = 0.5, so k is 4,
// 0 and 8 for r, g and b, which gives 0, 1 and 0.
void hslToRgb(float h, float s, float l, float& r, float& g, float& b) noexcept {
    float hp = std::fmod(h, 360.0f);
    if (hp < 0) hp += 360.0f;
    const float hh = hp / 30.0f;
    const float a = s * std::min(l, 1.0f - l);
    auto channel = [&](float n) {
        const float k = std::fmod(n + hh, 12.0f);
        return l - a * std::max(std::min({k - 3.0f, 9.0f - k, 1.0f}), -1.0f);
    };
    r = channel(0);
    g = channel(8);
    b = channel(4);
}

// IEEE minNum/maxNum clamp to 0..1: a NaN component becomes 1.
float clampComponent(float v) noexcept { return std::fmax(std::fmin(v, 1.0f), 0.0f); }

// Brings a hue into 0..360 but leaves an exact 360 alone, so an increasing sweep from 0 to 360
// still covers the full circle instead of collapsing to nothing. -30 becomes 330.
float reduceHue(float h) noexcept {
    if (h >= 0 && h <= 360) return h;
    float r = std::fmod(h, 360.0f);
    // The second fmod is for tiny negative remainders: adding 360 to them can round to exactly
    // 360, which must become 0.
    if (r < 0) r = std::fmod(r + 360.0f, 360.0f);
    return r;
}

// Converts one lane at a time and transposes the results into the channel-major layout that
// mixPremultiplied reads.
template <class F>
ColorLanes perColor(const std::array<CanvasColor, batchLanes>& colors, F convert) noexcept {
    ColorLanes out{};
    for (int i = 0; i < batchLanes; ++i) {
        const CanvasColor c = convert(colors[std::size_t(i)]);
        out[0][i] = c.c0;
        out[1][i] = c.c1;
        out[2][i] = c.c2;
        out[3][i] = c.alpha;
    }
    return out;
}

// Premultiplied interpolation of components k0..2 (those listed in `mask`) and alpha.
void mixPremultiplied(const ColorLanes& A, const ColorLanes& B, const std::array<float, batchLanes>& f, bool skipFirst,
                      FloatBatch& out) noexcept {
    for (int i = 0; i < batchLanes; ++i) {
        const float aA = A[3][i], aB = B[3][i];
        // Weighting by alpha keeps a transparent stop from tinting the mix. With A = 1 at alpha 1,
        // B = 0 at alpha 0 and f = 0.5, alpha is 0.5 and the component is 0.5 / 0.5 = 1, not 0.5.
        const float alpha = aA + f[i] * (aB - aA);
        out.c[3][i] = alpha;
        // With skipFirst, out.c[0] is not written here. The HSL path needs this because hue is an
        // angle, and it fills that channel itself afterwards.
        for (int k = skipFirst ? 1 : 0; k < 3; ++k) {
            const float cA = A[k][i], cB = B[k][i];
            // The division returns to straight colour. Zero alpha is caught first, since 0 / 0
            // would give NaN.
            out.c[k][i] = alpha == 0 ? 0.0f : (cA * aA + f[i] * (cB * aB - cA * aA)) / alpha;
        }
    }
}

}  // namespace

// The hub of the conversions: toSrgb and toHsl both come through here. Alpha is carried over
// unchanged. The sRGB case expects non-negative components, because pow with a negative base and
// this exponent yields NaN.
CanvasColor CanvasColor::toLinear(const CanvasColor& c) noexcept {
    CanvasColor out = c;
    out.space = ColorSpace::linear;
    switch (c.space) {
    case ColorSpace::linear: break;
    case ColorSpace::srgb:
        out.c0 = std::pow(c.c0, kGamma);
        out.c1 = std::pow(c.c1, kGamma);
        out.c2 = std::pow(c.c2, kGamma);
        break;
    // HSL is defined over linear components here, so no gamma step follows the conversion.
    case ColorSpace::hsl: hslToRgb(c.c0, c.c1, c.c2, out.c0, out.c1, out.c2); break;
    }
    return out;
}

CanvasColor CanvasColor::toSrgb(const CanvasColor& c) noexcept {
    // Returning early spares sRGB input the round trip through pow, which would not reproduce the
    // exact values.
    if (c.space == ColorSpace::srgb) return c;
    CanvasColor out = toLinear(c);
    out.c0 = std::pow(out.c0, kInvGamma);
    out.c1 = std::pow(out.c1, kInvGamma);
    out.c2 = std::pow(out.c2, kInvGamma);
    out.space = ColorSpace::srgb;
    return out;
}

CanvasColor CanvasColor::toHsl(const CanvasColor& c) noexcept {
    if (c.space == ColorSpace::hsl) return c;
    const CanvasColor lin = toLinear(c);
    const float r = lin.c0, g = lin.c1, b = lin.c2;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float d = mx - mn;
    const float l = (mx + mn) / 2;
    // Black and white would divide by zero, so their saturation is set to 0.
    float s = (l == 0 || l == 1) ? 0.0f : (mx - l) / std::min(l, 1 - l);
    float h = 0;
    if (d == 0) h = 0;
    else if (mx == r) {
        // When red is the largest channel, the hue lies on either side of 0. For (1, 0, 0.5), q is
        // -0.5, m wraps to 5.5 and the hue is 330.
        const float q = (g - b) / d;
        float m = std::fmod(q, 6.0f);
        if (q < 0) m = std::fmod(m + 6.0f, 6.0f);
        h = 60 * m;
    } else if (mx == g) h = 60 * ((b - r) / d + 2);
    else if (mx == b) h = 60 * ((r - g) / d + 4);
    // Saturation turns negative only when lightness leaves 0..1, as with unclamped colours. (3, 1,
    // 1) has l = 2 and s = 1 / -1 = -1; it is stored as s = 1 with the hue turned by 180.
    if (s < 0) {
        h += 180;
        if (h >= 360) h -= 360;
        s = std::fabs(s);
    }
    return {h, s, l, c.alpha, ColorSpace::hsl};
}

// Clamps components to 0..1, reduces hues to one turn and gives the tags without alpha an alpha of
// 1. A canvas_color value is returned as it is, without clamping.
CanvasColor ColorValue::normalize(const ColorValue& value) noexcept {
    auto comp = clampComponent;
    const float* v = value.v;
    switch (value.tag) {
    case Tag::linear_rgb: return {comp(v[0]), comp(v[1]), comp(v[2]), 1.0f, ColorSpace::linear};
    case Tag::linear_rgba: return {comp(v[0]), comp(v[1]), comp(v[2]), comp(v[3]), ColorSpace::linear};
    case Tag::srgb: return {comp(v[0]), comp(v[1]), comp(v[2]), 1.0f, ColorSpace::srgb};
    case Tag::srgba: return {comp(v[0]), comp(v[1]), comp(v[2]), comp(v[3]), ColorSpace::srgb};
    case Tag::hsl: return {reduceHue(v[0]), comp(v[1]), comp(v[2]), 1.0f, ColorSpace::hsl};
    case Tag::hsla: return {reduceHue(v[0]), comp(v[1]), comp(v[2]), comp(v[3]), ColorSpace::hsl};
    default: return value.color;
    }
}

ColorLanes ColorBatch::toLinear(const std::array<CanvasColor, batchLanes>& colors) noexcept {
    return perColor(colors, CanvasColor::toLinear);
}
ColorLanes ColorBatch::toSrgb(const std::array<CanvasColor, batchLanes>& colors) noexcept {
    return perColor(colors, CanvasColor::toSrgb);
}
ColorLanes ColorBatch::toHsl(const std::array<CanvasColor, batchLanes>& colors) noexcept {
    return perColor(colors, CanvasColor::toHsl);
}
// Applies the gamma to the three components only, since alpha is linear in every space. It serves
// lanes that were already mixed in sRGB.
ColorLanes ColorBatch::srgbToLinear(const ColorLanes& lanes) noexcept {
    ColorLanes out = lanes;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < batchLanes; ++i) out[k][i] = std::pow(lanes[k][i], kGamma);
    return out;
}

// The interpolation settings keep their defaults, linear and shorter, until the caller changes
// them.
Gradient Gradient::makeLinear(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops) {
    Gradient g;
    g.kind = GradientKind::linear;
    g.x0 = x0, g.y0 = y0, g.x1 = x1, g.y1 = y1;
    g.stops = stops;
    return g;
}

// Precomputes the per-gradient part of the quadratic a*t^2 - 2*b*t + c = 0, whose roots are the
// circles through a pixel. Circle t has its centre at (x0, y0) + t * (cdx, cdy) and radius r0 + t
// * dr.
Gradient Gradient::makeRadial(double x0, double y0, double r0, double x1, double y1, double r1,
                              std::span<const GradientStop> stops) {
    Gradient g;
    g.kind = GradientKind::radial;
    g.x0 = x0, g.y0 = y0, g.r0 = r0, g.x1 = x1, g.y1 = y1, g.r1 = r1;
    g.cdx = x1 - x0;
    g.cdy = y1 - y0;
    g.dr = r1 - r0;
    // A radius r0 + dr * t is non-negative exactly when dr * t >= -r0, so offsetAt compares with
    // this value.
    g.minDr = -r0;
    g.a = g.cdx * g.cdx + g.cdy * g.cdy - g.dr * g.dr;
    // This is infinite when a is 0. offsetAt takes its separate a == 0 branch before it would use
    // it.
    g.invA = 1.0 / g.a;
    g.stops = stops;
    return g;
}

Gradient Gradient::makeConic(double cx, double cy, double angle, std::span<const GradientStop> stops) {
    Gradient g;
    g.kind = GradientKind::conic;
    g.x0 = cx, g.y0 = cy, g.angle = angle;
    g.stops = stops;
    return g;
}

float Gradient::offsetAt(std::int32_t x, std::int32_t y) const noexcept {
    // Samples at the pixel's centre, before the matrix maps it to gradient space.
    double px = x + 0.5, py = y + 0.5;
    if (!matrix.isIdentity()) matrix.apply(px, py);
    double t = 0;
    switch (kind) {
    case GradientKind::linear: {
        const double dx = x1 - x0, dy = y1 - y0;
        const double L = dx * dx + dy * dy;
        if (L == 0) return -1;
        // Projects the point onto the axis. From (0, 0) to (10, 0), pixel x = 4 gives 10 * 4.5 /
        // 100 = 0.45.
        t = (dx * (px - x0) + dy * (py - y0)) * (1 / L);
        // The argument order matters: std::min and std::max return their first argument when it is
        // NaN, so a NaN t survives the clamp and reaches the isnan test below.
        t = std::max(std::min(t, 1.0), 0.0);
        break;
    }
    case GradientKind::radial: {
        if (r0 == 0 && r1 == 0) return -1;
        const double qx = px - x0, qy = py - y0;
        const double b = qx * cdx + qy * cdy + r0 * dr;
        const double c = qx * qx + qy * qy - r0 * r0;
        // With a = 0 the quadratic loses its square term, leaving t = c / (2 * b).
        if (a == 0) {
            if (b == 0) return -1;
            t = c * 0.5 / b;
            if (dr * t < minDr) return -1;
            t = std::max(std::min(t, 1.0), 0.0);
            break;
        }
        const double disc = b * b - c * a;
        if (disc < 0) return -1;
        // The root with the added square root is tried first, and the other one only if this
        // circle would have a negative radius. For concentric radii 0 and 10 and a pixel centre 5
        // away, a = -100, b = 0 and c = 25, so t1 = -0.5 is rejected and t2 = 0.5 is used.
        const double t1 = (b + std::sqrt(disc)) * invA;
        if (dr * t1 >= minDr) {
            // The clamp comes after the radius test, which must see the real root and not the
            // padded position.
            t = std::max(std::min(t1, 1.0), 0.0);
            break;
        }
        const double t2 = (b - std::sqrt(disc)) * invA;
        if (dr * t2 < minDr) return -1;
        t = std::max(std::min(t2, 1.0), 0.0);
        break;
    }
    default: {
        constexpr double twoPi = 2 * std::numbers::pi;
        const double theta = std::atan2(py - y0, px - x0);
        const double d = theta - angle;
        double u = std::fmod(d, twoPi);
        // Wraps angles before the start angle into the last part of the turn. With angle 0 and an
        // offset of (0, -1), theta is -pi/2, u is 3*pi/2 and t is 0.75.
        if (d < 0) u = std::fmod(u + twoPi, twoPi);
        t = u / twoPi;
        break;
    }
    }
    // A NaN position (NaN geometry or matrix) gives no colour.
    if (std::isnan(t)) return -1;
    return float(t);
}

StopPair Gradient::stopPairAt(float t) const noexcept {
    const std::size_t n = stops.size();
    // Written as a negated comparison so that NaN is turned away together with -1.
    if (!(t >= 0) || n == 0) return {};
    t = std::min(t, 1.0f);
    std::size_t lo = 0, hi = n, mid = 0;
    while (lo < hi) {
        mid = lo + (hi - lo) / 2;
        // The test for the last stop comes first, so stops[mid + 1] is never read past the end.
        if (t >= stops[mid].offset && (mid == n - 1 || t <= stops[mid + 1].offset)) break;
        if (t < stops[mid].offset) hi = mid;
        else lo = mid + 1;
    }
    if (mid == n - 1) return {stops[n - 1].color, stops[n - 1].color, t - stops[n - 1].offset};
    if (mid == 0 && t < stops[0].offset) return {stops[0].color, stops[0].color, t / stops[0].offset};
    const float o0 = stops[mid].offset, o1 = stops[mid + 1].offset;
    // Two stops at the same offset form a hard edge, and the check avoids dividing by their zero
    // distance.
    return {stops[mid].color, stops[mid + 1].color, o0 == o1 ? 0.0f : (t - o0) / (o1 - o0)};
}

FloatBatch Gradient::interpolate(InterpolationMethod method, HueMethod hue,
                                 const std::array<StopPair, batchLanes>& pairs) noexcept {
    std::array<CanvasColor, batchLanes> a, b;
    std::array<float, batchLanes> f;
    for (int i = 0; i < batchLanes; ++i) {
        a[std::size_t(i)] = pairs[std::size_t(i)].a;
        b[std::size_t(i)] = pairs[std::size_t(i)].b;
        f[std::size_t(i)] = pairs[std::size_t(i)].f;
    }
    FloatBatch out;
    // The mask keeps two bits, so the values 2 and 3 both take the HSL branch.
    switch (std::uint8_t(method) & 3) {
    case 0: mixPremultiplied(ColorBatch::toLinear(a), ColorBatch::toLinear(b), f, false, out); break;
    case 1: {
        mixPremultiplied(ColorBatch::toSrgb(a), ColorBatch::toSrgb(b), f, false, out);
        const ColorLanes lin = ColorBatch::srgbToLinear(out.c);
        for (int k = 0; k < 3; ++k) out.c[k] = lin[k];
        break;
    }
    default: {
        const ColorLanes A = ColorBatch::toHsl(a), B = ColorBatch::toHsl(b);
        mixPremultiplied(A, B, f, true, out);
        for (int i = 0; i < batchLanes; ++i) {
            const float hA = A[0][i], hB = B[0][i];
            float hAp = hA, hBp = hB;
            const float delta = hB - hA;
            switch (std::uint8_t(hue) & 3) {
            case 0:
                if (delta > 180) hAp = hA + 360;
                else if (delta < -180) hBp = hB + 360;
                break;
            // Equal hues fall into the second branch, so the longer way between them is a full
            // turn.
            case 1:
                if (delta > 0 && delta < 180) hAp = hA + 360;
                else if (delta > -180 && delta <= 0) hBp = hB + 360;
                break;
            case 2:
                if (hA > hB) hBp = hB + 360;
                break;
            default:
                if (hB > hA) hAp = hA + 360;
                break;
            }
            // Only the difference of the adjusted hues matters, since starting from hA instead of
            // hAp is at most one whole turn off and fmod removes it. Shorter from 350 to 10: hBp =
            // 370, and f = 0.5 gives 350 + 10 = 360, which reduces to 0.
            const float h = hA + f[std::size_t(i)] * (hBp - hAp);
            float hr = std::fmod(h, 360.0f);
            if (h < 0) hr = std::fmod(hr + 360.0f, 360.0f);
            // Saturation and lightness are passed by value, so writing the results into the same
            // lanes does not disturb the inputs.
            hslToRgb(hr, out.c[1][i], out.c[2][i], out.c[0][i], out.c[1][i], out.c[2][i]);
        }
        break;
    }
    }
    return out;
}

IntBatch Gradient::interpolateInt(InterpolationMethod method, HueMethod hue,
                                  const std::array<StopPair, batchLanes>& pairs) noexcept {
    const FloatBatch f = interpolate(method, hue, pairs);
    IntBatch out;
    for (int i = 0; i < batchLanes; ++i) {
        const std::uint16_t a = floatToLane(f.c[3][i]);
        out.c[3][i] = a;
        // Premultiplies after rounding to lanes, with integer division that truncates: 100 at
        // alpha 128 gives 12800 / 255 = 50.
        for (int k = 0; k < 3; ++k) out.c[k][i] = std::uint16_t(floatToLane(f.c[k][i]) * a / 255);
    }
    return out;
}

namespace {
// Lanes from n on keep the default StopPair, whose zero alpha makes them mix to 0. The second loop
// condition caps n at the batch size.
std::array<StopPair, batchLanes> pairsOf(const Gradient& g, std::int32_t x, std::int32_t y, std::size_t n) {
    std::array<StopPair, batchLanes> pairs{};
    for (std::size_t i = 0; i < n && i < batchLanes; ++i) pairs[i] = g.stopPairAt(g.offsetAt(x + std::int32_t(i), y));
    return pairs;
}
}  // namespace

IntBatch GradientOperand::loadPartialInt(const Gradient& g, std::int32_t x, std::int32_t y, std::size_t n) noexcept {
    return Gradient::interpolateInt(g.method, g.hueMethod, pairsOf(g, x, y, n));
}

FloatBatch GradientOperand::loadPartialFloat(const Gradient& g, std::int32_t x, std::int32_t y,
                                             std::size_t n) noexcept {
    return Gradient::interpolate(g.method, g.hueMethod, pairsOf(g, x, y, n));
}

}  // namespace quorrel::canvas
