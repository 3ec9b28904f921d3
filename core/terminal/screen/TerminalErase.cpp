// Erase in display and erase in line, and the scroll clear that keeps a
// screen's content in the scrollback.

#include <algorithm>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

// Erases parts of the active screen. eraseLine works on the cursor's row, and eraseDisplay joins
// it with clearRows for the rows above or below, each charging the work meter before it clears.
// When protected cells are to be kept, the clearing goes through clearRange, which passes over
// them. scrollClear clears without erasing: it grows the page list until the content rows lie
// above the active area, and the cursor is reloaded afterwards because its row and cell pointers
// belong to the old place.
void logFormat(log::Writer& w, EraseLine mode) noexcept {
    switch (mode) {
    case EraseLine::right: logFormat(w, log::Tag{"right"}); return;
    case EraseLine::left: logFormat(w, log::Tag{"left"}); return;
    case EraseLine::complete: logFormat(w, log::Tag{"complete"}); return;
    case EraseLine::right_unless_pending_wrap: logFormat(w, log::Tag{"right_unless_pending_wrap"}); return;
    }
    // A value outside the named modes matches no case and is logged as its number.
    logFormat(w, log::UnnamedEnum{std::int64_t(mode)});
}

namespace {

// A cell that holds only a background color counts as content although it has no codepoint, and so
// do both halves of a wide character. A cell with codepoint 0 and narrow width counts as empty.
bool cellHasContent(const Cell& c) noexcept {
    switch (c.content_tag()) {
    case ContentTag::bg_color_palette:
    case ContentTag::bg_color_rgb: return true;
    default: return c.codepoint() != 0 || c.wide() != Wide::narrow;
    }
}

// Clears [start, end) of a row, or with `keep` only the runs of cells
// without the protected bit.
void clearRange(const Screen& s, Page& page, Row* row, std::size_t start, std::size_t end, bool keep) noexcept {
    Cell* cells = page.getCells(row);
    if (!keep) {
        s.clearCells(page, row, cells + start, end - start);
        return;
    }
    // Each pass skips a protected run, then measures the unprotected run after it. With cells P U
    // U P U the first pass clears 1 and 2, the second clears 4.
    std::size_t x = start;
    while (x < end) {
        while (x < end && cells[x].isProtected()) ++x;
        std::size_t r = x;
        while (r < end && !cells[r].isProtected()) ++r;
        // The run is empty when protected cells reach up to the end of the range.
        if (r > x) s.clearCells(page, row, cells + x, r - x);
        x = r;
    }
}

}  // namespace

// Counts the blank rows at the bottom of the active area and grows the list by the rest. With 24
// rows of which the lowest 20 are blank, 4 new rows push the 4 rows above them out of the active
// area. Callers reload the cursor after success.
std::expected<void, Error> scrollClear(PageList& list) noexcept {
    std::uint64_t blankRows = 0;
    Pin row{list.last, std::uint16_t(list.last->page().size.rows - 1u), 0, false};
    while (blankRows < list.rows) {
        Page& page = row.node->page();
        const Cell* cells = page.getCells(page.getRow(row.y));
        bool content = false;
        for (std::size_t x = 0; x < page.size.cols && !content; ++x) content = cellHasContent(cells[x]);
        if (content) break;
        ++blankRows;
        auto up = row.up(1);
        // The list may end before a full screen of rows was looked at. The count so far then
        // stands.
        if (!up) break;
        row = *up;
    }
    // A wholly blank screen has nothing worth keeping, so the scrollback does not fill with empty
    // rows. This still counts as success.
    if (blankRows >= list.rows) return {};
    for (std::uint64_t i = 0; i < list.rows - blankRows; ++i)
        if (auto g = list.grow(); !g) return std::unexpected(g.error());
    return {};
}

// Both ends are inclusive, and without `br` the range runs to the bottom of the area that tl's tag
// names. If either point has no pin, nothing is cleared.
void Screen::clearRows(Point tl, std::optional<Point> br, bool keepProtected) noexcept {
    const auto tlPin = pages.pin(tl);
    const auto brPin = br ? pages.pin(*br) : pages.getBottomRight(tl.tag);
    if (!tlPin || !brPin) return;
    PageIterator it;
    it.direction = Direction::down;
    it.row = Pin{tlPin->node, tlPin->y, 0, false};
    it.limit = {PageIterator::Limit::Kind::row, 0, *brPin};
    const Cell b = blank();
    while (auto chunk = it.next()) {
        Page& page = chunk->node->page();
        for (std::size_t y = chunk->start; y < chunk->end; ++y) {
            Row* row = page.getRow(y);
            if (!keepProtected) {
                // The fresh row keeps only the offset of its cell block, so wrap and the other row
                // flags are dropped with the content. It is stored last, because clearCells still
                // takes the old row.
                Row fresh;
                fresh.setCells(row->cells());
                fresh.setDirty(true);
                // A row left blank by the erase before (a program switching
                // columns erases thousands of times a second) is only read:
                // its cells refer to nothing, so only its flags are renewed.
                if (!cellsAre(page.getCells(row), page.size.cols, b))
                    page.clearCells(row, page.getCells(row), page.size.cols, b);
                *row = fresh;
            } else {
                // The row is not replaced by a fresh one here, since protected cells may remain in
                // it.
                clearRange(*this, page, row, 0, page.size.cols, true);
                row->setDirty(true);
            }
        }
    }
}

