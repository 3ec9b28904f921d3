// Editing inside the scrolling region and its margins: inserting and deleting characters
// and lines (cells shift with their grapheme and hyperlink entries), erasing characters,
// scrolling down and the alignment pattern.

#include <algorithm>
#include <utility>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Cells of `cells[from, to)` that hold a grapheme entry.
std::uint64_t graphemeCells(const Row* row, const Cell* cells, std::size_t from, std::size_t to) noexcept {
    if (!row->grapheme()) return 0;
    std::uint64_t n = 0;
    for (std::size_t x = from; x < to; ++x) n += cells[x].hasGrapheme() ? 1 : 0;
    return n;
}

// Drops a wide cell's text so it can stand alone: no grapheme, no code
// point, narrow. Its style stays.
void flattenWide(Page& page, Row* row, Cell* cell) noexcept {
    if (cell->hasGrapheme()) {
        page.clearGrapheme(cell);
        const Cell* cells = page.getCells(row);
        bool still = false;
        for (std::size_t x = 0; x < page.size.cols && !still; ++x) still = cells[x].hasGrapheme();
        row->setGrapheme(still);
    }
    cell->setCodepoint(0);
    cell->setWide(Wide::narrow);
}

}  // namespace

void Terminal::insertBlanks(std::uint64_t n) noexcept { insertBlanksForRun(n, n); }

// As insertions of `n` cells one character at a time would, the last
// character `last` cells wide: the row shifts once. The cells each character
// pushes out are cleared as it would clear them (first those of the
// characters before the last, then the last's, each after the wide cell split
// by the shift before it), so the row's marks end as they would.
bool Terminal::insertBlanksForRun(std::uint64_t n, std::uint64_t last) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    c.pending_wrap = false;
    const auto [top, bottom, left, right] = scrolling_region;
    (void)top;
    (void)bottom;
    if (c.x < left || c.x > right) return true;
    Page& page = s.cursorPage();
    Row* row = c.page_row;
    Cell* cells = page.getCells(row);

    if (c.page_cell->wide() == Wide::spacer_tail && c.x > 0) s.clearCells(page, row, c.page_cell - 1, 2);

    const std::size_t count = std::size_t(right) - c.x + 1;
    if (cells[right].wide() == Wide::wide)
        s.clearCells(page, row, cells + right, std::min<std::size_t>(2, page.size.cols - right));

    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, count));
    if (work) {
        chargeWork(k + (count - k) * WorkMeter::shiftedCell +
                   graphemeCells(row, cells, c.x, right + 1u - k) * WorkMeter::grapheme);
        if (workSpent()) return false;
    }
    row->setDirty(true);
    if (k == 0) return true;
    const std::size_t lastK = std::size_t(std::min<std::uint64_t>(last, k));
    const std::size_t earlier = k - lastK;
    // The character before the last left this cell last to move.
    if (earlier > 0 && cells[right - earlier].wide() == Wide::wide)
        s.clearCells(page, row, cells + (right - earlier), 2);
    // The last cell that moves would be split by the margin.
    if (k < count && cells[right - k].wide() == Wide::wide) s.clearCells(page, row, cells + (right - k), 2);
    // Each cell that moves is swapped with the one k to its right: cells
    // that both hold entries only exchange them, and the cells pushed out
    // end up from the cursor on, turned round by `first`.
    if (k < count) page.shiftCellsRight(row, c.x, right - k + 1, k);
    const std::size_t first = (count - k) % k;
    const auto clearTurned = [&](std::size_t from, std::size_t len) {
        const std::size_t start = (first + from) % k;
        const std::size_t head = std::min(len, k - start);
        s.clearCells(page, row, c.page_cell + start, head);
        s.clearCells(page, row, c.page_cell, len - head);
    };
    clearTurned(lastK, earlier);
    // The last character's cells are cleared at once, as it clears them:
    // when they stand at both ends, one moves beside the other first.
    if (earlier == 0) {
        s.clearCells(page, row, c.page_cell, k);
    } else if (first + lastK > k) {
        page.swapCells(row, c.page_cell + (k - 1), row, c.page_cell + 1);
        s.clearCells(page, row, c.page_cell, lastK);
    } else {
        clearTurned(0, lastK);
    }
    return true;
}

