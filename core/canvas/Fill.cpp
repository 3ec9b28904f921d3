// Filling paths: path to polygon and the aliased scan converter.
#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"
#include "canvas/Polygon.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

// Checks only solid argb and abgr pixels; every other source or format passes. Both layouts keep
// alpha in the top byte, so one loop over the three lower bytes serves either: 0x80FF0000 has a
// 255 above alpha 128 and is refused. Alpha 0 passes whatever the colour bytes hold.
bool isPremultipliedPaint(const CanvasPattern& pattern) noexcept {
    const Pixel* p = std::get_if<Pixel>(&pattern.source);
    if (!p || (p->format != PixelFormat::argb && p->format != PixelFormat::abgr)) return true;
    const std::uint32_t a = p->value >> 24;
    if (a == 0) return true;
    for (int k = 0; k < 3; ++k)
        if (((p->value >> (8 * k)) & 0xFF) > a) return false;
    return true;
}

namespace {

struct FillWalker {
    Polygon& polygon;
    Point start, last;
    bool hasCurrent = false;

    // Moves last on only once the polygon has accepted the edge. A repeated point adds no edge,
    // and a line before any move_to fails with InvalidState.
    Status lineTo(Point p) {
        if (!hasCurrent) return fail(CanvasError::InvalidState);
        if (p == last) return {};
        if (auto r = polygon.addEdge(last.x, last.y, p.x, p.y); !r) return r;
        last = p;
        return {};
    }
    static Status lineToCallback(void* ctx, Point p) { return static_cast<FillWalker*>(ctx)->lineTo(p); }
};

// nodes must not be empty, since front() is read at once; fill returns earlier in that case. A
// move_to leaves closed as it was, so move, line, close, move passes, while a lone move_to fails.
Status checkClosed(std::span<const PathNode> nodes) {
    bool closed = nodes.front().kind == PathNodeKind::close_path;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        switch (nodes[i].kind) {
        case PathNodeKind::close_path: closed = true; break;
        case PathNodeKind::line_to:
        case PathNodeKind::curve_to: closed = false; break;
        case PathNodeKind::move_to:
            if (!closed) return fail(CanvasError::PathNotClosed);
            break;
        }
    }
    if (!closed) return fail(CanvasError::PathNotClosed);
    return {};
}

}  // namespace

Status Rasterizer::fill(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                        std::span<const PathNode> nodes, const FillOptions& options) {
    if (!isPremultipliedPaint(pattern)) return fail(CanvasError::PixelSourceNotPreMultiplied);
    if (nodes.empty()) return {};
    if (auto r = checkClosed(nodes); !r) return r;
    // One bit per pixel can't hold partial coverage, so alpha1 surfaces take the aliased path
    // whatever the options ask.
    const AntiAliasMode mode = surface.format == PixelFormat::alpha1
                                   ? AntiAliasMode::none
                                   : AntiAliasMode(std::uint8_t(options.antiAliasMode) & 3);
    const double scale = mode == AntiAliasMode::none ? 1.0 : double(supersampleScale);
    if (!usableTolerance(options.tolerance)) return fail(CanvasError::InvalidGeometry);
    const double tolerance = std::max(options.tolerance, 0.001);

    Polygon polygon(allocator, scale);
    FillWalker w{polygon, {}, {}, false};
    FlattenSink sink{&w, &FillWalker::lineToCallback};
    // Unbounded operators clear every row of the surface, but only rows of the surface.
    sink.clipTo(surface.width, surface.height, 1);
    // Nothing is painted until all nodes have become edges, so an error in this loop leaves the
    // surface untouched.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const PathNode& n = nodes[i];
        switch (n.kind) {
        case PathNodeKind::move_to:
            if (i + 1 == nodes.size()) break;
            w.start = w.last = n.p[0];
            w.hasCurrent = true;
            break;
        case PathNodeKind::line_to:
            if (auto r = w.lineTo(n.p[0]); !r) return r;
            break;
        case PathNodeKind::curve_to:
            if (!w.hasCurrent) return fail(CanvasError::InvalidState);
            // Flattened points come back through lineTo, which moves w.last along, so the next
            // node carries on from the last point emitted.
            if (auto r = Bezier::flatten(w.last, n.p[0], n.p[1], n.p[2], tolerance, sink); !r) return r;
            break;
        case PathNodeKind::close_path:
            // Joins the contour back to its start unless it is already there. last returns to
            // start, so a line that follows without a new move_to begins at that point.
            if (w.hasCurrent && !(w.last == w.start)) {
                if (auto r = polygon.addEdge(w.last.x, w.last.y, w.start.x, w.start.y); !r) return r;
                w.last = w.start;
            }
            break;
        }
    }
    switch (mode) {
    case AntiAliasMode::none:
        return fillAliased(allocator, surface, pattern, polygon, options.fillRule, options.op, options.precision);
    case AntiAliasMode::mask:
        return fillMask(allocator, surface, pattern, polygon, options.fillRule, options.op, options.precision,
                        supersampleScale);
    default: return fillSparse(allocator, surface, pattern, polygon, options.fillRule, options.op, options.precision);
    }
}

