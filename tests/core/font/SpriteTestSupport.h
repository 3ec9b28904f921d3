#pragma once
// Helpers of the sprite tests: metrics fixtures, drawing onto a padded canvas and
// reading it back in cell coordinates.

#include <cstdint>
#include <memory_resource>
#include <string>

#include "canvas/CanvasSurface.h"
#include "core/canvas/CanvasTestSupport.h"
#include "font/SpriteFace.h"

namespace sprite_test {

using namespace quorrel::font;

// Inclusive at both ends.
inline bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

inline GridMetrics cell(std::uint32_t w, std::uint32_t h, std::uint32_t t = 1) {
    GridMetrics m;
    m.cellWidth = w;
    m.cellHeight = h;
    m.boxThickness = t;
    m.underlineThickness = t;
    m.strikethroughThickness = t;
    m.overlineThickness = t;
    m.cursorHeight = h;
    return m;
}

// A sprite drawn on its padded canvas (not trimmed), freed at scope end.
struct Drawn {
    SpriteCanvas c;
    quorrel::canvas::Status status;

    Drawn(std::uint32_t glyph, const GridMetrics& m, std::uint32_t W, std::uint32_t H) {
        const std::uint32_t px = W / 4, py = H / 4;
        auto s = quorrel::canvas::CanvasSurface::initPixel(
            std::pmr::new_delete_resource(), std::int32_t(W + 2 * px), std::int32_t(H + 2 * py),
            quorrel::canvas::Pixel{0, quorrel::canvas::PixelFormat::alpha8});
        c = SpriteCanvas{s.value(), std::pmr::new_delete_resource(), px, py};
        const SpriteDrawFn fn = SpriteFace::getDrawFn(glyph);
        status = fn ? fn(glyph, c, W, H, m) : quorrel::canvas::Status{};
    }
    Drawn(std::uint32_t glyph, const GridMetrics& m) : Drawn(glyph, m, m.cellWidth, m.cellHeight) {}
    ~Drawn() { c.surface.deinit(std::pmr::new_delete_resource()); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    // Coverage at cell coordinates; 0 off the surface.
    int at(int x, int y) const {
        const int sx = x + int(c.padX), sy = y + int(c.padY);
        if (sx < 0 || sy < 0 || sx >= c.surface.width || sy >= c.surface.height) return 0;
        return c.surface.buffer[std::size_t(sy) * std::size_t(c.surface.width) + std::size_t(sx)];
    }
    // The cell area (plus `margin` pixels around it) as text: '.' empty, '#' full, '+' partial.
    std::string art(int margin = 0) const {
        std::string out;
        const int W = c.surface.width - 2 * int(c.padX), H = c.surface.height - 2 * int(c.padY);
        for (int y = -margin; y < H + margin; ++y) {
            for (int x = -margin; x < W + margin; ++x) {
                const int a = at(x, y);
                out += a == 0 ? '.' : a == 255 ? '#' : '+';
            }
            out += '\n';
        }
        return out;
    }
    // Whether exactly the cell pixels with pred(x, y) are fully covered and every other pixel is empty.
    template <typename Pred>
    bool only(Pred pred) const {
        for (int y = -int(c.padY); y < c.surface.height - int(c.padY); ++y)
            for (int x = -int(c.padX); x < c.surface.width - int(c.padX); ++x)
                if (at(x, y) != (pred(x, y) ? 255 : 0)) return false;
        return true;
    }
};

}  // namespace sprite_test
