/*
 * Turns drawing calls into a list of path nodes and hands that list, with the canvas settings, to
 * the rasterizer for filling and stroking. Points are clamped and transformed as they are added,
 * so a later change of transform does not move them. The canvas calls reserve node space before
 * they append, which turns a failed allocation into an error status with the path unchanged. Arcs
 * are cut into cubic segments that travel through a sink of callbacks, so the arc code does not
 * depend on the path itself. Curves are flattened into lines separately, by recursive halving.
 */
#include "canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>

namespace quorrel::canvas {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// Longer arcs are drawn as this many turns plus the remainder: an even count
// keeps the even-odd winding, strokes look the same, and the segment count of
// one arc stays bounded (at most 999 segments per half turn).
constexpr double maxArcTurns = 4;

// A curve needs a current point to start from and fails without one, unlike lineTo, which then
// starts a path at its target.
Status curveToPath(CanvasPath& path, double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!path.hasCurrentPoint) return fail(CanvasError::NoCurrentPoint);
    if (auto r = path.reserve(1); !r) return r;
    const Point a = path.place(x1, y1), b = path.place(x2, y2), c = path.place(x3, y3);
    path.nodes.push_back(PathNode::curveTo(a, b, c));
    path.currentPoint = c;
    return {};
}

// err(π/k) of one Bézier segment relative to the radius, for k = 1 .. 11.
constexpr double arcErrors[11] = {
    0.018518518518518504,   0.0002725671437301798,  2.3864704365146105e-05, 4.245537744322244e-06,
    1.1128100149438908e-06, 3.726620009427347e-07,  1.477836855742844e-07,  6.632404320226011e-08,
    3.271552013753698e-08,  1.7386322349902122e-08, 9.81410988043554e-09,
};

// Relative error of one cubic that spans the given angle. For a half turn sin and cos of π/4 give
// 2/27 · 0.125 / 0.5 = 0.0185, the first table entry.
double arcError(double angle) {
    const double s = std::sin(angle / 4), c = std::cos(angle / 4);
    return 2.0 / 27.0 * std::pow(s, 6) / (c * c);
}

// Returns the widest π/k whose error is below e. Tolerance 0.1 at radius 100 gives e = 0.001: k =
// 1 is too coarse at 0.0185, k = 2 passes at 0.00027, so segments span a quarter turn. Past the
// table the error is computed, and k stops at 999 even if e is never reached.
double segmentAngle(double e) {
    for (int k = 1; k <= 11; ++k)
        if (e > arcErrors[k - 1]) return std::numbers::pi / k;
    int k = 11;
    while (k < 999 && arcError(std::numbers::pi / k) > e) ++k;
    return std::numbers::pi / k;
}

// Places the control points on the tangents at both ends, at h times the radius. For a unit
// quarter turn from 0, h = 0.5523 and the points are (1, 0.5523), (0.5523, 1) and (0, 1).
void emitSegment(const PathSink& sink, Status& st, double xc, double yc, double r, double a, double b) {
    const double h = 4.0 / 3.0 * std::tan((b - a) / 4);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    sink.curveTo(sink.context, sink.allocator, st, xc + r * ca - h * r * sa, yc + r * sa + h * r * ca,
                 xc + r * cb + h * r * sb, yc + r * sb - h * r * cb, xc + r * cb, yc + r * sb);
}

}  // namespace

Point CanvasPath::place(double x, double y) const noexcept {
    double px = clampCoordinate(x), py = clampCoordinate(y);
    transform.apply(px, py);
    return {px, py};
}

Status CanvasPath::reserve(std::size_t n) {
    try {
        // Growth at least doubles the capacity, so reserving one node per call does not reallocate
        // each time: a full list of 8 grows to 16, not 9.
        if (nodes.capacity() - nodes.size() < n) nodes.reserve(std::max(nodes.capacity() * 2, nodes.size() + n));
    } catch (const std::bad_alloc&) {
        return fail(CanvasError::OutOfMemory);
    } catch (const std::length_error&) {
        return fail(CanvasError::OutOfMemory);
    }
    return {};
}