void Screen::cursorResetWrap() noexcept {
    cursor.pending_wrap = false;
    Row* row = cursor.page_row;
    if (!row->wrap()) return;
    // The link between two wrapped rows is held on both sides, so the flag here and the
    // continuation flag on the next row are cleared together.
    row->setWrap(false);
    if (auto next = cursor.page_pin->down(1)) next->rowPtr()->setWrapContinuation(false);
    Page& page = cursorPage();
    Cell* last = page.getCells(row) + (page.size.cols - 1u);
    // A spacer head only fills the last column when a wide character moved on to the next row.
    // Without the wrap it has no meaning.
    if (last->wide() == Wide::spacer_head) clearCells(page, row, last, 1);
}

void Terminal::eraseLine(EraseLine mode, bool selective) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const bool keep = s.protected_mode == ProtectedMode::iso || selective;
    std::size_t start = 0, end = cols;
    switch (mode) {
    case EraseLine::right:
        start = c.x;
        // A wide character goes whole.
        if (c.x > 0 && c.page_cell->wide() == Wide::spacer_tail) --start;
        // The end of the row is erased, so it no longer runs on into the next one. An erase to the
        // left keeps that end and therefore the row's wrap flag.
        s.cursorResetWrap();
        break;
    case EraseLine::left:
        // `end` is exclusive: with the cursor in column 4 it is 5, or 6 when a wide character
        // starts there, so that its second half goes too.
        end = std::size_t(c.x) + 1;
        if (c.page_cell->wide() == Wide::wide) ++end;
        break;
    case EraseLine::complete: s.cursorResetWrap(); break;
    default: log::terminalUnimplementedEraseLineMode(mode); return;
    }
    c.pending_wrap = false;
    c.page_row->setDirty(true);
    Page& page = s.cursorPage();
    // Keeps the range inside the page's own width, which also bounds the extra column added for a
    // wide character.
    end = std::min<std::size_t>(end, page.size.cols);
    if (start < end) {
        chargeWork(end - start);
        clearRange(s, page, c.page_row, start, end, keep);
    }
}

void Terminal::eraseDisplay(EraseDisplay mode, bool selective) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const bool keep = s.protected_mode == ProtectedMode::iso || selective;
    switch (mode) {
    case EraseDisplay::below:
        eraseLine(EraseLine::right, selective);
        // eraseLine has charged for the cursor's row, so only the rows below count here: with 24
        // rows of 80 columns and the cursor on row 20, that is 3 * 80 = 240.
        chargeWork(std::uint64_t(rows - 1u - c.y) * cols);
        if (c.y + 1u < rows) s.clearRows(Point::active(0, c.y + 1u), std::nullopt, keep);
        return;
    case EraseDisplay::above:
        eraseLine(EraseLine::left, selective);
        chargeWork(std::uint64_t(c.y) * cols);
        // On row 0 there is nothing above, and c.y - 1u would wrap around to a huge row number.
        if (c.y > 0) s.clearRows(Point::active(0, 0), Point::active(0, c.y - 1u), keep);
        return;
    case EraseDisplay::scrollback:
        chargeWork(std::uint64_t(rows) * cols);
        (void)s.pages.eraseRows(Point::history(0, 0), std::nullopt);
        // Erasing history can change the pages under the cursor, so its pointers are taken anew.
        s.cursorReload();
        // Images placed in the erased history go with it.
        s.kitty_images.prune(&s.pages, carries_deletes);
        return;
    case EraseDisplay::complete: {
        chargeWork(std::uint64_t(rows) * cols);
        if (screens.active_key == ScreenKey::primary) {
            // A prompt on the last row: keep the screen's content in the
            // scrollback before clearing it.
            const Pin last = *s.pages.getBottomRight(PointTag::active);
            if (last.rowPtr()->semantic_prompt() != SemanticPrompt::none && scrollClear(s.pages)) {
                s.cursorReload();
                s.kitty_images.dirty = true;
            }
        }
        s.clearRows(Point::active(0, 0), std::nullopt, keep);
        c.pending_wrap = false;
        s.kitty_images.deleteAndPrune(imageScreen(), image_garbage, carries_deletes);
        flags.setDirtyClear(true);
        return;
    }
    // On success the screen's content now lies in the scrollback and the active area is blank, so
    // no clearRows is needed.
    default: {
        chargeWork(std::uint64_t(rows) * cols);
        if (auto r = scrollClear(s.pages); r) {
            s.cursorReload();
            s.kitty_images.dirty = true;
            c.pending_wrap = false;
            s.kitty_images.deleteAndPrune(imageScreen(), image_garbage, carries_deletes);
            return;
        } else {
            log::emit(log::Scope::terminal, log::Level::warning,
                      "scroll clear failed, doing a normal clear err=", log::ErrorValue(r.error()));
        }
        eraseDisplay(EraseDisplay::complete, selective);
        return;
    }
    }
}

}  // namespace quorrel
