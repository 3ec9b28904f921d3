/*
 * Turns a frame snapshot into cell backgrounds, glyph quads and cursor uniforms, and collects the
 * rectangles of the frame that changed. rebuildCells wraps buildCells and runs it a second time
 * when the glyph atlas was emptied during the first pass. buildCells chooses the rows to build,
 * then renews the cursor or preedit cells and adds the damage; the order matters, because old
 * extents have to be recorded as well as new ones. rebuildRow fills one row's backgrounds and
 * text, and a glyph or line that cannot be rendered costs a warning, not the row.
 */
#include "renderer/CellBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

#include "font/GlyphConstraint.h"
#include "font/SpriteFace.h"
#include "os/Log.h"

namespace quorrel {

namespace {

constexpr std::uint32_t fullBlock = 0x2588;

// The ranges leave out 0xE0C9, 0xE0CB and 0xE0D3, so a cell holding one of these does not stop the
// padding from being extended.
bool isPowerline(std::uint32_t cp) noexcept {
    return (cp >= 0xE0B0 && cp <= 0xE0C8) || cp == 0xE0CA || (cp >= 0xE0CC && cp <= 0xE0D2) || cp == 0xE0D4;
}

// A plain narrowing would wrap: 40000 would become -25536 and throw the glyph to the other side,
// whereas here it becomes 32767.
std::int16_t saturate16(std::int32_t v) noexcept {
    return std::int16_t(std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                 std::numeric_limits<std::int16_t>::max()));
}

// Every style without a case of its own, single included, gets the plain underline. Callers test
// for none beforehand.
std::uint32_t underlineSprite(UnderlineStyle u) noexcept {
    switch (u) {
    case UnderlineStyle::double_: return font::glyphNumber(font::SpriteIndex::underlineDouble);
    case UnderlineStyle::curly: return font::glyphNumber(font::SpriteIndex::underlineCurly);
    case UnderlineStyle::dotted: return font::glyphNumber(font::SpriteIndex::underlineDotted);
    case UnderlineStyle::dashed: return font::glyphNumber(font::SpriteIndex::underlineDashed);
    default: break;
    }
    return font::glyphNumber(font::SpriteIndex::underline);
}

RGB colorOf(const Color& c, const std::array<RGB, 256>& palette, RGB fallback) noexcept {
    switch (c.tag) {
    case ColorTag::palette: return palette[c.value[0]];
    case ColorTag::rgb: return c.rgbValue();
    case ColorTag::none: break;
    }
    return fallback;
}

std::uint32_t codepointOf(Cell c) noexcept { return c.hasText() ? c.codepoint() : 0; }

// sameTextCells compares raw bytes. Padding inside TextCell could differ between equal cells and
// make an unchanged cursor look changed, so the type must have none.
static_assert(std::has_unique_object_representations_v<TextCell>);

// Order counts as well as content. The empty case is answered first, since data() of an empty
// vector may be null and must not reach memcmp.
bool sameTextCells(const std::vector<TextCell>& a, const std::vector<TextCell>& b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TextCell)) == 0);
}

// x is printed straight after `what`, so the message has to end in "x=".
void warnCell(const char* what, std::uint16_t x, std::uint16_t y, RenderError err) {
    log::emit(log::Scope::generic_renderer, log::Level::warning, what, x, " y=", y, ", err=", log::ErrorValue(err));
}

}  // namespace

// Adds the shaping offsets to the glyph's own bearings before saturating. The atlas and bools
// fields keep their defaults; addGlyphCell sets them afterwards.
TextCell textCell(const GlyphRender& r, std::uint16_t x, std::uint16_t y, RGB color, std::uint8_t alpha,
                  std::int32_t dx, std::int32_t dy) noexcept {
    TextCell t;
    t.glyph_pos = {r.glyph.atlasX, r.glyph.atlasY};
    t.glyph_size = {r.glyph.width, r.glyph.height};
    t.bearings = {saturate16(r.glyph.offsetX + dx), saturate16(r.glyph.offsetY + dy)};
    t.grid_pos = {x, y};
    t.color = {color.r, color.g, color.b, alpha};
    return t;
}

