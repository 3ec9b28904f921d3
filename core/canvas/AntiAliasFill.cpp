// The anti-aliased scan converters: sparse 4×4 coverage rows and a supersampled mask.
#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "canvas/Polygon.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

namespace {

// Coverage of one device row: per-pixel sample counts, kept as a difference array so that
// a span adds in constant time however wide it is.
class CoverageRow {
public:
    // The resource is only stored here; init must run before the first addSpan, since delta_ has
    // no slots until then.
    explicit CoverageRow(std::pmr::memory_resource* allocator) : delta_(allocator) {}

    Status init(std::size_t width) {
        try {
            // One slot more than there are pixels: a span that ends at the right edge takes its
            // samples off again at index width, so 10 pixels need slots 0 to 10.
            delta_.assign(width + 1, 0);
        } catch (const std::bad_alloc&) {
            return fail(CanvasError::OutOfMemory);
        } catch (const std::length_error&) {
            return fail(CanvasError::OutOfMemory);
        }
        width_ = width;
        return {};
    }

    // Adds samples for the sub-sample span [s0, s1) of one sub-row (box-relative, s1 ≤ 4·width).
    void addSpan(std::int64_t s0, std::int64_t s1) {
        if (s1 <= s0) return;
        // Splits the span into a partial first pixel, a run of full pixels and a partial last
        // pixel. Span [3, 9) gives p0 = 0 and p1 = 2: 1 sample in pixel 0, 4 in pixel 1 and 1 in
        // pixel 2, six in all.
        const std::int64_t p0 = s0 / 4, p1 = s1 / 4;  // first pixel, pixel holding s1
        if (p0 == p1) {
            add(p0, p0 + 1, int(s1 - s0));
            return;
        }
        std::int64_t whole = p0;
        if (s0 % 4 != 0) {
            add(p0, p0 + 1, int(4 - s0 % 4));
            whole = p0 + 1;
        }
        add(whole, p1, 4);
        // The remainder test also keeps the write in range: with s1 = 4·width, p1 equals width,
        // and an add there would reach slot width + 1.
        if (s1 % 4 != 0) add(p1, p1 + 1, int(s1 % 4));
    }

    // Calls `emit(x, length, count)` for every run of equal non-zero coverage and resets the row.
    template <class Emit>
    void flush(Emit emit) {
        if (lo_ >= hi_) return;
        int sum = 0;
        std::size_t runStart = lo_;
        int runValue = 0;
        for (std::size_t x = lo_; x <= hi_; ++x) {
            // The loop runs one step past the covered pixels, to hi_, where the marker -1 differs
            // from any real count and so forces out the last run. The sum can start at lo_ because
            // no delta lies to its left.
            const int v = x < hi_ ? (sum += delta_[x], sum) : -1;
            if (x == lo_) {
                runValue = v;
                continue;
            }
            if (v != runValue) {
                if (runValue > 0) emit(runStart, x - runStart, runValue);
                runStart = x;
                runValue = v;
            }
        }
        // The slot at hi_ holds the last subtraction, so it must be cleared too, or the next row
        // would start with leftover counts.
        std::fill(delta_.begin() + std::ptrdiff_t(lo_), delta_.begin() + std::ptrdiff_t(hi_ + 1), 0);
        lo_ = width_;
        hi_ = 0;
    }

private:
    void add(std::int64_t from, std::int64_t to, int samples) {
        if (to <= from) return;
        delta_[std::size_t(from)] = std::int16_t(delta_[std::size_t(from)] + samples);
        delta_[std::size_t(to)] = std::int16_t(delta_[std::size_t(to)] - samples);
        lo_ = std::min(lo_, std::size_t(from));
        hi_ = std::max(hi_, std::size_t(to));
    }

    std::pmr::vector<std::int16_t> delta_;
    std::size_t width_ = 0;
    // The bounds start crossed, which marks the row as empty. hi_ is the highest slot written, not
    // the last covered pixel.
    std::size_t lo_ = SIZE_MAX, hi_ = 0;
};

}  // namespace

