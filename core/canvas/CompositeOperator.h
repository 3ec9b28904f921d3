#pragma once
// Compositing operators and the channel-major 16-pixel batches they work on.
// Channels are red, green, blue, alpha; values are premultiplied.

#include <array>
#include <cstdint>

namespace quorrel::canvas {

enum class CompositeOperator : std::uint8_t {
    clear = 0,
    src,
    dst,
    src_over,
    dst_over,
    src_in,
    dst_in,
    src_out,
    dst_out,
    src_atop,
    dst_atop,
    xor_,
    plus,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    color_dodge,
    color_burn,
    hard_light,
    soft_light,
    difference,
    exclusion,
    hue,
    saturation,
    color,
    luminosity,
};

inline constexpr int compositeOperatorCount = 28;
inline constexpr int batchLanes = 16;

// Operators with float formulas only; fills and strokes promote them to float precision.
constexpr bool needsFloatPrecision(CompositeOperator op) noexcept {
    switch (op) {
    case CompositeOperator::color_dodge:
    case CompositeOperator::color_burn:
    case CompositeOperator::soft_light:
    case CompositeOperator::hue:
    case CompositeOperator::saturation:
    case CompositeOperator::color:
    case CompositeOperator::luminosity: return true;
    default: return false;
    }
}

// Operators that change pixels outside the painted shape.
constexpr bool isUnbounded(CompositeOperator op) noexcept {
    return op == CompositeOperator::src_in || op == CompositeOperator::dst_in || op == CompositeOperator::src_out ||
           op == CompositeOperator::dst_atop;
}

struct IntBatch {
    // c[channel][lane]; channel 0 red, 1 green, 2 blue, 3 alpha.
    std::array<std::array<std::uint16_t, batchLanes>, 4> c{};
    friend bool operator==(const IntBatch&, const IntBatch&) = default;
};

struct FloatBatch {
    std::array<std::array<float, batchLanes>, 4> c{};
};

// A float channel value as an 8-bit lane: ×255, rounded to nearest with ties away from
// zero. Negative and NaN values give 0, and values beyond 1 saturate at 255 rather than
// wrapping round to a dark value.
inline std::uint16_t floatToLane(float v) noexcept {
    const float s = v * 255.0f;
    if (!(s > 0.0f)) return 0;
    if (s >= 254.5f) return 255;
    return std::uint16_t(s + 0.5f);
}

using PixelLanes = std::array<std::uint16_t, 4>;

// The operator kernels. Lane i of a result depends only on lane i of the inputs.
// The integer kernels return all-zero lanes for the float-only operators.
IntBatch applyInt(const IntBatch& dst, const IntBatch& src, CompositeOperator op) noexcept;
FloatBatch applyFloat(const FloatBatch& dst, const FloatBatch& src, CompositeOperator op) noexcept;
// One pixel with the arithmetic of applyInt; never called with `clear`.
PixelLanes applyPixel(const PixelLanes& dst, const PixelLanes& src, CompositeOperator op) noexcept;

}  // namespace quorrel::canvas
