// The polygon stroker: offset faces, joins, caps and dashes, filled non-zero.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/DashState.h"
#include "canvas/Polygon.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

Status strokeHairline(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                      std::span<const PathNode> nodes, const StrokeOptions& options, AntiAliasMode mode);

namespace {

// Direction components closer than this count as equal in join, so rounding noise does not turn a
// straight continuation into a corner.
constexpr double kSlopeEpsilon = 2.220446049250313e-16;
// Points one stroke may take from its path after flattening.
constexpr std::size_t kMaxStrokePoints = std::size_t{1} << 18;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dotProduct(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// Axis-parallel input gives exact 0 and 1 components, with no rounding from the division, which
// lets join compare directions exactly. Two zeros give (0, -1) instead of dividing by zero.
// Otherwise (3, 4) becomes (0.6, 0.8).
Point unitDirection(double dx, double dy) {
    if (dx == 0) return {0, dy > 0 ? 1.0 : -1.0};
    if (dy == 0) return {dx > 0 ? 1.0 : -1.0, 0};
    const double h = std::hypot(dx, dy);
    return {dx / h, dy / h};
}

// One segment's direction in both spaces, plus half the line width across it. The offset is kept
// in device space but is perpendicular in user space, so under a skewing transform it need not be
// perpendicular to d.
struct Face {
    Point d;  // device direction
    Point u;  // user direction
    Point o;  // offset of the ccw side
};

// Turns one sub-path at a time into closed outlines in polygon_. begin starts it, addPoint joins a
// corner once the point after it is known, and finishOpen or close ends it. side1_ and side2_
// collect the two offset outlines in path order; an open path links them with caps into one loop,
// a closed one emits two loops. Points are multiplied by scale_ as they are stored, which is why
// the polygon has scale 1.
class StrokeBuilder {
public:
    StrokeBuilder(std::pmr::memory_resource* a, const StrokeOptions& opt, double scale)
        : m_(opt.transform), scale_(scale), polygon_(a, 1.0), pen_(a), side1_(a), side2_(a), loop_(a) {
        width_ = opt.lineWidth;
        cap_ = opt.lineCap;
        join_ = opt.lineJoin;
        miterLimit_ = opt.miterLimit;
        tolerance_ = opt.tolerance;
        // Thin lines ignore the requested cap, join and miter limit. The negated comparison sends
        // a NaN width this way too.
        if (!(width_ >= 2.0)) {
            cap_ = LineCap::butt;
            join_ = LineJoin::miter;
            miterLimit_ = 10.0;
        }
        width_ = std::max(width_, 1.0 / 256);  // NaN becomes the minimum too
        // std::max returns its first argument when the comparison is false, so a NaN width passes
        // through it and is replaced here.
        if (std::isnan(width_)) width_ = 1.0 / 256;
        tolerance_ = std::max(tolerance_, 0.001);
    }

    Polygon& polygon() { return polygon_; }
    double tolerance() const { return tolerance_; }
    // How far from the path, in device pixels, its stroke can reach: half the
    // widest pen, times the miter limit for joins, plus a pixel of rounding.
    double reach() const {
        // i and j are the squared lengths of the matrix rows; the root below is the matrix's
        // largest stretch. With the identity, width 4 and miter limit 10, a is 2 and the reach is
        // 2 * 10 + 2 = 22.
        const double i = m_.xx * m_.xx + m_.xy * m_.xy, j = m_.yx * m_.yx + m_.yy * m_.yy;
        const double a = width_ / 2 * std::sqrt((i + j) / 2 + std::hypot((i - j) / 2, m_.xx * m_.yx + m_.xy * m_.yy));
        // A square cap's corner lies at about 1.41 half widths, so the factor stays at 2 or more
        // even under a small miter limit.
        return a * std::max(miterLimit_, 2.0) + 2;
    }
    // stroke builds the pen early in these cases and can return a failure there; cap discards the
    // result of its own buildPen call.
    bool needsPenUpFront() const { return cap_ == LineCap::round || join_ == LineJoin::round; }
    LineCap cap() const { return cap_; }

    // Approximates the round pen by a polygon of device offsets, built once and reused by dots,
    // round caps and round joins.
    Status buildPen() {
        if (!pen_.empty()) return {};
        const double r = width_ / 2;
        const double det = m_.determinant();
        const double small = 1.0 / 256;
        double a = r;
        if (!(std::fabs(det * det - 1) < small && ((std::fabs(m_.xy) < small && std::fabs(m_.yx) < small) ||
                                                   (std::fabs(m_.xx) < small && std::fabs(m_.yy) < small)))) {
            const double i = m_.xx * m_.xx + m_.xy * m_.xy, j = m_.yx * m_.yx + m_.yy * m_.yy;
            a = r * std::sqrt((i + j) / 2 + std::hypot((i - j) / 2, m_.xx * m_.yx + m_.xy * m_.yy));
        }
        int n;
        if (tolerance_ >= 4 * a) n = 1;
        else if (tolerance_ >= a) n = 4;
        else {
            // The angle one pen edge may span while straying from the circle by at most the
            // tolerance. For a = 5 and tolerance 0.1 this is acos(0.98), about 0.2003, so 31.4
            // edges round up to 32.
            const double angle = std::acos(1 - tolerance_ / a);
            const double k = angle > 0 ? std::ceil(2 * std::numbers::pi / angle) : 4;
            // The bounds keep the conversion to int in range and the pen's memory limited; a NaN
            // count falls back to 4.
            n = k < 4 || !(k == k) ? 4 : k > 100000 ? 100000 : int(k);
            // An even count gives each vertex an opposite one, so the pen reaches equally far on
            // both sides of a line.
            if (n % 2) ++n;
        }
        try {
            for (int k = 0; k < n; ++k) {
                // A mirroring matrix reverses the order of points; stepping backwards in user
                // space keeps the device orientation the same.
                const double th = (det < 0 ? -1 : 1) * 2 * std::numbers::pi * k / n;
                double x = r * std::cos(th), y = r * std::sin(th);
                m_.applyLinear(x, y);
                pen_.push_back({x, y});
            }
        } catch (const std::bad_alloc&) {
            return fail(CanvasError::OutOfMemory);
        }
        return {};
    }

    // ---- sub-paths ----
    void begin(Point p) {
        count_ = 1;
        first_ = last_ = p;
        latch_ = 0;
        side1_.clear();
        side2_.clear();
    }
    int count() const { return count_; }
    Point last() const { return last_; }

    Status addPoint(Point p) {
        // Repeated points are dropped because a segment without length has no direction for its
        // face.
        if (p == last_) return {};
        prev2_ = prev_;
        prev_ = last_;
        last_ = p;
        if (++count_ == 2) second_ = p;
        // A corner needs the segments on both sides, so the outline lags one point behind. The
        // corners at the ends are left to finishOpen or close.
        if (count_ >= 3) return join(prev2_, prev_, last_);
        return {};
    }

    Status finishOpen() {
        // A sub-path with a start and no segment draws nothing here; dots come from close and from
        // the dash code.
        if (count_ < 2) return reset();
        loop_.clear();
        const Face f0 = face(first_, second_);
        const Face fl = face(prev_, last_);
        try {
            // The loop runs around the stroke: start cap from side 2 to side 1, side 1 forwards,
            // end cap back to side 2, side 2 in reverse. Changing this order would make the
            // outline cross itself.
            cap(first_, f0, true);
            loop_.insert(loop_.end(), side1_.begin(), side1_.end());
            cap(last_, fl, false);
            loop_.insert(loop_.end(), side2_.rbegin(), side2_.rend());
        } catch (const std::bad_alloc&) {
            return fail(CanvasError::OutOfMemory);
        }
        if (auto r = emit(loop_); !r) return r;
        return reset();
    }

    // Ends a closed sub-path. A single point leaves a dot under a round cap and nothing otherwise,
    // and two points are one line with caps at both ends. From three on, the joins still owed
    // around the first point are added before the outlines are emitted.
    Status close() {
        if (count_ == 0) return {};
        if (count_ == 1) {
            if (cap_ == LineCap::round) {
                if (auto r = dot(first_); !r) return r;
            }
            return reset();
        }
        if (count_ == 2) return finishOpen();
        // If the path did not return to its start, the closing segment adds two corners, at the
        // last and the first point. If it did, just the first point's corner is left.
        if (!(last_ == first_)) {
            if (auto r = join(prev_, last_, first_); !r) return r;
            if (auto r = join(last_, first_, second_); !r) return r;
        } else if (auto r = join(prev_, first_, second_); !r) {
            return r;
        }
        if (auto r = emit(side1_); !r) return r;
        // Side 2 is reversed so that its loop runs against side 1. Under the non-zero rule the two
        // windings cancel inside the ring, which leaves the middle unpainted.
        loop_.assign(side2_.rbegin(), side2_.rend());
        if (auto r = emit(loop_); !r) return r;
        return reset();
    }

    // A dot of the pen's shape around p.
    Status dot(Point p) {
        if (auto r = buildPen(); !r) return r;
        loop_.clear();
        for (Point v : pen_) loop_.push_back((p + v) * scale_);
        return emit(loop_);
    }

    // A square of side lineWidth centred on p, turned to the direction of d.
    Status square(Point p, Point d) {
        const Face f = faceFromDirection(d);
        const Point e = userVector(f.u, width_ / 2);
        // With no transform, width 4, p (10, 10) and d (1, 0), o is (0, 2) and e is (2, 0), giving
        // corners (8, 12), (12, 12), (12, 8) and (8, 8).
        loop_.assign({(p + f.o - e) * scale_, (p + f.o + e) * scale_, (p - f.o + e) * scale_, (p - f.o - e) * scale_});
        return emit(loop_);
    }

    Face faceFromDirection(Point d) const {
        Face f;
        f.d = d;
        if (m_.linearIsIdentity()) {
            f.u = d;
            f.o = {-d.y * width_ / 2, d.x * width_ / 2};
            return f;
        }
        // The direction goes to user space, is turned a quarter there, and the half width comes
        // back through the matrix. With x doubled, width 4 and a vertical line, the offset is 4
        // device pixels instead of 2.
        double ux = d.x, uy = d.y;
        m_.applyInverseLinear(ux, uy);
        f.u = unitDirection(ux, uy);
        // Under a mirroring matrix the opposite user normal is taken, so the offset stays on the
        // same device side of the line.
        Point n = m_.determinant() >= 0 ? Point{-f.u.y, f.u.x} : Point{f.u.y, -f.u.x};
        f.o = userVector(n, width_ / 2);
        return f;
    }

    Face face(Point p, Point q) const { return faceFromDirection(unitDirection(q.x - p.x, q.y - p.y)); }

private:
    Point userVector(Point v, double k) const {
        double x = v.x * k, y = v.y * k;
        m_.applyLinear(x, y);
        return {x, y};
    }

    Status reset() {
        side1_.clear();
        side2_.clear();
        latch_ = 0;
        count_ = 0;
        return {};
    }

    // Offset of side 1 (sign +1: the ccw side) under the latch.
    int side1Sign() {
        if (latch_ == 0) latch_ = 1;
        return latch_;
    }

    Status push(std::pmr::vector<Point>& side, Point p) {
        try {
            side.push_back(p * scale_);
        } catch (const std::bad_alloc&) {
            return fail(CanvasError::OutOfMemory);
        }
        return {};
    }

    // Pen vertices strictly between offsets a and b, swept with orientation sigma, added to c.
    void arcPoints(std::pmr::vector<Point>& out, Point c, Point a, Point b, double sigma) {
        struct Item {
            double angle;
            Point v;
        };
        std::vector<Item> items;
        for (Point v : pen_) {
            const double ca = sigma * cross(a, v), cb = sigma * cross(v, b);
            // For opposite offsets cross(v, b) equals cross(a, v) but for rounding, so the second
            // test adds nothing and could drop vertices near the ends.
            const bool halfTurn = std::fabs(cross(a, b)) <= 1e-12 * dotProduct(a, a);
            // With a (1, 0), b (0, 1) and sigma 1, the tests come down to v.y > 0 and v.x > 0, the
            // quarter between them. The angle from a then puts the vertices in sweep order.
            if (ca > 0 && (halfTurn || cb > 0)) items.push_back({std::atan2(ca, dotProduct(a, v)), v});
        }
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.angle < y.angle; });
        for (const Item& it : items) out.push_back((c + it.v) * scale_);
    }

