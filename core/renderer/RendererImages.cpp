/*
 * Orders the frame's image placements into draw layers and works out which pixels of one image the
 * screen shows. Sorting rearranges the placement list and stores two end indices into it, so it
 * must run again after placements change. The screen query only reads that list, in any order, and
 * maps screen spans back to image pixels one axis at a time.
 */
#include "renderer/RendererImages.h"

#include <algorithm>
#include <cmath>

namespace quorrel {

void RendererImages::sortIntoLayers() {
    std::stable_sort(placements.begin(), placements.end(),
                     [](const auto& a, const auto& b) { return a.z != b.z ? a.z < b.z : a.image < b.image; });
    const auto firstAtLeast = [&](std::int32_t z) {
        return std::uint32_t(
            std::find_if(placements.begin(), placements.end(), [&](const auto& p) { return p.z >= z; }) -
            placements.begin());
    };
    // With z values -1073741825, -5, 0 and 3 the ends become 1 and 2, so the layers are [0, 1),
    // [1, 2) and [2, 4).
    belowBackgroundEnd = firstAtLeast(belowBackgroundZ);
    belowTextEnd = firstAtLeast(0);
}

namespace {

// The image pixels [first, last) a placement's `size` screen pixels from `at` show of `extent`
// image pixels from `source`, within screen [from, to); false when it shows none.
bool shownSpan(float at, float size, std::uint32_t source, std::uint32_t extent, float from, float to,
               std::uint32_t limit, std::uint32_t& first, std::uint32_t& last) {
    const float lo = std::max(at, from), hi = std::min(at + size, to);
    // A zero `size` also ends here, before the division by it; `first` and `last` stay unwritten.
    if (hi <= lo) return false;
    // 200 image pixels over 100 screen pixels from -50 give 2 per pixel; on a screen from 0 with
    // limit 200 the span is [99, 200).
    const double perPixel = double(extent) / size;
    // A pixel more on each side for the filtering at the edges.
    first = std::uint32_t(std::clamp(std::floor(source + (lo - at) * perPixel) - 1, 0.0, double(limit)));
    last = std::uint32_t(std::clamp(std::ceil(source + (hi - at) * perPixel) + 1, 0.0, double(limit)));
    return last > first;
}

// Widens `into` to the box around both regions, or starts it with this one when empty.
void grow(std::optional<ImageRegion>& into, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    if (into) {
        x0 = std::min(x0, into->x), y0 = std::min(y0, into->y);
        x1 = std::max(x1, into->x + into->width), y1 = std::max(y1, into->y + into->height);
    }
    into = ImageRegion{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::optional<ScreenNeed> RendererImages::screenNeed(const RendererImageKey& key, std::uint32_t width,
                                                     std::uint32_t height, const ScreenArea& area) const noexcept {
    std::optional<ImageRegion> visible, wanted;
    double scale = 0;
    const float marginX = (area.right - area.left) / 4, marginY = (area.bottom - area.top) / 4;
    for (const GpuImagePlacement& p : placements) {
        if (p.image != key.id || p.kind != key.kind || p.sourceWidth == 0 || p.sourceHeight == 0 || p.width == 0 ||
            p.height == 0)
            continue;
        const float left = area.cellWidth * float(p.x) + float(p.cellOffsetX);
        const float top = area.cellHeight * float(p.y) + float(p.cellOffsetY);
        std::uint32_t x0, x1, y0, y1;
        if (!shownSpan(left, float(p.width), p.sourceX, p.sourceWidth, area.left, area.right, width, x0, x1) ||
            !shownSpan(top, float(p.height), p.sourceY, p.sourceHeight, area.top, area.bottom, height, y0, y1))
            continue;
        grow(visible, x0, y0, x1, y1);
        // The widened area contains the plain one, so these spans cannot be empty after the test
        // above and their results go unchecked.
        shownSpan(left, float(p.width), p.sourceX, p.sourceWidth, area.left - marginX, area.right + marginX, width, x0,
                  x1);
        shownSpan(top, float(p.height), p.sourceY, p.sourceHeight, area.top - marginY, area.bottom + marginY, height,
                  y0, y1);
        grow(wanted, x0, y0, x1, y1);
        scale = std::max({scale, double(p.width) / p.sourceWidth, double(p.height) / p.sourceHeight});
    }
    // `wanted` is set whenever `visible` is, so one check covers both.
    if (!visible) return std::nullopt;
    return ScreenNeed{*visible, *wanted, scale};
}

}  // namespace quorrel