// The context points at the snapshot's palette instead of copying it, so it must not outlive the
// snapshot.
ColorContext CellBuilder::colorContext(const FrameSnapshot& s) const noexcept {
    return ColorContext{&s.palette, s.foreground, s.background, config->boldColor};
}

RenderOptions CellBuilder::spriteOptions(std::uint8_t cellWidth) const noexcept {
    RenderOptions o;
    o.gridMetrics = metrics;
    o.cellWidth = cellWidth;
    o.constraintWidth = 1;
    return o;
}

std::expected<void, RenderError> CellBuilder::rebuildCells(FrameSnapshot& snapshot,
                                                           const std::vector<PreeditCell>* preedit,
                                                           RendererCursorStyle cursorStyle, bool cursorVisible,
                                                           const LinkCellSet& links) {
    // An emptied atlas takes every glyph place handed out before with it:
    // cells kept from earlier frames (or built earlier in this one) point at
    // nothing, so everything is built again. Once per frame; a frame whose
    // glyphs alone overflow the atlas tries again with the next one.
    const std::uint64_t before = grid->atlasResets();
    // The count differs from the one stored after the last settled build, so the kept cells may
    // refer to places that no longer hold their glyphs.
    if (before != atlasResets_) snapshot.redraw = RedrawState::full;
    auto r = buildCells(snapshot, preedit, cursorStyle, cursorVisible, links);
    // Leaving here stores no count, so an atlas emptied during this pass is noticed again by the
    // next call.
    if (!r || abandoned) return r;
    const std::uint64_t after = grid->atlasResets();
    if (after != before) {
        snapshot.redraw = RedrawState::full;
        r = buildCells(snapshot, preedit, cursorStyle, cursorVisible, links);
        if (!r) return r;
    }
    // Stores the new count only if the last pass emptied nothing. Say the count goes from 3 to 4
    // in the first pass: a quiet second pass stores 4. If the second pass raises it to 5, 3 is
    // stored, and the next call sees 5 against 3 and builds everything again.
    atlasResets_ = grid->atlasResets() == after ? after : before;
    return {};
}

