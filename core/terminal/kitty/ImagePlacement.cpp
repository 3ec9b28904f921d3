// Placement geometry: shown rectangle, pixel size, cell size and cell rectangle.

#include "terminal/kitty/ImagePlacement.h"

#include <algorithm>

#include "terminal/page/Wyhash.h"

namespace quorrel::kitty {

namespace {

// Computes how much of an image a placement shows, how large it is drawn and which cells it
// covers. The results build on each other: gridRect asks gridSize for columns and rows, and
// gridSize asks pixelSize unless the placement states both. Sums and products are formed in 64
// bits and clamped to 32, so extreme values from a command saturate instead of wrapping. A zero
// cell size or an empty source leads to zero sizes, never to a division by zero. The pin tests at
// the end compare positions in page-list order.
constexpr std::uint64_t kMax32 = 0xFFFF'FFFFULL;

std::uint32_t sat(std::uint64_t v) noexcept { return std::uint32_t(std::min(v, kMax32)); }
std::uint32_t subSat(std::uint32_t a, std::uint32_t b) noexcept { return a > b ? a - b : 0; }
// Keeps the offset inside the first cell: 25 in a cell of 10 becomes 9. The zero test also keeps
// cell - 1 from wrapping.
std::uint32_t offsetIn(std::uint32_t offset, std::uint32_t cell) noexcept {
    return cell == 0 ? 0 : std::min(offset, cell - 1);
}

std::uint32_t cellsFor(std::uint32_t pixels, std::uint32_t offset, std::uint32_t cell) noexcept {
    if (cell == 0) return 0;
    const std::uint32_t sum = sat(std::uint64_t(pixels) + offsetIn(offset, cell));
    // Rounds up, as a partly covered cell counts: 25 pixels at offset 3 with cells of 10 make 28,
    // hence 3 cells.
    return sum == 0 ? 0 : std::uint32_t((std::uint64_t(sum) + cell - 1) / cell);
}

}  // namespace

ShownRect shownRect(const ImagePlacement& p, std::uint32_t imageWidth, std::uint32_t imageHeight) noexcept {
    ShownRect r;
    // Clamping the origin first keeps the subtractions below from wrapping. For an image 100 wide,
    // source_x 80 and source_width 50 show 20 pixels; an origin past the edge shows none.
    r.x = std::min(p.source_x, imageWidth);
    r.y = std::min(p.source_y, imageHeight);
    const std::uint32_t remainW = imageWidth - r.x, remainH = imageHeight - r.y;
    r.width = p.source_width == 0 ? remainW : std::min(p.source_width, remainW);
    r.height = p.source_height == 0 ? remainH : std::min(p.source_height, remainH);
    return r;
}

std::uint64_t ImagePlacementKey::hash() const noexcept {
    // Writing the bytes out one by one keeps struct padding and the machine's byte order out of
    // the hash.
    const std::uint8_t bytes[9] = {
        std::uint8_t(image_id),
        std::uint8_t(image_id >> 8),
        std::uint8_t(image_id >> 16),
        std::uint8_t(image_id >> 24),
        std::uint8_t(kind == PlacementIdKind::external ? 1 : 0),
        std::uint8_t(placement_id),
        std::uint8_t(placement_id >> 8),
        std::uint8_t(placement_id >> 16),
        std::uint8_t(placement_id >> 24),
    };
    return Wyhash::hash(0, bytes, sizeof bytes);
}

std::pair<std::uint32_t, std::uint32_t> pixelSize(const ImagePlacement& p, std::uint32_t imageWidth,
                                                  std::uint32_t imageHeight, CellSize cell) noexcept {
    const std::uint32_t remainW = subSat(imageWidth, p.source_x), remainH = subSat(imageHeight, p.source_y);
    const std::uint32_t shownW = p.source_width == 0 ? remainW : std::min(p.source_width, remainW);
    const std::uint32_t shownH = p.source_height == 0 ? remainH : std::min(p.source_height, remainH);
    // With neither columns nor rows given, the image is drawn unscaled.
    if (p.columns == 0 && p.rows == 0) return {shownW, shownH};
    const std::uint32_t xo = offsetIn(p.x_offset, cell.width), yo = offsetIn(p.y_offset, cell.height);
    // The stated cells include the offset, so the drawn width is what remains of them after it.
    const std::uint32_t w = subSat(sat(std::uint64_t(p.columns) * cell.width), xo);
    const std::uint32_t h = subSat(sat(std::uint64_t(p.rows) * cell.height), yo);
    if (p.columns != 0 && p.rows != 0) return {w, h};
    if (p.columns != 0) {
        // With only columns given, the height keeps the proportions, and adding half the divisor
        // rounds to nearest. For 100 by 50 shown pixels, 4 columns of 10 and no offset, the width
        // is 40 and the height (2000 + 50) / 100 = 20.
        const std::uint32_t height =
            shownW == 0 ? 0 : sat((std::uint64_t(w) * shownH + shownW / 2) / std::uint64_t(shownW));
        return {w, height};
    }
    const std::uint32_t width = shownH == 0 ? 0 : sat((std::uint64_t(h) * shownW + shownH / 2) / std::uint64_t(shownH));
    return {width, h};
}

std::pair<std::uint32_t, std::uint32_t> gridSize(const ImagePlacement& p, std::uint32_t imageWidth,
                                                 std::uint32_t imageHeight, CellSize cell) noexcept {
    if (p.columns != 0 && p.rows != 0) return {p.columns, p.rows};
    const auto [w, h] = pixelSize(p, imageWidth, imageHeight, cell);
    // pixelSize took the offset off and cellsFor adds it back, so a stated count survives: 4
    // columns of 10 at offset 3 give 37 pixels, then 40, then 4 cells.
    return {cellsFor(w, p.x_offset, cell.width), cellsFor(h, p.y_offset, cell.height)};
}

std::optional<CellRect> gridRect(const ImagePlacement& p, std::uint32_t imageWidth, std::uint32_t imageHeight,
                                 const ImageScreen& screen) noexcept {
    if (p.kind != ImagePlacement::Kind::pin || !p.pin || p.pin->stale) return std::nullopt;
    const auto [cols, rows] = gridSize(p, imageWidth, imageHeight, screen.cell());
    // Must come before the code below, where rows - 1 and cols - 1 would wrap for zero.
    if (cols == 0 || rows == 0) return std::nullopt;
    CellRect r{*p.pin, p.pin->downOverflow(rows - 1).pin};
    const std::uint32_t lastCol = screen.cols == 0 ? 0 : screen.cols - 1u;
    // The right edge stops at the last screen column: a pin at column 75 with 10 columns on a
    // screen of 80 ends at 79, not 84.
    r.bottom_right.x = std::uint16_t(std::min<std::uint64_t>(std::uint64_t(p.pin->x) + cols - 1, lastCol));
    return r;
}

bool pinIsBetween(const Pin& p, const Pin& tl, const Pin& br) noexcept {
    // Rows in the same node compare directly; otherwise before() decides, with columns zeroed so
    // that only the row counts. Columns matter just on the first and last row: from row 2, column
    // 5 to row 4, column 3, any column of row 3 is inside, but column 4 of rows 2 and 4 is not.
    if (p.node == tl.node ? p.y < tl.y : Pin{p.node, p.y, 0}.before(Pin{tl.node, tl.y, 0})) return false;
    if (p.node == tl.node && p.y == tl.y && p.x < tl.x) return false;
    if (p.node == br.node ? p.y > br.y : Pin{br.node, br.y, 0}.before(Pin{p.node, p.y, 0})) return false;
    if (p.node == br.node && p.y == br.y && p.x > br.x) return false;
    return true;
}

bool rowIsBetween(const Pin& p, const Pin& tl, const Pin& br) noexcept {
    // With all columns set to 0, a pin left of `tl` on its first row still counts, unlike in
    // pinIsBetween.
    const Pin row{p.node, p.y, 0};
    return !row.before(Pin{tl.node, tl.y, 0}) && !Pin{br.node, br.y, 0}.before(row);
}

}  // namespace quorrel::kitty