    // Appends one end of the stroke to loop_. The start cap is the end cap seen backwards:
    // direction and sides are exchanged, so both add their points in the order in which finishOpen
    // walks the outline.
    void cap(Point p, const Face& f, bool start) {
        const int s1 = side1Sign();
        const Point o1 = f.o * s1, o2 = f.o * -s1;  // side 1 and side 2 offsets
        const Point from = start ? o2 : o1, to = start ? o1 : o2;
        const Point dir = start ? f.d * -1 : f.d;
        loop_.push_back((p + from) * scale_);
        if (cap_ == LineCap::round) {
            (void)buildPen();
            // Sweeps from the first offset by way of the outward direction, so the arc bulges away
            // from the line and not back over it.
            const double sigma = cross(from, dir) >= 0 ? 1 : -1;
            arcPoints(loop_, p, from, to, sigma);
        } else if (cap_ == LineCap::square) {
            const Point e = userVector(f.u, width_ / 2) * (start ? -1 : 1);
            loop_.push_back((p + from + e) * scale_);
            loop_.push_back((p + to + e) * scale_);
        }
        loop_.push_back((p + to) * scale_);
    }

    // Adds the corner at p1 to both sides. The turn decides which side is outer and gets the join
    // shape; the other gets a plain inner corner. The first corner of a sub-path also fixes the
    // latch, so its outer side becomes side 1.
    Status join(Point p0, Point p1, Point p2) {
        if (p0 == p1 || p1 == p2) {
            if (latch_ == 0) latch_ = 1;
            return {};
        }
        const Face in = face(p0, p1), out = face(p1, p2);
        Point od = out.d;
        if (std::fabs(od.x - in.d.x) <= kSlopeEpsilon) od.x = in.d.x;
        if (std::fabs(od.y - in.d.y) <= kSlopeEpsilon) od.y = in.d.y;
        // Positive when the ccw side is the outer one: coming in along (1, 0) and leaving along
        // (0, -1) gives 1.
        const double c = in.d.y * od.x - in.d.x * od.y;
        int turn;
        if (c == 0) {
            const bool same =
                (std::signbit(in.d.x) == std::signbit(od.x)) && (std::signbit(in.d.y) == std::signbit(od.y));
            // A straight continuation needs just one point on each side and no join shape.
            if (same) {
                const int s1 = side1Sign();
                if (auto r = push(side1_, p1 + in.o * s1); !r) return r;
                return push(side2_, p1 - in.o * s1);
            }
            // A full reversal has no outer side by itself, so the side is picked from the incoming
            // direction alone.
            turn = (in.d.x > 0 || (in.d.x == 0 && in.d.y > 0)) ? -1 : 1;
        } else {
            turn = c > 0 ? 1 : -1;
        }
        if (latch_ == 0) latch_ = turn;
        const bool outerIsSide1 = turn == latch_;
        // Outer side of a positive turn is the ccw offset, of a negative one the cw offset.
        const Point oin = in.o * turn, oout = out.o * turn;
        auto& outer = outerIsSide1 ? side1_ : side2_;
        auto& inner = outerIsSide1 ? side2_ : side1_;
        try {
            switch (join_) {
            case LineJoin::miter: {
                const double k = dotProduct(in.d, out.d);
                // k is the cosine between the directions, and the miter is 1 / sqrt((1 + k) / 2)
                // line widths long. A right angle has k = 0 and passes limit 10, as 100 >= 2; a
                // reversal has k = -1 and falls to the bevel, which also avoids the zero divisor
                // below.
                if (miterLimit_ * miterLimit_ * (1 + k) >= 2) {
                    const Point P = p1 + oin, Q = p1 + oout;
                    // Intersects the two outer offset lines. With p1 (10, 10), width 4, coming in
                    // along (1, 0) and leaving along (0, -1), P is (10, 12), Q is (12, 10) and t
                    // is 2, so the tip is (12, 12).
                    const double t = cross(Q - P, out.d) / cross(in.d, out.d);
                    outer.push_back((P + in.d * t) * scale_);
                    break;
                }
                [[fallthrough]];
            }
            case LineJoin::bevel:
                outer.push_back((p1 + oin) * scale_);
                outer.push_back((p1 + oout) * scale_);
                break;
            case LineJoin::round: {
                if (auto r = buildPen(); !r) return r;
                outer.push_back((p1 + oin) * scale_);
                double sigma = cross(oin, oout);
                // On a reversal the offsets are opposite and their cross product may be 0; the
                // turn then selects the half of the pen that lies ahead of the incoming line.
                sigma = sigma > 0 ? 1 : sigma < 0 ? -1 : (turn < 0 ? 1 : -1);
                arcPoints(outer, p1, oin, oout, sigma);
                outer.push_back((p1 + oout) * scale_);
                break;
            }
            }
            // The inner side goes through the corner point itself. Intersecting the inner offsets
            // instead would fail on segments shorter than the line is wide, where they need not
            // meet.
            inner.push_back((p1 - oin) * scale_);
            inner.push_back(p1 * scale_);
            inner.push_back((p1 - oout) * scale_);
        } catch (const std::bad_alloc&) {
            return fail(CanvasError::OutOfMemory);
        }
        return {};
    }