std::expected<void, RenderError> CellBuilder::buildCells(FrameSnapshot& snapshot,
                                                         const std::vector<PreeditCell>* preedit,
                                                         RendererCursorStyle cursorStyle, bool cursorVisible,
                                                         const LinkCellSet& links) {
    bool full = snapshot.redraw == RedrawState::full;
    // A changed grid size invalidates every row, whatever the snapshot's redraw state says; an
    // empty text list means the cells were never sized. The grid_size uniform has to follow the
    // resize so that both describe the same grid.
    if (snapshot.cols != cells.cols || snapshot.rows != cells.rows || cells.text.empty()) {
        if (auto r = cells.resize(snapshot.cols, snapshot.rows); !r) return r;
        uniforms->grid_size = {snapshot.cols, snapshot.rows};
        full = true;
    }
    if (full) {
        cells.clear();
        // A full build starts with all four sides extended; updatePaddingExtension then corrects
        // the top and bottom bits from the content of the edge rows when the setting is 1.
        if (config->windowPaddingColor != 0)
            uniforms->padding_extend = padExtendLeft | padExtendRight | padExtendUp | padExtendDown;
    }
    const SnapshotCursor& cursor = snapshot.cursor;
    // The range is worked out only if the cursor's row is to be built in this pass. rebuildRow
    // leaves those columns out, and addPreedit runs only when there is a range.
    std::optional<PreeditRange> range;
    if (preedit != nullptr && cursor.inViewport && cursor.viewportY < snapshot.rowList.size() &&
        (full || snapshot.rowList[cursor.viewportY].dirty))
        range = preeditRange(*preedit, cursor.viewportX, cursor.viewportY, cells.cols);

    bool rebuilt = full;
    if (full) damage.addFull();
    rebuiltRows_.clear();
    abandoned = false;
    // The snapshot may hold fewer rows than the grid, so the smaller number bounds every access to
    // rowList.
    const std::uint16_t rows = std::uint16_t(std::min<std::size_t>(cells.rows, snapshot.rowList.size()));
    todo_.clear();
    for (std::uint16_t y = 0; y < rows; ++y)
        if (full || snapshot.rowList[y].dirty) todo_.push_back(BuiltRow{y});
    buildRows(snapshot, full, range, links);
    for (const BuiltRow& b : todo_) {
        // Rows that were not built add no damage and do not count as a change.
        if (!b.built) continue;
        // What the row drew before goes too, glyphs reaching past the row included.
        if (!full) {
            damage.add(b.before);
            rebuiltRows_.push_back(b.y);
        }
        rebuilt = true;
        updatePaddingExtension(snapshot, b.y);
    }
    if (abandoned) return {};
    // The cursor's cells are built anew every time; keep the last ones to
    // tell whether this update changed anything at all.
    if (!cells.text.empty()) {
        // Swapping hands the old cursor cells over without copying. The vectors that come back
        // hold the cells of an earlier update, which is why they are cleared, and they keep their
        // capacity for the new ones.
        previousUnder_.swap(cells.underText());
        previousOver_.swap(cells.overText());
        cells.underText().clear();
        cells.overText().clear();
    }
    const auto cursorBefore = std::tuple(uniforms->cursor_pos, uniforms->cursor_color, uniforms->cursor_wide);
    // Stays in place unless a cursor is added. With 24 rows, cursorTextRect finds 0xFFFF >= 24 and
    // returns an empty rectangle, so a hidden cursor adds no damage for text beneath it.
    uniforms->cursor_pos = {0xFFFF, 0xFFFF};
    if (cursor.inViewport && preedit == nullptr && cursorVisible) addCursor(snapshot, cursorStyle);
    if (preedit != nullptr && range && range->startIndex < preedit->size()) addPreedit(snapshot, *preedit, *range);
    // The band covers the row's backgrounds across the full width, and bounds adds glyphs that
    // reach above or below it. This waits until the cursor and preedit steps are over, so the
    // lists are read in their final state.
    for (const std::uint16_t y : rebuiltRows_) {
        damage.add(rowBand(y));
        damage.add(bounds(cells.row(y)));
    }
    const bool cursorChanged =
        cursorBefore != std::tuple(uniforms->cursor_pos, uniforms->cursor_color, uniforms->cursor_wide) ||
        (!cells.text.empty() &&
         (!sameTextCells(previousUnder_, cells.underText()) || !sameTextCells(previousOver_, cells.overText())));
    // When the whole frame is already damaged, the rectangles would add nothing and are not
    // computed.
    if (cursorChanged && !damage.full) {
        // A blink or a move redraws the cursor's cells alone: its shapes, old and new, and the
        // glyphs it recolours.
        damage.add(bounds(previousUnder_));
        damage.add(bounds(previousOver_));
        damage.add(bounds(cells.underText()));
        damage.add(bounds(cells.overText()));
        damage.add(cursorTextRect(std::get<0>(cursorBefore), std::get<2>(cursorBefore)));
        damage.add(cursorTextRect(uniforms->cursor_pos, uniforms->cursor_wide));
    }
    // Only ever set here, never cleared, so a change from an earlier update is not lost when this
    // one changes nothing.
    if (rebuilt || cursorChanged) dirty = true;
    return {};
}

// Rounds outwards so that a fractional cell height leaves no uncovered line. With a top padding of
// 4 and a height of 17.5, row 1 runs from 21.5 to 39 and the band from 21 to 39.
FrameRect CellBuilder::rowBand(std::uint16_t y) const noexcept {
    const Uniforms& u = *uniforms;
    const double cellHeight = u.cell_size[1], top = u.grid_padding[0] + double(y) * cellHeight;
    FrameRect r{0, std::int32_t(std::floor(top)), std::int32_t(std::ceil(u.screen_size[0])),
                std::int32_t(std::ceil(top + cellHeight))};
    // The padding beside the edge rows may take their colours.
    if (y == 0) r.top = 0;
    // In a grid of one row both edge tests apply, and the band takes the full height of the
    // screen.
    if (y + 1 >= cells.rows) r.bottom = std::int32_t(std::ceil(u.screen_size[1]));
    return r;
}