// Needs memory for one row of counts rather than a whole mask: four sub-rows add their spans, then
// flush turns the counts into paint calls. Polygon coordinates are in sub-samples, four to a
// device pixel, and the literals 4 and 16 below depend on that.
Status Rasterizer::fillSparse(std::pmr::memory_resource* allocator, CanvasSurface& surface,
                              const CanvasPattern& pattern, Polygon& polygon, FillRule rule, CompositeOperator op,
                              CompositorPrecision precision) {
    if (polygon.edges.empty()) return {};
    const auto visible = polygon.isVisibleIn(surface.width, surface.height, supersampleScale);
    if (!visible) return fail(visible.error());
    if (!*visible) return {};
    op = CompositeOperator(std::uint8_t(op) & 31);
    if (needsFloatPrecision(op)) precision = CompositorPrecision::float_;
    const bool unbounded = isUnbounded(op);
    const std::int32_t W = surface.width, H = surface.height;
    // Rounding goes outward and both row bounds are inclusive: top 10 and bottom 21 give rows 2 to
    // 6. Columns differ, since right is exclusive and may equal W.
    const std::int32_t startRow = std::min(roundToRow(std::floor(polygon.top / 4)), H - 1);
    const std::int32_t firstRow = std::max(startRow, 0);
    const std::int32_t lastRow = std::max(firstRow, std::min(roundToRow(std::ceil(polygon.bottom / 4)), H - 1));
    const std::int32_t left = std::max(0, std::min(roundToRow(std::floor(polygon.left / 4)), W - 1));
    const std::int32_t right = std::max(left, std::min(roundToRow(std::ceil(polygon.right / 4)), W));
    const std::int32_t boxWidth = right - left;
    if (boxWidth <= 0) return fail(CanvasError::InvalidGeometry);

    CoverageRow coverage(allocator);
    if (auto r = coverage.init(std::size_t(boxWidth)); !r) return r;
    // An unbounded operator also affects pixels beyond the shape, so everything outside the box is
    // cleared. This comes before the edge scan is set up and therefore holds even if the scan
    // turns out to have nothing to draw.
    if (unbounded) {
        for (std::int32_t y = 0; y < firstRow; ++y) surface.paintPixel(0, y, std::size_t(W), kTransparent);
        for (std::int32_t y = lastRow + 1; y < H; ++y) surface.paintPixel(0, y, std::size_t(W), kTransparent);
        for (std::int32_t y = firstRow; y <= lastRow; ++y) {
            if (left > 0) surface.paintPixel(0, y, std::size_t(left), kTransparent);
            if (right < W) surface.paintPixel(right, y, std::size_t(W - right), kTransparent);
        }
    }
    ScanEdges scan(allocator);
    const auto ready = scan.init(polygon, 4 * firstRow);
    if (!ready) return fail(ready.error());
    if (!*ready) return {};
    const std::int64_t capacity = 4 * std::int64_t(boxWidth);
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        for (std::int32_t s = 0; s < 4; ++s) {
            const std::span<const std::int32_t> xs = scan.spans(4 * y + s, rule);
            std::int64_t prevEnd = 0;
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                // Crossings come in pairs and become box-relative here: with left = 2, the pair 6,
                // 15 gives -2, 7 and is cut to [0, 7). Starting no earlier than prevEnd keeps
                // overlapping pairs from counting a sample twice, so a pixel gets at most 4 per
                // sub-row and 16 per row.
                const std::int64_t s0 = std::max<std::int64_t>(std::int64_t(xs[i]) - 4 * left, prevEnd);
                if (s0 >= capacity) break;
                const std::int64_t s1 =
                    std::max(std::min<std::int64_t>(std::int64_t(xs[i + 1]) - 4 * left, capacity), s0);
                prevEnd = s1;
                coverage.addSpan(s0, s1);
            }
        }
        coverage.flush([&](std::size_t start, std::size_t length, int count) {
            const int c = std::min(count, 16);
            const std::int32_t x = left + std::int32_t(start);
            const std::size_t n = std::min<std::size_t>(length, std::size_t(W - x));
            // Full coverage takes the plain paint path. Partial counts become an 8-bit alpha of
            // 16·c - 1, so 1 sample gives 15, 8 give 127 and 15 give 239.
            if (c == 16) surface.paintSpan(op, pattern, x, y, n, precision);
            else Compositor::compositeSpan(op, surface, pattern, x, y, n, precision, std::uint8_t(16 * c - 1));
        });
    }
    return {};
}

