#pragma once
// Paints a plain frame straight into a frame's pixels on the CPU: the screen's
// background, runs of opaque cell backgrounds and the glyphs, nothing else (no
// images, no partly clear cells, blending of the sRGB values as they are). The
// pixels are those the GPU's pipeline draws, to a rounding step. A software
// rasterizer spends most of a large frame setting up each glyph; here a glyph
// is a few row copies, so a whole 4000x3400 frame takes a few milliseconds.
// The frame is painted in strips of rows that a few threads take in turn.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "renderer/Frame.h"
#include "renderer/FrameDamage.h"
#include "renderer/GlyphGrid.h"
#include "renderer/ShaderTypes.h"

namespace quorrel {

// A CPU copy of a square glyph atlas: one byte a texel for coverage, four
// (B, G, R, A premultiplied) for colour glyphs.
struct AtlasPixels {
    std::vector<std::uint8_t> pixels;
    std::uint32_t size = 0;
    std::uint64_t modified = 0;
};

// Brings `to` up to `atlas` (`bytesPerTexel` each), under the lock the atlas is read with: only
// the regions written since the last copy where the atlas still knows them, else all of it (a
// new glyph costs its own rectangle, not a whole 2048x2048 colour atlas).
void copyAtlas(const AtlasView& atlas, AtlasPixels& to, std::size_t bytesPerTexel);

struct PlainScene {
    const Uniforms* uniforms = nullptr;
    std::span<const std::vector<TextCell>> text;  // lists in drawing order
    std::span<const BgRun> runs;                  // row by row, left to right
    const AtlasPixels* grayscale = nullptr;
    const AtlasPixels* color = nullptr;
};

class PlainFramePainter {
public:
    // Threads besides the caller's that paint a large frame's strips.
    std::size_t helperThreads = 7;

    // Whether the scene's cells and padding are of whole pixels, as a surface's are: the
    // painter places glyphs and cells on whole pixels only.
    static bool takes(const Uniforms& uniforms) noexcept;
    // Paints `region` of `frame` (what lies outside it is left as it is). False
    // when the stop came first: the frame is then partly painted.
    bool paint(const PlainScene& scene, Frame& frame, const FrameRegion& region, const std::atomic<bool>* stop);

    // A glyph as the pixels it covers and the texel at its top left.
    struct Placed {
        std::int32_t left, top, right, bottom;
        std::int32_t texX, texY;
        std::uint32_t color;  // premultiplied B, G, R, A of a coverage glyph
        // Of a translucent coverage glyph: each of B, G, R, A times its alpha, unrounded.
        std::array<std::uint32_t, 4> times;
        bool colorAtlas;
        bool translucent;
    };

private:
    void place(const PlainScene& scene, std::uint32_t width, std::uint32_t height);
    void paintStrip(const PlainScene& scene, Frame& frame, const FrameRegion& region, std::int32_t strip) const;

    std::vector<Placed> placed_;
    // The glyphs reaching into each strip, in drawing order: strip k's are
    // stripGlyphs_[stripStart_[k] .. stripStart_[k + 1]).
    std::vector<std::uint32_t> stripStart_;
    std::vector<std::uint32_t> stripGlyphs_;
    // The first run of each grid row, and one past the last row's.
    std::vector<std::uint32_t> rowRuns_;
};

}  // namespace quorrel
