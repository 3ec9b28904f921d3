/*
 * Draws sprite coverage in cell coordinates onto a padded surface; the padding is added to a
 * position before it is written, so negative coordinates reach the left and top margins.
 * Hard-edged shapes go through rect and pixel, which overwrite what is there, while paths go to
 * the rasterizer and are composited with source-over. The clip margins do not limit drawing:
 * SpriteFace::trim applies them afterwards.
 */
#include "font/SpriteCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace quorrel::font {

using canvas::CanvasError;
using canvas::PathNode;
using canvas::PathNodeKind;
using canvas::Pixel;
using canvas::PixelFormat;

// NaN gives 0. The limits of 9.0e18 lie just inside the int64 range, so the cast at the end never
// sees a value it cannot represent.
std::int64_t roundAway(double v) noexcept {
    const double r = std::round(v);
    if (!(r == r)) return 0;
    if (r >= 9.0e18) return INT64_MAX;
    if (r <= -9.0e18) return INT64_MIN;
    return std::int64_t(r);
}

// Replaces the old value instead of blending, so alpha 0 erases. The packed formats keep the top
// bits of the coverage: 200 is stored as 12 in four bits, 3 in two and 1 in one. The xrgb and xbgr
// formats have no alpha, and their pixel is set to zero.
void SpriteCanvas::pixel(std::int32_t x, std::int32_t y, std::uint8_t alpha) noexcept {
    const std::int64_t sx = std::int64_t(x) + padX;
    const std::int64_t sy = std::int64_t(y) + padY;
    if (sx < 0 || sy < 0 || sx >= surface.width || sy >= surface.height) return;
    const std::size_t i = std::size_t(sy) * std::size_t(surface.width) + std::size_t(sx);
    switch (surface.format) {
    case PixelFormat::alpha8: surface.buffer[i] = alpha; break;
    case PixelFormat::alpha4: canvas::writePacked(surface.buffer, 4, i, alpha >> 4); break;
    case PixelFormat::alpha2: canvas::writePacked(surface.buffer, 2, i, alpha >> 6); break;
    case PixelFormat::alpha1: canvas::writePacked(surface.buffer, 1, i, alpha >> 7); break;
    case PixelFormat::argb:
    case PixelFormat::abgr: {
        const Pixel p{alpha, PixelFormat::alpha8};
        const std::uint32_t v = surface.format == PixelFormat::abgr ? p.toAbgr() : p.toArgb();
        std::memcpy(surface.buffer + 4 * i, &v, 4);
        break;
    }
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: std::memset(surface.buffer + 4 * i, 0, 4); break;
    }
}

void SpriteCanvas::rect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        std::uint8_t alpha) noexcept {
    // Only the part that lands on the surface is visited; the rest would be dropped anyway.
    x0 = std::max<std::int64_t>(x0, -std::int64_t(padX));
    y0 = std::max<std::int64_t>(y0, -std::int64_t(padY));
    x1 = std::min<std::int64_t>(x1, std::int64_t(surface.width) - padX);
    y1 = std::min<std::int64_t>(y1, std::int64_t(surface.height) - padY);
    // The clamped bounds lie within the surface whenever the loops run, so narrowing to 32 bits
    // loses nothing.
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) pixel(std::int32_t(x), std::int32_t(y), alpha);
}

void SpriteCanvas::fillFraction(std::uint32_t width, std::uint32_t height, double fx0, double fx1, double fy0,
                                double fy1) noexcept {
    // Start edges are measured from the far side so that a block and its mirror are symmetric.
    const std::int64_t w = width, h = height;
    // With w = 9, the left half spans 0 to roundAway(4.5) = 5 and the right half 9 - 5 = 4 to 9.
    // Both are five columns wide and share column 4; rounding both edges the same way would make
    // the right half four wide.
    const std::int64_t xs = w - roundAway((1.0 - fx0) * double(w));
    const std::int64_t xe = roundAway(fx1 * double(w));
    const std::int64_t ys = h - roundAway((1.0 - fy0) * double(h));
    const std::int64_t ye = roundAway(fy1 * double(h));
    rect(std::min(xs, xe), std::min(ys, ye), std::max(xs, xe), std::max(ys, ye));
}

// Indexes one byte per pixel, so the surface must be alpha8. The copy is made before anything is
// written, and a failed allocation leaves pixels and margins unchanged. The left and right clip
// margins swap too, so that they stay with the ink they belong to.
Status SpriteCanvas::flipHorizontal() {
    const std::size_t bytes = surface.byteSize();
    std::uint8_t* copy = nullptr;
    try {
        copy = static_cast<std::uint8_t*>(allocator->allocate(bytes ? bytes : 1, 1));
    } catch (const std::bad_alloc&) {
        return canvas::fail(CanvasError::OutOfMemory);
    }
    std::memcpy(copy, surface.buffer, bytes);
    const std::size_t w = std::size_t(surface.width);
    for (std::size_t r = 0; r < std::size_t(surface.height); ++r) {
        const std::uint8_t* src = copy + r * w;
        std::uint8_t* dst = surface.buffer + r * w;
        for (std::size_t c = 0; c < w; ++c) dst[c] = src[w - 1 - c];
    }
    std::swap(clipLeft, clipRight);
    allocator->deallocate(copy, bytes ? bytes : 1, 1);
    return {};
}

