// Inset stroking: the painted band lies on the inner side of the outline.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

namespace {

constexpr double epsilon = 2.220446049250313e-16;

// One straight piece of an outline with its unit direction. `turn` is the corner at its start, 1
// or 2 by the sign of the cross product; the first segment borrows the first corner's turn until
// closing sets its own. 0 means no corner has been seen.
struct OutlineSegment {
    Point start, end;
    Point direction;
    std::uint8_t turn = 0;
};

struct OutlineSubpath {
    std::vector<OutlineSegment> segments;
    bool closed = false;
};

struct OffsetPolyline {
    std::vector<Point> points;
    bool closed = false;
};

Point directionOf(Point p, Point q) noexcept {
    const double dx = q.x - p.x, dy = q.y - p.y;
    // Axis-parallel directions are returned as exact units, without rounding from the division,
    // which lets the collinearity test in addByTurn compare with 0. Equal points would yield (0,
    // -1), so callers filter them out.
    if (dx == 0) return {0, dy > 0 ? 1.0 : -1.0};
    if (dy == 0) return {dx > 0 ? 1.0 : -1.0, 0};
    const double len = std::hypot(dx, dy);
    return {dx / len, dy / len};
}

// b with the components that differ from a's by at most 2^-52 replaced by a's.
Point snapped(Point a, Point b) noexcept {
    if (std::abs(b.x - a.x) <= epsilon) b.x = a.x;
    if (std::abs(b.y - a.y) <= epsilon) b.y = a.y;
    return b;
}

// Collects path nodes into subpaths of segments, merging collinear runs so that neighbouring
// segments meet at a real corner. Subpaths are stored only with at least one segment, which inset
// relies on when it reads front() and back(). finish() must be called after the last node, or an
// open subpath is lost.
class SegmentBuilder {
public:
    std::vector<OutlineSubpath> subpaths;

    void moveTo(Point p) {
        if (!current_.segments.empty()) storeCurrent(false);
        count_ = 0;
        remember(p);
    }

    Status lineTo(Point p) {
        // A line needs a current point. closePath resets the count after storing, so another
        // moveTo has to come before the next line.
        if (count_ == 0) return std::unexpected(CanvasError::InvalidState);
        if (p == last_) return {};
        auto& segs = current_.segments;
        if (segs.empty()) {
            segs.push_back({last_, p, directionOf(last_, p), 0});
        } else {
            addByTurn(p);
        }
        remember(p);
        return {};
    }

    void closePath() {
        if (count_ < 2 || current_.segments.empty()) return;
        auto& segs = current_.segments;
        // Adds the missing closing edge, unless the path already returned to its start.
        if (!(segs.back().end == segs.front().start)) addByTurn(segs.front().start);
        current_.closed = true;
        const Point a = segs.back().direction;
        const Point b = snapped(a, segs.front().direction);
        // Only now is the corner at the start point known, so it replaces the turn borrowed from
        // the second segment. A straight join counts as 2.
        segs.front().turn = a.x * b.y <= a.y * b.x ? 2 : 1;
        storeCurrent(true);
        count_ = 0;
    }

    void finish() {
        if (!current_.segments.empty()) storeCurrent(false);
    }

    Point last() const noexcept { return last_; }
    bool hasPoint() const noexcept { return count_ > 0; }

private:
    void remember(Point p) {
        if (count_ == 0) first_ = p;
        last_ = p;
        // The count stops at 2, since only none, one or more points need telling apart.
        if (count_ < 2) ++count_;
    }

    // Appends a segment from the last segment's end to p, or extends the last when collinear.
    void addByTurn(Point p) {
        auto& segs = current_.segments;
        OutlineSegment& prev = segs.back();
        const Point a = prev.direction;
        const Point b = snapped(a, directionOf(prev.end, p));
        const double c = a.y * b.x - a.x * b.y;
        if (c == 0) {
            prev.end = p;
            return;
        }
        // Going (1, 0) then (0, 1) gives c = -1 and turn 1; (1, 0) then (0, -1) gives c = 1 and
        // turn 2.
        const std::uint8_t turn = c > 0 ? 2 : 1;
        const bool hadOne = segs.size() == 1;
        segs.push_back({prev.end, p, directionOf(prev.end, p), turn});
        if (hadOne) segs.front().turn = turn;
    }

    void storeCurrent(bool closed) {
        current_.closed = closed;
        subpaths.push_back(std::move(current_));
        // Gives the moved-from member a defined empty state for the next subpath.
        current_ = {};
    }

