#pragma once
// The paint of a fill or stroke: one premultiplied pixel, a gradient or a dither.

#include <variant>

#include "canvas/CanvasSurface.h"
#include "canvas/Dither.h"
#include "canvas/Gradient.h"

namespace quorrel::canvas {

struct CanvasPattern {
    // index 0 opaque (a single pixel), 1 gradient (caller-owned), 2 dither.
    std::variant<Pixel, const Gradient*, Dither> source = Pixel{0xFF000000u, PixelFormat::abgr};

    static CanvasPattern opaque(Pixel p) { return {p}; }
    static CanvasPattern gradient(const Gradient* g) { return {g}; }
    static CanvasPattern dither(const Dither& d) { return {d}; }
};

}  // namespace quorrel::canvas
