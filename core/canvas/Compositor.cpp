/*
 * Composites paint onto runs of pixels by working through a list of steps, 16 lanes at a time. run
 * cuts the destination into batches; for each one runBatch loads a step's two operands through
 * Evaluator, applies the kernel and carries the result into the next step, storing once after the
 * last. compositeSpan sits on top: it handles clear and simple solid colours directly and turns
 * everything else into a two-step list for run.
 */
#include "canvas/Compositor.h"

namespace quorrel::canvas {

// The case numbers are the positions of the alternatives in the pattern's variant, so reordering
// that variant means changing this switch too. A gradient is kept as a pointer and has to outlive
// the operand.
CompositorOperand CompositorOperand::fromPattern(const CanvasPattern& pattern, std::int32_t x, std::int32_t y) {
    CompositorOperand o;
    o.x = x;
    o.y = y;
    switch (pattern.source.index()) {
    case 0:
        o.tag = Tag::pixel;
        o.pixel = std::get<0>(pattern.source);
        break;
    case 1:
        o.tag = Tag::gradient;
        o.gradient = std::get<1>(pattern.source);
        break;
    default:
        o.tag = Tag::dither;
        o.dither = std::get<2>(pattern.source);
        break;
    }
    return o;
}

namespace {

using Tag = CompositorOperand::Tag;

IntBatch pixelBatch(Pixel p) noexcept {
    const std::uint32_t w = p.toAbgr();
    IntBatch b;
    // Channel k sits at bit 8k of the word, red lowest and alpha highest: 0x80402010 fills red
    // with 16, green with 32, blue with 64 and alpha with 128.
    for (int k = 0; k < 4; ++k) b.c[std::size_t(k)].fill(std::uint16_t((w >> (8 * k)) & 0xFF));
    return b;
}

FloatBatch toFloat(const IntBatch& b) noexcept {
    FloatBatch f;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < batchLanes; ++i) f.c[std::size_t(k)][i] = float(b.c[std::size_t(k)][i]) / 255.0f;
    return f;
}

IntBatch toInt(const FloatBatch& f) noexcept {
    IntBatch b;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < batchLanes; ++i) b.c[std::size_t(k)][i] = floatToLane(f.c[std::size_t(k)][i]);
    return b;
}

// Straight colours to premultiplied ones, in place.
void premultiply(FloatBatch& f) noexcept {
    for (int i = 0; i < batchLanes; ++i)
        for (int k = 0; k < 3; ++k) f.c[std::size_t(k)][i] *= f.c[3][i];
}

// Rounds to 8 bits first and premultiplies in integers afterwards, dropping the fraction. With red
// and alpha both 0.5, each becomes 128 and the stored red is 128 * 128 / 255 = 64. No lane exceeds
// 255, so a colour can't come out above its alpha.
IntBatch ditherInt(const FloatBatch& f) noexcept {
    IntBatch b;
    for (int i = 0; i < batchLanes; ++i) {
        const std::uint16_t a = floatToLane(f.c[3][i]);
        b.c[3][i] = a;
        for (int k = 0; k < 3; ++k)
            b.c[std::size_t(k)][i] = std::uint16_t(floatToLane(f.c[std::size_t(k)][i]) * a / 255);
    }
    return b;
}

// The lanes of an operand at pixel offset `o`; `n` < 16 for the last, partial batch.
// `previous` is the result of the step before (a `none` source).
struct Evaluator {
    const PixelStride& dest;
    std::size_t o;
    std::size_t n;

    IntBatch loadStride(const PixelStride& s) const noexcept {
        return n == batchLanes ? StrideOperand::loadBatch(s, o) : StrideOperand::loadPartial(s, o, n);
    }

    FloatBatch ditherLanes(const CompositorOperand& op) const noexcept {
        // op.x belongs to the first pixel of the whole run; adding the batch offset keeps the
        // noise continuous from one batch to the next.
        const std::int32_t x = op.x + std::int32_t(o);
        return n == batchLanes ? DitherOperand::loadBatch(op.dither, x, op.y)
                               : DitherOperand::loadPartial(op.dither, x, op.y, n);
    }

