#pragma once
// The span compositor: runs short lists of compositing steps over a run of pixels,
// 16 pixels at a time, in integer or float precision.

#include <cstddef>
#include <cstdint>
#include <span>

#include "canvas/CanvasPattern.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CompositeOperator.h"
#include "canvas/StrideOperand.h"

namespace quorrel::canvas {

enum class CompositorPrecision : std::uint8_t { integer = 0, float_ = 1 };

struct CompositorOperand {
    enum class Tag : std::uint8_t { none = 0, dither = 1, gradient = 2, pixel = 3, stride = 4 };
    Tag tag = Tag::none;
    Dither dither;
    const Gradient* gradient = nullptr;
    Pixel pixel;
    PixelStride stride;
    std::int32_t x = 0, y = 0;  // device position of the run's first pixel (dither, gradient)

    static CompositorOperand ofPixel(Pixel p) {
        CompositorOperand o;
        o.tag = Tag::pixel;
        o.pixel = p;
        return o;
    }
    static CompositorOperand ofStride(const PixelStride& s) {
        CompositorOperand o;
        o.tag = Tag::stride;
        o.stride = s;
        return o;
    }
    // The operand that paints `pattern` over a run starting at (x, y).
    static CompositorOperand fromPattern(const CanvasPattern& pattern, std::int32_t x, std::int32_t y);
};

struct CompositorOperation {
    CompositorOperand destination;
    CompositorOperand source;
    CompositeOperator op = CompositeOperator::src_over;
};

namespace Compositor {
// Composites the steps over every pixel of `destination` and stores the last result there.
void run(const PixelStride& destination, std::span<const CompositorOperation> steps,
         CompositorPrecision precision) noexcept;
// Composites `pattern` with a uniform opacity (255 = fully covered) over `length` pixels from (x, y).
void compositeSpan(CompositeOperator op, CanvasSurface& surface, const CanvasPattern& pattern, std::int32_t x,
                   std::int32_t y, std::size_t length, CompositorPrecision precision, std::uint8_t opacity) noexcept;
}  // namespace Compositor

}  // namespace quorrel::canvas
