#pragma once
// A surface's size record: the grid that follows from it, padding from points and
// its balancing, and the window size the configuration asks the host for.

#include <cstdint>

#include "renderer/RendererMessage.h"

namespace quorrel::apprt {

struct SurfacePadding {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t right = 0;
    std::uint32_t left = 0;
};

struct GridSize {
    std::uint16_t columns = 1;
    std::uint16_t rows = 1;
};

// Usable pixels over the cell size, truncated, at least 1 x 1.
GridSize gridSize(const RendererSize& size);
// The same without the floor of 1 (for the tiny-grid warning).
GridSize rawGridSize(const RendererSize& size);

// floor(scale x 72 x points / 72) per side: x scale for left and right, y for top and bottom.
SurfacePadding paddingFromPoints(std::uint32_t xPoints, std::uint32_t yPoints, float scaleX, float scaleY);

// 0 false (padding as given), 1 true (capped top), 2 equal (even split).
void balancePadding(RendererSize& size, const SurfacePadding& explicitPadding, std::uint8_t setting);
inline void setPadding(RendererSize& size, const SurfacePadding& p) {
    size.paddingTop = p.top;
    size.paddingBottom = p.bottom;
    size.paddingRight = p.right;
    size.paddingLeft = p.left;
}

struct InitialSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Nothing asked for unless both `columns` and `rows` are set.
bool initialSizeFor(std::uint32_t columns, std::uint32_t rows, const RendererSize& size, float scaleX, float scaleY,
                    InitialSize& out);

}  // namespace quorrel::apprt