    Status emit(const std::pmr::vector<Point>& pts) {
        const std::size_t n = pts.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The modulo links the last point back to the first, so lists are stored without
            // repeating their start.
            const Point a = pts[i], b = pts[(i + 1) % n];
            if (auto r = polygon_.addEdge(a.x, a.y, b.x, b.y); !r) return r;
        }
        return {};
    }

    CanvasMatrix m_;
    double scale_;
    double width_ = 2, miterLimit_ = 10, tolerance_ = 0.1;
    LineCap cap_ = LineCap::butt;
    LineJoin join_ = LineJoin::miter;
    Polygon polygon_;
    std::pmr::vector<Point> pen_;
    std::pmr::vector<Point> side1_, side2_, loop_;
    // 0 until a side is chosen, then 1 if side1_ is the ccw side or -1 if it is the cw side.
    int latch_ = 0;
    int count_ = 0;
    Point first_, second_, prev2_, prev_, last_;
};

// The least stretch of the matrix's linear part: no user length shrinks more.
double leastStretch(const CanvasMatrix& m) {
    const double t = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
    const double det = m.determinant();
    // The largest stretch times the least equals the size of the determinant. For a matrix scaling
    // by 2 and 0.5, t is 4.25, the largest is 2, and the result is 1 / 2. The max keeps rounding
    // from putting a negative number under the root.
    const double largest = std::sqrt((t + std::sqrt(std::max(0.0, t * t - 4 * det * det))) / 2);
    return largest > 0 ? std::fabs(det) / largest : 0;
}

