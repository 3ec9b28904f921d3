#pragma once
// Polygons of non-horizontal edges and the edge machinery shared by the scan converters.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <span>
#include <vector>

#include "canvas/CanvasError.h"
#include "canvas/Rasterizer.h"

namespace quorrel::canvas {

struct PolygonEdge {
    double y0 = 0, y1 = 0;  // start and end y in path order, never equal
    double xTop = 0;        // x of the upper end
    double slope = 0;       // dx/dy
};

struct Polygon {
    std::pmr::vector<PolygonEdge> edges;
    double scale = 1.0;
    double top = 0, bottom = 0, left = 0, right = 0;

    Polygon(std::pmr::memory_resource* allocator, double scale) : edges(allocator), scale(scale) {}

    // Appends the edge (x0, y0) → (x1, y1), given unscaled; horizontal edges add nothing.
    Status addEdge(double x0, double y0, double x1, double y1);
    // Whether some of the polygon's box can fall on a width × height surface. Non-finite
    // extents give InvalidGeometry.
    std::expected<bool, CanvasError> isVisibleIn(std::int32_t width, std::int32_t height, double scale) const;
};

// Event rows, the active edge set and the sorted crossings of one scan conversion.
class ScanEdges {
public:
    explicit ScanEdges(std::pmr::memory_resource* allocator)
        : events_(allocator), crossings_(allocator), kept_(allocator) {}

    // Builds the event rows and the crossing array. False when no event row is at or after
    // `firstRow`: nothing is to be drawn.
    std::expected<bool, CanvasError> init(Polygon& polygon, std::int32_t firstRow);
    // The kept crossings of sample row `r` under `rule`, ascending; spans are taken in pairs.
    std::span<const std::int32_t> spans(std::int32_t r, FillRule rule);

private:
    struct Crossing {
        std::int32_t x;
        std::int8_t dir;
    };
    Polygon* polygon_ = nullptr;
    std::pmr::vector<std::int32_t> events_;
    std::pmr::vector<Crossing> crossings_;
    std::size_t index_ = 0;
    std::size_t active_ = 0;
    std::pmr::vector<std::int32_t> kept_;
};

// Round to nearest with ties away from zero, clamped into a range that sample arithmetic
// cannot overflow; NaN gives the low end.
std::int32_t roundToRow(double v) noexcept;

}  // namespace quorrel::canvas