// The vertical bearing is measured upwards from the bottom of the cell. Without padding, a cell
// height of 20, row 1, a bearing of 15 and a glyph height of 12 put the top at 20 + 20 - 15 = 25
// and the bottom at 37.
CellBuilder::QuadEdges CellBuilder::quadEdges(const TextCell& t) const noexcept {
    const Uniforms& u = *uniforms;
    const double cw = u.cell_size[0], ch = u.cell_size[1];
    const double left = u.grid_padding[3] + cw * t.grid_pos[0] + t.bearings[0];
    const double top = u.grid_padding[0] + ch * t.grid_pos[1] + ch - t.bearings[1];
    return QuadEdges{left, top, left + t.glyph_size[0], top + t.glyph_size[1]};
}

// A left edge of 10.2 becomes 9 and a right edge of 18.5 becomes 20.
FrameRect CellBuilder::rectOf(const QuadEdges& e) noexcept {
    // A pixel of margin: a quad edge between pixel centres still touches its neighbour.
    return FrameRect{std::int32_t(std::floor(e.left)) - 1, std::int32_t(std::floor(e.top)) - 1,
                     std::int32_t(std::ceil(e.right)) + 1, std::int32_t(std::ceil(e.bottom)) + 1};
}

FrameRect CellBuilder::quadRect(const TextCell& t) const noexcept { return rectOf(quadEdges(t)); }

FrameRect CellBuilder::bounds(const std::vector<TextCell>& list) const noexcept {
    // Rounding keeps order, so the rectangle of the outermost edges is the union of the
    // quads' rectangles (none is empty: each has its margin).
    if (list.empty()) return {};
    // Starts from a real quad, because starting from zeros would stretch the result to the corner
    // of the frame.
    QuadEdges all = quadEdges(list.front());
    for (const TextCell& t : list) {
        const QuadEdges e = quadEdges(t);
        all = QuadEdges{std::min(all.left, e.left), std::min(all.top, e.top), std::max(all.right, e.right),
                        std::max(all.bottom, e.bottom)};
    }
    return rectOf(all);
}

// Finds the text that the cursor recolours, in its column and, for a wide cursor, the next one.
// Row 0's list is at index 1 of cells.text, hence the + 1; the row test before it keeps the index
// in range.
FrameRect CellBuilder::cursorTextRect(std::array<std::uint16_t, 2> pos, bool wide) const noexcept {
    FrameRect r;
    if (pos[1] >= cells.rows) return r;
    for (const TextCell& t : cells.text[std::size_t(pos[1]) + 1])
        if (t.grid_pos[0] == pos[0] || (wide && t.grid_pos[0] == pos[0] + 1)) r.unite(quadRect(t));
    return r;
}

// Decides whether an edge row's colours may run into the padding. One failing cell is enough to
// forbid it: a cell without a background, one with the default background, or one with a powerline
// glyph. A row with a prompt mark fails before any cell is looked at.
void CellBuilder::updatePaddingExtension(const FrameSnapshot& snapshot, std::uint16_t y) {
    if (config->windowPaddingColor != 1 || cells.rows == 0) return;
    const std::uint8_t bit = y == 0 ? padExtendUp : y + 1 == cells.rows ? padExtendDown : 0;
    if (bit == 0) return;
    const SnapshotRow& row = snapshot.rowList[y];
    bool extend = row.row.semantic_prompt() == SemanticPrompt::none;
    for (std::size_t x = 0; extend && x < row.cells.size(); ++x) {
        // The styles list may be shorter than the cells, and a cell beyond its end has the default
        // style.
        const Style& style = x < row.styles.size() ? row.styles[x] : Style{};
        const auto bg = resolveBackground(row.cells[x], style, snapshot.palette);
        extend = bg && *bg != snapshot.background && !isPowerline(codepointOf(row.cells[x]));
    }
    if (extend) uniforms->padding_extend |= bit;
    else uniforms->padding_extend &= std::uint8_t(~bit);
}

