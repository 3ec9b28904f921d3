/*
 * Evaluates a paint for up to 16 neighbouring pixels and adds position-dependent noise to it.
 * baseColors yields the straight colours; load then scales one noise value per pixel to the target
 * depth, adds it to the channels and clamps. Both public entry points share load and differ only
 * in the lane count handed to gradients.
 */
#include "canvas/Dither.h"

#include <cmath>

namespace quorrel::canvas {

const std::array<std::uint16_t, 4096> BlueNoiseTable = {
#include "canvas/BlueNoiseTable.inc"
};

namespace {

FloatBatch baseColors(const Dither& d, std::int32_t x, std::int32_t y, std::size_t n) noexcept {
    FloatBatch out;
    if (const Pixel* p = std::get_if<Pixel>(&d.source)) {
        const std::uint32_t w = p->toAbgr();
        const unsigned a = w >> 24;
        float rgba[4] = {0, 0, 0, 0};
        if (a != 0) {
            // Undoes the premultiplication in integers, dropping the fraction: red 64 with alpha
            // 128 gives 64 * 255 / 128 = 127. Alpha 0 skips this, as it would divide by zero.
            for (int k = 0; k < 3; ++k) rgba[k] = float(((w >> (8 * k)) & 0xFF) * 255 / a) / 255.0f;
            rgba[3] = float(a) / 255.0f;
        }
        for (int k = 0; k < 4; ++k) out.c[std::size_t(k)].fill(rgba[k]);
    } else if (const ColorValue* v = std::get_if<ColorValue>(&d.source)) {
        const CanvasColor c = CanvasColor::toLinear(ColorValue::normalize(*v));
        out.c[0].fill(c.c0);
        out.c[1].fill(c.c1);
        out.c[2].fill(c.c2);
        out.c[3].fill(c.alpha);
    } else if (const Gradient* const* g = std::get_if<const Gradient*>(&d.source); g && *g) {
        out = GradientOperand::loadPartialFloat(**g, x, y, n);
    }
    return out;
}

FloatBatch load(const Dither& d, std::int32_t x, std::int32_t y, std::size_t n) noexcept {
    FloatBatch out = baseColors(d, x, y, n);
    const DitherKind kind = DitherKind(std::uint8_t(d.kind) & 3);
    if (kind == DitherKind::none) return out;
    const unsigned depth = d.depth & 15;
    const float scale = 1.0f / float((1u << depth) - 1);
    for (int i = 0; i < batchLanes; ++i) {
        // Unsigned coordinates let the masks below work for negative positions too: -1 & 63 is 63,
        // so the pattern tiles without a break.
        const std::uint32_t X = std::uint32_t(x + i), Y = std::uint32_t(y);
        float noise;
        if (kind == DitherKind::bayer) {
            const std::uint32_t Z = X ^ Y;
            const std::uint32_t v = 32 * (Z & 1) + 16 * (X & 1) + 8 * ((Z >> 1) & 1) + 4 * ((X >> 1) & 1) +
                                    2 * ((Z >> 2) & 1) + ((X >> 2) & 1);
            // v covers 0..63, and the offset centres the noise on zero, from -0.4921875 to
            // 0.4921875. At (1, 0) v is 32 + 16 = 48, giving 0.2578125.
            noise = float(v) / 64.0f - 0.4921875f;
        } else {
            const std::uint16_t v = BlueNoiseTable[64 * (X & 63) + (Y & 63)];
            noise = float(v) / 4096.0f - 0.4998779296875f;
        }
        for (int k = 0; k < 4; ++k) {
            const float c = out.c[std::size_t(k)][i] + noise * scale;
            out.c[std::size_t(k)][i] = std::fmax(std::fmin(c, 1.0f), 0.0f);
        }
    }
    return out;
}

}  // namespace

FloatBatch DitherOperand::loadBatch(const Dither& dither, std::int32_t x, std::int32_t y) noexcept {
    return load(dither, x, y, batchLanes);
}

FloatBatch DitherOperand::loadPartial(const Dither& dither, std::int32_t x, std::int32_t y, std::size_t n) noexcept {
    return load(dither, x, y, n);
}

}  // namespace quorrel::canvas
