// Line feed at the bottom margin and scrolling of the scrolling region.

#include <algorithm>
#include <utility>

#include "os/Log.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Rows [from, to] of a page: the last row word goes to `from`.
void rotateRight(Page& page, std::size_t from, std::size_t to) noexcept {
    if (to <= from) return;
    Row* r = page.getRow(0);
    std::rotate(r + from, r + to, r + to + 1);
}

// Rows [from, to] of a page: the first row word goes to `to`.
void rotateLeft(Page& page, std::size_t from, std::size_t to) noexcept {
    if (to <= from) return;
    Row* r = page.getRow(0);
    std::rotate(r + from, r + from + 1, r + to + 1);
}

// A row cleared in place: blank cells, only `dirty` among its flags.
void renewRow(Page& page, Row* row, Cell blank) noexcept {
    page.clearCells(row, page.getCells(row), page.size.cols, blank);
    Row fresh;
    fresh.setCells(row->cells());
    fresh.setDirty(true);
    *row = fresh;
}

void bumpGeneration(PageList& list) noexcept { list.generation = (list.generation + 1) & PageList::generationMask; }

}  // namespace

std::expected<void, Error> Screen::cursorDownScroll() noexcept {
    cursor.page_row->setDirty(true);
    Pin& pin = *cursor.page_pin;

    if (cursor.y + 1u < pages.rows) {
        // A region from row 0 down to the cursor row.
        auto grown = pages.grow();
        if (!grown) return std::unexpected(grown.error());
        PageNode* added = *grown;
        PageNode* cursorNode = pin.node;
        if (!added && cursorNode == pages.last) {
            Page& page = cursorNode->page();
            pin.y = std::uint16_t(pin.y + 1);
            cursorNode->serial = pages.next_serial++;
            rotateRight(page, pin.y, page.size.rows - 1u);
            page.dirty = true;
            refreshCursorRefs();
        } else {
            Pin target = pin.downOverflow(1).pin;
            target.x = cursor.x;
            cursor.page_row->setDirty(true);
            if (target.node == cursorNode) {
                pin.y = target.y;
                pin.stale = false;
            } else {
                cursorChangePage(cursorNode, target);
            }
            refreshCursorRefs();
            cursor.page_row->setDirty(true);

            PageNode* cur = pin.node;
            for (PageNode* n = pages.last; n && n != cur;) {
                Page& page = n->page();
                if (n != added) n->serial = pages.next_serial++;
                rotateRight(page, 0, page.size.rows - 1u);
                Page& prev = n->prev->page();
                n = cloneRowFromWithCapacity(n, 0, prev, prev.getRow(prev.size.rows - 1u), 0, pages.cols);
                n->page().dirty = true;
                n = n->prev;
            }
            Page& page = pin.node->page();
            pin.node->serial = pages.next_serial++;
            rotateRight(page, pin.y, page.size.rows - 1u);
            renewRow(page, page.getRow(pin.y), blank());
            page.dirty = true;
            refreshCursorRefs();
        }
    } else if (!no_scrollback) {
        // The last row of a screen with scrollback: the top row goes up.
        kitty_images.dirty = true;
        const Pin before = pin;
        auto grown = pages.grow();
        if (!grown) return std::unexpected(grown.error());
        if (pin.node != before.node) {
            // The growth renewed the cursor's page: its registrations went
            // with it.
            pin.x = cursor.x;
            refreshCursorRefs();
            restoreCursorRegistrations();
        } else {
            cursor.page_row->setDirty(true);
            Pin target = before.downOverflow(1).pin;
            target.x = cursor.x;
            if (target.node == before.node) {
                pin.y = target.y;
                pin.stale = false;
            } else {
                cursorChangePage(before.node, target);
            }
        }
        refreshCursorRefs();
        cursor.page_row->setDirty(true);
    } else {
        // No scrollback: the top row is erased in place.
        kitty_images.dirty = true;
        if (pages.rows == 1) {
            renewRow(cursorPage(), cursor.page_row, blank());
        } else {
            bumpGeneration(pages);
            const Pin top = pages.activeTop();
            PageNode* node = top.node;
            Page& page = node->page();
            node->serial = pages.next_serial++;
            rotateLeft(page, top.y, page.size.rows - 1u);
            for (Pin* p : pages.tracked_pins)
                if (p != cursor.page_pin && p->node == node && p->y > top.y) --p->y;
            page.dirty = true;
            // The viewport of a screen without scrollback is always the
            // active area, so it needs no adjustment here.
            for (PageNode* next = node->next; next; next = next->next) {
                Page& np = next->page();
                PageNode* prev = next->prev;
                prev = pages.cloneRowGrowing(prev, prev->page().size.rows - 1u, np, np.getRow(0));
                next->serial = pages.next_serial++;
                rotateLeft(np, 0, np.size.rows - 1u);
                np.dirty = true;
                const std::uint16_t prevLast = std::uint16_t(prev->page().size.rows - 1u);
                for (Pin* p : pages.tracked_pins) {
                    if (p == cursor.page_pin || p->node != next) continue;
                    if (p->y == 0) *p = Pin{prev, prevLast, p->x, p->stale};
                    else --p->y;
                }
            }
            Page& lastPage = pages.last->page();
            renewRow(lastPage, lastPage.getRow(lastPage.size.rows - 1u), Cell{});
        }
        refreshCursorRefs();
    }

    const Cell b = blank();
    if (b.word != 0) clearCells(cursorPage(), cursor.page_row, cursorPage().getCells(cursor.page_row), pages.cols);
    return {};
}

