#pragma once
// Where a rasterised glyph's pixels lie in its atlas and where they sit on the cell.

#include <cstdint>

namespace quorrel::font {

struct RenderedGlyph {
    std::uint32_t width = 0;   // width of the glyph's pixel block
    std::uint32_t height = 0;  // height of the block
    std::int32_t offsetX = 0;  // left edge of the block from the cell's left edge
    std::int32_t offsetY = 0;  // top edge of the block, upward from the cell's bottom edge
    std::uint32_t atlasX = 0;
    std::uint32_t atlasY = 0;

    friend constexpr bool operator==(const RenderedGlyph&, const RenderedGlyph&) = default;
};

}  // namespace quorrel::font
