#include <algorithm>
#include <cstring>
#include <limits>

#include "os/Log.h"
#include "os/LogSites.h"
#include "terminal/WorkMeter.h"
#include "terminal/page/PageList.h"

namespace quorrel {

void logFormat(log::Writer& w, const Capacity& c) noexcept { c.format(w); }

void PageList::linkAfter(PageNode* at, PageNode* node) noexcept {
    node->prev = at;
    if (at) {
        node->next = at->next;
        if (at->next) at->next->prev = node;
        else last = node;
        at->next = node;
    } else {
        node->next = first;
        if (first) first->prev = node;
        else last = node;
        first = node;
    }
}

void PageList::unlink(PageNode* node) noexcept {
    if (node->prev) node->prev->next = node->next;
    else first = node->next;
    if (node->next) node->next->prev = node->prev;
    else last = node->prev;
    node->prev = node->next = nullptr;
}

std::expected<PageNode*, Error> PageList::createPage(const Capacity& cap) noexcept {
    const std::uint64_t size = blockSize(cap);
    if (size >= (std::uint64_t{1} << 32)) return std::unexpected(Error::OutOfSpace);
    const bool standard = size <= standardBlockSize;
    PageNode* node = nullptr;
    // A larger block costs as many standard ones as it spans.
    pageWork += WorkMeter::pageBlock * ceilDiv(size, standardBlockSize);
    if (standard && spare_node && !spare_node->nonstandard && !spare_node->compressed) {
        node = spare_node;
        spare_node = nullptr;
        std::memset(node->header.memory, 0, standardBlockSize);
        node->prev = node->next = nullptr;
    } else {
        auto made = pools.nodes.create();
        if (!made) return std::unexpected(made.error());
        node = *made;
        std::byte* block = pools.pages.acquire(size, node->nonstandard);
        if (!block) {
            node->~PageNode();
            pools.nodes.give(node);
            return std::unexpected(Error::OutOfMemory);
        }
        node->header.memory = block;
        bytes_in_use += standard ? standardBlockSize : size;
    }
    node->header = Page::init(node->header.memory, size, cap);
    node->serial = next_serial++;
    return node;
}

Capacity PageList::nextPageCapacity(const Page& above) const noexcept {
    const Capacity standard = pageCapacity(cols);
    // What `above` uses plus a quarter, rounded to a power of two so that pages of one kind of
    // output share a few block sizes (their blocks are kept and reused by size).
    auto room = [](std::uint64_t used, std::uint64_t base, std::uint64_t max) {
        const std::uint64_t want = used + used / 4;
        return want <= base ? base : std::min(toPowerOfTwo(want), max);
    };
    Capacity cap = standard;
    cap.styles = std::uint16_t(room(above.styles.count(), standard.styles, 0xFFFF));
    cap.grapheme_bytes = std::uint32_t(
        room(graphemeChunkSize * above.grapheme_alloc.usedChunks(above.memory), standard.grapheme_bytes, 0xFFFFFFFFu));
    if (blockSize(cap) >= (std::uint64_t{1} << 32)) return standard;
    // Output linked cell by cell (a link over screens of text, `ls --hyperlink`) fills a page's
    // link map and strings long before its rows: the next page takes as many rows as fit in a
    // block of this size with room for their links, as densely as `above` had them, so that it
    // is neither grown nor split on the way and its block is reused like any other.
    const std::uint64_t linked = above.hyperlink_map.count(above.memory);
    const std::uint64_t distinct = above.hyperlink_set.count();
    const std::uint64_t strings = stringChunkSize * above.string_alloc.usedChunks(above.memory);
    const PageLayout standardLayout = pageLayout(standard);
    const bool dense = linked > standardLayout.hyperlinkMap.capacity * 8 / 10 ||
                       distinct + 1 > standardLayout.hyperlinkSet.itemCapacity || strings > standard.string_bytes;
    if (!dense || above.size.rows == 0) return cap;
    const std::uint64_t aboveRows = above.size.rows;
    const auto withRows = [&](std::uint64_t r) {
        Capacity c = cap;
        c.rows = std::uint16_t(r);
        const auto share = [&](std::uint64_t n) { return (n * r + aboveRows - 1) / aboveRows; };
        const std::uint64_t links = std::max<std::uint64_t>(share(distinct) * 5 / 4 + 1, share(linked) / 16 + 1);
        c.hyperlink_bytes = std::uint16_t(
            std::min<std::uint64_t>(std::max<std::uint64_t>(hyperlinkItemSize * links, standard.hyperlink_bytes),
                                    0xFFFF / hyperlinkItemSize * hyperlinkItemSize));
        c.string_bytes = std::uint32_t(std::max<std::uint64_t>(share(strings) * 5 / 4, standard.string_bytes));
        return c;
    };
    const std::uint64_t limit = std::max<std::uint64_t>(standardBlockSize, blockSize(cap));
    std::uint64_t lo = 0, hi = cap.rows;  // the most rows that fit: at least lo, below hi + 1
    while (lo < hi) {
        const std::uint64_t mid = (lo + hi + 1) / 2;
        if (blockSize(withRows(mid)) <= limit) lo = mid;
        else hi = mid - 1;
    }
    return lo == 0 ? cap : withRows(lo);
}

std::expected<PageNode*, Error> PageList::grow() noexcept {
    bumpGeneration();
    Page& lastPage = last->page();
    if (lastPage.capacity.rows > lastPage.size.rows) {
        ++lastPage.size.rows;
        ++total_rows;
        trimScrollbackRows();
        return nullptr;
    }
    const Capacity cap = nextPageCapacity(lastPage);
    const std::uint64_t newSize = blockSize(cap);

    if (first != last && bytes_in_use + standardBlockSize > effectiveByteLimit()) {
        PageNode* old = first;
        const std::uint64_t oldRows = old->header.size.rows;
        unlink(old);
        total_rows -= oldRows;
        if (total_rows + 1 < rows) {
            // The active area still needs the oldest page.
            linkAfter(nullptr, old);
            total_rows += oldRows;
        } else {
            if (viewport == Viewport::pin && viewport_top_row) {
                if (*viewport_top_row >= oldRows) *viewport_top_row -= oldRows;
                else viewport = Viewport::top;
            }
            for (Pin* p : tracked_pins)
                if (p->node == old) markStale(p, Pin{first, 0, 0});
            viewport_top->stale = false;

            if (old->nonstandard || newSize > standardBlockSize) {
                destroyNode(pools, old, &bytes_in_use);
            } else {
                old->dropCompressed();
                pageWork += WorkMeter::pageBlock;
                std::memset(old->header.memory, 0, standardBlockSize);
                old->header = Page::init(old->header.memory, newSize, cap);
                old->serial = next_serial++;
                old->header.size.rows = 1;
                linkAfter(last, old);
                ++total_rows;
                trimScrollbackRows();
                return old;
            }
        }
    }

    auto node = createPage(cap);
    if (!node) return std::unexpected(node.error());
    (*node)->header.size.rows = 1;
    linkAfter(last, *node);
    ++total_rows;
    trimScrollbackRows();
    return *node;
}

void PageList::adjustViewportAfterRemoval(std::uint64_t removed) noexcept {
    viewport_top->stale = false;
    switch (viewport) {
    case Viewport::active: break;
    case Viewport::top:
        if (total_rows <= rows) viewport = Viewport::active;
        break;
    case Viewport::pin:
        if (pinIsActive(*viewport_top)) {
            viewport = Viewport::active;
        } else if (viewport_top_row) {
            if (*viewport_top_row >= removed) *viewport_top_row -= removed;
            else viewport = Viewport::top;
        }
        break;
    }
}

void PageList::trimScrollbackRows() noexcept {
    std::uint64_t removed = 0;
    while (total_rows - rows > effectiveRowLimit()) {
        const Pin top = activeTop();
        if (first == top.node) break;
        if (removed == 0) bumpGeneration();
        PageNode* old = first;
        for (Pin* p : tracked_pins)
            if (p->node == old) markStale(p, Pin{old->next, 0, 0});
        const std::uint64_t oldRows = old->header.size.rows;
        unlink(old);
        // The first trimmed page becomes the next new page, as trimming by
        // bytes reuses it in place: output scrolling past a row limit faults
        // no fresh memory in and gives none back on the way.
        if (!spare_node && !old->nonstandard) {
            old->dropCompressed();
            spare_node = old;
        } else {
            destroyNode(pools, old, &bytes_in_use);
        }
        total_rows -= oldRows;
        removed += oldRows;
        if (total_rows <= rows) break;
    }
    if (removed) adjustViewportAfterRemoval(removed);
}

void PageList::plainCopyRow(Page& dst, Row* dstRow, const Page& src, const Row* srcRow) noexcept {
    // Code points only: default style, no link, no extra code points.
    dst.clearCells(dstRow, dst.getCells(dstRow), dst.size.cols);
    Row r;
    r.setCells(dstRow->cells());
    r.setWrap(srcRow->wrap());
    r.setWrapContinuation(srcRow->wrap_continuation());
    r.setSemanticPrompt(srcRow->semantic_prompt());
    r.setKittyVirtualPlaceholder(srcRow->kitty_virtual_placeholder());
    r.setDirty(true);
    *dstRow = r;
    const Cell* from = src.getCells(srcRow);
    Cell* to = dst.getCells(dstRow);
    const std::size_t n = std::min(dst.size.cols, src.size.cols);
    for (std::size_t x = 0; x < n; ++x) {
        Cell c = from[x];
        c.setStyleId(0);
        c.setHyperlink(false);
        if (c.content_tag() == ContentTag::codepoint_grapheme) c.setContentTag(ContentTag::codepoint);
        to[x] = c;
    }
}

// What copying `old` into a larger page costs: every cell read and written,
// and each grapheme, link and style entry made again in the new page's maps
// and sets (their probes count as they go). A page of linked clusters costs
// milliseconds, which the hold that grows it must see to end in time.
std::uint64_t PageList::growthWork(const Page& old) noexcept {
    const std::uint64_t cells = std::uint64_t(old.size.rows) * old.size.cols;
    const std::uint64_t entries =
        old.grapheme_map.count(old.memory) + old.hyperlink_map.count(old.memory) + old.styles.count();
    return cells * WorkMeter::resizedCell + entries * WorkMeter::graphemeEntry;
}

std::uint64_t PageList::growthWorkAhead(const Page& page) noexcept {
    // Entries one action may still add before the growth: a few, or a sixteenth of a large
    // map or set (a run of text under a link adds one a cell).
    const auto near = [](std::uint64_t room, std::uint64_t limit) {
        return limit != 0 && room <= std::max<std::uint64_t>(8, limit / 16);
    };
    const auto nearSet = [&](const auto& set) {
        const std::uint64_t limit = set.layout.itemCapacity;
        return near(limit - std::min<std::uint64_t>(set.count(), limit), limit);
    };
    // Links at their largest do not grow any more: a link that does not fit is refused. (A style
    // that does not fit splits the page, a copy of its rows as well.)
    const bool linksGrow = page.capacity.hyperlink_bytes != std::numeric_limits<std::uint16_t>::max();
    const std::byte* m = page.memory;
    const bool soon =
        near(page.grapheme_map.room(m), page.grapheme_map.limit()) ||
        (linksGrow && (near(page.hyperlink_map.room(m), page.hyperlink_map.limit()) || nearSet(page.hyperlink_set))) ||
        nearSet(page.styles);
    if (!soon) return 0;
    return growthWork(page) + WorkMeter::pageBlock * ceilDiv(blockSize(page.capacity), standardBlockSize);
}

namespace {

// Widens `d` of `old`'s capacity in `cap`, sized for what the page will hold; false when it is at
// its largest already.
bool widenCapacity(const Page& old, Capacity& cap, CapacityDimension d) noexcept {
    const Capacity c = old.capacity;
    // Projects the page's current use to a full page.
    auto projected = [&](std::uint64_t used, std::uint64_t oldValue, std::uint64_t max) -> std::uint64_t {
        if (used == 0 || old.size.rows == 0) return 0;
        std::uint64_t p = used * c.rows / old.size.rows;
        p += p / 4;
        return std::min({p, 32 * oldValue, max});
    };
    // Doubles the field (or starts it at `from0`), or raises it to what `used` projects to.
    auto widen = [&]<class T>(T Capacity::*field, T from0, std::uint64_t used) -> bool {
        constexpr std::uint64_t most = std::numeric_limits<T>::max();
        const T v = c.*field;
        if (v == most) return false;
        cap.*field = v == 0 ? from0 : T(std::min<std::uint64_t>(std::uint64_t(v) * 2, most));
        const std::uint64_t p = projected(used, v, most);
        Capacity alt = cap;
        alt.*field = T(p);
        if (p > cap.*field && blockSize(alt) < (std::uint64_t{1} << 32)) cap = alt;
        return true;
    };
    switch (d) {
    case CapacityDimension::styles: return widen(&Capacity::styles, std::uint16_t(16), old.styles.count());
    case CapacityDimension::grapheme_bytes:
        return widen(&Capacity::grapheme_bytes, std::uint32_t(1024), 16 * old.grapheme_alloc.usedChunks(old.memory));
    case CapacityDimension::hyperlink_bytes: {
        // Links fill a page row by row (a link per line of `ls`): size the
        // page once for what it will hold rather than doubling it again
        // and again with a full copy each time.
        const std::uint64_t links =
            std::max<std::uint64_t>(old.hyperlink_set.count(), old.hyperlink_map.count(old.memory) / 16 + 1);
        return widen(&Capacity::hyperlink_bytes, std::uint16_t(192), hyperlinkItemSize * links);
    }
    case CapacityDimension::string_bytes:
        return widen(&Capacity::string_bytes, std::uint32_t(2048),
                     stringChunkSize * old.string_alloc.usedChunks(old.memory));
    }
    return true;
}

}  // namespace

std::expected<PageNode*, Error> PageList::increaseCapacity(PageNode* node,
                                                           std::optional<CapacityDimension> dim) noexcept {
    Page& old = node->page();
    Capacity cap = old.capacity;
    if (dim) {
        if (!widenCapacity(old, cap, *dim)) return std::unexpected(Error::OutOfSpace);
        // Clusters under a link fill the grapheme and link maps together: the one not asked for
        // grows in the same copy once it is most of the way to full, not in a second copy of the
        // whole page a few cells later.
        const bool graphemesToo = *dim == CapacityDimension::hyperlink_bytes && old.grapheme_map.mostlyFull(old.memory);
        const bool linksToo = *dim == CapacityDimension::grapheme_bytes && old.hyperlink_map.mostlyFull(old.memory);
        const Capacity asked = cap;
        if (graphemesToo || linksToo)
            if (!widenCapacity(old, cap,
                               graphemesToo ? CapacityDimension::grapheme_bytes : CapacityDimension::hyperlink_bytes) ||
                blockSize(cap) >= (std::uint64_t{1} << 32))
                cap = asked;
    }
    if (blockSize(cap) >= (std::uint64_t{1} << 32)) return std::unexpected(Error::OutOfSpace);
    log::emit(log::Scope::page_list, log::Level::info, "adjusting page capacity=", cap);

    auto made = createPage(cap);
    if (!made) return std::unexpected(made.error());
    PageNode* fresh = *made;
    Page& page = fresh->header;
    page.size = old.size;
    for (std::size_t y = 0; y < old.size.rows; ++y) {
        Row* dstRow = page.getRow(y);
        const Row* srcRow = old.getRow(y);
        if (auto r = page.cloneRowFrom(old, dstRow, srcRow, 0, page.size.cols); !r) {
            log::pageListIncreaseCapacityCloneFailed(r.error());
            plainCopyRow(page, dstRow, old, srcRow);
        }
    }
    page.dirty = old.dirty;
    pageWork += growthWork(old);
    for (Pin* p : tracked_pins)
        if (p->node == node) p->node = fresh;
    linkAfter(node, fresh);
    unlink(node);
    destroyNode(pools, node, &bytes_in_use);
    bumpGeneration();
    return fresh;
}

PageNode* PageList::cloneRowGrowing(PageNode* dst, std::size_t dstY, const Page& src, const Row* srcRow) noexcept {
    // Each retry grows a dimension, so the loop ends; the bound keeps a
    // rebuild that keeps failing the same way from spinning.
    for (int attempt = 0; attempt < 64; ++attempt) {
        Page& page = dst->page();
        Row* row = page.getRow(dstY);
        auto r = page.cloneRowFrom(src, row, srcRow, 0, page.size.cols);
        if (r) return dst;
        std::optional<CapacityDimension> dim;
        switch (r.error()) {
        case PageError::StyleSetOutOfMemory: dim = CapacityDimension::styles; break;
        case PageError::HyperlinkSetOutOfMemory:
        case PageError::HyperlinkMapOutOfMemory: dim = CapacityDimension::hyperlink_bytes; break;
        case PageError::StringAllocOutOfMemory: dim = CapacityDimension::string_bytes; break;
        case PageError::GraphemeMapOutOfMemory:
        case PageError::GraphemeAllocOutOfMemory: dim = CapacityDimension::grapheme_bytes; break;
        default: break;
        }
        auto grown = increaseCapacity(dst, dim);
        if (!grown) {
            log::emit(log::Scope::page_list, log::Level::error,
                      "row clone fell back to a plain copy err=", log::ErrorValue(grown.error()));
            Page& p = dst->page();
            plainCopyRow(p, p.getRow(dstY), src, srcRow);
            return dst;
        }
        dst = *grown;
    }
    Page& p = dst->page();
    log::emit(log::Scope::page_list, log::Level::error,
              "row clone fell back to a plain copy err=", log::ErrorValue(Error::OutOfSpace));
    plainCopyRow(p, p.getRow(dstY), src, srcRow);
    return dst;
}

std::expected<void, Error> PageList::split(const Pin& p, CursorAnchor* cursor) noexcept {
    const std::optional<Pin> cursorBefore = cursor ? std::optional<Pin>(cursor->cursorPin()) : std::nullopt;
    PageNode* n = p.node;
    Page& page = n->page();
    const std::size_t y = p.y;
    PageNode* chosen = n;
    std::size_t r = y;
    // The smaller half of the rows around the cut takes the fresh page. At the last row the top
    // half holds all the bottom one does and more: it is cut there without weighing the two
    // (which looks at every cell).
    if (y + 1 < page.size.rows &&
        blockSize(page.exactRowCapacity(0, y + 1)) < blockSize(page.exactRowCapacity(y, page.size.rows)))
        r = y + 1;
    Page& src = chosen->page();
    // Nothing to split: a page of one row, or a cut at the very top.
    if (src.size.rows < 2 || r == 0) return std::unexpected(Error::OutOfSpace);

    // The last row of the last page cut off (output that fills a page's links before its rows)
    // begins the next page as growth would have: sized for what the page above holds.
    const bool tail = chosen == last && r + 1 == src.size.rows;
    PageNode* fresh = nullptr;
    for (const Capacity& cap : {tail ? nextPageCapacity(src) : src.capacity, src.capacity}) {
        auto made = createPage(cap);
        if (!made) return std::unexpected(made.error());
        fresh = *made;
        Page& dst = fresh->header;
        dst.size.rows = std::uint16_t(src.size.rows - r);
        std::optional<PageError> failed;
        for (std::size_t i = r; i < src.size.rows && !failed; ++i)
            if (auto c = dst.cloneRowFrom(src, dst.getRow(i - r), src.getRow(i), 0, dst.size.cols); !c)
                failed = c.error();
        if (!failed) break;
        destroyNode(pools, fresh, &bytes_in_use);
        fresh = nullptr;
        if (cap == src.capacity) {
            log::pageListSplitCloneFailed(*failed);
            return std::unexpected(Error::OutOfSpace);
        }
    }
    chosen->serial = next_serial++;
    bumpGeneration();
    for (Pin* pin : tracked_pins)
        if (pin->node == chosen && pin->y >= r) {
            pin->node = fresh;
            pin->y = std::uint16_t(pin->y - r);
        }
    for (std::size_t i = r; i < src.size.rows; ++i) {
        Row* row = src.getRow(i);
        src.clearCells(row, src.getCells(row), src.size.cols);
        Row blank;
        blank.setCells(row->cells());
        *row = blank;
    }
    src.size.rows = std::uint16_t(r);
    linkAfter(chosen, fresh);

    if (cursor && cursorBefore && !cursor->cursorPin().eql(*cursorBefore)) cursor->cursorChangedPage(*cursorBefore);
    return {};
}

}  // namespace quorrel
