/*
 * Collects outlines as scaled, non-horizontal edges and turns them, row by row, into the sorted x
 * positions where painting starts and stops. addEdge fills a Polygon and grows its bounding box,
 * isVisibleIn tests that box against a surface, and ScanEdges walks the edges. init must return
 * true before spans is called, and rows must be asked for in ascending order, because the active
 * edges are chosen again only when a row reaches the next event.
 */
#include "canvas/Polygon.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace quorrel::canvas {

namespace {
// Far beyond any surface row or column in sample units, yet safe from i32 overflow.
constexpr double kRowLimit = 1073741824.0;  // 2^30
}  // namespace

std::int32_t roundToRow(double v) noexcept {
    // The negated test also catches NaN, which compares false with everything and has no defined
    // conversion to an integer.
    if (!(v > -kRowLimit)) return std::int32_t(-kRowLimit);
    if (v > kRowLimit) return std::int32_t(kRowLimit);
    return std::int32_t(std::round(v));
}

// More edges than any drawing on a surface needs: geometry that would produce
// more is refused rather than paid for in time and memory.
constexpr std::size_t kMaxPolygonEdges = std::size_t{1} << 21;

Status Polygon::addEdge(double x0, double y0, double x1, double y1) {
    x0 *= scale;
    y0 *= scale;
    x1 *= scale;
    y1 *= scale;
    // A horizontal edge crosses no sample row and would make the slope a division by zero; it does
    // not widen the box either.
    if (y0 == y1) return {};
    if (edges.size() >= kMaxPolygonEdges) return fail(CanvasError::InvalidGeometry);
    PolygonEdge e;
    e.y0 = y0;
    e.y1 = y1;
    if (y0 < y1) {
        e.xTop = x0;
        e.slope = (x1 - x0) / (y1 - y0);
    } else {
        e.xTop = x1;
        e.slope = (x0 - x1) / (y0 - y1);
    }
    try {
        edges.push_back(e);
    } catch (const std::bad_alloc&) {
        return fail(CanvasError::OutOfMemory);
    } catch (const std::length_error&) {
        return fail(CanvasError::OutOfMemory);
    }
    const double ymin = std::min(y0, y1), ymax = std::max(y0, y1);
    const double xmin = std::min(x0, x1), xmax = std::max(x0, x1);
    // The first edge sets the box outright; merging it with the initial zeros would stretch the
    // box to the origin.
    if (edges.size() == 1) {
        top = ymin, bottom = ymax, left = xmin, right = xmax;
    } else {
        top = std::min(top, ymin), bottom = std::max(bottom, ymax);
        left = std::min(left, xmin), right = std::max(right, xmax);
    }
    return {};
}

std::expected<bool, CanvasError> Polygon::isVisibleIn(std::int32_t width, std::int32_t height, double s) const {
    // NaN or infinite geometry (from a degenerate transform or line width) cannot be scanned.
    if (!std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(left) || !std::isfinite(right))
        return std::unexpected(CanvasError::InvalidGeometry);
    if (!std::isfinite(s) || s < 1.0 || width < 1 || height < 1) return std::unexpected(CanvasError::InvalidGeometry);
    if (bottom < 0 || right < 0) return false;
    // The box in whole device pixels, rounded outwards: left 5 and right 10 at scale 4 become
    // columns 1 to 3.
    const double x0 = std::floor(left / s), x1 = std::ceil(right / s);
    const double y0 = std::floor(top / s), y1 = std::ceil(bottom / s);
    if (x1 < x0 || y1 < y0) return std::unexpected(CanvasError::InvalidGeometry);
    if (x1 == x0 || y1 == y0 || x1 <= 0 || y1 <= 0) return false;
    return x0 < width && y0 < height;
}

std::expected<bool, CanvasError> ScanEdges::init(Polygon& polygon, std::int32_t firstRow) {
    polygon_ = &polygon;
    const std::size_t n = polygon.edges.size();
    try {
        events_.reserve(2 * n);
        crossings_.resize(n);
        kept_.reserve(n);
        // Sorted once: inserting each row in order would be quadratic in the edges.
        events_.clear();
        for (const PolygonEdge& e : polygon.edges) {
            events_.push_back(roundToRow(e.y0));
            events_.push_back(roundToRow(e.y1));
        }
        std::sort(events_.begin(), events_.end());
        events_.erase(std::unique(events_.begin(), events_.end()), events_.end());
    } catch (const std::bad_alloc&) {
        return std::unexpected(CanvasError::OutOfMemory);
    } catch (const std::length_error&) {
        return std::unexpected(CanvasError::OutOfMemory);
    }
    const auto first = std::lower_bound(events_.begin(), events_.end(), firstRow);
    if (first == events_.end()) return false;
    index_ = std::size_t(first - events_.begin());
    // Steps back one event so that the first spans call picks up edges that began above firstRow.
    // With events 0, 8, 20 and firstRow 5, lower_bound finds 8 and the index returns to 0.
    if (index_ > 0) --index_;
    active_ = 0;
    return true;
}

std::span<const std::int32_t> ScanEdges::spans(std::int32_t r, FillRule rule) {
    auto& edges = polygon_->edges;
    const double sample = double(r) + 0.5;
    if (!events_.empty() && events_[index_] <= r) {
        active_ = 0;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const PolygonEdge& e = edges[i];
            // Swaps active edges to the front of the polygon's own array, so the edge order
            // changes. The half-open test counts a vertex between two edges once: at sample 2.5 an
            // edge ending at 2.5 is in and one starting there is out.
            if (std::min(e.y0, e.y1) < sample && sample <= std::max(e.y0, e.y1)) std::swap(edges[active_++], edges[i]);
        }
        if (index_ + 1 < events_.size()) ++index_;
    }
    for (std::size_t i = 0; i < active_; ++i) {
        const PolygonEdge& e = edges[i];
        crossings_[i] = {roundToRow(e.xTop + e.slope * (sample - std::min(e.y0, e.y1))),
                         std::int8_t(e.y1 <= e.y0 ? 1 : -1)};
    }
    std::sort(crossings_.begin(), crossings_.begin() + std::ptrdiff_t(active_),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    kept_.clear();
    int winding = 0;
    for (std::size_t i = 0; i < active_; ++i) {
        const Crossing c = crossings_[i];
        if (rule == FillRule::evenOdd) {
            kept_.push_back(c.x);
            continue;
        }
        const int before = winding;
        winding += c.dir;
        // Keeps the crossings that leave or return to winding 0: directions 1, 1, -1, -1 yield the
        // first and the last.
        if (before == 0 || winding == 0) kept_.push_back(c.x);
    }
    return kept_;
}

}  // namespace quorrel::canvas