void Terminal::clearWideSplitsAtMargins(Page& page, Row* row) noexcept {
    const auto [top, bottom, left, right] = scrolling_region;
    (void)top;
    (void)bottom;
    Cell* cells = page.getCells(row);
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
    const std::size_t width = std::size_t(right) - left + 1;
    chargeRows(count * WorkMeter::insertedRow, (full ? k : count) * width);

    if (full) {
        PageNode* lastNode = pin->downOverflow(count - 1).pin.node;
        for (PageNode* node = pin->node;; node = node->next) {
            node->serial = s.pages.next_serial++;
            if (node == lastNode) break;
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        Page& dstPage = pin->node->page();
        Row* dst = dstPage.getRow(pin->y);
        // The rest of the region within this page, where it pays, in one shift.
        const std::size_t run = std::min<std::size_t>(count - i, dstPage.size.rows - pin->y);
        if (!full && i + k < count && shiftInPagePays(run, k)) {
            chargeWork(shiftWithinMarginsInPage(dstPage, pin->y, run, k, true));
            // Its last k rows take their cells from the next page below, or stay blank.
            pin->y = std::uint16_t(pin->y + run - k - 1);
            i += run - k - 1;
        } else if (i < count - k) {
            const Pin src = pin->downOverflow(k).pin;
            Page& srcPage = src.node->page();
            Row* srcRow = srcPage.getRow(src.y);
            clearWideSplitsAtMargins(dstPage, dst);
            clearWideSplitsAtMargins(srcPage, srcRow);
            if (!full) {
                if (src.node == pin->node)
                    chargeWork(dstPage.moveCells(srcRow, left, dst, left, std::size_t(right) - left + 1) *
                               WorkMeter::grapheme);
                else s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, left, std::size_t(right) + 1);
            } else {
                dst->setWrap(false);
                dst->setWrapContinuation(false);
                srcRow->setWrap(false);
                srcRow->setWrapContinuation(false);
                if (src.node == pin->node) std::swap(*dst, *srcRow);
                else s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, 0, cols);
            }
        } else {
            clearWideSplitsAtMargins(dstPage, dst);
            s.clearCells(dstPage, dst, dstPage.getCells(dst) + left, std::size_t(right) - left + 1);
            if (full) {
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
    // The rows under the cursor changed places: when the move above was a
    // no-op the cursor would still point into the cells that left.
    s.refreshCursorRefs();
    c.pending_wrap = false;
}

void Terminal::blankCells(std::uint16_t c) noexcept {
    Screen& s = screen();
    Page& page = s.cursorPage();
    Row* row = s.cursor.page_row;
    Cell* cells = page.getCells(row);
    const std::size_t width = page.size.cols;

    if (c >= width) {
        if (row->wrap() && cells[width - 1].wide() == Wide::spacer_head) s.clearCells(page, row, cells + width - 1, 1);
        return;
    }
    if (c <= 1 && row->wrap_continuation() && cells[0].wide() == Wide::wide) {
        if (const auto above = s.cursor.page_pin->up(1)) {
            Page& abovePage = above->node->page();
            Row* aboveRow = above->rowPtr();
            Cell* last = abovePage.getCells(aboveRow) + abovePage.size.cols - 1;
            if (last->wide() == Wide::spacer_head) {
                s.clearCells(abovePage, aboveRow, last, 1);
                aboveRow->setDirty(true);
            }
        }
        if (c == 0) return;
    }
    if (c >= 1 && cells[c - 1].wide() == Wide::wide) s.clearCells(page, row, cells + c - 1, 2);
}

void Terminal::eraseChars(std::uint64_t count) noexcept {
    Screen& s = screen();
    const std::uint16_t x = s.cursor.x;
    std::size_t n = std::size_t(std::min<std::uint64_t>(std::max<std::uint64_t>(count, 1), cols - x));
    {
        const Cell* cells = s.cursorPage().getCells(s.cursor.page_row);
        if (x + n < cols && cells[x + n - 1].wide() == Wide::wide) ++n;
    }
    chargeWork(n);
    blankCells(x);
    blankCells(std::uint16_t(x + n));
    s.cursorResetWrap();

    Page& page = s.cursorPage();
    Row* row = s.cursor.page_row;
    row->setDirty(true);
    Cell* cells = page.getCells(row);
    if (s.protected_mode != ProtectedMode::iso) {
        s.clearCells(page, row, cells + x, n);
        return;
    }
    // Under ISO protection only the runs of unprotected cells go.
    std::size_t i = x;
    const std::size_t end = x + n;
    while (i < end) {
        if (cells[i].isProtected()) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && !cells[j].isProtected()) ++j;
        s.clearCells(page, row, cells + i, j - i);
        i = j;
    }
}

void Terminal::deleteChars(std::uint64_t count) noexcept {
    Screen& s = screen();
    const std::uint16_t x = s.cursor.x;
    const std::uint16_t right = scrolling_region.right;
    if (count == 0 || x < scrolling_region.left || x > right) return;

    const std::size_t span = std::size_t(right) - x + 1;
    const std::size_t d = std::size_t(std::min<std::uint64_t>(count, span));
    blankCells(x);
    blankCells(std::uint16_t(x + d));
    blankCells(std::uint16_t(right + 1));

    Page& page = s.cursorPage();
    Row* row = s.cursor.page_row;
    Cell* cells = page.getCells(row);
    if (work) {
        chargeWork(d + (span - d) * WorkMeter::shiftedCell +
                   graphemeCells(row, cells, x + d, right + 1u) * WorkMeter::grapheme);
        if (workSpent()) return;
    }
    if (d < span) {
        // One cell at a time, left to right, so the overlapping ranges move
        // safely; each move releases what the overwritten cell held.
        for (std::size_t i = x; i + d <= right; ++i) page.moveCells(row, i + d, row, i, 1);
        s.clearCells(page, row, cells + (right + 1 - d), d);
    } else {
        s.clearCells(page, row, cells + x, d);
    }
    s.cursorResetWrap();
    s.cursor.page_row->setDirty(true);
}

void Terminal::insertLines(std::uint64_t n) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const auto [top, bottom, left, right] = scrolling_region;
    if (n == 0 || c.y < top || c.y > bottom || c.x < left || c.x > right) return;

    // The walking pin is taken before any row moves: without it nothing
    // changes at all.
    const auto bottomPin = s.pages.pin(Point::active(0, bottom));
    if (!bottomPin) return;
    auto tracked = s.pages.trackPin(*bottomPin);
    if (!tracked) {
        log::terminalInsertLinesTrackPinError(tracked.error());
        return;
    }
    Pin* pin = *tracked;
    s.kitty_images.dirty = true;

    const bool full = left == 0 && right >= cols - 1;
    const std::size_t count = std::size_t(bottom) - c.y + 1;
    const std::size_t m = std::size_t(std::min<std::uint64_t>(n, count));
    const std::size_t width = std::size_t(right) - left + 1;
    chargeRows(count * WorkMeter::insertedRow, (full ? m : count) * width);

    if (full) {
        PageNode* lastNode = pin->node;
        for (PageNode* node = c.page_pin->node;; node = node->next) {
            node->serial = s.pages.next_serial++;
            if (node == lastNode || !node->next) break;
        }
    }

    for (std::size_t i = count; i >= 1; --i) {
        Page& dstPage = pin->node->page();
        Row* dst = dstPage.getRow(pin->y);
        // The rest of the region within this page, where it pays, in one shift.
        const std::size_t run = std::min<std::size_t>(i, std::size_t(pin->y) + 1);
        if (!full && i > m && shiftInPagePays(run, m)) {
            chargeWork(shiftWithinMarginsInPage(dstPage, pin->y + 1 - run, run, m, false));
            // Its first m rows take their cells from the page above, or stay blank.
            pin->y = std::uint16_t(pin->y + 1 + m - run);
            i -= run - m - 1;
        } else if (i <= m) {
            clearWideSplitsAtMargins(dstPage, dst);
            s.clearCells(dstPage, dst, dstPage.getCells(dst) + left, std::size_t(right) - left + 1);
            if (full) {
                Row blank;
                blank.setCells(dst->cells());
                *dst = blank;
            }
        } else {
            const Pin src = pin->upOverflow(m).pin;
            Page& srcPage = src.node->page();
            Row* srcRow = srcPage.getRow(src.y);
            clearWideSplitsAtMargins(dstPage, dst);
            clearWideSplitsAtMargins(srcPage, srcRow);
            if (full) {
                dst->setWrap(false);
                dst->setWrapContinuation(false);
                srcRow->setWrap(false);
                srcRow->setWrapContinuation(false);
                if (src.node == pin->node) std::swap(*dst, *srcRow);
                else s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, 0, cols);
            } else if (src.node == pin->node) {
                chargeWork(dstPage.moveCells(srcRow, left, dst, left, std::size_t(right) - left + 1) *
                           WorkMeter::grapheme);
            } else {
                s.cloneRowFromWithCapacity(pin->node, pin->y, srcPage, srcRow, left, std::size_t(right) + 1);
            }
        }
        // The copy may have moved the row to a grown page.
        pin->node->page().getRow(pin->y)->setDirty(true);
        pin->node->page().dirty = true;
        if (i > 1)
            if (auto up = pin->up(1)) *pin = *up;
    }

    s.pages.untrackPin(pin);
    s.cursorAbsolute(left, c.y);
    s.refreshCursorRefs();
    c.pending_wrap = false;
}