// Appends to the row's text list, so the row's old cells must be gone before the call or they
// would be drawn as well. Failing to split the row into runs or to shape one ends the row with an
// error.
std::expected<void, RenderError> CellBuilder::rebuildRow(RowShaping& shaping, const FrameSnapshot& snapshot,
                                                         std::uint16_t y, const std::optional<PreeditRange>& preedit,
                                                         const LinkCellSet& links) {
    const SnapshotRow& row = snapshot.rowList[y];
    const SnapshotCursor& cursor = snapshot.cursor;
    // This local hides the member of the same name: the row's glyphs go through the grid that came
    // with `shaping`.
    GlyphGrid& grid = *shaping.grid;
    RunShapeCache& shapeCache = *shaping.shapeCache;
    const std::vector<TextRun>& runs = shaping.runs;
    shaping.graphemes.clear();
    // The list holds either one entry per column or none at all, so an index into it is always a
    // column.
    if (row.hasGraphemes())
        for (std::size_t x = 0; x < row.cells.size(); ++x) shaping.graphemes.push_back(row.graphemeAt(x));
    RunRowInput input{row.cells, row.styles, shaping.graphemes, row.selection, std::nullopt};
    if (cursor.inViewport && cursor.viewportY == y && config->shapingBreakAtCursor)
        input.cursorColumn = cursor.viewportX;
    const auto runCount = grid.runs(input, shaping.runs);
    if (!runCount) return std::unexpected(runCount.error());

    const ColorContext ctx = colorContext(snapshot);
    const bool onPreeditRow = preedit && preedit->row == y;
    const std::uint16_t count = std::uint16_t(std::min<std::size_t>(row.cells.size(), cells.cols));
    // The run and shaped indexes only move forward as x grows, so one pass over the columns serves
    // all runs. This relies on runs and shaped cells being ordered by column.
    std::size_t runIndex = 0;
    // The cached cells of the run: the cache keeps them until its next lookup.
    std::span<const ShapedCell> shaped;
    std::size_t shapedIndex = 0;
    bool haveRun = false;
    for (std::uint16_t x = 0; x < count; ++x) {
        // Columns covered by the preedit get neither background nor glyph here. The loops further
        // down drop their shaped cells when the next column is reached.
        if (onPreeditRow && x >= preedit->first && x <= preedit->last) continue;
        const Cell cell = row.cells[x];
        const Style style = x < row.styles.size() ? row.styles[x] : Style{};

        // The second half of a wide character is tested by the column of its first half, so both
        // get the same colours. For a character in columns 4 and 5 and a selection ending at 4,
        // column 5 is tested as 4 and is selected too.
        const std::uint16_t testX = cell.wide() == Wide::spacer_tail && x > 0 ? std::uint16_t(x - 1) : x;
        HighlightKind kind = HighlightKind::none;
        if (row.selection && testX >= row.selection->first && testX <= row.selection->second) {
            kind = HighlightKind::selection;
        } else {
            // Reached only outside the selection, which therefore wins over search matches; among
            // overlapping highlights the first in the list wins.
            for (const HighlightRange& h : row.highlights)
                if (testX >= h.start && testX <= h.end) {
                    kind = h.selected ? HighlightKind::search_selected : HighlightKind::search;
                    break;
                }
        }

        const EffectiveColors eff = effectiveColors(cell, style, ctx);
        RGB bg = eff.bg, text = eff.fg;
        std::uint8_t bgAlpha = 255;
        switch (kind) {
        case HighlightKind::none:
            // A full block covers its cell with the text colour, so the background takes that
            // colour too. The alpha is still decided below from the cell's own background.
            if (codepointOf(cell) == fullBlock && !eff.inverse) bg = eff.fg;
            // Inverse cells stay opaque. A cell without a background of its own becomes fully
            // transparent, and one with a background is dimmed only if the setting extends to
            // cells: an opacity of 0.5 gives 127. The clamp keeps a setting such as 1.5 from
            // exceeding the byte.
            if (!eff.inverse) {
                if (!eff.hasBackground) bgAlpha = 0;
                else if (config->backgroundOpacityCells)
                    bgAlpha = std::uint8_t(std::clamp(config->backgroundOpacity, 0.0, 1.0) * 255);
            }
            break;
        case HighlightKind::selection:
            // Without configured colours the selection swaps the snapshot's default foreground and
            // background.
            bg = config->selectionBackground ? resolveChoice(*config->selectionBackground, eff) : snapshot.foreground;
            text = config->selectionForeground ? resolveChoice(*config->selectionForeground, eff) : snapshot.background;
            break;
        case HighlightKind::search:
            bg = resolveChoice(config->searchBackground, eff);
            text = resolveChoice(config->searchForeground, eff);
            break;
        case HighlightKind::search_selected:
            bg = resolveChoice(config->searchSelectedBackground, eff);
            text = resolveChoice(config->searchSelectedForeground, eff);
            break;
        }
        const std::uint8_t textAlpha = (style.flags & Style::faint) ? config->faintOpacity : 255;
        cells.bgAt(x, y) = {bg.r, bg.g, bg.b, bgAlpha};
        // An invisible cell keeps its background and nothing else. Skipping the glyph code is
        // harmless to later columns, since the run indexes catch up there.
        if (style.flags & Style::invisible) continue;

        UnderlineStyle underline = style.underline();
        // A link must stand out from text that is already underlined, so single becomes double. No
        // underline, and every other style, becomes single.
        if (links.contains(GridPoint{x, y}))
            underline = underline == UnderlineStyle::single ? UnderlineStyle::double_ : UnderlineStyle::single;
        if (underline != UnderlineStyle::none) {
            // `text` already includes selection and search colours, so an underline without its
            // own colour follows the highlight.
            const RGB color = colorOf(style.underline_color, snapshot.palette, text);
            if (auto r = addSpriteCell(grid, x, y, underlineSprite(underline), color, textAlpha); !r)
                warnCell("error adding underline to cell, will be invalid x=", x, y, r.error());
        }
        if (style.flags & Style::overline) {
            if (auto r = addSpriteCell(grid, x, y, font::glyphNumber(font::SpriteIndex::overline), text, textAlpha); !r)
                warnCell("error adding overline to cell, will be invalid x=", x, y, r.error());
        }

        // Glyphs of the run that covers x (runs that end before x are skipped,
        // shaped cells left of x dropped).
        while (runIndex < *runCount && runs[runIndex].offset + runs[runIndex].cells <= x) {
            ++runIndex;
            haveRun = false;
        }
        // A run that starts to the right of x leaves this column without glyphs.
        if (runIndex < *runCount && runs[runIndex].offset <= x) {
            const TextRun& run = runs[runIndex];
            // Each run is looked up or shaped once, at the first column that needs it. The span
            // must not be used after another lookup, and moving on to the next run resets haveRun
            // for that reason.
            if (!haveRun) {
                if (const auto* cached = shapeCache.find(run)) {
                    shaped = *cached;
                } else {
                    auto fresh = grid.shape(run);
                    if (!fresh) return std::unexpected(fresh.error());
                    shaped = shapeCache.insert(run, std::move(*fresh));
                }
                shapedIndex = 0;
                haveRun = true;
            }
            while (shapedIndex < shaped.size() && run.offset + shaped[shapedIndex].x < x) ++shapedIndex;
            // Several shaped glyphs can share a column, such as a letter and its mark, and each
            // gets its own cell. A column inside a ligature may have none.
            for (; shapedIndex < shaped.size() && run.offset + shaped[shapedIndex].x == x; ++shapedIndex)
                if (auto r = addGlyphCell(grid, x, y, row, shaped[shapedIndex], run.fontIndex, text, textAlpha); !r)
                    warnCell("error adding glyph to cell, will be invalid x=", x, y, r.error());
        }

        // Underline and overline enter the list ahead of the glyphs and the strikethrough after
        // them, so drawing in list order puts this line across the text.
        if (style.flags & Style::strikethrough) {
            if (auto r =
                    addSpriteCell(grid, x, y, font::glyphNumber(font::SpriteIndex::strikethrough), text, textAlpha);
                !r)
                warnCell("error adding strikethrough to cell, will be invalid x=", x, y, r.error());
        }
    }
    return {};
}

