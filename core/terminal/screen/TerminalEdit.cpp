// Shifting cells inside the scrolling region and its margins: ICH and DL.

#include <algorithm>
#include <utility>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Swaps two cells of one page; their grapheme and hyperlink entries travel
// with them.
void swapCells(Page& page, Row* row, Cell* a, Cell* b) noexcept {
    // Entries are keyed by the cell's offset in the page, so swapping the cells alone would leave
    // each entry under the wrong cell. The row flag spares the lookup in rows without graphemes.
    if (row->grapheme()) {
        GraphemeEntry* ea = a->hasGrapheme() ? page.grapheme_map.lookup(page.memory, page.offsetOf(a)) : nullptr;
        GraphemeEntry* eb = b->hasGrapheme() ? page.grapheme_map.lookup(page.memory, page.offsetOf(b)) : nullptr;
        if (ea && eb) {
            std::swap(*ea, *eb);
        } else if (ea || eb) {
            Cell* from = ea ? a : b;
            Cell* to = ea ? b : a;
            // Copied out first, since the pointer leads into the map that the removal changes.
            // Removing before inserting keeps the number of entries from rising.
            const GraphemeEntry moved = *(ea ? ea : eb);
            page.grapheme_map.remove(page.memory, page.offsetOf(from));
            page.grapheme_map.insert(page.memory, page.offsetOf(to), moved);
        }
    }
    if (row->hyperlink()) {
        std::uint16_t* ha = a->hyperlink() ? page.hyperlink_map.lookup(page.memory, page.offsetOf(a)) : nullptr;
        std::uint16_t* hb = b->hyperlink() ? page.hyperlink_map.lookup(page.memory, page.offsetOf(b)) : nullptr;
        if (ha && hb) {
            std::swap(*ha, *hb);
        } else if (ha || hb) {
            Cell* from = ha ? a : b;
            Cell* to = ha ? b : a;
            const std::uint16_t moved = *(ha ? ha : hb);
            page.hyperlink_map.remove(page.memory, page.offsetOf(from));
            page.hyperlink_map.insert(page.memory, page.offsetOf(to), moved);
        }
    }
    // Comes last: the lookups above rely on each cell's own marks still matching the offset it is
    // stored under.
    std::swap(*a, *b);
}

// Drops a wide cell's text so it can stand alone: no grapheme, no code
// point, narrow. Its style stays.
void flattenWide(Page& page, Row* row, Cell* cell) noexcept {
    if (cell->hasGrapheme()) {
        page.clearGrapheme(cell);
        const Cell* cells = page.getCells(row);
        // Other cells of the row may still hold graphemes, so the row flag drops only when a scan
        // finds none; swapCells skips the map once it is off.
        bool still = false;
        for (std::size_t x = 0; x < page.size.cols && !still; ++x) still = cells[x].hasGrapheme();
        row->setGrapheme(still);
    }
    cell->setCodepoint(0);
    cell->setWide(Wide::narrow);
}

}  // namespace

// Shifts the cells from the cursor to the right margin by swapping, then clears the k cells at the
// cursor, where the pushed-out cells have ended up.
void Terminal::insertBlanks(std::uint64_t n) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    c.pending_wrap = false;
    const auto [top, bottom, left, right] = scrolling_region;
    (void)top;
    (void)bottom;
    if (c.x < left || c.x > right) return;
    Page& page = s.cursorPage();
    Row* row = c.page_row;
    Cell* cells = page.getCells(row);

    // Blanks inserted at the right half of a wide character would part it from its left half, so
    // both go.
    if (c.page_cell->wide() == Wide::spacer_tail && c.x > 0) s.clearCells(page, row, c.page_cell - 1, 2);

    const std::size_t count = std::size_t(right) - c.x + 1;
    // This character's right half lies beyond the margin and can't move along. In the page's last
    // column there is no second cell, hence the min.
    if (cells[right].wide() == Wide::wide)
        s.clearCells(page, row, cells + right, std::min<std::size_t>(2, page.size.cols - right));

    // Clamped while still 64 bits wide, so a huge n can't be cut short by the conversion.
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, count));
    if (k == count) {
        s.clearCells(page, row, c.page_cell, count);
    } else {
        // The last cell that moves would be split by the margin.
        Cell* lastMoving = cells + (right - k);
        if (lastMoving->wide() == Wide::wide) s.clearCells(page, row, lastMoving, 2);
        // Runs right to left so that no cell is overwritten before it moves. With the cursor at 2,
        // right = 9 and k = 3, it swaps 6 with 9, 5 with 8, down to 2 with 5; columns 2 to 4 then
        // hold the old 7 to 9 in some order.
        for (std::size_t x = right - k + 1; x-- > c.x;) swapCells(page, row, cells + x, cells + x + k);
        s.clearCells(page, row, c.page_cell, k);
    }
    row->setDirty(true);
}

