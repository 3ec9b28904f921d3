#pragma once
// The drawing context: paths of lines, cubic Béziers and arcs under a transform,
// filled or stroked onto a CanvasSurface.

#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "canvas/CanvasError.h"
#include "canvas/CanvasMatrix.h"
#include "canvas/CanvasPattern.h"
#include "canvas/CanvasSurface.h"
#include "canvas/Dither.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

struct Point {
    double x = 0, y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

enum class PathNodeKind : std::uint8_t { move_to = 0, line_to = 1, curve_to = 2, close_path = 3 };

struct PathNode {
    PathNodeKind kind = PathNodeKind::move_to;
    Point p[3];  // move_to/line_to: p[0]; curve_to: control 1, control 2, end

    static PathNode moveTo(double x, double y) { return {PathNodeKind::move_to, {{x, y}, {}, {}}}; }
    static PathNode lineTo(double x, double y) { return {PathNodeKind::line_to, {{x, y}, {}, {}}}; }
    static PathNode curveTo(Point a, Point b, Point c) { return {PathNodeKind::curve_to, {a, b, c}}; }
    static PathNode closePath() { return {PathNodeKind::close_path, {}}; }
};

inline constexpr double coordinateLimitLow = -8388608.0;
inline constexpr double coordinateLimitHigh = 8388607.0;

// Clamps a coordinate to ±2^23; NaN becomes the upper limit.
constexpr double clampCoordinate(double v) noexcept {
    if (v != v) return coordinateLimitHigh;
    return v < coordinateLimitLow ? coordinateLimitLow : v > coordinateLimitHigh ? coordinateLimitHigh : v;
}

struct CanvasPath {
    std::pmr::vector<PathNode> nodes;
    Point initialPoint;
    bool hasInitialPoint = false;
    Point currentPoint;
    bool hasCurrentPoint = false;
    double tolerance = 0.1;
    CanvasMatrix transform;

    explicit CanvasPath(std::pmr::memory_resource* allocator) : nodes(allocator) {}

    // Clamps and transforms a user point into device space.
    Point place(double x, double y) const noexcept;
    // Grows the node storage for `n` more nodes.
    Status reserve(std::size_t n);
    // Appends a line to (x, y), assuming room for one node; without a current point it starts a sub-path.
    void lineTo(double x, double y);
    // Steps 2 and 3 of a move: no node for a repeated move to the same point.
    void moveToPlaced(Point p);
};

// The receiver of an arc's segments.
struct PathSink {
    CanvasPath* context = nullptr;
    std::pmr::memory_resource* allocator = nullptr;
    void (*lineTo)(CanvasPath* path, std::pmr::memory_resource* allocator, Status& status, double x,
                   double y) = nullptr;
    void (*curveTo)(CanvasPath* path, std::pmr::memory_resource* allocator, Status& status, double x1, double y1,
                    double x2, double y2, double x3, double y3) = nullptr;
};

// The receiver of flattened curve points. A piece of curve whose control
// points all lie outside the clip box comes as its chord: the chord stays in
// the same half-plane, so no point inside the box sees a different winding,
// and work off the surface does not grow with the curve's size.
struct FlattenSink {
    void* context = nullptr;
    Status (*lineTo)(void* context, Point p) = nullptr;
    double clipLeft = -INFINITY, clipTop = -INFINITY, clipRight = INFINITY, clipBottom = INFINITY;

    // Clips to the w × h surface widened by `margin` on every side.
    void clipTo(std::int32_t w, std::int32_t h, double margin) noexcept {
        clipLeft = -margin, clipTop = -margin, clipRight = w + margin, clipBottom = h + margin;
    }
};

// Whether `t` can serve as a flattening tolerance (a NaN would subdivide forever).
constexpr bool usableTolerance(double t) noexcept { return t - t == 0; }

namespace Bezier {
// Delivers the polyline of the cubic p0..p3 within `tolerance`, every point after p0, p3 last.
Status flatten(Point p0, Point p1, Point p2, Point p3, double tolerance, const FlattenSink& sink);
}  // namespace Bezier

struct Canvas {
    std::pmr::memory_resource* allocator;
    CanvasPath path;
    CanvasSurface* surface;
    CanvasPattern pattern = CanvasPattern::opaque(Pixel{0xFF000000u, PixelFormat::abgr});
    std::span<const double> dashes;
    double dashOffset = 0;
    double lineWidth = 2.0;
    double miterLimit = 10.0;
    double tolerance = 0.1;
    CanvasMatrix transform;
    AntiAliasMode antiAliasMode = AntiAliasMode::none;
    DitherKind dither = DitherKind::none;
    FillRule fillRule = FillRule::nonZero;
    bool hairline = false;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    CompositeOperator op = CompositeOperator::src_over;
    CompositorPrecision precision = CompositorPrecision::integer;

    Canvas(std::pmr::memory_resource* allocator, CanvasSurface& surface)
        : allocator(allocator), path(allocator), surface(&surface) {}

    Status moveTo(double x, double y);
    Status lineTo(double x, double y);
    Status curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    Status closePath();
    // Emits a circular arc from angle1 to angle2 (radians) into `sink`.
    static Status arc(const PathSink& sink, const CanvasMatrix& matrix, bool hasTolerance, double xc, double yc,
                      double radius, double angle1, double angle2, double tolerance);
    // This canvas's own sink, with the path's transform as the arc's matrix.
    PathSink sink();
    static void lineToUnlessRepeated(CanvasPath* path, std::pmr::memory_resource* allocator, Status& status, double x,
                                     double y);
    static void curveToCallback(CanvasPath* path, std::pmr::memory_resource* allocator, Status& status, double x1,
                                double y1, double x2, double y2, double x3, double y3);

    Status fill();
    Status stroke();
    void deinit();

    // The pattern handed to the rasterizer: wrapped in a dither when dithering is on.
    CanvasPattern effectivePattern() const;
};

}  // namespace quorrel::canvas
