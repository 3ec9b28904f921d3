#pragma once
// Dithered paint: a colour or gradient with per-pixel ordered or blue noise added
// before it is reduced to the destination's depth.

#include <array>
#include <cstdint>
#include <variant>

#include "canvas/CanvasSurface.h"
#include "canvas/Gradient.h"

namespace quorrel::canvas {

enum class DitherKind : std::uint8_t { none = 0, bayer = 1, blue_noise = 2 };

// pixel (premultiplied), colour value, or a caller-owned gradient.
using DitherSource = std::variant<Pixel, ColorValue, const Gradient*>;

struct Dither {
    DitherSource source = Pixel{};
    DitherKind kind = DitherKind::none;
    std::uint8_t depth = 8;  // bits per channel of the destination, 1..8
};

// entry[64·(x mod 64) + (y mod 64)]: every value 0..4095 once.
extern const std::array<std::uint16_t, 4096> BlueNoiseTable;

namespace DitherOperand {
// Straight linear-RGB colours of pixels (x + i, y), i = 0..15.
FloatBatch loadBatch(const Dither& dither, std::int32_t x, std::int32_t y) noexcept;
// The same for n (1..15) pixels; a gradient source is evaluated for those lanes only.
FloatBatch loadPartial(const Dither& dither, std::int32_t x, std::int32_t y, std::size_t n) noexcept;
}  // namespace DitherOperand

}  // namespace quorrel::canvas
