#pragma once
// Scan conversion of paths: fill, stroke, hairline and inset stroke.

#include <cstdint>
#include <memory_resource>
#include <span>

#include "canvas/CanvasError.h"
#include "canvas/CanvasMatrix.h"
#include "canvas/CanvasPattern.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CompositeOperator.h"
#include "canvas/Compositor.h"

namespace quorrel::canvas {

struct PathNode;
struct CanvasPath;
struct Polygon;

enum class FillRule : std::uint8_t { nonZero = 0, evenOdd = 1 };
enum class AntiAliasMode : std::uint8_t { none = 0, sparse = 1, sparseAlt = 2, mask = 3 };
enum class LineCap : std::uint8_t { butt = 0, round = 1, square = 2 };
enum class LineJoin : std::uint8_t { miter = 0, round = 1, bevel = 2 };

inline constexpr int supersampleScale = 4;

struct FillOptions {
    double tolerance = 0.1;
    AntiAliasMode antiAliasMode = AntiAliasMode::none;
    FillRule fillRule = FillRule::nonZero;
    CompositeOperator op = CompositeOperator::src_over;
    CompositorPrecision precision = CompositorPrecision::integer;
};

struct StrokeOptions {
    std::span<const double> dashes;
    double dashOffset = 0;
    double lineWidth = 2.0;
    double miterLimit = 10.0;
    double tolerance = 0.1;
    CanvasMatrix transform;
    AntiAliasMode antiAliasMode = AntiAliasMode::none;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    CompositeOperator op = CompositeOperator::src_over;
    CompositorPrecision precision = CompositorPrecision::integer;
    bool hairline = false;
};

namespace Rasterizer {
Status fill(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
            std::span<const PathNode> nodes, const FillOptions& options);
Status stroke(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
              std::span<const PathNode> nodes, const StrokeOptions& options);
// Strokes `path` with the band on the inner side of its outline.
Status strokeInside(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPath& path,
                    const StrokeOptions& options);

// The scan converters; the polygon is in sample units (device pixels, ×4 for the anti-aliased ones).
Status fillAliased(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                   Polygon& polygon, FillRule rule, CompositeOperator op, CompositorPrecision precision);
Status fillSparse(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                  Polygon& polygon, FillRule rule, CompositeOperator op, CompositorPrecision precision);
Status fillMask(std::pmr::memory_resource* allocator, CanvasSurface& surface, const CanvasPattern& pattern,
                Polygon& polygon, FillRule rule, CompositeOperator op, CompositorPrecision precision, int scale);
}  // namespace Rasterizer

// The paint check shared by fill and stroke: a solid argb/abgr pixel must be premultiplied.
bool isPremultipliedPaint(const CanvasPattern& pattern) noexcept;

}  // namespace quorrel::canvas
