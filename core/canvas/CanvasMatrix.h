#pragma once
// An affine transform: (x, y) maps to (xx·x + xy·y + x0, yx·x + yy·y + y0).

namespace quorrel::canvas {

struct CanvasMatrix {
    double xx = 1, xy = 0, yx = 0, yy = 1, x0 = 0, y0 = 0;

    static constexpr CanvasMatrix identity() noexcept { return {}; }
    static constexpr CanvasMatrix translation(double tx, double ty) noexcept { return {1, 0, 0, 1, tx, ty}; }

    constexpr bool isIdentity() const noexcept {
        return xx == 1 && xy == 0 && yx == 0 && yy == 1 && x0 == 0 && y0 == 0;
    }
    constexpr bool linearIsIdentity() const noexcept { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    constexpr double determinant() const noexcept { return xx * yy - xy * yx; }
    constexpr void apply(double& x, double& y) const noexcept {
        const double nx = xx * x + xy * y + x0;
        const double ny = yx * x + yy * y + y0;
        x = nx;
        y = ny;
    }
    // The linear part only (no translation).
    constexpr void applyLinear(double& x, double& y) const noexcept {
        const double nx = xx * x + xy * y;
        const double ny = yx * x + yy * y;
        x = nx;
        y = ny;
    }
    // The inverse of the linear part; the caller guarantees a non-zero determinant.
    constexpr void applyInverseLinear(double& x, double& y) const noexcept {
        const double d = determinant();
        const double nx = (yy * x - xy * y) / d;
        const double ny = (-yx * x + xx * y) / d;
        x = nx;
        y = ny;
    }

    friend constexpr bool operator==(const CanvasMatrix&, const CanvasMatrix&) = default;
};

}  // namespace quorrel::canvas
