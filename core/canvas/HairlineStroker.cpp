// One-pixel strokes: Bresenham lines, or lines that share each step's coverage between
// the two nearest pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/DashState.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

Status strokeHairline(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                      std::span<const PathNode> nodes, const StrokeOptions& options, AntiAliasMode mode);

namespace {

using Polyline = std::pmr::vector<Point>;

// Points one hairline stroke may take from its path after flattening.
constexpr std::size_t kMaxHairlinePoints = std::size_t{1} << 18;
// Dashes shorter than a quarter pixel cannot be told apart on the surface.
constexpr double kMinHairlineDash = 0.25;

// Gathers a path as polylines that are drawn later. Solid subpaths become one polyline each, while
// dashed ones are cut so that each visible dash is its own entry in `done`. Between calls, `last`
// is the end of the path so far, even where the dash pattern is off and `current` is empty.
struct Collector : DashState {
    std::pmr::memory_resource* alloc;
    std::pmr::vector<Polyline> done;
    Polyline current;
    bool hasCurrent = false;
    Point first, last;
    bool dashed = false;
    double offset = 0;
    // Only this box (the surface and a margin) is walked dash by dash.
    double clipLeft = -INFINITY, clipTop = -INFINITY, clipRight = INFINITY, clipBottom = INFINITY;
    std::size_t points = 0;  // taken so far, bounded like the polygon stroker's

    explicit Collector(std::pmr::memory_resource* a) : alloc(a), done(a), current(a) {}

    void finishCurrent() {
        // Empty polylines are not stored, so the drawing loop can count on at least one point.
        if (!current.empty()) done.push_back(std::move(current));
        current = Polyline(alloc);
    }

    // Starts a subpath and restarts the dash pattern from its offset. A move in the path's last
    // node leaves no point behind, while an earlier move without lines leaves a single point,
    // which is drawn as one pixel.
    void moveTo(Point p, bool lastNode) {
        finishCurrent();
        if (dashed) reset(offset);
        hasCurrent = !lastNode;
        first = last = p;
        if (!lastNode && (!dashed || on)) current.push_back(p);
    }

    // Carries the pattern `distance` along, out of sight, to `at`: what was on
    // ends where it left the view, what is on at `at` starts there.
    void skip(double distance, Point at) {
        // Negated so that NaN also returns here.
        if (!(distance > 0)) return;
        const bool wasOn = on;
        // When advance returns false, `current` is kept and `at` merely extends it by a straight
        // piece.
        if (advance(distance) && wasOn) finishCurrent();
        if (on) current.push_back(at);
    }

    // Adds the line from `last` to q. Undashed lines are stored directly; dashed ones are clipped
    // first, then the pattern is walked over the visible part and carried over the rest, so the
    // dashes stay in phase with the full length.
    Status lineTo(Point q) {
        if (!hasCurrent) return fail(CanvasError::InvalidState);
        if (q == last) return {};
        // The count runs over all subpaths of the stroke, because moveTo does not reset it.
        if (++points > kMaxHairlinePoints) return fail(CanvasError::InvalidGeometry);
        if (!dashed) {
            current.push_back(q);
            last = q;
            return {};
        }
        const Point p = last;
        const double L = std::hypot(q.x - p.x, q.y - p.y);
        // A length that overflows or is NaN cannot be walked, so the open dash ends and the path
        // goes on from q.
        if (!std::isfinite(L)) {
            finishCurrent();
            last = q;
            return {};
        }
        auto pointAt = [&](double d) {
            return d >= L ? q : Point{p.x + (q.x - p.x) * d / L, p.y + (q.y - p.y) * d / L};
        };
        // Liang-Barsky: the part of p→q inside the clip box.
        double t0 = 0, t1 = 1;
        const double dx = q.x - p.x, dy = q.y - p.y;
        // Each row is one box edge as {den, num}: negative den means the line enters through it,
        // positive that it leaves. From (-100, 5) to (100, 5) with a box from -2 to 12 in x, t0 is
        // 98 / 200 = 0.49 and t1 is 112 / 200 = 0.56.
        const double edges[4][2] = {
            {-dx, p.x - clipLeft}, {dx, clipRight - p.x}, {-dy, p.y - clipTop}, {dy, clipBottom - p.y}};
        for (const auto& [den, num] : edges) {
            // A line parallel to an edge either satisfies it everywhere or misses the box
            // entirely. An empty range cannot reopen, since t0 only grows and t1 only shrinks.
            if (den == 0) {
                if (num < 0) {
                    t0 = 1;
                    t1 = 0;
                }
                continue;
            }
            if (den < 0) t0 = std::max(t0, num / den);
            else t1 = std::min(t1, num / den);
        }
        // If nothing is visible, both ends become L: the first skip covers the whole line, the
        // loop does not run and the last skip has no distance left.
        const double from = t0 < t1 ? t0 * L : L, to = t0 < t1 ? t1 * L : L;
        skip(from, pointAt(from));
        double done_ = from;
        // The guard bounds the work per line at 2^22 steps; whatever length is left then goes to
        // the skip below.
        for (int guard = 0; guard < 1 << 22 && done_ < to; ++guard) {
            // Advances to the end of the dash or of the visible part, whichever is nearer. Dashes
            // {4, 2} on a line of length 10 give polylines from 0 to 4 and from 6 to 10.
            const double step = std::min(remaining, to - done_);
            done_ += step;
            // Uses q itself at the end, so rounding cannot leave a gap before the next line.
            const Point at = done_ >= L ? q : Point{p.x + (q.x - p.x) * done_ / L, p.y + (q.y - p.y) * done_ / L};
            if (on) current.push_back(at);
            remaining -= step;
            if (remaining <= 0) {
                const bool wasOn = on;
                // `on` flips independently of the index, so an odd number of dashes swaps roles on
                // every round: {1, 2, 3} runs on 1, off 2, on 3, off 1, on 2, off 3.
                index = (index + 1) % dashes.size();
                on = !on;
                remaining = dashes[index];
                if (wasOn) finishCurrent();
                else current.push_back(at);
            }
        }
        skip(L - done_, q);
        last = q;
        return {};
    }
    static Status lineToCallback(void* ctx, Point p) { return static_cast<Collector*>(ctx)->lineTo(p); }
};

// Rounds halves away from zero (2.5 to 3, -2.5 to -3). The limits keep the conversion to an
// integer defined and the sums in LineDrawer::line far from overflow; NaN fails the first test and
// becomes -1000000000.
std::int64_t roundAway(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return std::int64_t(std::round(v));
}

struct LineDrawer {
    CanvasSurface& s;
    const CanvasPattern& pattern;
    CompositeOperator op;
    CompositorPrecision precision;
    bool aa;

