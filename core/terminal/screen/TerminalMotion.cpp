// Cursor motion, carriage return, reverse index and tab stops.

#include <algorithm>

#include "terminal/screen/Terminal.h"

namespace quorrel {

// Moves the active screen's cursor and edits the tab stops. The motions work out a target bounded
// by the scrolling region or the screen edge and hand it to the Screen's own cursor methods.
// reverseIndex scrolls the region at its top margin and otherwise falls back on cursorUp, while
// the tab motions walk the stops column by column and charge the work meter for the distance.
void Terminal::carriageReturn() noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    const std::uint16_t left = scrolling_region.left;
    const bool origin = modes.is<Mode::origin>();
    // With the left margin at 5, a cursor in column 8 returns to 5. One in column 2 returns to 0,
    // or to 5 in origin mode.
    s.cursorHorizontalAbsolute(origin || s.cursor.x >= left ? left : 0);
}

void Terminal::reverseIndex() noexcept {
    const Cursor& c = screen().cursor;
    const auto& r = scrolling_region;
    // On the top margin row but outside the side margins, cursorUp finds no room and the cursor
    // stays where it is.
    if (c.y == r.top && c.x >= r.left && c.x <= r.right) scrollDown(1);
    else cursorUp(1);
}

void Terminal::setCursorCol(std::uint16_t col) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    s.cursorHorizontalAbsolute(positionColumn(col));
}

void Terminal::setCursorRow(std::uint16_t row) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    moveCursorTo(s.cursor.x, positionRow(row));
}

void Terminal::cursorColRelative(std::uint16_t offset) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    const std::uint32_t limit = modes.is<Mode::origin>() ? scrolling_region.right : cols - 1u;
    // The sum is taken in 32 bits, as a 16-bit one could wrap around for a large offset.
    const std::uint32_t x = std::min<std::uint32_t>(std::uint32_t(s.cursor.x) + offset, limit);
    // In origin mode the cursor may already be past the right margin. From column 75 with the
    // margin at 60, x becomes 60, and the test stops a forward motion from going back.
    if (x > s.cursor.x) s.cursorHorizontalAbsolute(std::uint16_t(x));
}

void Terminal::cursorRowRelative(std::uint16_t offset) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    const std::uint32_t limit = modes.is<Mode::origin>() ? scrolling_region.bottom : rows - 1u;
    const std::uint32_t y = std::min<std::uint32_t>(std::uint32_t(s.cursor.y) + offset, limit);
    // Also keeps the subtraction from going below zero when the cursor is under the bottom margin.
    if (y > s.cursor.y) s.cursorDown(std::uint16_t(y - s.cursor.y));
}

void Terminal::cursorUp(std::uint64_t count) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    // The top margin stops only a cursor that starts at or below it; one above it may go to row 0.
    // With the margin at 3, the cursor on row 5 and a count of 10, k is 2. A count of 0 moves like
    // 1.
    const std::uint16_t stop = s.cursor.y >= scrolling_region.top ? scrolling_region.top : 0;
    const std::uint64_t k = std::min<std::uint64_t>(std::max<std::uint64_t>(count, 1), s.cursor.y - stop);
    if (k) s.cursorUp(std::uint16_t(k));
}

void Terminal::cursorDown(std::uint64_t count) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    // A cursor already below the bottom margin goes on to the last row of the screen.
    const std::uint16_t stop =
        s.cursor.y <= scrolling_region.bottom ? scrolling_region.bottom : std::uint16_t(rows - 1);
    const std::uint64_t k = std::min<std::uint64_t>(std::max<std::uint64_t>(count, 1), stop - s.cursor.y);
    if (k) s.cursorDown(std::uint16_t(k));
}

void Terminal::cursorRight(std::uint64_t count) noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    // Past the right margin, the last column is the stop instead.
    const std::uint16_t stop = s.cursor.x <= scrolling_region.right ? scrolling_region.right : std::uint16_t(cols - 1);
    const std::uint64_t k = std::min<std::uint64_t>(std::max<std::uint64_t>(count, 1), stop - s.cursor.x);
    if (k) s.cursorHorizontalAbsolute(std::uint16_t(s.cursor.x + k));
}

