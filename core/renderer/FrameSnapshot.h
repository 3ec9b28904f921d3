#pragma once
// The renderer's copy of what the viewport shows, taken under the terminal
// mutex so that everything expensive runs without it: per row the row word,
// the cells with their graphemes and resolved styles, selection and search
// highlight ranges and a dirty flag; the cursor, the colours and how much
// must be redrawn.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "renderer/RendererMessage.h"
#include "terminal/Rgb.h"
#include "terminal/page/Cell.h"

namespace quorrel {

enum class RedrawState : std::uint8_t { none = 0, partial = 1, full = 2 };

enum class TerminalCursorStyle : std::uint8_t { bar = 0, block = 1, underline = 2, block_hollow = 3 };

struct HighlightRange {
    std::uint16_t start = 0;
    std::uint16_t end = 0;  // inclusive
    std::uint8_t selected = 0;
    friend bool operator==(const HighlightRange&, const HighlightRange&) = default;
};

using ColumnRange = std::pair<std::uint16_t, std::uint16_t>;  // inclusive

struct SnapshotRow {
    Row row;
    const void* node = nullptr;  // the page node the row came from
    std::uint64_t serial = 0;
    std::uint32_t pageRow = 0;
    std::vector<Cell> cells;
    std::vector<Style> styles;                          // one per cell
    std::vector<std::vector<std::uint32_t>> graphemes;  // extra codepoints per cell; empty without any
    std::vector<HighlightRange> highlights;
    std::optional<ColumnRange> selection;
    bool dirty = true;

    std::span<const std::uint32_t> graphemeAt(std::size_t x) const noexcept {
        return x < graphemes.size() ? std::span<const std::uint32_t>(graphemes[x]) : std::span<const std::uint32_t>();
    }
};

struct SnapshotCursor {
    Cell cell;
    Style style;
    std::uint16_t x = 0;
    std::uint32_t y = 0;
    TerminalCursorStyle shape = TerminalCursorStyle::block;
    bool passwordInput = false;
    bool visible = true;
    bool blinking = false;
    bool inViewport = false;
    std::uint16_t viewportX = 0;
    std::uint16_t viewportY = 0;
    bool onSpacerTail = false;
};

struct FrameSnapshot {
    RedrawState redraw = RedrawState::full;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    SnapshotCursor cursor;
    RGB background{};
    RGB foreground{255, 255, 255};
    std::optional<RGB> cursorColor;
    std::array<RGB, 256> palette{};
    std::vector<SnapshotRow> rowList;

    // Empties every row's highlights and adds those of the selected match,
    // then of the other matches; rows that change become dirty.
    void setSearchHighlights(const std::vector<SearchHighlight>* selected, const std::vector<SearchHighlight>* others);
};

// The selected columns of screen row `row` for a selection from `topLeft` to
// `bottomRight` (column, row; screen order).
std::optional<ColumnRange> selectionRowRange(std::pair<std::uint16_t, std::uint32_t> topLeft,
                                             std::pair<std::uint16_t, std::uint32_t> bottomRight, bool rectangle,
                                             std::uint32_t row, std::uint16_t cols) noexcept;

}  // namespace quorrel
