/*
 * Builds and tears down the linked chain of pages behind one screen and translates between points,
 * pins and ranges on it. init must succeed before the position methods run, because they follow
 * `first`, `last` and `viewport_top` without a null check. A point becomes a pin by finding the
 * first row of its space and walking the nodes from there. Ranges are walked in layers:
 * PageIterator cuts them into chunks of rows, RowIterator steps through a chunk, and CellIterator
 * steps through the columns. The iterators hold plain node pointers, so the chain must not lose
 * pages during a walk.
 */
#include "terminal/page/PageList.h"

#include <cstring>
#include <memory>
#include <new>

namespace quorrel {

// ---------------------------------------------------------------------------
// Pins

PinOverflow Pin::upOverflow(std::uint64_t n) const noexcept {
    // Still inside this page. Otherwise y rows are used up reaching row 0, and the rest is taken
    // from the pages above.
    if (n <= y) return {Pin{node, std::uint16_t(y - n), x, false}, 0, Moved::fully};
    std::uint64_t remaining = n - y;
    PageNode* cur = node;
    while (cur->prev) {
        cur = cur->prev;
        const std::uint64_t r = cur->header.size.rows;
        const std::uint16_t col = std::uint16_t(std::min<std::uint32_t>(x, cur->header.size.cols - 1u));
        // Counts back from the page's end. From y 3, going up 10 leaves 7; a page of 5 rows takes
        // 5, and in the next one of 5 rows the last 2 lead to row 3.
        if (r >= remaining) return {Pin{cur, std::uint16_t(r - remaining), col, false}, 0, Moved::fully};
        remaining -= r;
    }
    const std::uint16_t col = std::uint16_t(std::min<std::uint32_t>(x, cur->header.size.cols - 1u));
    // The chain ended first: the pin stops at the top row and `remaining` tells how many rows
    // could not be moved. x is clamped only when the page changed, since pages may differ in
    // width.
    return {Pin{cur, 0, cur == node ? x : col, false}, remaining, Moved::overflow};
}

PinOverflow Pin::downOverflow(std::uint64_t n) const noexcept {
    // Rows below y in this page, not counting y itself.
    const std::uint64_t left = std::uint64_t(node->header.size.rows) - y - 1;
    if (n <= left) return {Pin{node, std::uint16_t(std::min<std::uint64_t>(y + n, 65535)), x, false}, 0, Moved::fully};
    std::uint64_t remaining = n - left;
    PageNode* cur = node;
    while (cur->next) {
        cur = cur->next;
        const std::uint64_t r = cur->header.size.rows;
        const std::uint16_t col = std::uint16_t(std::min<std::uint32_t>(x, cur->header.size.cols - 1u));
        // The first remaining step lands on row 0, hence the minus one. From y 8 of 10 rows, going
        // down 5 uses 1 step here and leaves 4, which is row 3 of the next page.
        if (r >= remaining) return {Pin{cur, std::uint16_t(remaining - 1), col, false}, 0, Moved::fully};
        remaining -= r;
    }
    const std::uint16_t col = std::uint16_t(std::min<std::uint32_t>(x, cur->header.size.cols - 1u));
    const std::uint16_t lastRow = std::uint16_t(cur->header.size.rows ? cur->header.size.rows - 1 : 0);
    return {Pin{cur, lastRow, cur == node ? x : col, false}, remaining, Moved::overflow};
}

std::optional<std::string_view> Pin::hyperlinkUri() const noexcept {
    const Page& page = node->page();
    const auto id = page.lookupHyperlink(page.getCell(x, y));
    if (!id) return std::nullopt;
    return page.hyperlinkUri(*id);
}

// Strict order by row, then column, so a pin is not before an equal one. Across pages it walks
// forward from this node, which costs time in proportion to the pages passed; reaching the end
// without meeting the other node gives false.
bool Pin::before(const Pin& o) const noexcept {
    if (node == o.node) return y != o.y ? y < o.y : x < o.x;
    for (PageNode* n = node->next; n; n = n->next)
        if (n == o.node) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Tracked pins

TrackedPins::TrackedPins(std::pmr::memory_resource* alloc) : pins_(alloc), index_(alloc) {}

// True means the pin is tracked on return, also when it already was; such a repeat leaves the
// change count alone. False means memory ran out and the set is as it was.
bool TrackedPins::insert(Pin* p) noexcept {
    try {
        // Pins made in a row (a copy of a whole set) come in address order: placed at the end
        // without a search.
        auto it = index_.end();
        if (index_.empty() || index_.key_comp()(std::prev(it)->first, p)) {
            it = index_.emplace_hint(it, p, pins_.size());
        } else {
            const auto [at, added] = index_.emplace(p, pins_.size());
            if (!added) return true;
            it = at;
        }
        // The map entry already names the slot this push will fill. If the push fails the entry
        // has to go again, or the map would point past the end of `pins_`.
        try {
            pins_.push_back(p);
        } catch (const std::bad_alloc&) {
            index_.erase(it);
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++changes_;
    return true;
}

// Keeps the rule that the map holds the slot of each pin in `pins_`. The last pin fills the gap
// instead of the rest shifting down: removing B from A, B, C, D gives A, D, C with D's slot set to
// 1. A removal can therefore change the order, and must not happen inside a loop over the set.
void TrackedPins::remove(Pin* p) noexcept {
    auto it = index_.find(p);
    if (it == index_.end()) return;
    // Read before the erase, which invalidates the iterator.
    const std::size_t i = it->second;
    index_.erase(it);
    ++changes_;
    if (i + 1 != pins_.size()) {
        pins_[i] = pins_.back();
        index_.find(pins_[i])->second = i;
    }
    pins_.pop_back();
}

// ---------------------------------------------------------------------------
// Creating and tearing down

Capacity PageList::pageCapacity(std::uint16_t cols) noexcept {
    // Where the standard capacity cannot be adjusted to this width, its other fields are kept and
    // only the columns change, so the block size may differ from the standard one.
    if (auto c = standardCapacity.adjust(cols)) return *c;
    Capacity c = standardCapacity;
    c.cols = cols;
    return c;
}

std::expected<PageList::InitPages, Error> PageList::initPages(MemoryPools& pools, std::uint64_t& serial,
                                                              std::uint16_t cols, std::uint16_t rows) noexcept {
    const Capacity cap = pageCapacity(cols);
    const std::uint64_t size = blockSize(cap);
    // A capacity of zero rows must be refused here: the loop below would take nothing off
    // `remaining` and never end.
    if (size >= (std::uint64_t{1} << 32) || cap.rows == 0) return std::unexpected(Error::OutOfMemory);
    InitPages out{nullptr, nullptr, 0};
    std::uint64_t remaining = rows;
    // Runs at least once, so even a request for 0 rows yields a node and `first` is never null on
    // success. With 100 rows to a page, 250 rows become pages of 100, 100 and 50.
    do {
        auto node = pools.nodes.create();
        if (!node) {
            destroyNodeChain(pools, out.first);
            return std::unexpected(node.error());
        }
        PageNode* n = *node;
        std::byte* block = pools.pages.acquire(size, n->nonstandard);
        if (!block) {
            // This node is not linked in yet, so destroying the chain would miss it.
            pools.nodes.give(n);
            destroyNodeChain(pools, out.first);
            return std::unexpected(Error::OutOfMemory);
        }
        n->header = Page::init(block, size, cap);
        n->header.size.rows = std::uint16_t(std::min<std::uint64_t>(remaining, cap.rows));
        // Serials rise from first to last along the chain.
        n->serial = serial++;
        n->prev = out.last;
        if (out.last) out.last->next = n;
        else out.first = n;
        out.last = n;
        remaining -= n->header.size.rows;
        // A block not flagged nonstandard counts at the full standard size, even if the page asked
        // for less.
        out.bytes += n->nonstandard ? size : standardBlockSize;
    } while (remaining > 0);
    return out;
}

std::expected<void, Error> PageList::init(std::pmr::memory_resource* general, std::uint16_t cols_, std::uint16_t rows_,
                                          std::optional<std::uint64_t> byteLimit, std::optional<std::uint64_t> rowLimit,
                                          std::pmr::memory_resource* pageAllocator, std::size_t preheat) noexcept {
    // Lets init be called again on a live list; on a fresh one this returns at once.
    deinit();
    if (auto r = pools.init(general, pageAllocator, preheat); !r) return r;
    std::uint64_t serial = 0;
    auto pages = initPages(pools, serial, cols_, rows_);
    // Until `initialised_` is set, deinit does nothing, so each failure from here on has to undo
    // its own work.
    if (!pages) {
        pools.deinit();
        return std::unexpected(pages.error());
    }
    first = pages->first;
    last = pages->last;
    next_serial = serial;
    cols = cols_;
    rows = rows_;

    const std::uint64_t r = [&]() -> std::uint64_t {
        auto c = standardCapacity.adjust(cols_);
        return c ? c->rows : 215;
    }();
    row_floor = r;
    // The floor is the number of blocks the rows need plus one spare, and at least two. With r at
    // 100, 24 rows give 2 blocks, and 250 rows give 249 / 100 + 1 = 3, plus 1, so 4. The zero test
    // keeps the division valid.
    if (r == 0) byte_floor = 0;
    else if (rows_ <= r) byte_floor = standardBlockSize * 2;
    else byte_floor = standardBlockSize * ((rows_ - 1) / r + 1) + standardBlockSize;
    byte_limit = byteLimit.value_or(noLimit);
    row_limit = rowLimit.value_or(noLimit);
    total_rows = rows_;
    bytes_in_use = pages->bytes;
    generation = 0;
    resetCompressionScan();
    spare_node = nullptr;
    viewport = Viewport::active;
    viewport_top_row.reset();
    // Rebuilt in place: assigning would keep the old allocator, since pmr
    // containers do not take their allocator over on assignment.
    std::destroy_at(&tracked_pins);
    // The change count restarts at zero as well, so a count remembered from before init cannot be
    // compared with a later one.
    std::construct_at(&tracked_pins, general);

    // The viewport's own pin is tracked like the others, so it is kept valid with them. untrackPin
    // refuses to release it.
    auto top = pools.pins.create();
    if (!top || !tracked_pins.insert(*top)) {
        destroyNodeChain(pools, first);
        first = last = nullptr;
        pools.deinit();
        return std::unexpected(Error::OutOfMemory);
    }
    **top = Pin{first, 0, 0, false};
    viewport_top = *top;
    // Set last, once there is a complete list for deinit to take apart.
    initialised_ = true;
    return {};
}

void PageList::deinit() noexcept {
    if (!initialised_) return;
    dropReflow();
    if (spare_node) {
        // The spare node is outside the list. Its link is cut so that destroying the chain from
        // here ends with this one node.
        spare_node->next = nullptr;
        destroyNodeChain(pools, spare_node);
        spare_node = nullptr;
    }
    destroyNodeChain(pools, first);
    first = last = nullptr;
    // Pointers handed out by trackPin are dead from here on, as the pool that holds the pins is
    // freed below.
    tracked_pins.clear();
    viewport_top = nullptr;
    pools.deinit();
    initialised_ = false;
}

// ---------------------------------------------------------------------------
// Points

Pin PageList::activeTop() const noexcept {
    PageNode* n = last;
    std::uint64_t remaining = rows;
    while (remaining > n->header.size.rows && n->prev) {
        remaining -= n->header.size.rows;
        n = n->prev;
    }
    const std::uint64_t r = n->header.size.rows;
    return Pin{n, std::uint16_t(r >= remaining ? r - remaining : 0), 0, false};
}

bool PageList::pinIsActive(const Pin& p) const noexcept {
    const Pin top = activeTop();
    if (p.node == top.node) return p.y >= top.y;
    // Pages after the one holding the active top lie wholly in the active area.
    for (PageNode* n = top.node->next; n; n = n->next)
        if (n == p.node) return true;
    return false;
}

std::optional<Pin> PageList::viewportFirstRow() const noexcept {
    switch (viewport) {
    case Viewport::active: return activeTop();
    case Viewport::top: return Pin{first, 0, 0, false};
    case Viewport::pin: return Pin{viewport_top->node, viewport_top->y, 0, false};
    }
    return std::nullopt;
}

namespace {
Pin spaceStart(const PageList& list, PointTag tag, const std::optional<Pin>& viewportFirst) {
    switch (tag) {
    case PointTag::active: return list.activeTop();
    case PointTag::viewport: return *viewportFirst;
    default: return Pin{list.first, 0, 0, false};
    }
}
}  // namespace

// Takes y as rows below the start of the space and uses them up page by page. From row 20 of a
// 30-row page, y 25 passes 10 rows and lands on row 15 of the next. The x is checked against both
// the list's width and the width of the page found, as these can differ.
std::optional<Pin> PageList::pin(Point pt) const noexcept {
    if (pt.x >= cols) return std::nullopt;
    Pin start = spaceStart(*this, pt.tag, viewportFirstRow());
    PageNode* n = start.node;
    std::uint64_t row = start.y;
    std::uint64_t y = pt.y;
    while (n) {
        const std::uint64_t inNode = n->header.size.rows - row;
        if (y < inNode) {
            const std::uint64_t r = row + y;
            if (pt.x >= n->header.size.cols) return std::nullopt;
            return Pin{n, std::uint16_t(std::min<std::uint64_t>(r, 65535)), pt.x, false};
        }
        y -= inNode;
        n = n->next;
        row = 0;
    }
    return std::nullopt;
}

// The inverse of pin. It searches only forward from the start of the space, so a pin above it
// gives nothing. If the space starts at row 20 of a 30-row page and a 40-row page follows, row 5
// of the third page is y 10 + 40 + 5 = 55.
std::optional<Point> PageList::pointFromPin(PointTag space, const Pin& p) const noexcept {
    const Pin start = spaceStart(*this, space, viewportFirstRow());
    std::uint64_t y;
    if (p.node == start.node) {
        if (p.y < start.y) return std::nullopt;
        y = p.y - start.y;
    } else {
        std::uint64_t count = start.node->header.size.rows - start.y;
        PageNode* n = start.node->next;
        while (n && n != p.node) {
            count += n->header.size.rows;
            n = n->next;
        }
        if (!n) return std::nullopt;
        y = count + p.y;
    }
    if (y > 0xFFFFFFFFull) return std::nullopt;
    return Point{space, p.x, std::uint32_t(y)};
}

Pin PageList::getTopLeft(PointTag space) const noexcept {
    switch (space) {
    case PointTag::active: return activeTop();
    case PointTag::viewport:
        // Returns the tracked pin whole, with its column and stale mark, whereas viewportFirstRow
        // reduces it to column 0.
        if (viewport == Viewport::pin) return *viewport_top;
        return *viewportFirstRow();
    default: return Pin{first, 0, 0, false};
    }
}

std::optional<Pin> PageList::getBottomRight(PointTag space) const noexcept {
    switch (space) {
    case PointTag::active:
    case PointTag::screen:
        return Pin{last, std::uint16_t(last->header.size.rows - 1), std::uint16_t(last->header.size.cols - 1), false};
    case PointTag::viewport: {
        const Pin start = *viewportFirstRow();
        // downOverflow stops at the last row of the list when fewer rows follow, so the end stays
        // on a real page.
        const Pin end = start.downOverflow(rows - 1u).pin;
        return Pin{end.node, end.y, std::uint16_t(end.node->header.size.cols - 1), false};
    }
    case PointTag::history: {
        // History ends on the row just above the active top, which may be the last row of the page
        // before. There is none when the active area begins at the very first row.
        const Pin top = activeTop();
        if (top.y != 0)
            return Pin{top.node, std::uint16_t(top.y - 1), std::uint16_t(top.node->header.size.cols - 1), false};
        PageNode* prev = top.node->prev;
        if (!prev) return std::nullopt;
        return Pin{prev, std::uint16_t(prev->header.size.rows - 1), std::uint16_t(prev->header.size.cols - 1), false};
    }
    }
    return std::nullopt;
}

// The returned address stays the same while the pin it holds is updated. It belongs to the pool
// and is good until untrackPin or deinit.
std::expected<Pin*, Error> PageList::trackPin(const Pin& p) noexcept {
    auto made = pools.pins.create();
    if (!made) return std::unexpected(made.error());
    **made = p;
    if (!tracked_pins.insert(*made)) {
        pools.pins.give(*made);
        return std::unexpected(Error::OutOfMemory);
    }
    return *made;
}

void PageList::untrackPin(Pin* p) noexcept {
    if (!p || p == viewport_top || !tracked_pins.contains(p)) return;
    // Taken out of the set before the pool can hand the same address out again. The caller must
    // drop its pointer too.
    tracked_pins.remove(p);
    pools.pins.give(p);
}

// The entries are read as positions in the active area as it is now, after the scroll. An entry
// that falls outside the list leaves its pin where it was; a pin that is moved also loses its
// stale mark.
void PageList::restorePinsFromPoints(PinMoveList&& moves) noexcept {
    for (const auto& e : moves.entries)
        if (auto p = pin(Point::active(e.x, e.y))) *e.pin = *p;
    moves.entries.clear();
    moves.entries.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Iterators

std::optional<PageChunk> PageIterator::next() noexcept {
    if (!row) return std::nullopt;
    const Pin r = *row;
    PageNode* n = r.node;
    const std::uint16_t size = n->header.size.rows;
    using K = Limit::Kind;
    if (direction == Direction::down) {
        if (limit.kind == K::count) {
            const std::uint64_t left = size - r.y;
            const std::uint64_t take = std::min(left, limit.count);
            const std::uint64_t before = limit.count;
            limit.count -= take;
            // Also ends when the count runs out exactly at the page's end, which avoids a further
            // chunk with no rows. From row 7 of 10 with a count of 5, this chunk is 7 to 10 and 2
            // rows are left for the next page.
            if (before <= left) row.reset();
            else row = n->next ? std::optional<Pin>(Pin{n->next, 0, 0, false}) : std::nullopt;
            return PageChunk{n, r.y, std::uint16_t(r.y + take)};
        }
        // The limit row is included, so the chunk ends one past it. A start already beyond it
        // yields nothing.
        if (limit.kind == K::row && limit.row.node == n) {
            row.reset();
            if (r.y > limit.row.y) return std::nullopt;
            return PageChunk{n, r.y, std::uint16_t(limit.row.y + 1)};
        }
        row = n->next ? std::optional<Pin>(Pin{n->next, 0, 0, false}) : std::nullopt;
        return PageChunk{n, r.y, size};
    }
    auto prevLast = [&]() -> std::optional<Pin> {
        if (!n->prev) return std::nullopt;
        return Pin{n->prev, std::uint16_t(n->prev->header.size.rows - 1), 0, false};
    };
    if (limit.kind == K::count) {
        const std::uint64_t have = std::uint64_t(r.y) + 1;
        const std::uint64_t take = std::min(have, limit.count);
        const std::uint64_t before = limit.count;
        limit.count -= take;
        if (before <= have) row.reset();
        else row = prevLast();
        // The range ends with the current row. From row 9 with a count of 4, `have` is 10 and the
        // chunk is 6 to 10.
        return PageChunk{n, std::uint16_t(have - take), std::uint16_t(have)};
    }
    if (limit.kind == K::row && limit.row.node == n) {
        row.reset();
        if (r.y < limit.row.y) return std::nullopt;
        return PageChunk{n, limit.row.y, std::uint16_t(r.y + 1)};
    }
    row = prevLast();
    return PageChunk{n, 0, std::uint16_t(r.y + 1)};
}

RowIterator::RowIterator(PageIterator it) noexcept : page_it(it) {
    chunk = page_it.next();
    if (chunk) offset = page_it.direction == Direction::down ? chunk->start : std::uint16_t(chunk->end - 1);
}

// Fetches the next chunk before handing out the last row of the current one, so the following page
// is already held when the caller sees that row.
std::optional<Pin> RowIterator::next() noexcept {
    if (!chunk) return std::nullopt;
    const Pin out{chunk->node, offset, 0, false};
    if (page_it.direction == Direction::down) {
        ++offset;
        if (offset >= chunk->end) {
            chunk = page_it.next();
            if (chunk) offset = chunk->start;
        }
    } else if (offset == 0) {
        chunk = page_it.next();
        if (chunk) offset = std::uint16_t(chunk->end - 1);
    } else if (offset == chunk->start) {
        chunk.reset();
    } else {
        --offset;
    }
    return out;
}

// Only the first row starts at `startX`. Later rows start at column 0 going down and at their
// page's last column going up.
CellIterator::CellIterator(RowIterator it, std::uint16_t startX) noexcept : row_it(it) {
    cell = row_it.next();
    if (cell) cell->x = startX;
}

std::optional<Pin> CellIterator::next() noexcept {
    if (!cell) return std::nullopt;
    const Pin out = *cell;
    if (row_it.page_it.direction == Direction::down) {
        if (cell->x + 1 < cell->node->header.size.cols) {
            ++cell->x;
        } else {
            cell = row_it.next();
        }
    } else if (cell->x > 0) {
        --cell->x;
    } else {
        cell = row_it.next();
        if (cell) cell->x = std::uint16_t(cell->node->header.size.cols - 1);
    }
    return out;
}

// An iterator without a `row` is an empty range, which is what a top-left outside the list gives.
// Going up, the ends swap: the walk starts at the bottom-right and is limited by the top-left.
PageIterator PageList::pageIterator(Direction dir, Point tl, std::optional<Point> br) const noexcept {
    PageIterator it;
    it.direction = dir;
    const auto tlPin = pin(tl);
    const auto brPin = br ? pin(*br) : getBottomRight(tl.tag);
    if (!tlPin) return it;
    if (dir == Direction::down) {
        it.row = *tlPin;
        if (brPin) it.limit = {PageIterator::Limit::Kind::row, 0, *brPin};
    } else {
        if (!brPin) return it;
        it.row = *brPin;
        it.limit = {PageIterator::Limit::Kind::row, 0, *tlPin};
    }
    return it;
}

RowIterator PageList::rowIterator(Direction dir, Point tl, std::optional<Point> br) const noexcept {
    return RowIterator(pageIterator(dir, tl, br));
}

CellIterator PageList::cellIterator(Direction dir, Point tl, std::optional<Point> br) const noexcept {
    PageIterator it = pageIterator(dir, tl, br);
    // This is the x of the top-left going down and of the bottom-right going up. The opposite end
    // limits rows only, so its row is walked to the edge.
    const std::uint16_t startX = it.row ? it.row->x : 0;
    return CellIterator(RowIterator(it), startX);
}

// ---------------------------------------------------------------------------
// Prompt iteration

namespace {
SemanticPrompt markAt(const Pin& p) { return p.rowPtr()->semantic_prompt(); }
std::optional<Pin> rowBelow(const Pin& p) {
    auto r = p.down(1);
    if (r) r->x = 0;
    return r;
}
std::optional<Pin> rowAbove(const Pin& p) {
    auto r = p.up(1);
    if (r) r->x = 0;
    return r;
}
}  // namespace

// `current` is the row where the next search begins, not the last result, so each call leaves it
// past the prompt it returned.
std::optional<Pin> PromptIterator::next() noexcept {
    if (!current) return std::nullopt;
    std::optional<Pin> p = current;
    p->x = 0;
    if (direction == Direction::down) {
        while (p && markAt(*p) == SemanticPrompt::none) p = rowBelow(*p);
        if (!p) {
            current.reset();
            return std::nullopt;
        }
        const Pin result = *p;
        // Skips the rest of this prompt so that it is reported once. With rows marked prompt,
        // continuation, none, prompt, the first call returns row 0 and leaves `current` at row 2;
        // the second returns row 3.
        std::optional<Pin> after = rowBelow(result);
        while (after && markAt(*after) == SemanticPrompt::prompt_continuation) after = rowBelow(*after);
        current = after;
        return result;
    }
    while (p && markAt(*p) == SemanticPrompt::none) p = rowAbove(*p);
    if (!p) {
        current.reset();
        return std::nullopt;
    }
    // Going up, a row marked `prompt` is already the start. A continuation row was reached from
    // below, so the loop further down climbs to where its prompt begins.
    if (markAt(*p) == SemanticPrompt::prompt) {
        current = rowAbove(*p);
        return *p;
    }
    const Pin began = *p;
    Pin highest = *p;
    for (;;) {
        auto above = rowAbove(highest);
        if (!above) {
            current.reset();
            return began;
        }
        const SemanticPrompt m = markAt(*above);
        if (m == SemanticPrompt::prompt) {
            current = rowAbove(*above);
            return *above;
        }
        // Continuation rows with no `prompt` row above them count as a prompt of their own,
        // starting at the topmost one.
        if (m == SemanticPrompt::none) {
            current = above;
            return highest;
        }
        highest = *above;
    }
}

}  // namespace quorrel
