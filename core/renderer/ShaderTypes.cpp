/*
 * Places the grid's origin at the inner corner of the top and left padding and tells the shaders
 * how much room is left on each side.
 */
#include "renderer/ShaderTypes.h"

#include <algorithm>

namespace quorrel {

namespace {
// A target smaller than its padding gives 0, not a negative size.
double sub0(double a, double b) noexcept { return std::max(0.0, a - b); }
}  // namespace

void setGeometry(Uniforms& u, const RendererSize& size, std::uint16_t cols, std::uint16_t rows) noexcept {
    const double width = size.screenWidth, height = size.screenHeight;
    const double top = size.paddingTop, bottom = size.paddingBottom, left = size.paddingLeft, right = size.paddingRight;
    const double usableW = sub0(width, left + right), usableH = sub0(height, top + bottom);
    // A width of 805 with 80 columns of 10 and padding of 2 on both sides leaves 1, which goes to
    // the right.
    const double extraW = sub0(width, double(cols) * size.cellWidth + left + right);
    const double extraH = sub0(height, double(rows) * size.cellHeight + top + bottom);
    const double w = usableW + left + right, h = usableH + top + bottom;
    u.projection_matrix.fill(0);
    // An empty target keeps the all-zero matrix, as the divisions below need both sizes above 0.
    if (w > 0 && h > 0) {
        u.projection_matrix[0] = float(2 / w);
        u.projection_matrix[5] = float(-2 / h);
        u.projection_matrix[10] = -1;
        u.projection_matrix[12] = float(-(usableW + right - left) / w);
        u.projection_matrix[13] = float((usableH + bottom - top) / h);
        u.projection_matrix[15] = 1;
    }
    u.screen_size = {float(width), float(height)};
    u.grid_padding = {float(top), float(right + extraW), float(bottom + extraH), float(left)};
}

}  // namespace quorrel
