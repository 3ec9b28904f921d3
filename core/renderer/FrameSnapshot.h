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
    std::vector<Style> styles;  // one per cell
    std::vector<HighlightRange> highlights;
    std::optional<ColumnRange> selection;
    bool dirty = true;

    // Where a cell's extra code points are in `clusterCodepoints`.
    struct ClusterSpan {
        std::uint32_t start = 0;
        std::uint32_t count = 0;
    };
    // The extra code points of every cluster of the row in one buffer, and one span per
    // cell (empty without any cluster): a row of clusters copied under the terminal mutex
    // takes no allocation per cell, and keeps its room from frame to frame.
    std::vector<ClusterSpan> clusterSpans;
    std::vector<std::uint32_t> clusterCodepoints;

    bool hasGraphemes() const noexcept { return !clusterSpans.empty(); }
    std::span<const std::uint32_t> graphemeAt(std::size_t x) const noexcept {
        if (x >= clusterSpans.size()) return {};
        const ClusterSpan s = clusterSpans[x];
        return std::span<const std::uint32_t>(clusterCodepoints).subspan(s.start, s.count);
    }
    // Gives cell `x` of a row of `cols` cells the extra code points `codepoints`.
    void setGrapheme(std::size_t x, std::span<const std::uint32_t> codepoints, std::size_t cols) {
        if (clusterSpans.empty()) clusterSpans.assign(cols, ClusterSpan{});
        clusterSpans[x] = ClusterSpan{std::uint32_t(clusterCodepoints.size()), std::uint32_t(codepoints.size())};
        clusterCodepoints.insert(clusterCodepoints.end(), codepoints.begin(), codepoints.end());
    }
    void clearGraphemes() noexcept {
        clusterSpans.clear();
        clusterCodepoints.clear();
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