Status Rasterizer::fillAliased(std::pmr::memory_resource* allocator, CanvasSurface& surface,
                               const CanvasPattern& pattern, Polygon& polygon, FillRule rule, CompositeOperator op,
                               CompositorPrecision precision) {
    if (polygon.edges.empty()) return {};
    const auto visible = polygon.isVisibleIn(surface.width, surface.height, 1);
    if (!visible) return fail(visible.error());
    if (!*visible) return {};
    op = CompositeOperator(std::uint8_t(op) & 31);
    // The integer kernels give all-zero lanes for these operators.
    if (needsFloatPrecision(op)) precision = CompositorPrecision::float_;
    const bool unbounded = isUnbounded(op);
    const std::int32_t W = surface.width, H = surface.height;
    std::int32_t start = 0, end = H - 1;
    // Bounded operators visit just the rows the polygon spans, clamped to the surface: top 2.3 and
    // bottom 5.6 give rows 2 to 6, or 2 to 3 when H is 4. Unbounded ones keep the full range
    // because they also change rows the shape misses.
    if (!unbounded) {
        start = std::max<std::int32_t>(0, std::min<std::int32_t>(roundToRow(std::floor(polygon.top)), H - 1));
        end = std::max(start, std::min<std::int32_t>(roundToRow(std::ceil(polygon.bottom)), H - 1));
    }
    ScanEdges scan(allocator);
    const auto ready = scan.init(polygon, start);
    if (!ready) return fail(ready.error());
    if (!*ready) return {};
    for (std::int32_t row = start; row <= end; ++row) {
        const std::span<const std::int32_t> xs = scan.spans(row, rule);
        if (xs.size() == 1) continue;
        std::int32_t done = 0;  // end of the previous span
        // Crossings are taken in pairs and cut to the surface. With W = 10, crossings -3, 4, 7, 12
        // paint 0 to 4 and 7 to 10, ends excluded, and an unbounded operator clears 4 to 7 in
        // between. Holding x1 at x0 or above keeps the length from going negative and wrapping in
        // size_t.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const std::int32_t x0 = std::max(xs[i], 0);
            if (x0 >= W) break;
            const std::int32_t x1 = std::max(std::min(xs[i + 1], W), x0);
            if (unbounded && x0 > done) surface.paintPixel(done, row, std::size_t(x0 - done), kTransparent);
            if (x1 > x0) surface.paintSpan(op, pattern, x0, row, std::size_t(x1 - x0), precision);
            done = std::max(done, x1);
        }
        // Unbounded operators clear the rest of the row once, after its last span: clearing
        // after every span would wipe the pixels the next span composites with.
        if (unbounded && done < W) surface.paintPixel(done, row, std::size_t(W - done), kTransparent);
    }
    return {};
}

}  // namespace quorrel::canvas
