/*
 * Converts packed sRGB colours to L*a*b* and back, and fills the unset entries of a 256-colour
 * palette by mixing in that space. generatePalette takes its eight corner colours through the
 * conversion once, interpolates between them linearly and converts each result back, clamping what
 * falls outside the RGB range.
 */
#include "config/LabColor.h"

#include <algorithm>
#include <cmath>

namespace quorrel::config {

namespace {

constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

double linearise(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }
// The linear branch avoids the steep cube root near zero. Both pieces meet at about t = 0.008856,
// and labFInverse tests the cube so that it switches at the same point.
double labF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; }
double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 16.0 / 116) / 7.787;
}
std::uint32_t toByte(double c) {
    const double clamped = std::isnan(c) ? 0 : std::clamp(c, 0.0, 1.0);
    return std::uint32_t(clamped * 255 + 0.5);
}

LabColor mix(LabColor from, LabColor to, double t) {
    return {float(from.l + (to.l - from.l) * t), float(from.a + (to.a - from.a) * t),
            float(from.b + (to.b - from.b) * t)};
}

}  // namespace

LabColor LabColor::fromRgb(std::uint32_t rgb) noexcept {
    const double r = linearise((rgb & 0xFF) / 255.0);
    const double g = linearise(((rgb >> 8) & 0xFF) / 255.0);
    const double b = linearise(((rgb >> 16) & 0xFF) / 255.0);
    // Dividing by the white point scales white to 1 on each axis, so it ends near l = 100, a = 0,
    // b = 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
    const double fx = labF(x), fy = labF(y), fz = labF(z);
    return {float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz))};
}

std::uint32_t LabColor::toRgb(LabColor lab) noexcept {
    const double fy = (lab.l + 16.0) / 116;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    const double x = labFInverse(fx) * kWhiteX, y = labFInverse(fy) * kWhiteY, z = labFInverse(fz) * kWhiteZ;
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return toByte(encode(r)) | (toByte(encode(g)) << 8) | (toByte(encode(b)) << 16);
}

std::array<RGB, 256> generatePalette(const std::array<RGB, 256>& palette, const std::bitset<256>& set, RGB background,
                                     RGB foreground, bool harmonious) noexcept {
    std::array<RGB, 256> out = palette;
    if (set.none()) return out;
    const LabColor bg = LabColor::of(background), fg = LabColor::of(foreground);
    // Dark to light, unless harmonious: then always from the background.
    const bool fromBackground = fg.l >= bg.l || harmonious;
    const LabColor start = fromBackground ? bg : fg, end = fromBackground ? fg : bg;
    const LabColor red = LabColor::of(palette[1]), green = LabColor::of(palette[2]), yellow = LabColor::of(palette[3]);
    const LabColor blue = LabColor::of(palette[4]), magenta = LabColor::of(palette[5]), cyan = LabColor::of(palette[6]);

    for (int r = 0; r < 6; ++r) {
        const double tr = r / 5.0;
        // Along r on the four edges, then g, then b.
        const LabColor e00 = mix(start, red, tr), e10 = mix(green, yellow, tr);
        const LabColor e01 = mix(blue, magenta, tr), e11 = mix(cyan, end, tr);
        for (int g = 0; g < 6; ++g) {
            const double tg = g / 5.0;
            const LabColor b0 = mix(e00, e10, tg), b1 = mix(e01, e11, tg);
            for (int b = 0; b < 6; ++b) {
                // Red is the slowest digit in base 6: r = 5, g = 0, b = 0 gives 196. Index 16
                // comes out as start and 231 as end.
                const std::size_t i = 16 + 36 * r + 6 * g + b;
                if (!set.test(i)) out[i] = mix(b0, b1, b / 5.0).rgb();
            }
        }
    }
    // Steps of 1/25 leave out both ends, which are the cube's corners at 16 and 231.
    for (int i = 1; i <= 24; ++i) {
        const std::size_t at = 231 + i;
        if (!set.test(at)) out[at] = mix(start, end, i / 25.0).rgb();
    }
    return out;
}

}  // namespace quorrel::config