    // Only the first pixel is checked against the surface, so a caller with n > 1 must make sure
    // the span ends inside the row.
    void full(std::int64_t x, std::int64_t y, std::size_t n = 1) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
        s.paintSpan(op, pattern, std::int32_t(x), std::int32_t(y), n, precision);
    }
    void partial(std::int64_t x, std::int64_t y, std::uint8_t c) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
        Compositor::compositeSpan(op, s, pattern, std::int32_t(x), std::int32_t(y), 1, precision, c);
    }

    void line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        const std::int64_t W = s.width, H = s.height;
        const bool xIn = (x0 >= 0 && x0 < W) || (x1 >= 0 && x1 < W);
        const bool yIn = (y0 >= 0 && y0 < H) || (y1 >= 0 && y1 < H);
        if (!xIn || !yIn) return;
        if (x0 == x1) {
            // x0 and at least one y are on the surface at this point, so clamping both ends to the
            // rows keeps a non-empty run.
            const std::int64_t ymin = std::min(std::min(y0, y1), H - 1), ymax = std::min(std::max(y0, y1), H - 1);
            for (std::int64_t y = std::max<std::int64_t>(ymin, 0); y <= std::max<std::int64_t>(ymax, 0); ++y)
                full(x0, y);
            return;
        }
        if (y0 == y1) {
            // Clipping both ends to 0..W - 1 meets the requirement of full(), and the whole row
            // goes out as one span.
            const std::int64_t a = std::max<std::int64_t>(std::min(x0, x1), 0), b = std::min(std::max(x0, x1), W - 1);
            if (b >= a) full(a, y0, std::size_t(b - a + 1));
            return;
        }
        const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
        std::int64_t ma0 = xMajor ? x0 : y0, mi0 = xMajor ? y0 : x0, ma1 = xMajor ? x1 : y1, mi1 = xMajor ? y1 : x1;
        // Walking the major axis upward makes a line and its reverse paint the same pixels. Both
        // deltas are non-zero here, so dMajor is at least 1 and can be a divisor below.
        if (ma0 > ma1) {
            std::swap(ma0, ma1);
            std::swap(mi0, mi1);
        }
        const std::int64_t dMajor = ma1 - ma0, dMinor = std::llabs(mi1 - mi0);
        const std::int64_t step = mi1 > mi0 ? 1 : -1;
        auto at = [&](std::int64_t ma, std::int64_t mi, int kind, std::uint8_t c) {
            const std::int64_t x = xMajor ? ma : mi, y = xMajor ? mi : ma;
            if (kind == 0) full(x, y);
            else partial(x, y, c);
        };
        if (!aa) {
            // e is the scaled error that decides when the minor coordinate moves. From (0, 0) to
            // (4, 2), e starts at 0 and the rows are 0, 0, 1, 1, 2.
            std::int64_t e = 2 * dMinor - dMajor, mi = mi0;
            for (std::int64_t ma = ma0; ma <= ma1; ++ma) {
                at(ma, mi, 0, 255);
                if (e > 0) {
                    mi += step;
                    e += 2 * dMinor - 2 * dMajor;
                } else {
                    e += 2 * dMinor;
                }
            }
            return;
        }
        // The slope as a 16-bit fraction of a pixel. A diagonal would need 65536, one more than
        // fits, so it takes 65535.
        const std::uint32_t gradient =
            dMinor == dMajor ? 65535u : std::uint32_t((std::uint64_t(dMinor) << 16) / std::uint64_t(dMajor));
        at(ma0, mi0, 0, 255);
        std::uint32_t acc = 0;
        std::int64_t mi = mi0;
        for (std::int64_t ma = ma0 + 1; ma < ma1; ++ma) {
            acc += gradient;
            // A carry out of the 16 bits means a whole pixel was crossed on the minor axis; the
            // fraction that remains is kept.
            if (acc > 0xFFFF) {
                acc &= 0xFFFF;
                mi += step;
            }
            // The top eight bits split the coverage so that both pixels add up to 255. A slope of
            // 1/4 gives acc = 16384 at the first step, hence 64 for the farther pixel and 191 for
            // the nearer one.
            const std::uint8_t c = std::uint8_t(acc >> 8);
            at(ma, mi, 1, std::uint8_t(255 - c));
            at(ma, mi + step, 1, c);
        }
        at(ma1, mi1, 0, 255);
    }
};

}  // namespace