// Tells how many cells a glyph may spread over. A symbol gets 2 only when the next cell is blank
// and no ordinary symbol stands before it: "symbol, space" gives 2, while in "symbol, symbol,
// space" both get 1, the first for its neighbour on the right and the second for the one on the
// left. In the last column there is no room, so the answer is 1.
std::uint8_t CellBuilder::constraintWidth(const SnapshotRow& row, std::uint16_t x) const {
    const Cell cell = row.cells[x];
    if (cell.wide() == Wide::wide) return 2;
    const std::uint32_t cp = codepointOf(cell);
    const std::size_t count = std::min<std::size_t>(row.cells.size(), cells.cols);
    if (!font::isSymbol(cp) || std::size_t(x) + 1 >= count) return 1;
    if (x > 0) {
        const std::uint32_t prev = codepointOf(row.cells[x - 1]);
        // Sprite-drawn symbols on the left do not count, so a symbol after one can still spread.
        if (font::isSymbol(prev) && !font::isSpriteDrawn(prev)) return 1;
    }
    const std::uint32_t next = codepointOf(row.cells[x + 1]);
    return next == 0 || next == 0x20 || next == 0x2002 ? 2 : 1;
}

std::expected<void, RenderError> CellBuilder::addGlyphCell(GlyphGrid& g, std::uint16_t x, std::uint16_t y,
                                                           const SnapshotRow& row, const ShapedCell& shaped,
                                                           std::uint16_t fontIndex, RGB color, std::uint8_t alpha) {
    const Cell cell = row.cells[x];
    const std::uint32_t cp = codepointOf(cell);
    RenderOptions options;
    options.gridMetrics = metrics;
    options.constraintCodepoint = cp;
    options.cellWidth = cell.wide() == Wide::wide ? 2 : 1;
    options.thicken = config->fontThicken;
    options.thickenStrength = config->fontThickenStrength;
    // Can be 2 while cellWidth is 1: a symbol in a narrow cell may use the blank cell beside it.
    options.constraintWidth = constraintWidth(row, x);
    auto r = g.renderGlyph(fontIndex, shaped.glyphIndex, options);
    if (!r) return std::unexpected(r.error());
    // A glyph without pixels, such as a space, is a success that adds no cell.
    if (r->glyph.width == 0 || r->glyph.height == 0) return {};
    TextCell t = textCell(*r, x, y, color, alpha, shaped.xOffset, shaped.yOffset);
    t.atlas = r->color ? 1 : 0;
    // Shapes drawn as sprites are exempt from the minimum contrast adjustment, so their colour
    // stays equal to that of adjoining backgrounds.
    t.bools = font::isSpriteDrawn(cp) ? textNoMinContrast : 0;
    cells.row(y).push_back(t);
    return {};
}

// Draws lines such as underlines through the same glyph path as text, with the sprite number in
// place of a glyph index. The options fix the constraint to one cell, so a line under a wide
// character is added column by column.
std::expected<void, RenderError> CellBuilder::addSpriteCell(GlyphGrid& g, std::uint16_t x, std::uint16_t y,
                                                            std::uint32_t sprite, RGB color, std::uint8_t alpha) {
    auto r = g.renderGlyph(spriteFontIndex, sprite, spriteOptions());
    if (!r) return std::unexpected(r.error());
    cells.row(y).push_back(textCell(*r, x, y, color, alpha));
    return {};
}

}  // namespace quorrel
