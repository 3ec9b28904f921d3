/*
 * Turns a mouse drag, given as a press and a pointer position, into a selection. Cell mode works
 * from pixels: it decides for both end cells whether enough of the cell was covered, and steps
 * inward past one that was not. The other modes ask the screen for a range at each end and join
 * the two in buffer order.
 */
#include "apprt/DragSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorrel::apprt {

namespace {

constexpr std::uint32_t lineWhitespace[] = {0, 32, 9};

std::uint32_t pixelColumn(double x) {
    // Written as a negation so that NaN also gives 0; converting NaN or an out-of-range double to
    // an integer is undefined.
    if (!(x > 0)) return 0;
    if (x >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(x);
}

// One cell to the left or right; a rectangle stays in its row, anything else wraps
// into the neighbouring row (across pages).
std::optional<Pin> step(const Pin& p, bool right, bool rectangle) {
    Pin q = p;
    if (right) {
        if (p.x < p.lastCol()) {
            ++q.x;
            return q;
        }
        // At the edge a rectangle gets its own cell back, not nullopt.
        if (rectangle) return q;
        auto next = p.down(1);
        if (!next) return std::nullopt;
        next->x = 0;
        return next;
    }
    if (p.x > 0) {
        --q.x;
        return q;
    }
    if (rectangle) return q;
    auto prev = p.up(1);
    if (!prev) return std::nullopt;
    prev->x = prev->lastCol();
    return prev;
}

std::optional<Selection> cellDrag(const SelectionDrag& d) {
    const Pin& c = d.click;
    const Pin& p = d.pin;
    if (d.columns == 0 || d.cellWidth == 0) return std::nullopt;
    // A cell 10 pixels wide gives a threshold of 6.
    const auto threshold = std::uint32_t(std::lround(double(d.cellWidth) * 0.6));
    // Last pixel of the grid's width, in 64 bits so the product can't overflow.
    const std::uint64_t last = std::uint64_t(d.columns) * d.cellWidth - 1;
    const auto into = [&](std::uint32_t x) {
        const std::uint64_t off = x > d.paddingLeft ? x - d.paddingLeft : 0;
        // Clamping comes before the modulo, so a pointer past the right edge counts as the last
        // pixel of the last cell: with 80 columns of 10, an offset of 1000 becomes 799 and gives
        // 9, not 0.
        return std::uint32_t(std::min(last, off) % d.cellWidth);
    };
    const std::uint32_t fc = into(pixelColumn(d.clickX));
    const std::uint32_t fd = into(pixelColumn(d.x));
    const bool same = p.eql(c);
    bool backward = false;
    // Within one cell the pins are equal, so only the pixel offsets tell the direction.
    if (same) backward = fd < fc;
    else if (d.rectangle) backward = p.x < c.x || (p.x == c.x && fd < fc);
    else backward = p.before(c);
    // Going forward, with 10-pixel cells, a press at offset 7 in column 2 and a pointer at offset
    // 3 in column 5 leave out both cells, and the selection runs from column 3 to 4.
    const bool includeClick = backward ? fc >= threshold : fc < threshold;
    const bool includeDrag = backward ? fd < threshold : fd >= threshold;
    const Pin start = includeClick ? c : step(c, !backward, d.rectangle).value_or(c);
    const Pin end = includeDrag ? p : step(p, backward, d.rectangle).value_or(p);
    const auto sameCell = [&](const Pin& a, const Pin& b) { return d.rectangle ? a.x == b.x : a.eql(b); };
    if (same && !includeClick) return std::nullopt;
    if (d.rectangle && !includeClick && p.x == c.x) return std::nullopt;
    // Neighbouring cells that are both left out would make the ends cross: from column 2 to 3,
    // start would be 3 and end 2.
    if (!includeClick && sameCell(end, c)) return std::nullopt;
    if (!includeDrag && sameCell(start, p)) return std::nullopt;
    return Selection::init(start, end, d.rectangle);
}

// From the press side to the pointer side, whatever order they come in.
Selection span(const Pin& click, const Pin& pointer, const Selection& atClick, const Selection& atPointer) {
    if (pointer.before(click)) return Selection::init(atPointer.start(), atClick.end(), atClick.rectangle);
    return Selection::init(atClick.start(), atPointer.end(), atClick.rectangle);
}

}  // namespace

std::optional<Selection> dragSelection(const Screen& screen, ClickMode mode, const SelectionDrag& d) {
    switch (mode) {
    case ClickMode::cell: return cellDrag(d);
    case ClickMode::word: {
        auto a = screen.selectWordBetween(d.click, d.pin, d.wordChars);
        auto b = screen.selectWordBetween(d.pin, d.click, d.wordChars);
        if (!a || !b) return std::nullopt;
        return span(d.click, d.pin, *a, *b);
    }
    case ClickMode::line: {
        auto atPointer = screen.selectLine(d.pin, lineWhitespace);
        if (!atPointer) return std::nullopt;
        auto atClick = screen.selectLine(d.click, lineWhitespace);
        // A press on a line with nothing but whitespace can still anchor the drag, so the lookup
        // is repeated without the whitespace list.
        if (!atClick) atClick = screen.selectLine(d.click, std::nullopt);
        if (!atClick) return std::nullopt;
        return span(d.click, d.pin, *atClick, *atPointer);
    }
    case ClickMode::output: {
        auto atClick = screen.selectOutput(d.click);
        if (!atClick) return std::nullopt;
        auto atPointer = screen.selectOutput(d.pin);
        // A pointer outside any output keeps the pressed output selected instead of dropping the
        // selection.
        if (!atPointer) return atClick;
        return span(d.click, d.pin, *atClick, *atPointer);
    }
    }
    return std::nullopt;
}

SelectionScroll selectionScrollFor(double y, std::uint32_t screenHeight) {
    // The outermost pixel counts as outside, so scrolling also works where the pointer can't leave
    // the screen: at height 600, y up to 1 scrolls up and y above 599 scrolls down.
    if (y <= 1) return SelectionScroll::up;
    if (y > double(screenHeight) - 1) return SelectionScroll::down;
    return SelectionScroll::none;
}

}  // namespace quorrel::apprt