// Works in two passes: it first collects the whole path into polylines and only then draws them. A
// path refused with InvalidState or InvalidGeometry therefore returns before any pixel is painted.
Status strokeHairline(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                      std::span<const PathNode> nodes, const StrokeOptions& options, AntiAliasMode mode) {
    try {
        Collector col(allocator);
        std::vector<double> dashes(options.dashes.begin(), options.dashes.end());
        // Zero entries stay zero; only positive ones are raised to the minimum.
        for (double& d : dashes)
            if (d > 0 && d < kMinHairlineDash) d = kMinHairlineDash;
        col.dashes = dashes;
        col.offset = options.dashOffset;
        col.clipLeft = col.clipTop = -2;
        col.clipRight = surface.width + 2.0;
        col.clipBottom = surface.height + 2.0;
        // A negative, NaN or infinite entry, or a pattern of zeros alone, makes the stroke solid.
        // At least one positive dash is needed for the walk in lineTo to move forward.
        col.dashed = [&] {
            if (options.dashes.empty()) return false;
            bool nonZero = false;
            for (double d : options.dashes) {
                if (!(d >= 0) || !std::isfinite(d)) return false;
                nonZero |= d > 0;
            }
            return nonZero;
        }();
        if (!usableTolerance(options.tolerance)) return fail(CanvasError::InvalidGeometry);
        // The lower limit keeps a tiny tolerance from splitting curves into a huge number of
        // points.
        const double tolerance = std::max(options.tolerance, 0.001);
        // The sink holds a pointer to col, so curve points pass through the same lineTo as
        // straight lines, including its dashing and its point limit.
        FlattenSink sink{&col, &Collector::lineToCallback};
        // Dashes follow the length of the path, so a dashed path is flattened whole.
        if (!col.dashed) sink.clipTo(surface.width, surface.height, 2);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const PathNode& n = nodes[i];
            switch (n.kind) {
            case PathNodeKind::move_to: col.moveTo(n.p[0], i + 1 == nodes.size()); break;
            case PathNodeKind::line_to:
                if (auto r = col.lineTo(n.p[0]); !r) return r;
                break;
            case PathNodeKind::curve_to:
                if (!col.hasCurrent) return fail(CanvasError::InvalidState);
                if (auto r = Bezier::flatten(col.last, n.p[0], n.p[1], n.p[2], tolerance, sink); !r) return r;
                break;
            case PathNodeKind::close_path:
                // Closing is an ordinary line back to the start, so dashes continue along it.
                // `last` then equals `first`, and later lines go on from there.
                if (col.hasCurrent && !(col.last == col.first)) {
                    if (auto r = col.lineTo(col.first); !r) return r;
                }
                break;
            }
        }
        // Nothing else stores the last polyline, since otherwise only a move or the end of a dash
        // does.
        col.finishCurrent();

        CompositeOperator op = CompositeOperator(std::uint8_t(options.op) & 31);
        CompositorPrecision precision = options.precision;
        // Operators that need float precision override the precision in the options.
        if (needsFloatPrecision(op)) precision = CompositorPrecision::float_;
        LineDrawer d{surface, pattern, op, precision, mode != AntiAliasMode::none};
        for (const Polyline& pl : col.done) {
            // A single point has no line to draw, so it is painted as one full pixel.
            if (pl.size() == 1) {
                d.full(roundAway(pl[0].x), roundAway(pl[0].y));
                continue;
            }
            for (std::size_t i = 0; i + 1 < pl.size(); ++i)
                d.line(roundAway(pl[i].x), roundAway(pl[i].y), roundAway(pl[i + 1].x), roundAway(pl[i + 1].y));
        }
    } catch (const std::bad_alloc&) {
        return fail(CanvasError::OutOfMemory);
    }
    return {};
}

}  // namespace quorrel::canvas