void Terminal::cursorLeft(std::uint64_t count) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    count = std::max<std::uint64_t>(count, 1);

    const bool wrap = modes.is<Mode::wraparound>();
    // Both reverse wrap modes need wraparound, and the extended one wins when both are set.
    const bool extended = wrap && modes.is<Mode::reverse_wrap_extended>();
    const bool reverse = wrap && !extended && modes.is<Mode::reverse_wrap>();
    if (!extended && !reverse) {
        // Without reverse wrap the stop is column 0, whatever the left margin.
        s.cursorHorizontalAbsolute(std::uint16_t(c.x - std::min<std::uint64_t>(count, c.x)));
        c.pending_wrap = false;
        return;
    }

    // A pending wrap uses up one step: the cursor already stands on the last written cell, so a
    // count of 1 only drops the wrap.
    if (c.pending_wrap) {
        c.pending_wrap = false;
        --count;
    }
    const auto& r = scrolling_region;
    const std::uint16_t leftLimit = c.x < r.left ? 0 : r.left;
    if (reverse && c.x == leftLimit && c.y <= r.top) {
        s.cursorAbsolute(leftLimit, r.top);
        return;
    }
    while (true) {
        // With margins 0 to 79, the cursor in column 2 and a count of 4, two steps reach column 0,
        // the third wraps to column 79 of the row above and the fourth ends in 78.
        const std::uint64_t amount = std::min<std::uint64_t>(c.x - std::min(c.x, leftLimit), count);
        s.cursorHorizontalAbsolute(std::uint16_t(c.x - amount));
        count -= amount;
        if (count == 0) return;
        if (c.y == r.top) {
            if (!extended) return;
            // Extended mode goes round from the top margin to the bottom right of the region. Each
            // trip costs a step, so the loop ends with the count.
            s.cursorAbsolute(r.right, r.bottom);
            --count;
            continue;
        }
        if (c.y == 0) return;
        if (!extended) {
            // Plain reverse wrap goes up only if the row above had wrapped into this one. Extended
            // mode crosses any row boundary.
            const auto above = c.page_pin->up(1);
            if (!above || !above->rowPtr()->wrap()) return;
        }
        s.cursorAbsolute(r.right, std::uint16_t(c.y - 1));
        --count;
    }
}

void Terminal::horizontalTab(std::uint16_t count) noexcept {
    Screen& s = screen();
    std::uint16_t x = s.cursor.x;
    const std::uint16_t right = scrolling_region.right;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t start = x;
        // With no stop left, the cursor ends at the right margin. A cursor already past it does
        // not move.
        while (x < right) {
            ++x;
            if (tabstops.get(x)) break;
        }
        // No progress means later rounds would make none either, so a huge count ends early.
        if (x == start) break;
    }
    chargeWork(std::uint64_t(x - s.cursor.x) * WorkMeter::tabColumn);
    if (x != s.cursor.x) s.cursorHorizontalAbsolute(x);
}

void Terminal::horizontalTabBack(std::uint16_t count) noexcept {
    Screen& s = screen();
    std::uint16_t x = s.cursor.x;
    // Only origin mode holds the cursor at the left margin. Otherwise a back tab may pass it and
    // reach column 0.
    const std::uint16_t limit = modes.is<Mode::origin>() ? scrolling_region.left : 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t start = x;
        while (x > limit) {
            --x;
            if (tabstops.get(x)) break;
        }
        if (x == start) break;
    }
    chargeWork(std::uint64_t(s.cursor.x - x) * WorkMeter::tabColumn);
    if (x != s.cursor.x) s.cursorHorizontalAbsolute(x);
}

void Terminal::tabSet() noexcept {
    const std::uint16_t x = screen().cursor.x;
    // The column is checked against the width of the stop table itself before it is used as an
    // index.
    if (x < tabstops.cols) tabstops.set(x);
}

void Terminal::tabClear() noexcept {
    const std::uint16_t x = screen().cursor.x;
    if (x < tabstops.cols) tabstops.unset(x);
}

void Terminal::tabClearAll() noexcept { tabstops.clearAll(); }

}  // namespace quorrel