// Takes a point that has already been through place. Callers reserve room first, because push_back
// could throw here and there is no status to report it. A move to the point of a directly
// preceding move adds nothing.
void CanvasPath::moveToPlaced(Point p) {
    if (!nodes.empty() && nodes.back().kind == PathNodeKind::move_to && nodes.back().p[0] == p) return;
    nodes.push_back(PathNode::moveTo(p.x, p.y));
    initialPoint = currentPoint = p;
    hasInitialPoint = hasCurrentPoint = true;
}

void CanvasPath::lineTo(double x, double y) {
    const Point p = place(x, y);
    if (!hasCurrentPoint) {
        moveToPlaced(p);
        return;
    }
    nodes.push_back(PathNode::lineTo(p.x, p.y));
    currentPoint = p;
}

Status Canvas::moveTo(double x, double y) {
    if (auto r = path.reserve(1); !r) return r;
    path.moveToPlaced(path.place(x, y));
    return {};
}

Status Canvas::lineTo(double x, double y) {
    if (auto r = path.reserve(1); !r) return r;
    path.lineTo(x, y);
    return {};
}

Status Canvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return curveToPath(path, x1, y1, x2, y2, x3, y3);
}

Status Canvas::closePath() {
    if (!path.hasCurrentPoint) return {};
    // Both nodes are reserved together, so a close is never left without the move that follows it.
    if (auto r = path.reserve(2); !r) return r;
    path.nodes.push_back(PathNode::closePath());
    path.nodes.push_back(PathNode::moveTo(path.initialPoint.x, path.initialPoint.y));
    return {};
}

// arc sends a line to its start for each half it draws, and that point is where the previous half
// ended; the exact comparison drops these zero-length lines. status is written only on failure.
void Canvas::lineToUnlessRepeated(CanvasPath* path, std::pmr::memory_resource*, Status& status, double x, double y) {
    if (path->hasCurrentPoint && path->currentPoint == path->place(x, y)) return;
    if (auto r = path->reserve(1); !r) {
        status = r;
        return;
    }
    path->lineTo(x, y);
}

void Canvas::curveToCallback(CanvasPath* path, std::pmr::memory_resource*, Status& status, double x1, double y1,
                             double x2, double y2, double x3, double y3) {
    if (auto r = curveToPath(*path, x1, y1, x2, y2, x3, y3); !r) status = r;
}

PathSink Canvas::sink() { return {&path, allocator, &Canvas::lineToUnlessRepeated, &Canvas::curveToCallback}; }

