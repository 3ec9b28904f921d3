/*
 * Turns the two ends of a selection into ordered corners, moves its end for the keyboard, tests
 * whether a cell lies inside, and converts between plain and tracked pins. The ends keep the order
 * in which they were set, so the end may lie before the start; topLeft and bottomRight sort them,
 * and contains builds on those two. Row comparisons go through screenCoord, which walks the page
 * list. Each successful track needs a matching untrack on the same list, or the two tracked pins
 * stay registered.
 */
#include "terminal/screen/Selection.h"

#include <algorithm>

#include "terminal/screen/Screen.h"

namespace quorrel {

// Adds up the rows of the pages before the pin's own. With a first page of 100 rows, a pin at y =
// 5 in the second page is on row 105. The sum is 64 bits wide so that the range check can see an
// overflow.
ScreenCoord screenCoord(const PageList& list, const Pin& p) noexcept {
    std::uint64_t before = 0;
    for (const PageNode* n = list.first; n; n = n->next) {
        if (n == p.node) {
            const std::uint64_t row = before + p.y;
            if (row > 0xFFFFFFFFull) return {};
            return {std::uint32_t(row), p.x};
        }
        before += n->header.size.rows;
    }
    return {};
}

namespace {

ScreenCoord coordOf(const PageList& list, const Pin& p) noexcept { return screenCoord(list, p); }

bool rowHasText(const Pin& p) noexcept {
    Page& page = p.node->page();
    const Cell* cells = page.getCells(page.getRow(p.y));
    for (std::size_t x = 0; x < page.size.cols; ++x)
        if (cells[x].hasText()) return true;
    return false;
}

// Goes on to the row above whether or not that row wraps, so the left key can leave a line.
std::optional<Pin> cellBefore(const Pin& p) noexcept {
    if (p.x > 0) return Pin{p.node, p.y, std::uint16_t(p.x - 1), false};
    auto up = p.up(1);
    if (!up) return std::nullopt;
    up->x = up->lastCol();
    return up;
}

std::optional<Pin> cellAfter(const Pin& p) noexcept {
    if (p.x + 1u < p.node->header.size.cols) return Pin{p.node, p.y, std::uint16_t(p.x + 1), false};
    auto down = p.down(1);
    if (!down) return std::nullopt;
    down->x = 0;
    return down;
}

// The last column of the lowest row of the list with text.
std::optional<Pin> endOfText(const PageList& list) noexcept {
    RowIterator it = list.allRowsIterator(Direction::up);
    while (auto r = it.next())
        if (rowHasText(*r)) return Pin{r->node, r->y, r->lastCol(), false};
    return std::nullopt;
}

}  // namespace

// A rectangle dragged from row 2, column 9 to row 5, column 3 has its top left at row 2, column 3
// and its bottom right at row 5, column 9. The column is clamped because the row's page may be
// narrower.
Pin Selection::topLeft(const Screen& screen) const noexcept {
    const Pin s = start(), e = end();
    if (!rectangle) return e.before(s) ? e : s;
    const ScreenCoord a = coordOf(screen.pages, s), b = coordOf(screen.pages, e);
    Pin upper = a.row <= b.row ? s : e;
    upper.x = std::min<std::uint16_t>(std::min(s.x, e.x), upper.lastCol());
    return upper;
}

Pin Selection::bottomRight(const Screen& screen) const noexcept {
    const Pin s = start(), e = end();
    if (!rectangle) return e.before(s) ? s : e;
    const ScreenCoord a = coordOf(screen.pages, s), b = coordOf(screen.pages, e);
    Pin lower = a.row <= b.row ? e : s;
    lower.x = std::min<std::uint16_t>(std::max(s.x, e.x), lower.lastCol());
    return lower;
}

// Only the end moves; the start stays as the anchor.
void Selection::adjust(const Screen& screen, Adjustment how) noexcept {
    const PageList& list = screen.pages;
    Pin& e = endRef();
    const Pin from = e;
    // Writes through the reference, so a tracked end is moved in place, and keeps its stale flag.
    auto set = [&](const Pin& p) { e = Pin{p.node, p.y, p.x, e.stale}; };
    switch (how) {
    case Adjustment::left:
        // Cells without text are skipped. If none with text is left in this direction, the end
        // stays where it is.
        for (auto p = cellBefore(from); p; p = cellBefore(*p))
            if (p->cellPtr()->hasText()) return set(*p);
        return;
    case Adjustment::right:
        for (auto p = cellAfter(from); p; p = cellAfter(*p))
            if (p->cellPtr()->hasText()) return set(*p);
        return;
    case Adjustment::up:
        if (auto p = from.up(1)) return set(*p);
        return adjust(screen, Adjustment::beginning_of_line);
    case Adjustment::down:
        // Rows without text are skipped on the way down, unlike on the way up. Below the last text
        // the end goes to the end of its own row.
        for (auto p = from.down(1); p; p = p->down(1))
            if (rowHasText(*p)) return set(*p);
        return adjust(screen, Adjustment::end_of_line);
    case Adjustment::home: return set(Pin{list.first, 0, 0, false});
    case Adjustment::end:
        if (auto p = endOfText(list)) set(*p);
        return;
    case Adjustment::page_up:
        if (auto p = from.up(list.rows)) return set(*p);
        return adjust(screen, Adjustment::home);
    case Adjustment::page_down:
        if (auto p = from.down(list.rows)) return set(*p);
        return adjust(screen, Adjustment::end);
    case Adjustment::beginning_of_line: return set(Pin{from.node, from.y, 0, false});
    case Adjustment::end_of_line: return set(Pin{from.node, from.y, from.lastCol(), false});
    }
}

bool Selection::contains(const Screen& screen, const Pin& p) const noexcept {
    const ScreenCoord tl = coordOf(screen.pages, topLeft(screen));
    const ScreenCoord br = coordOf(screen.pages, bottomRight(screen));
    const ScreenCoord at = coordOf(screen.pages, p);
    if (rectangle) return tl.row <= at.row && at.row <= br.row && tl.col <= at.col && at.col <= br.col;
    // One row has to be handled first: for columns 3 to 7, the first-row test below would also
    // accept column 9.
    if (tl.row == br.row) return at.row == tl.row && tl.col <= at.col && at.col <= br.col;
    if (at.row == tl.row) return at.col >= tl.col;
    if (at.row == br.row) return at.col <= br.col;
    return tl.row < at.row && at.row < br.row;
}

std::expected<Selection, Error> Selection::track(PageList& list) const noexcept {
    auto s = list.trackPin(start());
    if (!s) return std::unexpected(s.error());
    auto e = list.trackPin(end());
    // The first pin is given back when the second cannot be tracked, so a failure leaves nothing
    // registered.
    if (!e) {
        list.untrackPin(*s);
        return std::unexpected(e.error());
    }
    Selection out;
    out.start_ref = *s;
    out.end_ref = *e;
    out.tracked = true;
    out.rectangle = rectangle;
    return out;
}

void Selection::untrack(PageList& list) noexcept {
    if (!tracked) return;
    // The current positions are copied out before the references are given up, so the selection
    // stays usable with plain pins.
    start_pin = *start_ref;
    end_pin = *end_ref;
    list.untrackPin(start_ref);
    list.untrackPin(end_ref);
    start_ref = end_ref = nullptr;
    tracked = false;
}

}  // namespace quorrel