    OutlineSubpath current_;
    Point first_{}, last_{};
    int count_ = 0;
};

// The perpendicular to d scaled by k, with the side choosing its sign. For d = (1, 0), k = -2 and
// side 1 the offset is (0, 2).
Point offsetOf(Point d, double k, int side) noexcept {
    return side == 1 ? Point{k * d.y, -k * d.x} : Point{-k * d.y, k * d.x};
}

Point plus(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }

// Where the moved lines of segments a and b meet.
Point meet(const OutlineSegment& a, const OutlineSegment& b, double k, int side) noexcept {
    // P and Q are points on the two moved lines. For a corner at (10, 0) from (1, 0) to (0, 1)
    // with k = -2 and side 1, P is (10, 2), Q is (8, 0) and t = -2, so the lines meet at (8, 2).
    const Point P = plus(a.end, offsetOf(a.direction, k, side));
    const Point Q = plus(b.start, offsetOf(b.direction, k, side));
    const Point da = a.direction, db = b.direction;
    const double denom = db.y * da.x - db.x * da.y;
    // Parallel lines have no single crossing, so the moved end of a is used.
    if (denom == 0) return P;
    const double t = (db.y * (Q.x - P.x) - db.x * (Q.y - P.y)) / denom;
    return {P.x + t * da.x, P.y + t * da.y};
}

// Moves the outline sideways by k and rebuilds its corners where neighbouring moved lines cross. A
// closed subpath of n segments yields n points, an open one n + 1.
OffsetPolyline inset(OutlineSubpath sp, double k) {
    OffsetPolyline out;
    out.closed = sp.closed;
    auto& segs = sp.segments;
    if (k == 0) {
        if (sp.closed) {
            for (const auto& s : segs) out.points.push_back(s.start);
        } else {
            out.points.push_back(segs.front().start);
            for (const auto& s : segs) out.points.push_back(s.end);
        }
        return out;
    }
    if (sp.closed) {
        // A leftmost vertex of a simple outline is a convex corner, so its turn tells which way
        // the outline winds and thus where the inside is. Rotating brings it to the front without
        // changing the shape.
        std::size_t leftmost = 0;
        for (std::size_t i = 1; i < segs.size(); ++i)
            if (segs[i].start.x < segs[leftmost].start.x) leftmost = i;
        std::rotate(segs.begin(), segs.begin() + std::ptrdiff_t(leftmost), segs.end());
    }
    // An open line takes its side from its first corner; a lone segment has turn 0 and gets side
    // 1.
    const int side = segs.front().turn == 2 ? 2 : 1;
    if (sp.closed) {
        out.points.push_back(meet(segs.back(), segs.front(), k, side));
    } else {
        out.points.push_back(plus(segs.front().start, offsetOf(segs.front().direction, k, side)));
    }
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) out.points.push_back(meet(segs[i], segs[i + 1], k, side));
    if (!sp.closed) out.points.push_back(plus(segs.back().end, offsetOf(segs.back().direction, k, side)));
    return out;
}

}  // namespace

// Rebuilds the path shifted inwards and hands it to the ordinary stroke with unchanged options.
// The shift is half the line width, so the centred stroke reaches from the outline to a full width
// inside it: a width of 4 gives k = -2.
Status Rasterizer::strokeInside(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPath& path,
                                const StrokeOptions& options) {
    try {
        SegmentBuilder builder;
        const std::span<const PathNode> nodes(path.nodes);
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const PathNode& node = nodes[n];
            switch (node.kind) {
            case PathNodeKind::move_to: builder.moveTo(node.p[0]); break;
            case PathNodeKind::line_to:
                if (auto r = builder.lineTo(node.p[0]); !r) return r;
                break;
            case PathNodeKind::curve_to: {
                if (!builder.hasPoint()) return std::unexpected(CanvasError::InvalidState);
                // Curves become short lines through the same lineTo, so they take part in merging
                // and turn detection.
                FlattenSink sink{&builder, [](void* ctx, Point p) -> Status {
                                     return static_cast<SegmentBuilder*>(ctx)->lineTo(p);
                                 }};
                if (auto r = Bezier::flatten(builder.last(), node.p[0], node.p[1], node.p[2], path.tolerance, sink); !r)
                    return r;
                break;
            }
            case PathNodeKind::close_path: builder.closePath(); break;
            }
        }
        builder.finish();

        const double k = -options.lineWidth / 2;
        CanvasPath out(allocator);
        for (auto& sp : builder.subpaths) {
            const OffsetPolyline line = inset(std::move(sp), k);
            // One point cannot form a line, so such a subpath is dropped.
            if (line.points.size() < 2) continue;
            if (auto r = out.reserve(line.points.size() + 3); !r) return r;
            out.moveToPlaced(out.place(line.points[0].x, line.points[0].y));
            for (std::size_t i = 1; i < line.points.size(); ++i) {
                const Point p = out.place(line.points[i].x, line.points[i].y);
                // Compares after place(), so corners that coincide only once placed still give a
                // single node.
                if (out.hasCurrentPoint && out.currentPoint == p) continue;
                out.lineTo(line.points[i].x, line.points[i].y);
            }
            if (line.closed) {
                out.nodes.push_back(PathNode::closePath());
                out.nodes.push_back(PathNode::moveTo(out.initialPoint.x, out.initialPoint.y));
            }
        }
        return stroke(allocator, surface, CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8}), out.nodes, options);
    } catch (const std::bad_alloc&) {
        return std::unexpected(CanvasError::OutOfMemory);
    }
}

}  // namespace quorrel::canvas