// Dashes shorter than one supersample step cannot be told apart on the surface:
// the floor keeps their count, and with it the work, to what the surface shows.
constexpr double kMinDashDevice = 1.0 / supersampleScale;

// A pattern that fails here is not an error: stroke then draws a solid line. All-zero dashes are
// refused because walking them would make no progress along the path.
bool dashesUsable(std::span<const double> dashes) {
    if (dashes.empty()) return false;
    bool nonZero = false;
    for (double d : dashes) {
        if (!(d >= 0) || !std::isfinite(d)) return false;
        if (d > 0) nonZero = true;
    }
    return nonZero;
}

// The device points of one dash. The direction is for a dash without length, whose points alone
// cannot say how a square cap is turned.
struct Piece {
    std::vector<Point> points;
    Point direction{1, 0};
};

// Cuts a path into dashes and hands each to the StrokeBuilder as an open sub-path. If the pattern
// starts on, the first dash is held back until the sub-path ends, since closing may have to join
// it to the last one.
class DashStroker {
public:
    DashStroker(StrokeBuilder& b, const StrokeOptions& o, double surfaceWidth, double surfaceHeight)
        : b_(b), m_(o.transform), width_(o.lineWidth), dashes_(o.dashes.begin(), o.dashes.end()) {
        const double stretch = leastStretch(m_);
        // The floor is in user units, like the dashes: at a least stretch of 0.5 it is 0.25 / 0.5
        // = 0.5. Zero entries stay zero, as they stand for dots.
        const double floor = stretch > 0 ? kMinDashDevice / stretch : 0;
        for (double& d : dashes_)
            if (d > 0 && d < floor) d = floor;
        state_.dashes = dashes_;
        offset_ = o.dashOffset;
        const double margin = b.reach();
        clipLeft_ = -margin;
        clipTop_ = -margin;
        clipRight_ = surfaceWidth + margin;
        clipBottom_ = surfaceHeight + margin;
    }

