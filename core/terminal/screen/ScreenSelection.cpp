// Selections made from a position on a screen: all text, the line around a
// cell, a word, and the output of one command; and storing the selection.

#include <algorithm>
#include <limits>

#include "terminal/screen/Screen.h"

namespace quorrel {

namespace {

// An empty list holds nothing, so with one no code point counts as whitespace or as a word
// boundary.
bool contains(std::span<const std::uint32_t> list, std::uint32_t cp) noexcept {
    return std::find(list.begin(), list.end(), cp) != list.end();
}

const Cell& cellAt(const Pin& p) noexcept { return *p.cellPtr(); }
bool wraps(const Pin& p) noexcept { return p.rowPtr()->wrap(); }

// Gives the last cell of the row above, or nothing when there is no such row. The column is read
// from the row reached, not from p, because that row may lie in another page.
std::optional<Pin> rowAbove(const Pin& p) noexcept {
    auto r = p.up(1);
    if (r) r->x = r->lastCol();
    return r;
}
std::optional<Pin> rowBelow(const Pin& p) noexcept {
    auto r = p.down(1);
    if (r) r->x = 0;
    return r;
}
// Steps in reading order and goes on to the next row whether or not the current one wraps. Callers
// therefore bound the walk with an end pin or, like selectWord, test wraps() themselves.
std::optional<Pin> nextCell(const Pin& p) noexcept {
    if (p.x < p.lastCol()) return Pin{p.node, p.y, std::uint16_t(p.x + 1), false};
    return rowBelow(p);
}
std::optional<Pin> prevCell(const Pin& p) noexcept {
    if (p.x > 0) return Pin{p.node, p.y, std::uint16_t(p.x - 1), false};
    return rowAbove(p);
}

}  // namespace

// The stored selection holds tracked pins. Pins that arrive already tracked are taken over as they
// are, and clearSelection later gives them back to the list.
std::expected<void, Error> Screen::select(std::optional<Selection> sel) noexcept {
    if (!sel) {
        clearSelection();
        return {};
    }
    // Tracking comes before the old selection is dropped, so a failure here returns the error and
    // leaves the old selection in place.
    auto tracked = sel->tracked ? std::expected<Selection, Error>(*sel) : sel->track(pages);
    if (!tracked) return std::unexpected(tracked.error());
    clearSelection();
    selection = *tracked;
    dirty |= dirtySelection;
    return {};
}

// Without a selection this raises no dirty bit. The pins go back to the list before the reset,
// because the stored value holds the references needed for that.
void Screen::clearSelection() noexcept {
    if (!selection) return;
    selection->untrack(pages);
    selection.reset();
    dirty |= dirtySelection;
}

// Two scans, one from each end of the list, stop at the first cell with text other than a tab
// (0x09) or a space (0x20). Outer blanks are left out this way, while blanks between the two hits
// stay selected.
std::optional<Selection> Screen::selectAll() const noexcept {
    auto isText = [](const Pin& p) {
        const Cell& c = cellAt(p);
        return c.hasText() && c.codepoint() != 0x09 && c.codepoint() != 0x20;
    };
    std::optional<Pin> start, end;
    for (CellIterator it = pages.allCellsIterator(Direction::down); auto p = it.next();)
        if (isText(*p)) {
            start = *p;
            break;
        }
    if (!start) return std::nullopt;
    for (CellIterator it = pages.allCellsIterator(Direction::up); auto p = it.next();)
        if (isText(*p)) {
            end = *p;
            break;
        }
    // end is set at this point: the downward scan found a cell, so the upward one meets that cell
    // at the latest.
    return Selection::init(*start, *end);
}

// The soft-wrapped line around `pin`, walking at most `limit` rows above and
// below it; `cut` says on which sides the limit stopped the walk.
std::optional<Selection> Screen::lineAround(const Pin& pin, std::uint64_t limit, LineCut* cut) const noexcept {
    // The line also ends where the semantic content changes. With prompt cells in columns 0 and 1
    // and input from column 2 on, a pin at column 5 gives a start at column 2.
    const SemanticContent c = cellAt(pin).semantic_content();
    auto differs = [c](const Pin& p) { return cellAt(p).semantic_content() != c; };
    if (cut) *cut = {};

    // Start.
    Pin start{pin.node, pin.y, 0, false};
    bool startFound = false;
    for (int x = pin.x; x >= 0; --x)
        if (differs(Pin{pin.node, pin.y, std::uint16_t(x), false})) {
            start.x = std::uint16_t(x + 1);
            startFound = true;
            break;
        }
    // start rests at column 0 of the topmost row accepted so far, and a row above joins only if
    // its wrap flag is set. With a limit of 1 one row above is searched; if the row above that
    // wraps too, cut->before is set.
    for (std::uint64_t rows = 0; !startFound; ++rows) {
        Pin row = start;
        auto above = rowAbove(row);
        if (!above || !wraps(*above)) break;
        if (rows == limit) {
            if (cut) cut->before = true;
            break;
        }
        for (int x = above->x; x >= 0 && !startFound; --x) {
            if (!differs(Pin{above->node, above->y, std::uint16_t(x), false})) continue;
            // A mismatch in the last column means that nothing of the upper row belongs to the
            // line, so start keeps column 0 of the row below it.
            if (x != above->x) start = Pin{above->node, above->y, std::uint16_t(x + 1), false};
            startFound = true;
        }
        if (!startFound) start = Pin{above->node, above->y, 0, false};
    }
    // End.
    Pin end = pin;
    {
        bool found = false;
        // The counter is wider than a column so that it can pass lastCol() even at the largest
        // 16-bit value, where a 16-bit counter would return to 0 and loop forever.
        for (std::uint32_t x = pin.x; x <= pin.lastCol(); ++x) {
            const Pin p{pin.node, pin.y, std::uint16_t(x), false};
            if (differs(p)) {
                // The cell left of it; the pin's own cell always matches.
                end.x = std::uint16_t(x - 1);
                found = true;
                break;
            }
        }
        Pin row{pin.node, pin.y, pin.lastCol(), false};
        for (std::uint64_t rows = 0; !found; ++rows) {
            end = row;
            if (!wraps(row)) break;
            auto below = rowBelow(row);
            // A row that is flagged as wrapped but has no row after it makes the whole result
            // empty, not a partial line.
            if (!below) return std::nullopt;
            if (rows == limit) {
                if (cut) cut->after = true;
                break;
            }
            for (std::uint32_t x = 0; x <= below->lastCol(); ++x) {
                const Pin p{below->node, below->y, std::uint16_t(x), false};
                if (!differs(p)) continue;
                // In column 0 there is no cell to the left, so the end stays on the last cell of
                // the previous row. A mismatch at x = 4 puts it on column 3 of this row.
                end = x == 0 ? row : Pin{below->node, below->y, std::uint16_t(x - 1), false};
                found = true;
                break;
            }
            row = Pin{below->node, below->y, below->lastCol(), false};
        }
    }
    return Selection::init(start, end);
}

// Without a whitespace list the line comes back untrimmed. A list that is given but empty still
// trims cells without text from both ends, and a line with no cell to keep gives no selection.
std::optional<Selection> Screen::selectLine(const Pin& pin,
                                            std::optional<std::span<const std::uint32_t>> whitespace) const noexcept {
    const auto line = lineAround(pin, std::numeric_limits<std::uint64_t>::max(), nullptr);
    if (!line) return std::nullopt;
    const Pin start = line->start(), end = line->end();
    if (!whitespace) return Selection::init(start, end);
    auto keeps = [&](const Pin& p) {
        const Cell& cell = cellAt(p);
        return cell.hasText() && !contains(*whitespace, cell.codepoint());
    };
    std::optional<Pin> first;
    for (std::optional<Pin> p = start; p; p = nextCell(*p)) {
        if (keeps(*p)) {
            first = *p;
            break;
        }
        if (p->eql(end)) break;
    }
    if (!first) return std::nullopt;
    Pin lastKept = *first;
    for (std::optional<Pin> p = end; p; p = prevCell(*p)) {
        if (keeps(*p)) {
            lastKept = *p;
            break;
        }
        if (p->eql(*first)) break;
    }
    return Selection::init(*first, lastKept);
}

// A word is a run of text cells of the same class as the pin's cell: all in the boundary list or
// all outside it. With a space in the list, a pin inside a gap of three spaces selects those
// three. Cells without text end the run.
std::optional<Selection> Screen::selectWord(const Pin& pin, std::span<const std::uint32_t> boundary) const noexcept {
    const Cell& at = cellAt(pin);
    if (!at.hasText()) return std::nullopt;
    const bool isBoundary = contains(boundary, at.codepoint());
    auto same = [&](const Pin& p) {
        const Cell& c = cellAt(p);
        return c.hasText() && contains(boundary, c.codepoint()) == isBoundary;
    };
    Pin end = pin;
    for (;;) {
        std::optional<Pin> next;
        if (end.x < end.lastCol()) next = Pin{end.node, end.y, std::uint16_t(end.x + 1), false};
        else if (wraps(end)) next = rowBelow(end);
        if (!next || !same(*next)) break;
        end = *next;
    }
    Pin start = pin;
    for (;;) {
        std::optional<Pin> prev;
        // The wrap flag sits on the upper row of a pair, so the way back asks the row above, where
        // the way forward asks its own row.
        if (start.x > 0) {
            prev = Pin{start.node, start.y, std::uint16_t(start.x - 1), false};
        } else if (auto above = rowAbove(start); above && wraps(*above)) {
            prev = above;
        }
        if (!prev || !same(*prev)) break;
        start = *prev;
    }
    return Selection::init(start, end);
}

// Tries the cells from one pin to the other, both included, and returns the first word met, which
// may reach beyond the two pins. Equal pins count as forward and try a single cell.
std::optional<Selection> Screen::selectWordBetween(const Pin& from, const Pin& to,
                                                   std::span<const std::uint32_t> boundary) const noexcept {
    const bool forward = !to.before(from);
    for (std::optional<Pin> p = from; p; p = forward ? nextCell(*p) : prevCell(*p)) {
        if (auto word = selectWord(*p, boundary)) return word;
        if (p->eql(to)) break;
    }
    return std::nullopt;
}

std::optional<Selection> Screen::selectOutput(const Pin& pin) const noexcept {
    if (cellAt(pin).semantic_content() != SemanticContent::output) return std::nullopt;
    const Pin rowStart{pin.node, pin.y, 0, false};
    PromptIterator up = pages.promptIterator(Direction::up, rowStart);
    if (auto prompt = up.next()) {
        // This iterator starts on the prompt just found, so its first result is that prompt and is
        // thrown away. The second is the prompt that closes the range.
        PromptIterator down = pages.promptIterator(Direction::down, *prompt);
        (void)down.next();
        Pin rangeEnd;
        if (auto next = down.next()) {
            auto above = rowAbove(*next);
            if (!above) return std::nullopt;
            rangeEnd = *above;
        } else {
            rangeEnd =
                Pin{pages.last, std::uint16_t(pages.last->header.size.rows - 1), Pin{pages.last}.lastCol(), false};
        }
        // Passes over the prompt, the typed command and cells without text until the first output
        // cell with text.
        std::optional<Pin> start;
        for (std::optional<Pin> p = Pin{prompt->node, prompt->y, 0, false}; p; p = nextCell(*p)) {
            const Cell& c = cellAt(*p);
            if (c.semantic_content() == SemanticContent::output && c.hasText()) {
                start = *p;
                break;
            }
            if (p->eql(rangeEnd)) break;
        }
        if (!start) return std::nullopt;
        Pin end = *start;
        // The end moves only onto cells with text, which trims trailing blanks. The first cell
        // that is not output closes the run.
        for (std::optional<Pin> p = start; p; p = nextCell(*p)) {
            const Cell& c = cellAt(*p);
            if (c.semantic_content() != SemanticContent::output) break;
            if (c.hasText()) end = *p;
            if (p->eql(rangeEnd)) break;
        }
        return Selection::init(*start, end);
    }

    // With no prompt above, the output runs from the top of the list to the last text before the
    // first prompt below. If there is no prompt there either, nothing is selected.
    PromptIterator down = pages.promptIterator(Direction::down, rowStart);
    auto prompt = down.next();
    if (!prompt) return std::nullopt;
    const Pin listStart{pages.first, 0, 0, false};
    Pin end = listStart;
    if (auto above = rowAbove(*prompt)) {
        for (std::optional<Pin> p = *above; p; p = prevCell(*p))
            if (cellAt(*p).hasText()) {
                end = *p;
                break;
            }
    }
    return Selection::init(listStart, end);
}

}  // namespace quorrel
