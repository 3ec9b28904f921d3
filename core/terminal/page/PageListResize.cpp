// Changing a page list's size: the entry point that orders reflow and row
// changes, the plain resize that keeps every row one row, and the scrollback
// floors that follow the size.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "os/Log.h"
#include "terminal/WorkMeter.h"
#include "terminal/page/PageList.h"

namespace quorrel {

namespace {

// Copy of the four scrollback limits, taken before a resize changes the floors and written back
// when a step fails. It covers the limits alone: rows, cols and the pages are not part of it.
struct SavedLimits {
    std::uint64_t byte_limit, byte_floor, row_limit, row_floor;

    static SavedLimits of(const PageList& l) noexcept { return {l.byte_limit, l.byte_floor, l.row_limit, l.row_floor}; }
    void restore(PageList& l) const noexcept {
        l.byte_limit = byte_limit;
        l.byte_floor = byte_floor;
        l.row_limit = row_limit;
        l.row_floor = row_floor;
    }
};

// A row that removing rows may drop: no cell holds a code point (cells that
// only carry a background colour count as blank).
bool rowIsBlankForRemoval(const Page& page, const Row* row) noexcept {
    // A code point tag with value 0 is an empty cell, so it does not stop the row from being
    // dropped. A written space has code point 32 and does.
    const Cell* cells = page.getCells(row);
    for (std::size_t x = 0; x < page.size.cols; ++x) {
        const Cell c = cells[x];
        const ContentTag t = c.content_tag();
        if ((t == ContentTag::codepoint || t == ContentTag::codepoint_grapheme) && c.codepoint() != 0) return false;
    }
    return true;
}

// Callers pass their meter through unchecked; a null one means the work is simply not counted.
void chargeResizeWork(WorkMeter* work, std::uint64_t units) noexcept {
    if (work) work->charge(units);
}

// When no adjusted capacity exists for the new width, the old one is kept with the new cols and
// with rows cut to those in use: a page of capacity 215 rows holding 40 asks for 40 rows, not 215.
Capacity capacityForCols(const Capacity& from, std::uint16_t cols, std::uint16_t usedRows) noexcept {
    if (auto c = from.adjust(cols)) return *c;
    Capacity c = from;
    c.cols = cols;
    c.rows = std::min(usedRows, from.rows);
    return c;
}

}  // namespace

// R is how many rows a standard page holds at c columns. The byte floor is enough blocks for r
// rows plus one more, and never under two: with R = 215, r = 215 gives 2 blocks, r = 216 gives 1 +
// 2 = 3 and r = 500 gives 2 + 2 = 4. The first case also keeps r = 0 away from the subtraction,
// which would wrap.
void PageList::setScrollbackFloors(std::uint16_t c, std::uint16_t r) noexcept {
    std::uint64_t R = 215;
    if (auto adjusted = standardCapacity.adjust(c); adjusted && adjusted->rows != 0) R = adjusted->rows;
    row_floor = R;
    byte_floor =
        r <= R ? 2 * standardBlockSize : (std::uint64_t(r) - 1) / R * standardBlockSize + 2 * standardBlockSize;
}

// Going up, the walk starts on the last row of the last page. A page without rows starts at 0,
// since 0 - 1 would become row 65535.
RowIterator PageList::allRowsIterator(Direction dir) const noexcept {
    PageIterator it;
    it.direction = dir;
    if (dir == Direction::down) it.row = Pin{first, 0, 0, false};
    else it.row = Pin{last, std::uint16_t(last->header.size.rows ? last->header.size.rows - 1 : 0), 0, false};
    return RowIterator(it);
}

CellIterator PageList::allCellsIterator(Direction dir) const noexcept {
    const std::uint16_t x = dir == Direction::down ? 0 : std::uint16_t(last->header.size.cols - 1);
    return CellIterator(allRowsIterator(dir), x);
}

// ---------------------------------------------------------------------------
// Entry point

std::expected<void, Error> PageList::resize(const Resize& opts) noexcept {
    // A reflow prepared earlier is kept just when this resize reflows to a width it fits;
    // otherwise it is dropped before any page changes under it.
    const bool prepared = reflow_job && opts.reflow && opts.cols && reflowFits(*opts.cols, opts);
    if (!prepared) dropReflow();
    resetCompressionScan();
    bumpGeneration();
    viewport_top_row.reset();

    // This path sets the floors and restores them on failure by itself, so nothing is saved here.
    if (!opts.reflow) {
        if (auto r = resizeWithoutReflow(opts); !r) return r;
        trimScrollbackRows();
        return {};
    }

    const SavedLimits saved = SavedLimits::of(*this);
    // The floors are set here from the final size, because the steps below may call
    // resizeWithoutReflow with the old width still in its options.
    setScrollbackFloors(opts.cols.value_or(cols), opts.rows.value_or(rows));

    auto rewrap = [&]() noexcept -> std::expected<void, Error> {
        if (rewidthInPlace(*opts.cols, opts)) return {};
        return reflow(*opts.cols, opts);
    };
    std::expected<void, Error> result;
    if (!opts.cols || *opts.cols == cols) {
        result = resizeWithoutReflow(opts);
    } else if (*opts.cols > cols) {
        // Growing: columns first, while the row count is still the old one. The rows are then
        // fitted to the list as rewrapping left it.
        result = rewrap();
        if (result) result = resizeWithoutReflow(opts);
    } else {
        // Shrinking: rows first. Passing the current width makes the column branch of
        // resizeWithoutReflow do nothing, so blank rows at the bottom go before rewrapping.
        Resize rowsOnly = opts;
        rowsOnly.cols = cols;
        result = resizeWithoutReflow(rowsOnly);
        if (result) result = rewrap();
    }
    if (!result) {
        saved.restore(*this);
        return result;
    }
    // The active area may now begin further up and take in the row the viewport was pinned to;
    // from then on the viewport follows the active area.
    if (viewport == Viewport::pin && pinIsActive(*viewport_top)) viewport = Viewport::active;
    trimScrollbackRows();
    return {};
}

// ---------------------------------------------------------------------------
// Without reflow

std::expected<void, Error> PageList::resizeWithoutReflow(const Resize& opts) noexcept {
    const SavedLimits saved = SavedLimits::of(*this);
    // With reflow set, resize() has already set the floors. Doing it again here could use the old
    // width, as in its shrinking case.
    if (!opts.reflow) setScrollbackFloors(opts.cols.value_or(cols), opts.rows.value_or(rows));

    if (opts.cols && *opts.cols != cols) {
        const std::uint16_t nc = *opts.cols;
        if (nc < cols) {
            for (PageNode* n = first; n; n = n->next) {
                Page& page = n->page();
                const std::uint16_t oc = page.size.cols;
                // Cells past the new width that hold nothing in a row that
                // refers to nothing (the alternate screen under a program
                // switching columns) are only read.
                if (nc < oc)
                    for (std::size_t y = 0; y < page.size.rows; ++y) {
                        Row* row = page.getRow(y);
                        // The page keeps its capacity and its cells past nc, and a later widening
                        // may show them again by raising size.cols alone. They must be blank by
                        // then, and anything they refer to given back. From 120 to 80 columns, cut
                        // covers 40 cells.
                        Cell* cut = page.getCells(row) + nc;
                        if (row->managedMemory() || !cellsAre(cut, oc - nc, Cell{})) page.clearCells(row, cut, oc - nc);
                    }
                chargeResizeWork(opts.work, page.size.rows * (WorkMeter::row + (nc < oc ? oc - nc : 0)));
                page.size.cols = nc;
            }
            for (Pin* p : tracked_pins)
                if (p->x >= nc) p->x = std::uint16_t(nc - 1);
            cols = nc;
        } else if (auto r = resizeWithoutReflowGrowCols(nc, opts.work); !r) {
            saved.restore(*this);
            return r;
        }
    }

    if (opts.rows && *opts.rows != rows) {
        const std::uint16_t nr = *opts.rows;
        const std::uint16_t old = rows;
        chargeResizeWork(opts.work, std::uint64_t(nr > old ? nr - old : old - nr) * (WorkMeter::row + cols));
        if (nr > old) {
            ++history_epoch;  // rows of the scrollback may come back into the active area
            // No cursor counts as being at the bottom. Rows count from 0, so in 24 rows the bottom
            // one is y = 23.
            const bool cursorAtBottom = !opts.cursor || opts.cursor->y + 1u >= old;
            rows = nr;
            // The active area is the last rows of the list, so a larger count alone pulls
            // scrollback in at the top. From 24 to 30 with 100 rows in total, nothing is added and
            // the top moves up by 6; with 26 in total, 4 blank rows are added.
            if (opts.cursor_anchored && cursorAtBottom) {
                while (total_rows < rows)
                    if (auto g = grow(); !g) {
                        saved.restore(*this);
                        return std::unexpected(g.error());
                    }
                if (viewport == Viewport::pin && pinIsActive(*viewport_top)) viewport = Viewport::active;
            } else {
                // Here the top of the active area stays where it is: each new row is added below,
                // so 24 to 30 with 100 rows in total gives 106.
                for (std::uint16_t i = old; i < nr; ++i)
                    if (auto g = grow(); !g) {
                        saved.restore(*this);
                        return std::unexpected(g.error());
                    }
            }
        } else {
            // Rows that cannot be dropped stay in the list and move into scrollback as the active
            // area shrinks. From 30 to 24 with 2 blank rows at the bottom, 2 are dropped and 4
            // move up. Removing no more than the difference keeps total_rows at nr or above if it
            // covered the old count.
            removeBlankRowsAtBottom(old - nr);
            rows = nr;
        }
    }
    return {};
}

// Drops rows from the end of the list, up to `most`, and stops at the first that has text, carries
// a tracked pin or is the list's only row.
void PageList::removeBlankRowsAtBottom(std::uint64_t most) noexcept {
    std::uint64_t removed = 0;
    PageNode* renewed = nullptr;
    while (removed < most && last) {
        PageNode* n = last;
        Page& page = n->page();
        if (page.size.rows == 0) break;
        const std::uint16_t y = std::uint16_t(page.size.rows - 1);
        Row* row = page.getRow(y);
        if (!rowIsBlankForRemoval(page, row)) break;
        bool pinned = false;
        for (Pin* p : tracked_pins)
            if (p->node == n && p->y == y) {
                pinned = true;
                break;
            }
        if (pinned) break;
        // The list keeps at least one row.
        if (n == first && page.size.rows == 1) break;

        // The slot stays in the page's capacity and can be used again, so its cells are cleared
        // and its header reset while size.cols still spans the row. The reset header must keep the
        // cells reference, or the slot would lose its storage.
        page.clearCells(row, page.getCells(row), page.size.cols);
        Row blank;
        blank.setCells(row->cells());
        blank.setDirty(true);
        *row = blank;
        // A page that loses rows but lives on gets a new serial, once per call however many rows
        // go. One about to lose its last row is destroyed below and needs none.
        if (page.size.rows > 1 && renewed != n) {
            n->serial = next_serial++;
            renewed = n;
        }
        --page.size.rows;
        ++removed;
        if (page.size.rows == 0) {
            PageNode* to = n->prev ? n->prev : n->next;
            // Pins still naming this node on some other row would dangle once it is destroyed, so
            // they move to the neighbour first.
            for (Pin* p : tracked_pins)
                if (p->node == n) *p = Pin{to, 0, 0, p->stale};
            unlink(n);
            destroyNode(pools, n, &bytes_in_use);
        }
    }
    total_rows -= removed;
    if (removed) ++history_epoch;
}

// Widens every page from cols to nc without joining or splitting rows, so total_rows stays the
// same. cols itself changes last, after every page has succeeded.
std::expected<void, Error> PageList::resizeWithoutReflowGrowCols(std::uint16_t nc, WorkMeter* work) noexcept {
    const std::uint16_t oc = cols;
    // Each page either widens in place or moves its rows to new pages; a
    // failure puts every page back to the old width, so the list never mixes
    // widths.
    auto rollBack = [&]() noexcept {
        for (PageNode* n = first; n; n = n->next) n->page().size.cols = oc;
    };

    for (PageNode* node = first; node;) {
        PageNode* nextNode = node->next;
        Page& page = node->page();
        // A spacer head belongs in the last column, where a wide character did not fit. Widening
        // in place would leave it in the middle of the row, so a page with one is copied even if
        // its capacity is wide enough.
        bool spacerHeadAtEdge = false;
        for (std::size_t y = 0; y < page.size.rows && !spacerHeadAtEdge; ++y)
            spacerHeadAtEdge = page.getCells(page.getRow(y))[oc - 1].wide() == Wide::spacer_head;
        chargeResizeWork(work, page.size.rows * WorkMeter::row);
        if (page.capacity.cols >= nc && !spacerHeadAtEdge) {
            page.size.cols = nc;
            node = nextNode;
            continue;
        }

        const Capacity cap = capacityForCols(page.capacity, nc, page.size.rows);
        std::uint16_t srcY = 0;

        // Fill the free rows of the previous, already widened page first.
        PageNode* prev = node->prev;
        // Kept for two uses: a failure cuts the previous page back to this count, and pins of
        // moved rows are offset by it.
        const std::uint16_t prevRowsBefore = prev ? prev->page().size.rows : 0;
        if (prev) {
            Page& pp = prev->page();
            while (srcY < page.size.rows && pp.size.rows < pp.capacity.rows) {
                Row* dst = pp.getRow(pp.size.rows);
                // The target lies just past the rows in use and is counted after the copy
                // succeeds. A failed copy is wiped, and the same source row then goes to a new
                // page.
                if (!pp.cloneRowFrom(page, dst, page.getRow(srcY), 0, pp.size.cols)) {
                    pp.clearCells(dst, pp.getCells(dst), pp.size.cols);
                    Row blank;
                    blank.setCells(dst->cells());
                    *dst = blank;
                    break;
                }
                ++pp.size.rows;
                ++srcY;
            }
        }
        const std::uint16_t movedToPrev = srcY;

        // The rest into new pages, linked in front of the old one.
        struct Made {
            PageNode* node;
            std::uint16_t firstSrc;
        };
        // One entry per new page with the source row it starts at, in rising order. Both the undo
        // and the moving of pins work from this list.
        std::vector<Made> made;
        bool failed = false;
        Error failure = Error::OutOfMemory;
        while (srcY < page.size.rows) {
            auto created = createPage(cap);
            if (!created) {
                failed = true;
                failure = created.error();
                break;
            }
            PageNode* fresh = *created;
            linkAfter(node->prev, fresh);
            try {
                made.push_back({fresh, srcY});
            } catch (const std::bad_alloc&) {
                // This page is not in the list yet, so the undo below would miss it. The exception
                // must also end here, as the method is noexcept.
                unlink(fresh);
                destroyNode(pools, fresh, &bytes_in_use);
                failed = true;
                break;
            }
            Page& dp = fresh->header;
            dp.size.rows = 0;
            while (srcY < page.size.rows && dp.size.rows < dp.capacity.rows) {
                Row* dst = dp.getRow(dp.size.rows);
                auto r = dp.cloneRowFrom(page, dst, page.getRow(srcY), 0, dp.size.cols);
                if (!r) {
                    log::emit(log::Scope::page_list, log::Level::warning,
                              "unexpected cloneRowFrom failure during resizeWithoutReflowGrowCols: ",
                              log::ErrorValue(r.error()));
                    dp.clearCells(dst, dp.getCells(dst), dp.size.cols);
                    Row blank;
                    blank.setCells(dst->cells());
                    *dst = blank;
                    if (dp.size.rows != 0) break;  // the row starts the next page
                    // Even a fresh page cannot take the row as it is: grow
                    // this one (or fall back to the row's code points).
                    dp.size.rows = 1;
                    // The call may return a different node than the one passed in, so the entry is
                    // updated and dp is not used again before the loop ends.
                    PageNode* holder = cloneRowGrowing(fresh, 0, page, page.getRow(srcY));
                    made.back().node = holder;
                    ++srcY;
                    break;
                }
                ++dp.size.rows;
                ++srcY;
            }
        }

        // The old page is still linked and holds all its rows, as they were copied and not moved.
        // Undoing this page therefore means dropping the copies; pages replaced earlier stay, with
        // their width set back.
        if (failed) {
            for (const Made& m : made) {
                unlink(m.node);
                destroyNode(pools, m.node, &bytes_in_use);
            }
            if (prev) {
                Page& pp = prev->page();
                for (std::uint16_t y = prevRowsBefore; y < pp.size.rows; ++y) {
                    Row* row = pp.getRow(y);
                    pp.clearCells(row, pp.getCells(row), pp.size.cols);
                    Row blank;
                    blank.setCells(row->cells());
                    *row = blank;
                }
                pp.size.rows = prevRowsBefore;
            }
            rollBack();
            return std::unexpected(failure);
        }

        // Everything is copied: move the pins and drop the old page.
        chargeResizeWork(work, page.size.rows * (std::uint64_t(oc) + nc) * WorkMeter::resizedCell);
        // With 200 rows in the previous page before and 15 moved there, a pin at y = 3 lands on
        // its row 203. If new pages start at source rows 15 and 230, y = 240 becomes row 10 of the
        // second; searching from the back finds the right page first. Columns stay as they are,
        // since rows only get wider.
        for (Pin* p : tracked_pins) {
            if (p->node != node) continue;
            if (p->y < movedToPrev) {
                p->node = prev;
                p->y = std::uint16_t(prevRowsBefore + p->y);
                continue;
            }
            for (std::size_t i = made.size(); i-- > 0;)
                if (p->y >= made[i].firstSrc) {
                    p->node = made[i].node;
                    p->y = std::uint16_t(p->y - made[i].firstSrc);
                    break;
                }
        }
        unlink(node);
        destroyNode(pools, node, &bytes_in_use);
        node = nextNode;
    }
    cols = nc;
    return {};
}

}  // namespace quorrel