// Erases nothing: ink in the padding stays on the surface, but trim starts its search inside these
// margins and leaves it out of the glyph.
void SpriteCanvas::clipToCell() noexcept {
    clipTop = clipBottom = padY;
    clipLeft = clipRight = padX;
}

// The translation adds the padding to path points, so callers must not add it again. They finish
// the returned canvas with deinit, as the underline sprites do on success and failure alike.
canvas::Canvas SpriteCanvas::vectorCanvas() {
    canvas::Canvas c(allocator, surface);
    c.path.transform = canvas::CanvasMatrix::translation(padX, padY);
    c.pattern = canvas::CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8});
    c.op = canvas::CompositeOperator::src_over;
    c.antiAliasMode = canvas::AntiAliasMode::sparse;
    c.tolerance = 0.1;
    c.path.tolerance = 0.1;
    c.miterLimit = 10;
    c.lineCap = canvas::LineCap::butt;
    c.lineJoin = canvas::LineJoin::miter;
    return c;
}

namespace {

// Cell-coordinate nodes moved onto the surface: each coordinate clamped, then padded.
Status toSurface(const SpriteCanvas& sc, std::span<const PathNode> in, std::pmr::vector<PathNode>& out) {
    // Reserving for all nodes up front confines allocation failure to this block; the push_back
    // calls below never need to grow the vector.
    try {
        out.reserve(in.size());
    } catch (const std::bad_alloc&) {
        return canvas::fail(CanvasError::OutOfMemory);
    }
    for (PathNode n : in) {
        // A curve carries three points, a close none and the other kinds one; just those are
        // moved.
        const int points = n.kind == PathNodeKind::curve_to ? 3 : n.kind == PathNodeKind::close_path ? 0 : 1;
        for (int k = 0; k < points; ++k) {
            n.p[k].x = canvas::clampCoordinate(n.p[k].x) + sc.padX;
            n.p[k].y = canvas::clampCoordinate(n.p[k].y) + sc.padY;
        }
        out.push_back(n);
    }
    return {};
}

}  // namespace

// A blank surface turns solid, margins included, so a sprite that should stay within its cell also
// needs clipToCell.
void SpriteCanvas::invert() noexcept {
    for (std::size_t i = 0; i < surface.byteSize(); ++i) surface.buffer[i] = std::uint8_t(~surface.buffer[i]);
}

Status SpriteCanvas::fillPath(std::span<const PathNode> cellNodes, std::uint8_t paint) {
    std::pmr::vector<PathNode> nodes(allocator);
    if (auto r = toSurface(*this, cellNodes, nodes); !r) return r;
    canvas::FillOptions o;
    o.tolerance = 0.1;
    o.antiAliasMode = canvas::AntiAliasMode::sparse;
    o.op = canvas::CompositeOperator::src_over;
    return canvas::Rasterizer::fill(allocator, surface,
                                    canvas::CanvasPattern::opaque(Pixel{paint, PixelFormat::alpha8}), nodes, o);
}

Status SpriteCanvas::strokePath(std::span<const PathNode> cellNodes, double lineWidth, canvas::LineCap cap) {
    std::pmr::vector<PathNode> nodes(allocator);
    if (auto r = toSurface(*this, cellNodes, nodes); !r) return r;
    canvas::StrokeOptions o;
    o.lineWidth = lineWidth;
    o.miterLimit = 10;
    o.tolerance = 0.1;
    o.antiAliasMode = canvas::AntiAliasMode::sparse;
    o.lineCap = cap;
    o.lineJoin = canvas::LineJoin::miter;
    o.op = canvas::CompositeOperator::src_over;
    return canvas::Rasterizer::stroke(allocator, surface,
                                      canvas::CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8}), nodes, o);
}

Status SpriteCanvas::fillPolygon(std::initializer_list<canvas::Point> points, std::uint8_t paint) {
    return fillPolygon(std::span<const canvas::Point>(points.begin(), points.size()), paint);
}

Status SpriteCanvas::fillPolygon(std::span<const canvas::Point> points, std::uint8_t paint) {
    // Small shapes only: a polygon of up to ten corners fits the node buffer.
    PathNode nodes[12];
    // Ten corners use all twelve slots: one move, nine lines, the close and a final move back to
    // the first corner. An empty list or more than ten corners draws nothing and still reports
    // success.
    if (points.empty() || points.size() + 2 > std::size(nodes)) return {};
    std::size_t n = 0;
    for (const canvas::Point& p : points) {
        nodes[n] = n == 0 ? PathNode::moveTo(p.x, p.y) : PathNode::lineTo(p.x, p.y);
        ++n;
    }
    nodes[n++] = PathNode::closePath();
    nodes[n++] = PathNode::moveTo(points.front().x, points.front().y);
    return fillPath({nodes, n}, paint);
}

Status SpriteCanvas::strokeSegment(canvas::Point from, canvas::Point to, double lineWidth) {
    // An open path with no close node, so the stroke has two ends, and they get the default butt
    // caps.
    const PathNode nodes[] = {PathNode::moveTo(from.x, from.y), PathNode::lineTo(to.x, to.y)};
    return strokePath(nodes, lineWidth);
}

}  // namespace quorrel::font