Status Canvas::arc(const PathSink& sink, const CanvasMatrix& m, bool hasTolerance, double xc, double yc, double r,
                   double angle1, double angle2, double tolerance) {
    const double t = hasTolerance ? tolerance : 0.1;
    if (!usableTolerance(t)) return fail(CanvasError::InvalidGeometry);
    if (std::isnan(angle1) || std::isnan(angle2)) return {};
    double sweep = angle2 - angle1;
    // Only the whole turns beyond four are dropped: from 0 to 21π, s = π and a = 0, so the arc
    // ends at 9π. A negative start is shifted into the first turn, -π/2 becoming 3π/2.
    if (sweep > twoPi * (maxArcTurns + 1)) {
        const double s = std::fmod(sweep, twoPi);
        double a = std::fmod(angle1, twoPi);
        if (angle1 < 0) a = std::fmod(a + twoPi, twoPi);
        angle1 = a;
        angle2 = s + a + twoPi * maxArcTurns;
        sweep = angle2 - angle1;
    }
    // Infinite angles would halve forever; they describe no arc.
    if (!std::isfinite(sweep)) return {};
    // The first half is drawn by recursion and the loop goes on with the rest, until at most a
    // half turn is left. The sweep is at most 10π here, so the recursion goes no deeper than four
    // levels.
    while (sweep > std::numbers::pi) {
        const double mid = angle1 + sweep / 2;
        if (auto res = arc(sink, m, true, xc, yc, r, angle1, mid, t); !res) return res;
        angle1 = mid;
        sweep = angle2 - angle1;
    }
    Status st;
    if (angle1 == angle2) {
        sink.lineTo(sink.context, sink.allocator, st, xc + r * std::cos(angle1), yc + r * std::sin(angle1));
        return st;
    }
    const double d = m.xx * m.yy - m.xy * m.yx;
    const double small = 1.0 / 256;
    double R = r;
    if (!(std::fabs(d * d - 1) < small && ((std::fabs(m.xy) < small && std::fabs(m.yx) < small) ||
                                           (std::fabs(m.xx) < small && std::fabs(m.yy) < small)))) {
        // R is the longest radius of the ellipse that the transform makes of the circle, because
        // the tolerance applies after transforming. A stretch of 3 in x alone gives i = 9 and j =
        // 1, so R = r · sqrt(5 + 4) = 3r.
        const double i = m.xx * m.xx + m.xy * m.xy, j = m.yx * m.yx + m.yy * m.yy;
        R = r * std::sqrt((i + j) / 2 + std::hypot((i - j) / 2, m.xx * m.yx + m.xy * m.yy));
    }
    const double step = segmentAngle(t / R);
    // Joins the arc to the current point, or starts a path if there is none; without it the first
    // curve could fail for lack of a current point.
    sink.lineTo(sink.context, sink.allocator, st, xc + r * std::cos(angle1), yc + r * std::sin(angle1));
    if (!st) return st;
    const double n = std::ceil(std::fabs(sweep) / step);
    // The segment count is at most 999 per half turn; a NaN radius gives one segment.
    const std::int32_t segments = n >= 1 && n < 1e6 ? std::int32_t(n) : 1;
    double a = angle1;
    if (segments >= 2) {
        const double inc = sweep / segments;
        for (std::int32_t k = 0; k < segments - 1; ++k) {
            emitSegment(sink, st, xc, yc, r, a, a + inc);
            if (!st) return st;
            a += inc;
        }
    }
    // The last segment ends at angle2 itself, not at the rounded sum in a, so the next half's
    // starting point matches it exactly.
    emitSegment(sink, st, xc, yc, r, a, angle2);
    return st;
}

CanvasPattern Canvas::effectivePattern() const {
    // Source alternative 2 is passed through unwrapped. The other two, a pixel or a gradient
    // pointer, are wrapped with the surface's channel depth; a gradient is not copied here, so it
    // must outlive the drawing call.
    if (dither == DitherKind::none || pattern.source.index() == 2) return pattern;
    Dither d;
    d.kind = dither;
    d.depth = std::uint8_t(channelDepth(surface->format));
    if (const Pixel* p = std::get_if<Pixel>(&pattern.source)) d.source = *p;
    else d.source = std::get<const Gradient*>(pattern.source);
    return CanvasPattern::dither(d);
}

Status Canvas::fill() {
    const FillOptions o{tolerance, antiAliasMode, fillRule, op, precision};
    return Rasterizer::fill(allocator, *surface, effectivePattern(), path.nodes, o);
}

Status Canvas::stroke() {
    StrokeOptions o;
    o.dashes = dashes;
    o.dashOffset = dashOffset;
    o.lineWidth = lineWidth;
    o.miterLimit = miterLimit;
    o.tolerance = tolerance;
    // This is the transform at the time of stroking, which may differ from the one the nodes were
    // placed with.
    o.transform = transform;
    o.antiAliasMode = antiAliasMode;
    o.lineCap = lineCap;
    o.lineJoin = lineJoin;
    o.op = op;
    o.precision = precision;
    o.hairline = hairline;
    return Rasterizer::stroke(allocator, *surface, effectivePattern(), path.nodes, o);
}