void Terminal::chargeRows(std::uint64_t rows, std::uint64_t cells) noexcept {
    if (!work) return;
    // Where the rows cross from one page into the next a whole row is copied.
    const std::uint64_t perPage = std::max<std::uint64_t>(screen().cursorPage().size.rows, 1);
    work->charge(rows * WorkMeter::row + cells + rows / perPage * cols / 4u);
}

void Terminal::scrollUpRegion(Screen& s, std::uint16_t n) noexcept {
    chargeRows(std::uint64_t(n) + 1, cols);
    PageList& list = s.pages;
    Pin& cpin = *s.cursor.page_pin;
    const Cell b = s.blank();

    auto adjustViewport = [&](PageNode* node, std::uint16_t from, std::uint16_t to) {
        if (list.viewport != Viewport::pin || !list.viewport_top_row) return;
        const Pin& v = *list.viewport_top;
        if (v.node == node && v.y >= from && v.y <= to && v.y != 0) --*list.viewport_top_row;
    };

    if (cpin.y >= n) {
        PageNode* node = cpin.node;
        Page& page = node->page();
        const std::uint16_t top = std::uint16_t(cpin.y - n);
        renewRow(page, page.getRow(top), b);
        node->serial = list.next_serial++;
        rotateLeft(page, top, cpin.y);
        page.dirty = true;
        adjustViewport(node, top, cpin.y);
        for (Pin* p : list.tracked_pins) {
            if (p == s.cursor.page_pin || p->node != node || p->y < top || p->y > cpin.y) continue;
            if (p->y == 0) p->x = 0;
            else --p->y;
        }
        s.refreshCursorRefs();
        return;
    }

    const Pin top = *list.pin(Point::active(0, std::uint32_t(s.cursor.y - n)));
    bumpGeneration(list);
    PageNode* node = top.node;
    Page& first = node->page();
    node->serial = list.next_serial++;
    rotateLeft(first, top.y, first.size.rows - 1u);
    first.dirty = true;
    adjustViewport(node, top.y, std::uint16_t(first.size.rows - 1u));
    for (Pin* p : list.tracked_pins) {
        if (p == s.cursor.page_pin || p->node != node || p->y < top.y) continue;
        if (p->y == 0) p->x = 0;
        else --p->y;
    }
    for (PageNode* next = node->next; next; next = next->next) {
        Page& np = next->page();
        PageNode* prev = next->prev;
        prev = list.cloneRowGrowing(prev, prev->page().size.rows - 1u, np, np.getRow(0));
        next->serial = list.next_serial++;
        const std::uint16_t prevLast = std::uint16_t(prev->page().size.rows - 1u);
        const bool cursorPage = next == cpin.node;
        const std::uint16_t end = cursorPage ? cpin.y : std::uint16_t(np.size.rows - 1u);
        if (cursorPage) renewRow(np, np.getRow(0), b);
        rotateLeft(np, 0, end);
        np.dirty = true;
        adjustViewport(next, 0, end);
        for (Pin* p : list.tracked_pins) {
            if (p == s.cursor.page_pin || p->node != next || p->y > end) continue;
            if (p->y == 0) *p = Pin{prev, prevLast, p->x, p->stale};
            else --p->y;
        }
        if (cursorPage) break;
    }
    s.refreshCursorRefs();
}