    Status moveTo(Point p) {
        if (auto r = endSubpath(false); !r) return r;
        start(p);
        return {};
    }

    void start(Point p) {
        state_.reset(offset_);
        startOn_ = state_.on;
        toggled_ = false;
        heldBack_.reset();
        current_ = Piece{};
        if (state_.on) current_.points.push_back(p);
        first_ = last_ = p;
        hasPoint_ = true;
    }

    bool hasPoint() const { return hasPoint_; }
    Point last() const { return last_; }

    Status lineTo(Point q) {
        if (!hasPoint_) return fail(CanvasError::InvalidState);
        if (q == last_) return {};
        const Point p = last_;
        double ux = q.x - p.x, uy = q.y - p.y;
        m_.applyInverseLinear(ux, uy);
        // Dash lengths are in user units, so the segment is measured there, while the points it
        // yields are in device space.
        const double L = std::hypot(ux, uy);
        if (!std::isfinite(L)) {
            // A segment without a length has no dashes to place: what was on ends here.
            if (state_.on && !current_.points.empty())
                if (auto r = endPiece(); !r) return r;
            current_ = Piece{};
            last_ = q;
            return {};
        }
        const Point u{ux / L, uy / L};
        const Point dev = unitDirection(q.x - p.x, q.y - p.y);
        auto pointAt = [&](double distance) {
            if (distance >= L) return q;
            double x = u.x * distance, y = u.y * distance;
            m_.applyLinear(x, y);
            return p + Point{x, y};
        };
        // Only the part of the segment near the surface is walked dash by dash;
        // the pattern is carried across the rest in one step.
        double t0 = 0, t1 = 1;
        const bool seen = clipSegment(p, q, t0, t1);
        // For an unseen segment both ends are L: the first skip carries the pattern over all of it
        // and the loop does not run.
        const double from = seen ? t0 * L : L;
        const double to = seen ? t1 * L : L;
        if (auto r = skip(from, pointAt(from), dev); !r) return r;
        double done = from;
        // Each step consumes a dash or the rest of the segment; cap the count for absurd lengths.
        for (int guard = 0; guard < 1 << 22 && done < to; ++guard) {
            const double step = std::min(state_.remaining, to - done);
            // A dash of zero length gives a zero step here, yet still moves the pattern on; finish
            // later turns its repeated point into a dot or a square.
            done += step;
            double x = u.x * done, y = u.y * done;
            m_.applyLinear(x, y);
            const Point at = done >= L ? q : p + Point{x, y};
            if (state_.on) {
                current_.points.push_back(at);
                current_.direction = dev;
            }
            state_.remaining -= step;
            if (state_.remaining <= 0) {
                const bool wasOn = state_.on;
                state_.next();
                toggled_ = true;
                if (wasOn) {
                    if (auto r = endPiece(); !r) return r;
                } else {
                    current_ = Piece{};
                    current_.points.push_back(at);
                    current_.direction = dev;
                }
            }
        }
        // Covers what lies past the visible part, and also what is left if the guard ended the
        // loop, so the pattern stays in phase for the next segment.
        if (auto r = skip(L - done, q, dev); !r) return r;
        last_ = q;
        return {};
    }

