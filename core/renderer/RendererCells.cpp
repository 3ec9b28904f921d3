/*
 * Sizes, clears and reads the two stores of a grid, flat backgrounds and per-row text lists. The
 * clears and the run search index by the shape the last resize set.
 */
#include "renderer/RendererCells.h"

#include <algorithm>
#include <new>

namespace quorrel {

// Both stores are built aside and moved in only once every allocation has worked, so OutOfMemory
// leaves the old grid whole. At 80 × 24, text gets 26 lists, the middle 24 with room for 240
// records each.
std::expected<void, RenderError> RendererCells::resize(std::uint16_t newCols, std::uint16_t newRows) {
    try {
        std::vector<BgCell> newBg(std::size_t(newCols) * newRows, BgCell{});
        std::vector<std::vector<TextCell>> newText(std::size_t(newRows) + 2);
        newText.front().reserve(1);
        newText.back().reserve(1);
        for (std::size_t y = 1; y <= newRows; ++y) newText[y].reserve(std::size_t(newCols) * 3);
        bg = std::move(newBg);
        text = std::move(newText);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RenderError::OutOfMemory);
    }
    cols = newCols;
    rows = newRows;
    return {};
}

void RendererCells::clear() noexcept {
    std::fill(bg.begin(), bg.end(), BgCell{});
    for (auto& list : text) list.clear();
}

// Needs y below rows; the two cursor lists keep their contents.
void RendererCells::clearRow(std::uint16_t y) noexcept {
    std::fill_n(bg.begin() + std::ptrdiff_t(std::size_t(y) * cols), cols, BgCell{});
    row(y).clear();
}

bool RendererCells::bgClearOrOpaque() const noexcept {
    return std::ranges::all_of(bg, [](const BgCell& c) { return c[3] == 0 || c[3] == 255; });
}

// A run stops at the row's end or the first differing colour, so opaque red, red, blue gives
// lengths 2 and 1.
void RendererCells::opaqueRuns(std::vector<BgRun>& out) const {
    out.clear();
    for (std::uint16_t y = 0; y < rows; ++y) {
        const BgCell* row = bg.data() + std::size_t(y) * cols;
        for (std::uint16_t x = 0; x < cols;) {
            std::uint16_t end = std::uint16_t(x + 1);
            while (end < cols && row[end] == row[x]) ++end;
            if (row[x][3] == 255) out.push_back(BgRun{{x, y}, std::uint32_t(end - x), row[x]});
            x = end;
        }
    }
}

std::size_t RendererCells::textCount() const noexcept {
    std::size_t n = 0;
    for (const auto& list : text) n += list.size();
    return n;
}

}  // namespace quorrel