std::expected<void, Error> Terminal::scrollUpKeepingImages() noexcept {
    Screen& s = screen();
    PinMoveList moves(s.allocator);
    s.kitty_images.adjustForScroll(moves, -1, false, imageScreen(), carries_deletes);
    auto r = s.cursorDownScroll();
    s.pages.restorePinsFromPoints(std::move(moves));
    return r;
}

void Terminal::scrollRegionUpKeepingImages() noexcept {
    Screen& s = screen();
    PinMoveList moves(s.allocator);
    s.kitty_images.adjustForScroll(moves, -1, true, imageScreen(), carries_deletes);
    scrollUpRegion(s, std::uint16_t(scrolling_region.bottom - scrolling_region.top));
    s.pages.restorePinsFromPoints(std::move(moves));
}

std::expected<void, Error> Terminal::index() noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    c.pending_wrap = false;
    const auto [top, bottom, left, right] = scrolling_region;
    std::expected<void, Error> result;

    if (c.y < top || c.y > bottom) {
        if (c.y + 1u < rows) s.cursorDown(1);
    } else if (c.y < bottom) {
        s.cursorDown(1);
    } else if (c.x >= left && c.x <= right) {
        s.kitty_images.dirty = true;
        const bool fullWidth = left == 0 && right == cols - 1;
        const bool images = s.kitty_images.placementCount() > 0;
        if (top == 0 && fullWidth && (!s.no_scrollback || bottom == 0)) {
            // The rows below the region move down a page; a new row is cleared.
            chargeRows(rows - c.y, cols / 8u);
            result = images ? scrollUpKeepingImages() : s.cursorDownScroll();
        } else if (fullWidth) {
            if (images) scrollRegionUpKeepingImages();
            else scrollUpRegion(s, std::uint16_t(bottom - top));
        } else {
            result = scrollUp(1);
        }
    }

    if (c.semantic_content != SemanticContent::output) {
        if (c.semantic_content_clear_eol) {
            c.semantic_content = SemanticContent::output;
            c.semantic_content_clear_eol = false;
        } else {
            c.page_row->setSemanticPrompt(SemanticPrompt::prompt_continuation);
        }
    }
    return result;
}

namespace {

// The scrolling region of a scroll up that moves whole rows into the
// scrollback (or, without one, up over the whole screen).
bool scrollsWholeRows(const Terminal& t, const Screen& s) noexcept {
    const auto [top, bottom, left, right] = t.scrolling_region;
    return top == 0 && left == 0 && right == t.cols - 1 && (!s.no_scrollback || bottom == t.rows - 1);
}

}  // namespace

std::expected<void, Error> Terminal::scrollUp(std::uint64_t n) noexcept {
    Screen& s = screen();
    if (!scrollsWholeRows(*this, s)) {
        shiftRegionFromTop(n, true);
        return {};
    }
    scrolls_left = std::min<std::uint64_t>(n, scrolling_region.bottom + 1u);
    return resumeScroll();
}