// Draws the shape at sub-sample size into a mask for the whole box, shrinks that mask and
// composites it row by row. Memory grows with the box area times scale squared.
Status Rasterizer::fillMask(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                            Polygon& polygon, FillRule rule, CompositeOperator op, CompositorPrecision precision,
                            int scale) {
    if (polygon.edges.empty()) return {};
    const auto visible = polygon.isVisibleIn(surface.width, surface.height, scale);
    if (!visible) return fail(visible.error());
    if (!*visible) return {};
    op = CompositeOperator(std::uint8_t(op) & 31);
    if (needsFloatPrecision(op)) precision = CompositorPrecision::float_;
    const bool unbounded = isUnbounded(op);
    const std::int64_t W = surface.width, H = surface.height;
    std::int64_t x0 = 0, y0 = 0, x1 = scale * W - 1, y1 = scale * H - 1;
    // For an unbounded operator the box stays the whole surface, so uncovered pixels are
    // composited with zero coverage and need no separate clearing.
    if (!unbounded) {
        x0 = std::int64_t(roundToRow(std::floor(polygon.left / scale))) * scale;
        x1 = std::int64_t(roundToRow(std::ceil(polygon.right / scale))) * scale;
        y0 = std::int64_t(roundToRow(std::floor(polygon.top / scale))) * scale;
        y1 = std::int64_t(roundToRow(std::ceil(polygon.bottom / scale))) * scale;
    }
    x0 = std::clamp<std::int64_t>(x0, 0, scale * W - 1);
    x1 = std::clamp<std::int64_t>(x1, 0, scale * W - 1);
    y0 = std::clamp<std::int64_t>(y0, 0, scale * H - 1);
    y1 = std::clamp<std::int64_t>(y1, 0, scale * H - 1);
    if (x1 - x0 > 2147483646 || y1 - y0 > 2147483646) return fail(CanvasError::OutOfMemory);
    // Both ends are inclusive, which usually leaves one extra sample: at scale 4, left 5 and right
    // 18 give x0 = 4, x1 = 20 and a width of 17, or 4 whole pixels. The limit above keeps the + 1
    // within 32 bits.
    const std::int32_t maskW = std::int32_t(x1 - x0 + 1), maskH = std::int32_t(y1 - y0 + 1);
    const PixelFormat maskFormat = (surface.format == PixelFormat::alpha4 || surface.format == PixelFormat::alpha2)
                                       ? surface.format
                                       : PixelFormat::alpha8;
    auto made = CanvasSurface::initPixel(allocator, maskW, maskH, Pixel{0, maskFormat});
    if (!made) return fail(made.error());
    CanvasSurface mask = *made;
    // Releases the mask on each exit from here on, early error returns included.
    struct Freer {
        CanvasSurface& s;
        std::pmr::memory_resource* a;
        ~Freer() { s.deinit(a); }
    } freer{mask, allocator};

    ScanEdges scan(allocator);
    const auto ready = scan.init(polygon, std::int32_t(y0));
    if (!ready) return fail(ready.error());
    const Pixel full{maskFormat == PixelFormat::alpha8   ? 255u
                     : maskFormat == PixelFormat::alpha4 ? 15u
                                                         : 3u,
                     maskFormat};
    if (*ready) {
        for (std::int32_t r = 0; r < maskH; ++r) {
            const std::span<const std::int32_t> xs = scan.spans(std::int32_t(y0) + r, rule);
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                if (xs[i] > x1) break;
                // Cuts the span to the mask. Overlapping spans do no harm here, as painting a
                // sample full twice leaves the same value, whereas fillSparse has to count.
                const std::int64_t a = std::max<std::int64_t>(0, xs[i] - x0);
                const std::int64_t b = std::min<std::int64_t>(xs[i + 1] - x0, maskW);
                if (b > a) mask.paintPixel(std::int32_t(a), r, std::size_t(b - a), full);
            }
        }
    }
    // Box-filter every 4×4 block down to one pixel, in place; the extra sub-sample row and
    // column fall away.
    const unsigned bits = bitsPerPixel(maskFormat);
    const std::int32_t boxW = maskW / scale, boxH = maskH / scale;
    auto sample = [&](std::int64_t x, std::int64_t y) -> unsigned {
        const std::size_t i = std::size_t(y) * std::size_t(maskW) + std::size_t(x);
        return bits == 8 ? mask.buffer[i] : readPacked(mask.buffer, bits, i);
    };
    // Filtering in place works because blocks are visited in row order and a result is stored only
    // after its block is summed: index by·boxW + bx never reaches a sample that a later block
    // still has to read.
    for (std::int32_t by = 0; by < boxH; ++by) {
        for (std::int32_t bx = 0; bx < boxW; ++bx) {
            unsigned sum = 0;
            for (int sy = 0; sy < scale; ++sy)
                for (int sx = 0; sx < scale; ++sx)
                    sum += sample(std::int64_t(bx) * scale + sx, std::int64_t(by) * scale + sy);
            // The average keeps the mask's own depth: 10 full samples of 16 give 2550 / 16 = 159
            // in 8 bits, or 150 / 16 = 9 in 4 bits.
            const unsigned v = sum / unsigned(scale * scale);
            const std::size_t i = std::size_t(by) * std::size_t(boxW) + std::size_t(bx);
            if (bits == 8) mask.buffer[i] = std::uint8_t(v);
            else writePacked(mask.buffer, bits, i, v);
        }
    }
    // Gives the shrunken pixels their new dimensions, while mask keeps the size it was created
    // with for the release.
    CanvasSurface coverage = mask;
    coverage.width = std::max(boxW, 1);
    coverage.height = std::max(boxH, 1);
    const std::int32_t devX = std::int32_t(x0 / scale), devY = std::int32_t(y0 / scale);
    for (std::int32_t by = 0; by < boxH; ++by) {
        const std::int32_t y = devY + by;
        const std::int32_t n = std::min<std::int32_t>(boxW, std::int32_t(W) - devX);
        if (y >= H || n <= 0) break;
        const PixelStride row = surface.getStride(devX, y, std::size_t(n));
        const PixelStride cov = coverage.getStride(0, by, std::size_t(n));
        // dst_in first scales the pattern by the mask's alpha; the caller's operator follows as a
        // step of its own.
        const CompositorOperation steps[] = {
            {CompositorOperand::fromPattern(pattern, devX, y), CompositorOperand::ofStride(cov),
             CompositeOperator::dst_in},
            {CompositorOperand{}, CompositorOperand{}, op},
        };
        Compositor::run(row, steps, precision);
    }
    return {};
}

}  // namespace quorrel::canvas
