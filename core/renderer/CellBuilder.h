#pragma once
// Turns the frame snapshot into what the GPU draws: a background colour per
// cell and the text cell records of the dirty rows (underlines, overlines,
// glyphs, strikethroughs), then the cursor and the input method's preedit.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "renderer/CellColors.h"
#include "renderer/FrameDamage.h"
#include "renderer/FrameSnapshot.h"
#include "renderer/GlyphGrid.h"
#include "renderer/LinkCellSet.h"
#include "renderer/RendererCells.h"
#include "renderer/RendererConfig.h"
#include "renderer/RunShapeCache.h"
#include "renderer/ShaderTypes.h"

namespace quorrel {

enum class RendererCursorStyle : std::uint8_t { block = 0, block_hollow = 1, bar = 2, underline = 3, lock = 4 };

struct PreeditCell {
    std::uint32_t codepoint = 0;
    bool wide = false;
};

// The columns the preedit covers on the cursor row and its first drawn entry.
struct PreeditRange {
    std::size_t startIndex = 0;
    std::uint16_t row = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

enum class HighlightKind : std::uint8_t { none = 0, selection = 1, search = 2, search_selected = 3 };

// What building a row shapes with: a glyph grid whose shaper no other thread uses, its
// shaped runs, and scratch storage kept from row to row.
struct RowShaping {
    GlyphGrid* grid = nullptr;
    RunShapeCache* shapeCache = nullptr;
    std::vector<TextRun> runs;  // the row's, and entries left over from longer rows
    std::vector<std::span<const std::uint32_t>> graphemes;
};

class CellBuilder {
public:
    RendererCells cells;
    RunShapeCache shapeCache;
    Uniforms* uniforms = nullptr;
    GlyphGrid* grid = nullptr;
    const RendererConfig* config = nullptr;
    font::GridMetrics metrics;  // the grid's, copied when the grid changes
    bool focused = true;
    bool dirty = false;  // cells changed since the last drawn frame
    FrameDamage damage;  // the frame pixels those changes touch
    // Set by another thread when the frame is not wanted any more (the
    // surface closes): the build stops before the next row.
    const std::atomic<bool>* stop = nullptr;
    bool abandoned = false;  // the last build stopped so; its rows left stay dirty

    // Rebuilds the dirty rows (all of them on a full redraw or a new grid
    // size), then the cursor and preedit. Fails only when the storage cannot
    // be allocated; single records that fail are logged and skipped.
    std::expected<void, RenderError> rebuildCells(FrameSnapshot& snapshot, const std::vector<PreeditCell>* preedit,
                                                  RendererCursorStyle cursorStyle, bool cursorVisible,
                                                  const LinkCellSet& links);

    static std::optional<PreeditRange> preeditRange(const std::vector<PreeditCell>& preedit, std::uint16_t cursorX,
                                                    std::uint16_t cursorRow, std::uint16_t cols) noexcept;

    // Empties the shaped runs and lets go of the helpers' grids: the grid or its font
    // features changed.
    void forgetShaping();
    // Most threads besides the caller's that build the rows of a large frame; 0 builds all
    // on the caller's.
    std::size_t helperThreads = 3;
    std::size_t cellsPerHelper = 16384;  // fewer changed cells take longer to hand out than to build

private:
    struct Helper {
        std::shared_ptr<GlyphGrid> grid;
        RunShapeCache shapeCache;
        RowShaping shaping;
    };
    // What a row's build left to fold into the frame in row order.
    struct BuiltRow {
        std::uint16_t y = 0;
        bool built = false;
        FrameRect before;  // the pixels its old records covered
    };
    // The rows of `todo_` the threads take one by one.
    struct RowQueue {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
    };
    std::expected<void, RenderError> buildCells(FrameSnapshot& snapshot, const std::vector<PreeditCell>* preedit,
                                                RendererCursorStyle cursorStyle, bool cursorVisible,
                                                const LinkCellSet& links);
    // Builds the rows of `todo_` (on helper threads too when they are many) and folds them in.
    void buildRows(FrameSnapshot& snapshot, bool full, const std::optional<PreeditRange>& preedit,
                   const LinkCellSet& links);
    std::size_t helpersFor(std::size_t cells);
    // Takes rows from `queue` until none is left or the frame is stopped.
    void buildRowsFrom(RowQueue& queue, RowShaping& shaping, FrameSnapshot& snapshot, bool full,
                       const std::optional<PreeditRange>& preedit, const LinkCellSet& links);
    // False when the frame was stopped before the row.
    bool buildRow(RowQueue& queue, BuiltRow& row, RowShaping& shaping, FrameSnapshot& snapshot, bool full,
                  const std::optional<PreeditRange>& preedit, const LinkCellSet& links);
    std::expected<void, RenderError> rebuildRow(RowShaping& shaping, const FrameSnapshot& snapshot, std::uint16_t y,
                                                const std::optional<PreeditRange>& preedit, const LinkCellSet& links);
    void updatePaddingExtension(const FrameSnapshot& snapshot, std::uint16_t y);
    std::expected<void, RenderError> addGlyphCell(GlyphGrid& g, std::uint16_t x, std::uint16_t y,
                                                  const SnapshotRow& row, const ShapedCell& shaped,
                                                  std::uint16_t fontIndex, RGB color, std::uint8_t alpha);
    std::expected<void, RenderError> addSpriteCell(std::uint16_t x, std::uint16_t y, std::uint32_t sprite, RGB color,
                                                   std::uint8_t alpha) {
        return addSpriteCell(*grid, x, y, sprite, color, alpha);
    }
    std::expected<void, RenderError> addSpriteCell(GlyphGrid& g, std::uint16_t x, std::uint16_t y, std::uint32_t sprite,
                                                   RGB color, std::uint8_t alpha);
    std::uint8_t constraintWidth(const SnapshotRow& row, std::uint16_t x) const;
    void addCursor(const FrameSnapshot& snapshot, RendererCursorStyle style);
    void addPreedit(const FrameSnapshot& snapshot, const std::vector<PreeditCell>& preedit, const PreeditRange& range);
    ColorContext colorContext(const FrameSnapshot& snapshot) const noexcept;
    RenderOptions spriteOptions(std::uint8_t cellWidth = 1) const noexcept;

    // Frame pixels (from the uniforms' geometry) that the records cover.
    FrameRect rowBand(std::uint16_t y) const noexcept;
    struct QuadEdges {
        double left, top, right, bottom;
    };
    QuadEdges quadEdges(const TextCell& t) const noexcept;
    static FrameRect rectOf(const QuadEdges& e) noexcept;
    FrameRect quadRect(const TextCell& t) const noexcept;
    FrameRect bounds(const std::vector<TextCell>& list) const noexcept;
    // The glyphs that take the cursor's text colour at `pos` (the cell after it too when wide).
    FrameRect cursorTextRect(std::array<std::uint16_t, 2> pos, bool wide) const noexcept;

    RowShaping shaping_;  // the caller's thread's
    std::vector<Helper> helpers_;
    std::vector<BuiltRow> todo_;
    std::vector<std::uint16_t> rebuiltRows_;
    std::vector<TextCell> previousUnder_, previousOver_;  // the cursor cells of the previous build
    std::uint64_t atlasResets_ = 0;                       // the grid's count when the cells were last built whole
};

TextCell textCell(const GlyphRender& r, std::uint16_t x, std::uint16_t y, RGB color, std::uint8_t alpha,
                  std::int32_t dx = 0, std::int32_t dy = 0) noexcept;

}  // namespace quorrel