    // The none tag has two meanings, told apart by asDestination: as a destination it reloads the
    // run's own pixels, as a source it passes previous through. Other tags ignore the flag.
    IntBatch evalInt(const CompositorOperand& op, bool asDestination, const IntBatch& previous) const noexcept {
        switch (op.tag) {
        case Tag::none: return asDestination ? loadStride(dest) : previous;
        case Tag::pixel: return pixelBatch(op.pixel);
        case Tag::stride: return loadStride(op.stride);
        case Tag::gradient:
            if (!op.gradient) return IntBatch{};
            return GradientOperand::loadPartialInt(*op.gradient, op.x + std::int32_t(o), op.y, n);
        case Tag::dither: return ditherInt(ditherLanes(op));
        }
        return IntBatch{};
    }

    // Gradient and dither lanes come straight; they are premultiplied here like every other
    // operand so that the kernels always see premultiplied colour.
    FloatBatch evalFloat(const CompositorOperand& op, bool asDestination, const FloatBatch& previous) const noexcept {
        switch (op.tag) {
        case Tag::none: return asDestination ? toFloat(loadStride(dest)) : previous;
        case Tag::pixel: return toFloat(pixelBatch(op.pixel));
        case Tag::stride: return toFloat(loadStride(op.stride));
        case Tag::gradient: {
            if (!op.gradient) return FloatBatch{};
            FloatBatch f = GradientOperand::loadPartialFloat(*op.gradient, op.x + std::int32_t(o), op.y, n);
            premultiply(f);
            return f;
        }
        case Tag::dither: {
            FloatBatch f = ditherLanes(op);
            premultiply(f);
            return f;
        }
        }
        return FloatBatch{};
    }
};

void store(const IntBatch& b, const PixelStride& dest, std::size_t o, std::size_t n) noexcept {
    if (n == batchLanes) Compositor::storeBatch(b, dest, o);
    else Compositor::storePartial(b, dest, o, n);
}

void runBatch(const PixelStride& dest, std::span<const CompositorOperation> steps, CompositorPrecision precision,
              std::size_t o, std::size_t n) noexcept {
    const Evaluator ev{dest, o, n};
    if (precision == CompositorPrecision::integer) {
        // Starts as all zeros, so a none source in the first step is transparent. dest isn't
        // written until the loop ends, so a none destination in a later step still sees the
        // original pixels, not the output of earlier steps.
        IntBatch result;
        for (const CompositorOperation& step : steps) {
            const IntBatch s = ev.evalInt(step.source, false, result);
            const IntBatch d = ev.evalInt(step.destination, true, result);
            result = applyInt(d, s, CompositeOperator(std::uint8_t(step.op) & 31));
        }
        store(result, dest, o, n);
        return;
    }
    // Values stay in float between steps and are reduced to 8 bits once, at the store.
    FloatBatch result;
    for (const CompositorOperation& step : steps) {
        const FloatBatch s = ev.evalFloat(step.source, false, result);
        const FloatBatch d = ev.evalFloat(step.destination, true, result);
        result = applyFloat(d, s, CompositeOperator(std::uint8_t(step.op) & 31));
    }
    store(toInt(result), dest, o, n);
}

}  // namespace

void Compositor::run(const PixelStride& destination, std::span<const CompositorOperation> steps,
                     CompositorPrecision precision) noexcept {
    const std::size_t n = destination.pixelCount();
    // An empty list must stop here: runBatch would otherwise store its zero-initialised result and
    // blank the destination.
    if (n == 0 || steps.empty()) return;
    precision = CompositorPrecision(std::uint8_t(precision) & 1);
    const std::size_t full = n / batchLanes;
    for (std::size_t k = 0; k < full; ++k) runBatch(destination, steps, precision, k * batchLanes, batchLanes);
    // The remainder follows the full batches: 37 pixels give batches at 0 and 16, then r = 5 at
    // offset 32.
    if (const std::size_t r = n % batchLanes; r != 0) runBatch(destination, steps, precision, n - r, r);
}