void Terminal::shiftRegionFromTop(std::uint64_t n, bool up) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const std::uint16_t x = c.x, y = c.y;
    const bool pendingWrap = c.pending_wrap;
    const auto [top, bottom, left, right] = scrolling_region;
    (void)right;
    PinMoveList moves(s.allocator);
    if (s.kitty_images.placementCount() > 0) {
        const auto rows = std::int64_t(std::min<std::uint64_t>(n, bottom - top + 1u));
        s.kitty_images.adjustForScroll(moves, up ? -rows : rows, true, imageScreen(), carries_deletes);
    }
    s.cursorAbsolute(left, top);
    if (up) deleteLines(n);
    else insertLines(n);
    s.pages.restorePinsFromPoints(std::move(moves));
    s.cursorAbsolute(x, y);
    s.refreshCursorRefs();
    c.pending_wrap = pendingWrap;
}

void Terminal::endScroll() noexcept {
    if (!scrolls_left) return;
    WorkMeter* const metered = std::exchange(work, nullptr);
    if (auto r = resumeScroll(); !r)
        log::emit(log::Scope::terminal, log::Level::warning,
                  "scroll up before a resize failed err=", log::ErrorValue(r.error()));
    work = metered;
}

// Scroll by scroll, each charged, so that a spent budget stops the run and
// a due pause leaves the rest to the next hold. Where placements' pins have to
// be moved to where the scrolls put them, they are moved for a few scrolls at
// a time, and the run may pause between those.
std::expected<void, Error> Terminal::resumeScroll() noexcept {
    Screen& s = screen();
    if (!scrollsWholeRows(*this, s)) {
        scrolls_left = 0;
        return {};
    }
    Cursor& c = s.cursor;
    const std::uint16_t x = c.x, y = c.y;
    const bool pendingWrap = c.pending_wrap;
    const std::uint16_t bottom = scrolling_region.bottom;
    scrolls_left = std::min<std::uint64_t>(scrolls_left, bottom + 1u);

    s.kitty_images.dirty = true;
    s.cursorAbsolute(0, bottom);
    // With scrollback a scroll hands one row to it; without, it moves
    // every row of the screen up and clears the last.
    const std::uint64_t moved = s.no_scrollback ? rows : 1u;
    const std::uint64_t cleared = s.no_scrollback ? cols : cols / 8u + WorkMeter::scrolledRow;
    std::expected<void, Error> result;
    for (bool paused = false; scrolls_left > 0 && !paused;) {
        PinMoveList moves(s.allocator);
        std::uint64_t run = scrolls_left;
        if (const std::size_t placements = s.kitty_images.placementCount(); placements > 0) {
            const std::uint64_t step = std::min(scrolls_left, placementScrollStep);
            s.kitty_images.adjustForScroll(moves, -std::int64_t(step), false, imageScreen(), carries_deletes);
            chargeWork(placements * placementScrollWork);
            if (!moves.entries.empty()) run = step;
        }
        // Pins to move are put where the scrolls of this run take them, so it pauses only at its end.
        const bool pausable = moves.entries.empty();
        for (; run > 0; --run) {
            if (workSpent()) {
                // A spent budget ends the run; its owner stops the stream.
                scrolls_left = 0;
                break;
            }
            chargeRows(moved, cleared);
            --scrolls_left;
            result = s.cursorDownScroll();
            if (!result) {
                scrolls_left = 0;
                break;
            }
            chargeWork(0);  // takes in the pages the scroll renewed
            if (pausable && work && work->pauseDue()) break;
        }
        s.pages.restorePinsFromPoints(std::move(moves));
        paused = work && work->pauseDue();
    }
    s.cursorAbsolute(x, y);
    s.refreshCursorRefs();
    c.pending_wrap = pendingWrap;
    return result;
}

}  // namespace quorrel
