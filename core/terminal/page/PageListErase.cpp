/*
 * Removes a range of rows from the linked pages and moves the viewport over the rows that remain.
 * Erasing walks the range page by page, drops or renews a page that goes whole, compacts one that
 * goes in part, and appends new rows through grow() when the range began in the active area.
 * Scrolling settles on one of three states, active, top or pin. In the pin state viewport_top
 * holds the top row, and viewport_top_row caches its row number while that is known, so code that
 * moves the pin must update or reset the cache.
 */
#include <cstring>
#include <utility>

#include "os/LogSites.h"
#include "terminal/page/PageList.h"

namespace quorrel {

std::expected<void, Error> PageList::eraseRows(Point tl, std::optional<Point> br) noexcept {
    bumpGeneration();
    ++history_epoch;
    std::uint64_t erased = 0;
    const auto tlPin = pin(tl);
    // Without an end point the range runs to the bottom right of the area that tl's tag names.
    const auto brPin = br ? pin(*br) : getBottomRight(tl.tag);
    if (tlPin && brPin) {
        PageIterator it;
        it.direction = Direction::down;
        it.row = Pin{tlPin->node, tlPin->y, 0, false};
        it.limit = {PageIterator::Limit::Kind::row, 0, *brPin};
        while (auto chunk = it.next()) {
            PageNode* node = chunk->node;
            Page& page = node->page();
            const std::uint16_t n = page.size.rows;
            const std::uint16_t start = chunk->start, end = chunk->end;
            if (start == 0 && end == n) {
                if (first == last) {
                    // The only page: renew it in place.
                    node->serial = next_serial++;
                    const Capacity cap = page.capacity;
                    std::memset(page.memory, 0, page.memoryLen);
                    page = Page::init(page.memory, page.memoryLen, cap);
                    // With zero rows in use, grow() can fill this page again from row 0 without
                    // asking for another one.
                    page.size.rows = 0;
                } else {
                    // Pins of erased rows land on a remaining row, marked stale so
                    // that what hung on them (image placements, search results)
                    // goes with the rows instead of turning up elsewhere.
                    PageNode* to = node->prev ? node->prev : node->next;
                    for (Pin* p : tracked_pins)
                        if (p->node == node) markStale(p, Pin{to, 0, 0});
                    unlink(node);
                    destroyNode(pools, node, &bytes_in_use);
                }
                erased += n;
                continue;
            }
            // Part of a page: rows [start, end) go, rows above `start` stay
            // and rows from `end` on move up to `start`.
            node->serial = next_serial++;
            const std::uint16_t count = std::uint16_t(end - start);
            for (std::uint16_t i = start; i < end; ++i) {
                Row* row = page.getRow(i);
                page.clearCells(row, page.getCells(row), page.size.cols);
                Row blank;
                blank.setCells(row->cells());
                blank.setDirty(true);
                *row = blank;
            }
            for (std::uint16_t i = end; i < n; ++i) {
                Row* from = page.getRow(i);
                // Swapping keeps each Row on its own cells, where a copy would leave two rows
                // sharing one set. It also carries the cleared rows to the bottom, where grow()
                // later exposes them just by raising size.rows. With n = 10 and rows [3, 6)
                // erased, rows 6 to 9 move to 3 to 6 and the blanks end at 7 to 9.
                Row* to = page.getRow(i - count);
                std::swap(*from, *to);
                to->setDirty(true);
            }
            const std::uint16_t newSize = std::uint16_t(n - count);
            // A page erased whole was handled above, so newSize is at least 1. Erasing [7, 10) of
            // 10 rows leaves 7, and pins land on row 6 because row 7 is gone.
            const std::uint16_t landing = start < newSize ? start : std::uint16_t(newSize - 1);
            for (Pin* p : tracked_pins) {
                if (p->node != node) continue;
                if (p->y >= end) p->y = std::uint16_t(p->y - count);
                else if (p->y >= start) markStale(p, Pin{node, landing, 0});
            }
            page.size.rows = newSize;
            page.dirty = true;
            erased += count;
        }
        // Must come before the regrowth below, since grow() counts its own rows into total_rows.
        total_rows -= erased;
    }

    // The active area has a fixed height, so rows taken from it are replaced one for one at the
    // bottom.
    if (tl.tag == PointTag::active && erased > 0) {
        for (std::uint64_t i = 0; i < erased; ++i) {
            if (auto g = grow(); !g) {
                log::pageListRegrowActiveFailed(g.error());
                return std::unexpected(g.error());
            }
        }
    }
    adjustViewportAfterRemoval(erased);
    return {};
}

void PageList::viewportShow(const Pin& p) noexcept {
    if (pinIsActive(p)) {
        viewport = Viewport::active;
    } else if (p.node == first && p.y == 0) {
        viewport = Viewport::top;
    } else {
        *viewport_top = p;
        viewport = Viewport::pin;
        // The pin came without a row number, so the cached one no longer applies.
        viewport_top_row.reset();
    }
}

void PageList::moveViewport(const Scroll& s) noexcept {
    // With no byte limit for scrollback the view stays on the active area.
    if (byte_limit == 0) {
        viewport = Viewport::active;
        return;
    }
    switch (s.tag) {
    case Scroll::Tag::active: viewport = Viewport::active; break;
    case Scroll::Tag::top: viewport = Viewport::top; break;
    case Scroll::Tag::row: {
        const std::uint64_t r = s.row;
        if (r == 0) {
            viewport = Viewport::top;
        } else if (r >= total_rows - rows) {
            viewport = Viewport::active;
        } else if (viewport == Viewport::pin && viewport_top_row) {
            // A known row number allows a short walk from the current pin: from 300 to 320 is a
            // delta of 20. The nested call also does the closing bookkeeping.
            const std::int64_t d = std::int64_t(r) - std::int64_t(*viewport_top_row);
            moveViewport(Scroll::byDelta(d));
            return;
        } else {
            std::optional<Pin> at;
            // Walks from the nearer end. For row 900 of 1000 that is 99 rows up from row 999.
            if (r >= total_rows / 2) {
                const Pin end{last, std::uint16_t(last->header.size.rows - 1), 0, false};
                at = end.up(total_rows - 1 - r);
            } else {
                at = Pin{first, 0, 0, false}.down(r);
            }
            if (!at) {
                viewport = Viewport::active;
            } else {
                *viewport_top = Pin{at->node, at->y, 0, false};
                viewport = Viewport::pin;
                viewport_top_row = r;
            }
        }
        break;
    }
    case Scroll::Tag::delta: {
        const std::int64_t d = s.delta;
        switch (viewport) {
        case Viewport::active:
            if (d < 0) viewportShow(activeTop().upOverflow(std::uint64_t(-d)).pin);
            break;
        case Viewport::top:
            // viewportShow() decides the state, as a short history can put the target in the
            // active area.
            if (d > 0) viewportShow(Pin{first, 0, 0, false}.downOverflow(std::uint64_t(d)).pin);
            break;
        case Viewport::pin:
            if (d > 0) {
                const auto r = viewport_top->downOverflow(std::uint64_t(d));
                if (r.tag == Pin::Moved::overflow || pinIsActive(r.pin)) {
                    viewport = Viewport::active;
                } else {
                    *viewport_top = r.pin;
                    // No overflow means the pin moved by exactly d, so the cached row stays right.
                    if (viewport_top_row) *viewport_top_row += std::uint64_t(d);
                }
            } else if (d < 0) {
                const auto r = viewport_top->upOverflow(std::uint64_t(-d));
                if (r.tag == Pin::Moved::overflow) {
                    viewport = Viewport::top;
                } else {
                    *viewport_top = r.pin;
                    if (viewport_top_row) *viewport_top_row -= std::uint64_t(-d);
                }
            }
            break;
        }
        break;
    }
    case Scroll::Tag::prompt_delta: {
        const std::int64_t n = s.delta;
        if (n == 0) break;
        Pin start = *viewportFirstRow();
        if (viewport == Viewport::pin) start = *viewport_top;
        std::optional<Pin> from;
        if (n > 0) {
            // Starts one row away so that a prompt at the top of the view is not found again.
            from = start.down(1);
            if (from && start.rowPtr()->semantic_prompt() != SemanticPrompt::none) {
                // The remaining lines of a multi-line prompt belong to the one being left and must
                // not count as the next.
                while (from->rowPtr()->semantic_prompt() == SemanticPrompt::prompt_continuation) {
                    auto below = from->down(1);
                    if (!below) break;
                    from = below;
                }
            }
        } else {
            from = start.up(1);
        }
        if (!from) break;
        PromptIterator it{from, n > 0 ? Direction::down : Direction::up};
        std::optional<Pin> found;
        const std::uint64_t want = std::uint64_t(n > 0 ? n : -n);
        for (std::uint64_t i = 0; i < want; ++i) {
            auto p = it.next();
            // With fewer prompts than asked for, the last one found is used; with none the view
            // stays put.
            if (!p) break;
            found = p;
        }
        if (!found) break;
        if (pinIsActive(*found)) {
            viewport = Viewport::active;
        } else {
            *viewport_top = *found;
            viewport = Viewport::pin;
            viewport_top_row.reset();
        }
        break;
    }
    case Scroll::Tag::pin: viewportShow(s.pin); break;
    }
    // Reached even when the view did not change, for example after a delta of 0.
    resetCompressionScan();
    bumpGeneration();
}

}  // namespace quorrel
