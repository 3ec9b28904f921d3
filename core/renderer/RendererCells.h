#pragma once
// What the GPU draws of the grid: one background colour per cell and, per
// row, a list of text cell records. List 0 holds cursor glyphs under the
// text, list y + 1 row y, list rows + 1 cursor glyphs over the text; lists
// are drawn in order, so list order is z-order.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "renderer/RenderError.h"
#include "renderer/ShaderTypes.h"

namespace quorrel {

using BgCell = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

struct RendererCells {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::vector<BgCell> bg;
    std::vector<std::vector<TextCell>> text;

    // New storage for cols × rows, all transparent and empty.
    std::expected<void, RenderError> resize(std::uint16_t newCols, std::uint16_t newRows);
    // Everything transparent and empty, capacity kept.
    void clear() noexcept;
    void clearRow(std::uint16_t y) noexcept;

    std::vector<TextCell>& underText() noexcept { return text.front(); }
    std::vector<TextCell>& overText() noexcept { return text.back(); }
    std::vector<TextCell>& row(std::uint16_t y) noexcept { return text[std::size_t(y) + 1]; }
    BgCell& bgAt(std::uint16_t x, std::uint16_t y) noexcept { return bg[std::size_t(y) * cols + x]; }
    std::size_t textCount() const noexcept;
    // No cell background is partly clear: each hides what lies under it or shows it whole.
    bool bgClearOrOpaque() const noexcept;
    // The opaque backgrounds as runs of one colour, row by row, left to right.
    void opaqueRuns(std::vector<BgRun>& out) const;
};

}  // namespace quorrel