    Status close() {
        if (!hasPoint_) return {};
        if (!(last_ == first_)) {
            if (auto r = lineTo(first_); !r) return r;
        }
        // The pattern did not switch anywhere along the loop, so it is either wholly off or one
        // closed stroke, with a join at the start instead of two caps.
        if (!toggled_) {
            if (state_.on) {
                b_.begin(current_.points.empty() ? first_ : current_.points.front());
                for (std::size_t i = 1; i < current_.points.size(); ++i)
                    if (auto r = b_.addPoint(current_.points[i]); !r) return r;
                if (auto r = b_.close(); !r) return r;
            }
            current_ = Piece{};
            hasPoint_ = false;
            return {};
        }
        if (state_.on && heldBack_) {
            // The last piece runs on through the first point into the held-back first piece.
            for (std::size_t i = 1; i < heldBack_->points.size(); ++i) current_.points.push_back(heldBack_->points[i]);
            heldBack_.reset();
        }
        if (auto r = endSubpath(true); !r) return r;
        hasPoint_ = false;
        return {};
    }

    // Draws whatever is still pending, the held-back first dash and then the current one. With
    // nothing pending it does nothing, so it may run before the first sub-path.
    Status endSubpath(bool) {
        if (heldBack_) {
            Piece h = std::move(*heldBack_);
            heldBack_.reset();
            if (auto r = finish(h); !r) return r;
        }
        if (state_.on && !current_.points.empty()) {
            if (auto r = finish(current_); !r) return r;
        }
        current_ = Piece{};
        return {};
    }

private:
    // Liang-Barsky: narrows [t0, t1] of p→q to the clip box; false when none is left.
    bool clipSegment(Point p, Point q, double& t0, double& t1) const {
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double edges[4][2] = {
            {-dx, p.x - clipLeft_}, {dx, clipRight_ - p.x}, {-dy, p.y - clipTop_}, {dy, clipBottom_ - p.y}};
        for (const auto& [den, num] : edges) {
            if (den == 0) {
                if (num < 0) return false;
                continue;
            }
            const double t = num / den;
            // A negative den means the segment enters across that edge, a positive one that it
            // leaves. From x -122 to 78 with the left edge at -22, t is -100 / -200, so the
            // visible part starts at 0.5.
            if (den < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
        return t0 < t1;
    }

    // Carries the pattern `distance` along the segment, out of sight, to `at`.
    // A dash that was on ends where it left the view (its cap falls outside
    // the surface too); one that is on at `at` starts there.
    Status skip(double distance, Point at, Point dev) {
        if (!(distance > 0)) return {};
        const bool wasOn = state_.on;
        // When advance reports no switch, a dash that is on simply runs through to `at`. Otherwise
        // the old piece ends with the points it has.
        if (!state_.advance(distance)) {
            if (state_.on) {
                current_.points.push_back(at);
                current_.direction = dev;
            }
            return {};
        }
        toggled_ = true;
        if (wasOn)
            if (auto r = endPiece(); !r) return r;
        current_ = Piece{};
        if (state_.on) {
            current_.points.push_back(at);
            current_.direction = dev;
        }
        return {};
    }

    Status endPiece() {
        Piece done = std::move(current_);
        current_ = Piece{};
        // firstPieceSeen_ also sets its flag, so it must come last in this test: it may run only
        // when a piece really is a candidate for holding back.
        if (startOn_ && !heldBack_ && !firstPieceSeen_()) {
            heldBack_ = std::move(done);
            return {};
        }
        return finish(done);
    }

    bool firstPieceSeen_() {
        const bool seen = pieceSeenInSubpath_;
        pieceSeenInSubpath_ = true;
        return seen;
    }

    Status finish(const Piece& piece) {
        if (piece.points.empty()) return {};
        // A dash whose points all coincide has no segment to offset, so its shape comes from the
        // cap alone: a pen dot, a square, or nothing for butt caps and thin lines.
        if (piece.points.size() == 1 ||
            std::all_of(piece.points.begin(), piece.points.end(), [&](Point p) { return p == piece.points[0]; })) {
            if (!(width_ >= 2.0)) return {};
            if (b_.cap() == LineCap::round) return b_.dot(piece.points[0]);
            if (b_.cap() == LineCap::square) return b_.square(piece.points[0], piece.direction);
            return {};
        }
        b_.begin(piece.points[0]);
        for (std::size_t i = 1; i < piece.points.size(); ++i)
            if (auto r = b_.addPoint(piece.points[i]); !r) return r;
        return b_.finishOpen();
    }

    StrokeBuilder& b_;
    CanvasMatrix m_;
    double width_;
    std::vector<double> dashes_;  // the pattern, with its floor
    double offset_ = 0;
    double clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
    DashState state_;
    // startOn_ tells whether the sub-path began inside a dash, toggled_ whether the pattern has
    // switched since then.
    bool startOn_ = true, toggled_ = false, hasPoint_ = false;
    bool pieceSeenInSubpath_ = false;
    std::optional<Piece> heldBack_;
    Piece current_;
    Point first_, last_;

public:
    void newSubpath() { pieceSeenInSubpath_ = false; }
};

}  // namespace

// Validates paint, matrix and tolerance, feeds the path through the dash or the plain stroker into
// one polygon, and fills that polygon with the converter for the chosen mode.
Status Rasterizer::stroke(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                          std::span<const PathNode> nodes, const StrokeOptions& options) {
    if (!isPremultipliedPaint(pattern)) return fail(CanvasError::PixelSourceNotPreMultiplied);
    const CanvasMatrix& m = options.transform;
    if (m.xy == 0 && m.yx == 0) {
        // Tests the entries, not their product: 1e-200 times 1e-200 underflows to 0 although both
        // scales can be inverted.
        if (m.xx == 0 || m.yy == 0) return fail(CanvasError::InvalidMatrix);
    } else if (m.determinant() == 0) {
        return fail(CanvasError::InvalidMatrix);
    }
    // A NaN or infinite matrix has no inverse either.
    if (!std::isfinite(m.determinant())) return fail(CanvasError::InvalidMatrix);
    if (!usableTolerance(options.tolerance)) return fail(CanvasError::InvalidGeometry);
    if (nodes.empty()) return {};
    // A 1-bit surface cannot hold partial coverage, so anti-aliasing is turned off for it.
    const AntiAliasMode mode = surface.format == PixelFormat::alpha1
                                   ? AntiAliasMode::none
                                   : AntiAliasMode(std::uint8_t(options.antiAliasMode) & 3);
    if (options.hairline) return strokeHairline(allocator, surface, pattern, nodes, options, mode);

    const double scale = mode == AntiAliasMode::none ? 1.0 : double(supersampleScale);
    try {
        StrokeBuilder b(allocator, options, scale);
        if (b.needsPenUpFront()) {
            if (auto r = b.buildPen(); !r) return r;
        }
        const bool dashed = dashesUsable(options.dashes);
        DashStroker dash(b, options, surface.width, surface.height);
        bool hasCurrent = false;

        // One entry for straight segments and flattened curve points alike, so both count towards
        // the same limit. The static function and the void pointer suit the sink's callback.
        struct Feed {
            StrokeBuilder* b;
            DashStroker* dash;
            bool dashed;
            std::size_t points = 0;
            static Status lineTo(void* ctx, Point p) {
                Feed* f = static_cast<Feed*>(ctx);
                // Dashed curves are flattened whole, off the surface too: bound what
                // any one stroke may feed through.
                if (++f->points > kMaxStrokePoints) return fail(CanvasError::InvalidGeometry);
                return f->dashed ? f->dash->lineTo(p) : f->b->addPoint(p);
            }
        } feed{&b, &dash, dashed};
        FlattenSink sink{&feed, &Feed::lineTo};
        // Dashes follow the length of the path, so a dashed path is flattened whole.
        if (!dashed) sink.clipTo(surface.width, surface.height, b.reach());

        for (const PathNode& n : nodes) {
            switch (n.kind) {
            case PathNodeKind::move_to:
                if (dashed) {
                    // Must come before the new sub-path's first dash ends, or that dash would not
                    // be held back for closing.
                    dash.newSubpath();
                    if (auto r = dash.moveTo(n.p[0]); !r) return r;
                } else {
                    if (auto r = b.finishOpen(); !r) return r;
                    b.begin(n.p[0]);
                }
                hasCurrent = true;
                break;
            case PathNodeKind::line_to:
                if (!hasCurrent) return fail(CanvasError::InvalidState);
                if (auto r = Feed::lineTo(&feed, n.p[0]); !r) return r;
                break;
            case PathNodeKind::curve_to: {
                if (!hasCurrent) return fail(CanvasError::InvalidState);
                if (auto r = b.buildPen(); !r) return r;
                const Point from = dashed ? dash.last() : b.last();
                if (auto r = Bezier::flatten(from, n.p[0], n.p[1], n.p[2], b.tolerance(), sink); !r) return r;
                break;
            }
            case PathNodeKind::close_path:
                if (hasCurrent) {
                    if (auto r = dashed ? dash.close() : b.close(); !r) return r;
                }
                // After a close there is no current point, so a line or curve needs a new move_to
                // first.
                hasCurrent = false;
                break;
            }
        }
        if (dashed) {
            if (auto r = dash.endSubpath(false); !r) return r;
        } else if (auto r = b.finishOpen(); !r) {
            return r;
        }
        // The outlines overlap at inner corners and where the path crosses itself; the non-zero
        // rule paints such areas once, where even-odd could leave holes.
        Polygon& poly = b.polygon();
        switch (mode) {
        case AntiAliasMode::none:
            return fillAliased(allocator, surface, pattern, poly, FillRule::nonZero, options.op, options.precision);
        case AntiAliasMode::mask:
            return fillMask(allocator, surface, pattern, poly, FillRule::nonZero, options.op, options.precision,
                            supersampleScale);
        default: return fillSparse(allocator, surface, pattern, poly, FillRule::nonZero, options.op, options.precision);
        }
    } catch (const std::bad_alloc&) {
        return fail(CanvasError::OutOfMemory);
    } catch (const std::length_error&) {
        return fail(CanvasError::OutOfMemory);
    }
}

}  // namespace quorrel::canvas
