/*
 * Turns a surface's pixel size, cell size and padding into a grid of whole cells, and spreads the
 * pixels those cells leave over around the grid. RendererSize is the shared record: balancePadding
 * writes the padding that the grid calculation reads, so screen and cell sizes must be set before
 * it runs. Subtractions that could fall below zero are held at zero.
 */
#include "apprt/SurfaceGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorrel::apprt {

GridSize rawGridSize(const RendererSize& size) {
    const std::uint32_t padX = size.paddingLeft + size.paddingRight;
    const std::uint32_t padY = size.paddingTop + size.paddingBottom;
    const std::uint32_t width = size.screenWidth > padX ? size.screenWidth - padX : 0;
    const std::uint32_t height = size.screenHeight > padY ? size.screenHeight - padY : 0;
    // A cell size of 0 counts as 1, which keeps the division defined.
    const float cw = float(std::max<std::uint32_t>(size.cellWidth, 1));
    const float ch = float(std::max<std::uint32_t>(size.cellHeight, 1));
    // 800 px less 20 of padding over 9 px cells is 86.67, so 86 columns. The cap keeps the cast to
    // 16 bits in range.
    const float cols = std::min(std::trunc(float(width) / cw), 65535.0f);
    const float rows = std::min(std::trunc(float(height) / ch), 65535.0f);
    return {std::uint16_t(cols), std::uint16_t(rows)};
}

GridSize gridSize(const RendererSize& size) {
    GridSize g = rawGridSize(size);
    g.columns = std::max<std::uint16_t>(g.columns, 1);
    g.rows = std::max<std::uint16_t>(g.rows, 1);
    return g;
}

SurfacePadding paddingFromPoints(std::uint32_t xPoints, std::uint32_t yPoints, float scaleX, float scaleY) {
    const auto px = [](std::uint32_t points, float scale) {
        // At scale 1.5, 3 points give 4.5 and so 4 px.
        return std::uint32_t(std::floor((scale * 72.0f) * float(points) / 72.0f));
    };
    const std::uint32_t x = px(xPoints, scaleX);
    const std::uint32_t y = px(yPoints, scaleY);
    return {y, y, x, x};
}

void balancePadding(RendererSize& size, const SurfacePadding& explicitPadding, std::uint8_t setting) {
    setPadding(size, explicitPadding);
    if (setting == 0) return;
    const GridSize g = gridSize(size);
    // Measured from the whole screen, so the explicit padding is part of what gets shared out
    // again.
    const float leftoverX = float(size.screenWidth) - float(g.columns) * float(size.cellWidth);
    const float leftoverY = float(size.screenHeight) - float(g.rows) * float(size.cellHeight);
    const std::uint32_t halfX = std::uint32_t(std::max(0.0f, std::floor(leftoverX / 2)));
    const std::uint32_t halfY = std::uint32_t(std::max(0.0f, std::floor(leftoverY / 2)));
    SurfacePadding p{halfY, halfY, halfX, halfX};
    if (setting == 1) {
        // With side padding 2 + 2 and 8 px cells the cap is 6: a half of 9 becomes 6 above and 12
        // below, still 18 in all.
        const std::uint32_t cap = (explicitPadding.right + explicitPadding.left + size.cellWidth) / 2;
        const std::uint32_t shift = halfY > cap ? halfY - cap : 0;
        p.top = halfY - shift;
        p.bottom = halfY + shift;
    }
    setPadding(size, p);
}

bool initialSizeFor(std::uint32_t columns, std::uint32_t rows, const RendererSize& size, float scaleX, float scaleY,
                    InitialSize& out) {
    if (columns == 0 || rows == 0) return false;
    // Fewer than 10 columns or 4 rows are raised to those minimums.
    const float w = std::ceil(float(std::max<std::uint32_t>(columns, 10) * size.cellWidth) / scaleX);
    const float h = std::ceil(float(std::max<std::uint32_t>(rows, 4) * size.cellHeight) / scaleY);
    out.width = std::uint32_t(w) + size.paddingLeft + size.paddingRight;
    out.height = std::uint32_t(h) + size.paddingTop + size.paddingBottom;
    return true;
}

}  // namespace quorrel::apprt
