#pragma once
// Colour model and gradients: CanvasColor in three colour spaces, colour stops and
// linear, radial and conic gradients evaluated 16 pixels at a time.

#include <array>
#include <cstdint>
#include <span>

#include "canvas/CanvasMatrix.h"
#include "canvas/CompositeOperator.h"

namespace quorrel::canvas {

enum class ColorSpace : std::uint8_t { linear = 0, srgb = 1, hsl = 2 };

struct CanvasColor {
    float c0 = 0, c1 = 0, c2 = 0;
    float alpha = 0;
    ColorSpace space = ColorSpace::linear;

    static CanvasColor toLinear(const CanvasColor& color) noexcept;
    static CanvasColor toSrgb(const CanvasColor& color) noexcept;
    static CanvasColor toHsl(const CanvasColor& color) noexcept;
};

struct ColorValue {
    enum class Tag : std::uint8_t {
        linear_rgb = 0,
        linear_rgba,
        srgb,
        srgba,
        hsl,
        hsla,
        canvas_color,
    };
    float v[4] = {0, 0, 0, 1};
    CanvasColor color;  // for canvas_color
    Tag tag = Tag::linear_rgb;

    static CanvasColor normalize(const ColorValue& value) noexcept;
};

// Channel-major colours of 16 lanes: c[0..2] the components, c[3] alpha.
using ColorLanes = std::array<std::array<float, batchLanes>, 4>;

namespace ColorBatch {
ColorLanes toLinear(const std::array<CanvasColor, batchLanes>& colors) noexcept;
ColorLanes toSrgb(const std::array<CanvasColor, batchLanes>& colors) noexcept;
ColorLanes toHsl(const std::array<CanvasColor, batchLanes>& colors) noexcept;
ColorLanes srgbToLinear(const ColorLanes& lanes) noexcept;
}  // namespace ColorBatch

struct GradientStop {
    CanvasColor color;
    float offset = 0;
};

enum class InterpolationMethod : std::uint8_t { linear = 0, srgb = 1, hsl = 2 };
enum class HueMethod : std::uint8_t { shorter = 0, longer = 1, increasing = 2, decreasing = 3 };
enum class GradientKind : std::uint8_t { linear = 0, radial = 1, conic = 2 };

struct StopPair {
    CanvasColor a, b;
    float f = 0;
};

struct Gradient {
    GradientKind kind = GradientKind::linear;
    // linear: (x0, y0) → (x1, y1); radial: circles (x0, y0, r0) and (x1, y1, r1);
    // conic: centre (x0, y0) and start angle `angle`.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double r0 = 0, r1 = 0;
    double cdx = 0, cdy = 0, dr = 0, minDr = 0, a = 0, invA = 0;
    double angle = 0;
    CanvasMatrix matrix;                  // device → gradient space
    std::span<const GradientStop> stops;  // ascending offsets in 0..1, owned by the caller
    InterpolationMethod method = InterpolationMethod::linear;
    HueMethod hueMethod = HueMethod::shorter;

    static Gradient makeLinear(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops);
    static Gradient makeRadial(double x0, double y0, double r0, double x1, double y1, double r1,
                               std::span<const GradientStop> stops);
    static Gradient makeConic(double cx, double cy, double angle, std::span<const GradientStop> stops);

    // Position of the pixel (x, y) in 0..1, or -1 when the gradient gives it no colour.
    float offsetAt(std::int32_t x, std::int32_t y) const noexcept;
    StopPair stopPairAt(float t) const noexcept;

    // Straight linear-RGB colours and alpha of 16 stop pairs.
    static FloatBatch interpolate(InterpolationMethod method, HueMethod hue,
                                  const std::array<StopPair, batchLanes>& pairs) noexcept;
    // The same as premultiplied 8-bit values.
    static IntBatch interpolateInt(InterpolationMethod method, HueMethod hue,
                                   const std::array<StopPair, batchLanes>& pairs) noexcept;
};

namespace GradientOperand {
// Colours of pixels (x, y) .. (x + n - 1, y); n is 1..16, other lanes are 0.
IntBatch loadPartialInt(const Gradient& g, std::int32_t x, std::int32_t y, std::size_t n) noexcept;
FloatBatch loadPartialFloat(const Gradient& g, std::int32_t x, std::int32_t y, std::size_t n) noexcept;
}  // namespace GradientOperand

}  // namespace quorrel::canvas