// Run on a row before its cells move, so that no half of a wide character is left across a margin.
void Terminal::clearWideSplitsAtMargins(Page& page, Row* row) noexcept {
    const auto [top, bottom, left, right] = scrolling_region;
    (void)top;
    (void)bottom;
    Cell* cells = page.getCells(row);
    // A spacer head in the last column stands for a wide character that wrapped to columns 0 and 1
    // of the next row, so the mark is also dropped when the left margin is at most 1.
    if (right == cols - 1 || left <= 1) {
        Cell& last = cells[page.size.cols - 1];
        if (last.wide() == Wide::spacer_head) last.setWide(Wide::narrow);
    }
    if (left > 0 && cells[left].wide() == Wide::spacer_tail) {
        flattenWide(page, row, cells + left - 1);
        cells[left].setWide(Wide::narrow);
    }
    if (cells[right].wide() == Wide::wide) {
        flattenWide(page, row, cells + right);
        if (right + 1 < page.size.cols) cells[right + 1].setWide(Wide::narrow);
    }
}

// Walks a pin from the cursor's row to the bottom margin, filling each row from the one k below
// and blanking the last k. With the cursor at row 5, bottom = 9 and n = 2, rows 5 to 7 take 7 to
// 9, and 8 and 9 go blank.
void Terminal::deleteLines(std::uint64_t n) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const auto [top, bottom, left, right] = scrolling_region;
    if (n == 0 || c.y < top || c.y > bottom || c.x < left || c.x > right) return;

    // Every row move below needs the tracked pin; without it nothing moves,
    // so a failure never leaves half-moved rows.
    auto tracked = s.pages.trackPin(Pin{c.page_pin->node, c.page_pin->y, 0, false});
    if (!tracked) {
        log::terminalDeleteLinesTrackPinError(tracked.error());
        return;
    }
    Pin* pin = *tracked;
    s.kitty_images.dirty = true;

    const bool full = left == 0 && right >= cols - 1;
    const std::size_t count = std::size_t(bottom) - c.y + 1;
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, count));

    if (full) {
        // Each page that holds a row of the region gets a new serial; count - 1 steps reach the
        // bottom row itself, not the page after it.
        PageNode* lastNode = pin->downOverflow(count - 1).pin.node;
        for (PageNode* node = pin->node;; node = node->next) {
            node->serial = s.pages.next_serial++;
            if (node == lastNode) break;
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        Page& dstPage = pin->node->page();
        Row* dst = dstPage.getRow(pin->y);
        if (i < count - k) {
            const Pin src = pin->downOverflow(k).pin;
            Page& srcPage = src.node->page();
            Row* srcRow = srcPage.getRow(src.y);
            clearWideSplitsAtMargins(dstPage, dst);
            clearWideSplitsAtMargins(srcPage, srcRow);
            if (!full) {
                if (src.node == pin->node) dstPage.moveCells(srcRow, left, dst, left, std::size_t(right) - left + 1);
                else s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, left, std::size_t(right) + 1);
            } else {
                // Wrap marks tie a row to its neighbours, which change when whole rows move.
                dst->setWrap(false);
                dst->setWrapContinuation(false);
                srcRow->setWrap(false);
                srcRow->setWrapContinuation(false);
                // Within a page only the row records trade places, so the cells keep their offsets
                // and their map entries stay valid. The displaced row sinks until it is blanked at
                // the end.
                if (src.node == pin->node) std::swap(*dst, *srcRow);
                else s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, 0, cols);
            }
        } else {
            clearWideSplitsAtMargins(dstPage, dst);
            s.clearCells(dstPage, dst, dstPage.getCells(dst) + left, std::size_t(right) - left + 1);
            if (full) {
                // Resets the row's flags but keeps its cells, which the fresh record would
                // otherwise lose.
                Row blank;
                blank.setCells(dst->cells());
                *dst = blank;
            }
        }
        // The copy may have moved the row to a grown page.
        pin->node->page().getRow(pin->y)->setDirty(true);
        pin->node->page().dirty = true;
        if (auto next = pin->down(1)) *pin = *next;
    }

    s.pages.untrackPin(pin);
    s.cursorAbsolute(left, c.y);
    c.pending_wrap = false;
}

}  // namespace quorrel
