#pragma once
// Turns one glyph (a face glyph through FreeType, or a sprite through the sprite
// face) into pixels inside an atlas, constrained and placed on the cell.

#include <cstdint>
#include <optional>

#include "font/Atlas.h"
#include "font/FontCollection.h"
#include "font/FontError.h"
#include "font/GlyphConstraint.h"
#include "font/GridMetrics.h"
#include "font/RenderedGlyph.h"

namespace quorrel::font {

// What every caller of SharedGrid::renderGlyph passes.
struct RenderOptions {
    GridMetrics gridMetrics;
    GlyphConstraint constraint;
    std::optional<std::uint8_t> cellWidth;  // cells the glyph occupies, 1 to 3 (sprites)
    std::uint8_t constraintWidth = 1;       // cells the constraint may use
    bool thicken = false;
    std::uint8_t thickenStrength = 255;
};

namespace GlyphRasterizer {
// Rasterises glyph `glyph` of `fontIndex` into `atlas`. AtlasFull leaves the atlas unchanged.
FontResult<RenderedGlyph> render(FontCollection& collection, Atlas& atlas, FontIndex fontIndex, std::uint32_t glyph,
                                 const RenderOptions& options);
}  // namespace GlyphRasterizer

}  // namespace quorrel::font