void Terminal::scrollDown(std::uint64_t n) noexcept { shiftRegionFromTop(n, false); }

std::expected<void, Error> Terminal::fillAlignmentPattern() noexcept {
    Screen& s = screen();
    const Style old = s.cursor.style;
    s.cursor.style.underline_color = Color{};
    s.cursor.style.flags = 0;
    if (auto r = s.syncCursorStyle(); !r) {
        s.cursor.style = old;
        (void)s.syncCursorStyle();
        return r;
    }

    chargeWork(2u * rows * cols);
    scrolling_region = {0, std::uint16_t(rows - 1), 0, std::uint16_t(cols - 1)};
    modes.set(Mode::origin, false);
    s.cursor.pending_wrap = false;
    s.cursorAbsolute(0, 0);
    s.clearRows(Point::active(0, 0), std::nullopt, false);

    for (std::uint16_t y = 0; y < rows; ++y) {
        if (y > 0) s.cursorDown(1);
        Page& page = s.cursorPage();
        Row* row = s.cursor.page_row;
        Cell* cells = page.getCells(row);
        const std::uint16_t id = s.cursor.style_id;
        for (std::size_t x = 0; x < page.size.cols; ++x) {
            Cell e = Cell::withCodepoint('E');
            e.setStyleId(id);
            cells[x] = e;
        }
        if (id != 0) {
            for (std::size_t x = 0; x < page.size.cols; ++x) page.styles.use(page.memory, id);
            row->setStyled(true);
        }
        row->setDirty(true);
    }
    setCursorPos(1, 1);
    return {};
}

}  // namespace quorrel