void Canvas::deinit() {
    path.nodes.clear();
    // clear alone would keep the capacity; this asks for the memory to be given back.
    path.nodes.shrink_to_fit();
}

// ---- curve flattening ----

namespace {

// Sends the start point of each accepted piece, except the curve's own start p0, where the
// receiver already is. The curve's end is left to flatten, so each joint is sent once. tol2 is the
// squared tolerance, which avoids square roots.
struct Flattener {
    const FlattenSink& sink;
    Point p0;
    double tol2;

    // A Bézier curve stays within the hull of its four points, so if all of them lie beyond one
    // clip edge, the piece cannot be seen and its chord will do.
    bool offClip(Point q0, Point q1, Point q2, Point q3) const {
        return std::max({q0.x, q1.x, q2.x, q3.x}) < sink.clipLeft ||
               std::min({q0.x, q1.x, q2.x, q3.x}) > sink.clipRight ||
               std::max({q0.y, q1.y, q2.y, q3.y}) < sink.clipTop ||
               std::min({q0.y, q1.y, q2.y, q3.y}) > sink.clipBottom;
    }

    Status subdivide(Point q0, Point q1, Point q2, Point q3, int depth) {
        if (offClip(q0, q1, q2, q3)) {
            if (!(q0 == p0)) return sink.lineTo(sink.context, q0);
            return {};
        }
        double bx = q1.x - q0.x, by = q1.y - q0.y;
        double cx = q2.x - q0.x, cy = q2.y - q0.y;
        // A piece that ends where it starts has no chord, and v would be zero as a divisor, so the
        // offsets from q0 are used as they are.
        if (!(q0 == q3)) {
            const double dx = q3.x - q0.x, dy = q3.y - q0.y;
            const double v = dx * dx + dy * dy;
            auto project = [&](double& ex, double& ey) {
                const double u = ex * dx + ey * dy;
                if (u >= v) {
                    ex -= dx;
                    ey -= dy;
                } else {
                    ex -= dx * (u / v);
                    ey -= dy * (u / v);
                }
            };
            project(bx, by);
            project(cx, cy);
        }
        const double err = std::max(bx * bx + by * by, cx * cx + cy * cy);
        // Depth 20 (a million segments) is far beyond what any curve on a surface needs; the
        // bound keeps non-finite or absurdly large curves from subdividing without end.
        // An infinite error (a control point at infinity) can never shrink: its chord stands for it.
        if (err < tol2 || !std::isfinite(err) || depth >= 20) {
            if (!(q0 == p0)) return sink.lineTo(sink.context, q0);
            return {};
        }
        auto half = [](Point a, Point b) { return Point{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2}; };
        const Point ab = half(q0, q1), bc = half(q1, q2), cd = half(q2, q3);
        const Point abc = half(ab, bc), bcd = half(bc, cd), mid = half(abc, bcd);
        // Both halves share mid, so no gap opens between them, and the first half must go first to
        // keep the points in curve order.
        if (auto r = subdivide(q0, ab, abc, mid, depth + 1); !r) return r;
        return subdivide(mid, bcd, cd, q3, depth + 1);
    }
};

}  // namespace

Status Bezier::flatten(Point p0, Point p1, Point p2, Point p3, double tolerance, const FlattenSink& sink) {
    if (!usableTolerance(tolerance)) return fail(CanvasError::InvalidGeometry);
    // With each control point on its end point the curve is a straight line, so one line is exact.
    if (p1 == p0 && p2 == p3) return sink.lineTo(sink.context, p3);
    Flattener f{sink, p0, tolerance * tolerance};
    if (auto r = f.subdivide(p0, p1, p2, p3, 0); !r) return r;
    // Needed in each case, since subdivide sends only starting points: a curve split once yields
    // its midpoint there and p3 here.
    return sink.lineTo(sink.context, p3);
}

}  // namespace quorrel::canvas