void Compositor::compositeSpan(CompositeOperator op, CanvasSurface& surface, const CanvasPattern& pattern,
                               std::int32_t x, std::int32_t y, std::size_t length, CompositorPrecision precision,
                               std::uint8_t opacity) noexcept {
    op = CompositeOperator(std::uint8_t(op) & 31);
    // Returning here also keeps clear away from applyPixel, which must not be called with it.
    if (op == CompositeOperator::clear) {
        surface.paintPixel(x, y, length, Pixel{0, PixelFormat::abgr});
        return;
    }
    const Pixel* px = std::get_if<Pixel>(&pattern.source);
    // The source is the same four lanes for every pixel in these cases, so no batches are needed.
    // This path works in integers whatever precision asks for.
    if (px && (op == CompositeOperator::src || (op == CompositeOperator::src_over && px->isOpaque()))) {
        if (!surface.contains(x, y) || length == 0) return;
        const std::uint32_t w = px->toAbgr();
        PixelLanes src;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t c = (w >> (8 * k)) & 0xFF;
            // Colour and alpha are scaled alike, so the source stays premultiplied: 200 at opacity
            // 128 becomes 25600 / 255 = 100.
            src[std::size_t(k)] = std::uint16_t(opacity < 255 ? c * opacity / 255 : c);
        }
        const std::size_t first = std::size_t(y) * std::size_t(surface.width) + std::size_t(x);
        if (surface.format == PixelFormat::alpha8) {
            // The sprite glyphs' case: alpha only, one byte per pixel.
            std::uint8_t* at = surface.buffer + first;
            for (std::size_t i = 0; i < length; ++i) at[i] = std::uint8_t(applyPixel({0, 0, 0, at[i]}, src, op)[3]);
            return;
        }
        for (std::size_t i = 0; i < length; ++i) {
            // One pixel stride keeps loads and stores on the format rules of the batch path.
            PixelStride one;
            one.format = surface.format;
            const std::size_t p = first + i;
            if (isWordFormat(surface.format)) {
                one.buffer = surface.buffer + 4 * p;
                one.len = 1;
            } else if (surface.format == PixelFormat::alpha8) {
                one.buffer = surface.buffer + p;
                one.len = 1;
            } else {
                // p / per picks the byte and p % per the pixel inside it. At 4 bits per pixel per
                // is 2, so pixel 5 lies in byte 2 with bitOffset 1; the offset counts pixels, not
                // bits.
                const unsigned per = 8 / bitsPerPixel(surface.format);
                one.buffer = surface.buffer + p / per;
                one.bitOffset = std::uint8_t(p % per);
                one.count = 1;
                one.len = 1;
            }
            const IntBatch b = StrideOperand::loadPartial(one, 0, 1);
            const PixelLanes d{b.c[0][0], b.c[1][0], b.c[2][0], b.c[3][0]};
            const PixelLanes r = applyPixel(d, src, op);
            IntBatch out;
            for (int k = 0; k < 4; ++k) out.c[std::size_t(k)][0] = r[std::size_t(k)];
            Compositor::storePartial(out, one, 0, 1);
        }
        return;
    }
    const PixelStride stride = surface.getStride(x, y, length);
    if (stride.pixelCount() == 0) return;
    // The first step treats the pattern as the destination and scales it by the opacity through
    // dst_in, so alpha 200 at opacity 128 drops to about 100. The second has none on both sides:
    // it composites that scaled paint onto the surface's own pixels with the requested operator.
    const CompositorOperation steps[] = {
        {CompositorOperand::fromPattern(pattern, x, y), CompositorOperand::ofPixel(Pixel{opacity, PixelFormat::alpha8}),
         CompositeOperator::dst_in},
        {CompositorOperand{}, CompositorOperand{}, op},
    };
    run(stride, steps, precision);
}

}  // namespace quorrel::canvas
