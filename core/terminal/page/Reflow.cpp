// Re-wrapping a page list at a new width: every logical line is poured, cell
// by cell, into fresh pages of the new width, with its styles, grapheme
// clusters and hyperlinks, while tracked pins follow their cells.

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "os/Log.h"
#include "os/LogSites.h"
#include "terminal/WorkMeter.h"
#include "terminal/page/PageList.h"

namespace quorrel {

namespace {

// Bits that make a cell count as content when trimming a line: the
// background-colour tags, the code point and the width.
constexpr std::uint64_t contentBits =
    (std::uint64_t{1} << 1) | (std::uint64_t{0x1FFFFF} << 2) | (std::uint64_t{3} << 42);

bool blankForTrim(Cell c) noexcept { return (c.word & contentBits) == 0; }

// A row's length up to its last cell that `blank` does not pass, 32 cells at a time from the
// end, each 32 without an early exit (which the compiler vectorises): 32 cells with no bit of
// `mask` set are blank. A blank row of a screen just cleared, and the blank tail of a short line,
// cost a pass at that speed.
template <class Blank>
std::uint32_t lengthBefore(const Cell* cells, std::uint32_t n, std::uint64_t mask, Blank blank) noexcept {
    constexpr std::uint32_t step = 32;
    std::uint32_t end = n;
    while (end >= step) {
        const Cell* run = cells + (end - step);
        std::uint64_t any = 0;
        for (std::uint32_t i = 0; i < step; ++i) any |= run[i].word & mask;
        if (any != 0) break;
        end -= step;
    }
    for (; end > 0; --end)
        if (!blank(cells[end - 1])) return end;
    return 0;
}

// A row's length up to its last written cell.
std::uint32_t writtenLength(const Cell* cells, std::uint32_t n) noexcept {
    return lengthBefore(cells, n, contentBits, [](Cell c) { return blankForTrim(c); });
}

// What a row of a reflow costs: its cells read up to the last written one
// (the blank tail at a pass's speed), the written ones copied and each
// cluster or link entry made again in the new page. A blank row costs little.
std::uint64_t reflowedRowWork(std::uint16_t cols, std::uint32_t len, std::uint32_t entries) noexcept {
    const std::uint32_t written = std::min<std::uint32_t>(len, cols);
    return WorkMeter::row + (cols - written) * WorkMeter::scannedCell +
           std::uint64_t(written) * 2 * WorkMeter::resizedCell + std::uint64_t(entries) * WorkMeter::graphemeEntry;
}

// A row's length up to its last cell that is not all zero.
std::uint32_t usedLength(const Cell* cells, std::uint32_t n) noexcept {
    return lengthBefore(cells, n, ~std::uint64_t{0}, [](Cell c) { return c.word == 0; });
}

// Whether any of `cells[0, n)` is a wide character's head: wide is 3 in bits 42 and 43.
bool holdsWideHead(const Cell* cells, std::uint32_t n) noexcept {
    std::uint64_t heads = 0;
    for (std::uint32_t x = 0; x < n; ++x) heads |= cells[x].word & (cells[x].word >> 1);
    return (heads & (std::uint64_t{1} << 42)) != 0;
}

// Whether a reflow to `nc` columns would copy a row as it is: a line of its
// own whose written cells fit, no wide character's head among them (a reflow
// drops those), and only blank cells past them, up to `upTo` (the new width
// where it is wider). A blank row is one pass. Charges the cells looked at.
bool rowKeepsLayout(const Row* row, const Cell* cells, std::uint16_t nc, std::uint16_t upTo, WorkMeter* work) noexcept {
    if (row->wrap() || row->wrap_continuation()) return false;
    const std::uint32_t used = usedLength(cells, upTo);
    if (work) work->charge(WorkMeter::row + std::uint64_t(upTo) * WorkMeter::scannedCell);
    if (used == 0) return true;
    // The last cell used must be a written one: a reflow leaves nothing past those.
    if (used > nc || blankForTrim(cells[used - 1])) return false;
    return !holdsWideHead(cells, used);
}

// The longest used length of a page's rows [from, to) over its whole capacity, or
// `layoutBroken` where a row wraps, ends in a cell a reflow drops, or holds a wide character's
// head. Charges the cells looked at.
std::uint16_t pageLayoutLength(const Page& page, std::uint16_t from, std::uint16_t to, WorkMeter* work) noexcept {
    const std::uint16_t width = page.capacity.cols;
    std::uint32_t longest = 0;
    std::uint16_t y = from;
    for (; y < to && longest != PageNode::layoutBroken; ++y) {
        const Row* row = page.getRow(y);
        if (row->wrap() || row->wrap_continuation()) {
            longest = PageNode::layoutBroken;
            break;
        }
        const Cell* cells = page.getCells(row);
        const std::uint32_t used = usedLength(cells, width);
        if (used == 0) continue;
        if (blankForTrim(cells[used - 1]) || holdsWideHead(cells, used)) longest = PageNode::layoutBroken;
        else longest = std::max(longest, used);
    }
    if (work) work->charge(std::uint64_t(y - from) * (WorkMeter::row + std::uint64_t(width) * WorkMeter::scannedCell));
    return std::uint16_t(longest);
}

// Whether a row of the active area that is erased right after lands as a
// reflow would put it: a line of its own, with nothing but zeros past the new
// width where it is narrower (its cells are not kept; a pinned row is looked
// at whole). Charges the cells looked at.
bool rowFitsErased(const Row* row, const Cell* cells, std::uint16_t oc, std::uint16_t nc, WorkMeter* work) noexcept {
    if (row->wrap() || row->wrap_continuation()) return false;
    if (work) work->charge(WorkMeter::row + (oc > nc ? oc - nc : 0u) * WorkMeter::scannedCell);
    return oc <= nc || cellsAre(cells + nc, oc - nc, Cell{});
}

bool isBgColor(Cell c) noexcept {
    return c.content_tag() == ContentTag::bg_color_palette || c.content_tag() == ContentTag::bg_color_rgb;
}

// Bounds the capacity-growth loops below; every round doubles a dimension,
// so a real page reaches its limit long before.
constexpr int maxGrowth = 40;

}  // namespace

// The write position in the new pages of a reflow.
struct ReflowCursor {
    enum class Attach : std::uint8_t { done, retry };
    // Outcome of one capacity increase of the write page.
    enum class Grown : std::uint8_t { yes, noSpace };

    PageList& list;
    PageNode* node = nullptr;
    Page* page = nullptr;
    Row* row = nullptr;
    Cell* cell = nullptr;
    std::uint64_t pendingBreaks = 0;
    std::uint64_t totalRows = 0;
    // The last style copied.
    const PageNode* styleSrc = nullptr;
    std::uint16_t styleSrcId = 0;
    std::uint16_t styleDstId = 0;
    // The capacity of new pages made while copying rows of `capSrc`.
    const PageNode* capSrc = nullptr;
    Capacity cap;
    bool capValid = false;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool pendingWrap = false;

    // Old pages already copied, kept mapped for the next new pages: a block
    // used again costs a memset where one given back faults in anew. A page
    // is kept only while fewer new pages were made than old ones copied, so
    // the reflow never holds more than the larger of the old and the new
    // list; what is left goes back at the end.
    PageNode* kept = nullptr;

    explicit ReflowCursor(PageList& l) noexcept : list(l) {}

    // Takes a copied old page: the spare first, then the kept ones.
    void giveBack(PageNode* n) noexcept {
        const bool reusable = !n->nonstandard && !n->compressed;
        if (reusable && !list.spare_node) {
            n->prev = n->next = nullptr;
            list.spare_node = n;
        } else if (reusable) {
            n->prev = nullptr;
            n->next = kept;
            kept = n;
        } else {
            destroyNode(list.pools, n, &list.bytes_in_use);
        }
    }
    // Hands a kept page to the next standard page made.
    std::expected<PageNode*, Error> createPage(const Capacity& c) noexcept {
        if (!list.spare_node && kept && blockSize(c) <= standardBlockSize) {
            PageNode* n = kept;
            kept = n->next;
            n->next = nullptr;
            list.spare_node = n;
        }
        return list.createPage(c);
    }
    // The kept pages no new page took: their blocks stay mapped in the pool
    // for the next reflow (switching back needs them again).
    void releaseKept() noexcept {
        while (kept) {
            PageNode* n = kept;
            kept = n->next;
            destroyNode(list.pools, n, &list.bytes_in_use, true);
        }
    }

    void reread() noexcept {
        page = &node->page();
        row = page->getRow(y);
        cell = page->getCells(row) + x;
    }
    void clearCaches() noexcept {
        styleSrc = nullptr;
        capValid = false;
    }
    void moveTo(PageNode* n, std::uint16_t nx, std::uint16_t ny) noexcept {
        node = n;
        x = nx;
        y = ny;
        pendingWrap = false;
        clearCaches();
        reread();
    }

    std::expected<void, Error> newPage(const Capacity& c) noexcept {
        auto made = createPage(c);
        if (!made) return std::unexpected(made.error());
        PageNode* fresh = *made;
        fresh->header.size.rows = 1;
        list.linkAfter(node, fresh);
        moveTo(fresh, 0, 0);
        return {};
    }

    // The start of the next destination row.
    std::expected<void, Error> nextRow(const Capacity& c) noexcept {
        if (y + 1u < page->capacity.rows) {
            ++page->size.rows;
            ++y;
            x = 0;
            pendingWrap = false;
            reread();
            return {};
        }
        return newPage(c);
    }

    void advance() noexcept {
        if (x + 1u < page->size.cols) {
            ++x;
            ++cell;
        } else {
            pendingWrap = true;
        }
    }

    std::expected<Grown, Error> grow(std::optional<CapacityDimension> dim) noexcept {
        auto g = list.increaseCapacity(node, dim);
        if (!g) {
            if (g.error() == Error::OutOfSpace) return Grown::noSpace;
            return std::unexpected(Error::OutOfMemory);
        }
        moveTo(*g, x, y);
        return Grown::yes;
    }

    bool hyperlinkStringsFit(const Hyperlink& h) noexcept {
        auto& strings = page->string_alloc;
        const auto uri = strings.alloc(page->memory, h.uri.len);
        if (!uri) return false;
        bool fits = true;
        if (h.kind == HyperlinkKind::explicit_) {
            const auto id = strings.alloc(page->memory, h.id.explicit_.len);
            if (id) strings.free(page->memory, *id, h.id.explicit_.len);
            else fits = false;
        }
        strings.free(page->memory, *uri, h.uri.len);
        return fits;
    }

    // The write row moves to a new page, whose row 0 it becomes; the cell at
    // the write column is left blank for the caller to write again.
    std::expected<void, Error> moveLastRowToNewPage(const Capacity& rowCap) noexcept {
        PageNode* oldNode = node;
        Page& old = *page;
        const std::uint16_t oy = y, ox = x;
        Row* oldRow = old.getRow(oy);
        old.clearCells(oldRow, old.getCells(oldRow) + ox, 1);

        auto made = createPage(rowCap);
        if (!made) return std::unexpected(made.error());
        PageNode* fresh = *made;
        fresh->header.size.rows = 1;
        list.linkAfter(oldNode, fresh);
        Page& np = fresh->header;
        if (auto r = np.cloneRowFrom(old, np.getRow(0), oldRow, 0, np.size.cols); !r) {
            log::pageListMoveLastRowCloneFailed(r.error());
            // The chosen capacity was too small for this row: grow the new
            // page until it fits, or keep the row's code points alone.
            fresh = list.cloneRowGrowing(fresh, 0, old, oldRow);
        }
        for (Pin* p : list.tracked_pins)
            if (p->node == oldNode && p->y == oy) {
                p->node = fresh;
                p->y = 0;
            }
        old.clearCells(oldRow, old.getCells(oldRow), old.size.cols);
        Row blank;
        blank.setCells(oldRow->cells());
        blank.setDirty(true);
        *oldRow = blank;
        --old.size.rows;
        moveTo(fresh, ox, 0);
        return {};
    }

    // A capacity increase found no more room.
    std::expected<Attach, Error> noSpace(const Capacity& rowCap) noexcept {
        if (y != 0) {
            if (auto r = moveLastRowToNewPage(rowCap); !r) return std::unexpected(r.error());
            return Attach::retry;
        }
        log::emit(log::Scope::page_list, log::Level::warning,
                  "reflowRow OutOfSpace on first row, discarding cell managed memory");
        return Attach::done;
    }

    // Attaches the grapheme (`withGrapheme`), hyperlink and style of `s` (a cell of `src`) to
    // the cell just written at the write position.
    std::expected<Attach, Error> attach(const PageNode* srcNode, const Page& src, const Cell* s, const Capacity& rowCap,
                                        bool withGrapheme = true) noexcept {
#define QUORREL_REFLOW_GROW(dim)                           \
    do {                                                   \
        auto g_ = grow(dim);                               \
        if (!g_) return std::unexpected(g_.error());       \
        if (*g_ == Grown::noSpace) return noSpace(rowCap); \
    } while (0)

        // Grapheme.
        if (withGrapheme && s->content_tag() == ContentTag::codepoint_grapheme) {
            if (auto cps = src.lookupGrapheme(s); cps && !cps->empty()) {
                const auto extra = cps->first(std::min<std::size_t>(cps->size(), 64));
                if (page->grapheme_map.full(page->memory)) QUORREL_REFLOW_GROW(CapacityDimension::grapheme_bytes);
                for (int i = 0;; ++i) {
                    const std::uint64_t bytes = alignUp(4 * extra.size(), graphemeChunkSize);
                    if (auto trial = page->grapheme_alloc.alloc(page->memory, bytes)) {
                        page->grapheme_alloc.free(page->memory, *trial, bytes);
                        break;
                    }
                    if (i == maxGrowth) break;
                    QUORREL_REFLOW_GROW(CapacityDimension::grapheme_bytes);
                }
                if (auto r = page->setGraphemes(row, cell, extra); !r) {
                    log::pageListSetGraphemesFailed(r.error());
                    cell->setCodepoint(0xFFFD);
                    cell->setContentTag(ContentTag::codepoint);
                }
            }
        }

        // Hyperlink.
        if (s->hyperlink()) {
            if (auto srcId = src.lookupHyperlink(s)) {
                const Hyperlink& entry = src.hyperlink_set.get(src.memory, *srcId);
                const std::uint32_t mapCap = page->hyperlink_map.capacity;
                if (mapCap == 0 || page->hyperlink_map.count(page->memory) >= mapCap * 80 / 100)
                    QUORREL_REFLOW_GROW(CapacityDimension::hyperlink_bytes);
                std::optional<std::uint16_t> id;
                for (int round = 0; round < 2 && !id; ++round) {
                    for (int i = 0; i < maxGrowth && !hyperlinkStringsFit(entry); ++i)
                        QUORREL_REFLOW_GROW(CapacityDimension::string_bytes);
                    auto dup = Hyperlink::dupe(entry, src, *page);
                    if (!dup) {
                        log::pageListLinkDupeFailed(dup.error());
                        break;
                    }
                    auto added = page->hyperlink_set.addWithId(page->memory, page->linkContext(), *dup, *srcId);
                    if (added) {
                        id = *added;
                        break;
                    }
                    Hyperlink::free(*dup, *page);
                    if (round == 1) {
                        log::pageListAddWithIdContextFailed(added.error());
                        break;
                    }
                    QUORREL_REFLOW_GROW(added.error() == PageError::OutOfMemory
                                            ? std::optional(CapacityDimension::hyperlink_bytes)
                                            : std::nullopt);
                }
                if (id) {
                    if (auto r = page->setHyperlink(row, cell, *id); !r) {
                        log::pageListSetHyperlinkFailed(r.error());
                        page->hyperlink_set.release(page->memory, *id);
                        cell->setHyperlink(false);
                    }
                }
            }
        }

        // Style.
        if (const std::uint16_t sid = s->style_id(); sid != 0) {
            std::uint16_t id = 0;
            if (styleSrc == srcNode && styleSrcId == sid) {
                page->styles.use(page->memory, styleDstId);
                id = styleDstId;
            } else {
                const Style style = src.styles.get(src.memory, sid);
                auto added = page->styles.addWithId(page->memory, {}, style, sid);
                if (!added) {
                    QUORREL_REFLOW_GROW(added.error() == PageError::OutOfMemory
                                            ? std::optional(CapacityDimension::styles)
                                            : std::nullopt);
                    added = page->styles.addWithId(page->memory, {}, style, sid);
                    if (!added) log::pageListAddWithIdFailed(added.error());
                }
                if (added) {
                    id = *added;
                    styleSrc = srcNode;
                    styleSrcId = sid;
                    styleDstId = id;
                }
            }
            if (id != 0) {
                cell->setStyleId(id);
                row->setStyled(true);
            }
        }
#undef QUORREL_REFLOW_GROW
        return Attach::done;
    }

    // Copies a run of `k` cells sharing tag, style and link state; false when
    // its style cannot be added without growing (the caller copies alone).
    bool copyRun(const PageNode* srcNode, const Page& src, const Cell* s, std::uint16_t k) noexcept {
        const std::uint16_t sid = s->style_id();
        std::uint16_t id = 0;
        if (sid != 0) {
            if (styleSrc == srcNode && styleSrcId == sid) {
                id = styleDstId;
                for (std::uint16_t i = 0; i < k; ++i) page->styles.use(page->memory, id);
            } else {
                auto added = page->styles.addWithId(page->memory, {}, src.styles.get(src.memory, sid), sid);
                if (!added) return false;
                id = *added;
                for (std::uint16_t i = 1; i < k; ++i) page->styles.use(page->memory, id);
                styleSrc = srcNode;
                styleSrcId = sid;
                styleDstId = id;
            }
        }
        std::memcpy(static_cast<void*>(cell), s, std::size_t(k) * sizeof(Cell));
        if (id != sid)
            for (std::uint16_t i = 0; i < k; ++i) cell[i].setStyleId(id);
        if (id != 0) row->setStyled(true);
        if (x + k >= page->size.cols) {
            x = std::uint16_t(page->size.cols - 1);
            cell = page->getCells(row) + x;
            pendingWrap = true;
        } else {
            x = std::uint16_t(x + k);
            cell += k;
        }
        return true;
    }
};

namespace {

Capacity capacityFor(const Capacity& from, std::uint16_t cols, std::uint16_t fallbackRows) noexcept {
    if (auto c = from.adjust(cols)) return *c;
    Capacity c = from;
    c.cols = cols;
    c.rows = fallbackRows;
    return c;
}

// Rows with `wrap_continuation` from the pin's row up to the first active
// row, both included, or up to the row of `stop` where that comes first; 0 for
// a pin above the active area.
std::uint64_t wrapsToActiveTop(const PageList& list, const Pin& p, const Pin* stop = nullptr) noexcept {
    if (!list.pinIsActive(p)) return 0;
    const Pin top = list.activeTop();
    std::uint64_t n = 0;
    Pin at = p;
    for (;;) {
        if (at.rowPtr()->wrap_continuation()) ++n;
        if (at.node == top.node && at.y == top.y) break;
        if (stop && at.node == stop->node && at.y == stop->y) break;
        auto up = at.up(1);
        if (!up) break;
        at = *up;
    }
    return n;
}

// The length of a text run starting at `s` (at most `n` cells), or 0 when
// `s` does not start one.
std::uint16_t runLength(const Cell* s, std::uint32_t n) noexcept {
    const Cell first = *s;
    if (first.hyperlink()) return 0;
    const bool text = first.content_tag() == ContentTag::codepoint &&
                      (first.wide() == Wide::wide || (first.wide() == Wide::narrow && !first.isPlaceholder()));
    const bool bg = isBgColor(first) && first.style_id() == 0;
    if (!text && !bg) return 0;
    auto same = [&](Cell c) {
        return c.content_tag() == first.content_tag() && c.style_id() == first.style_id() && !c.hyperlink();
    };
    std::uint32_t k = 0;
    while (k < n) {
        const Cell c = s[k];
        if (!same(c)) break;
        if (bg) {
            ++k;
            continue;
        }
        if (c.wide() == Wide::narrow) {
            if (c.isPlaceholder()) break;
            ++k;
        } else if (c.wide() == Wide::wide && k + 1 < n && s[k + 1].wide() == Wide::spacer_tail && same(s[k + 1])) {
            k += 2;
        } else {
            break;
        }
    }
    return std::uint16_t(k);
}

}  // namespace

// One reflow from its first row to its last. In place, the new pages take
// the list's place at once and the old ones go back as they are copied. Beside
// the list, the list stays as it was, the one every reader sees, while rows
// are copied over several calls: the new pages, and copies of the tracked
// pins that the copy moves, are swapped into the list only while rows are
// copied, and take its place at the end.
struct ReflowJob {
    PageList& list;
    ReflowCursor c;
    RowIterator it{PageIterator{}};
    std::uint16_t cols = 0;
    bool beside = false;
    std::optional<PageList::ResizeCursor> cursor;
    bool cursorAnchored = true;
    Pin* activeTopPin = nullptr;
    // Where the first row of the screen was, with the cursor anchored: the rows above the
    // cursor that count as the screen's own wraps end there.
    Pin* screenTopPin = nullptr;
    Pin* cursorPin = nullptr;
    // The cursor pin the copy moves: the list's own, or its copy beside.
    Pin* copiedCursorPin = nullptr;
    bool tempCursor = false;
    std::uint64_t wrapsBefore = 0, rowsBelowBefore = 0;
    PageNode* curSrc = nullptr;
    // The pins the copy moves, by the page and row they were on, in the set's order within a
    // row (a pin's place past the text can depend on the cursor's before it): gathered once,
    // so a row looks at its own pins only and a table of thousands costs its size, not that
    // times the rows. A pin leaves its row only when the row is copied.
    struct PinAt {
        const PageNode* node;
        std::uint16_t y;
        Pin* pin;
    };
    std::vector<PinAt> pinsAt;
    // The current source page's share of them.
    std::size_t pageFrom = 0, pageTo = 0;
    // The current row's pins by column, for the cells that move them.
    std::vector<std::pair<std::uint16_t, Pin*>> rowPins;
    std::expected<void, Error> status;
    bool copied = false;
    // Beside the list, the pins' copies are put in the set the copy moves, and gathered by row,
    // a share a hold before the first row (a full table of placements makes either a good part
    // of one): how many are in, and whether they are gathered.
    std::size_t pinsIndexed = 0;
    bool pinsGathered = false;

    // Beside: the new pages and their bookkeeping, swapped with the list's.
    PageNode* first = nullptr;
    PageNode* last = nullptr;
    std::uint64_t bytes = 0;
    PageNode* spare = nullptr;
    std::uint16_t swappedCols = 0;
    TrackedPins copyPins;
    // The list's tracked pins, their values when the job last let go, and
    // their copies.
    std::vector<Pin*> live;
    std::vector<Pin> seen;
    std::uint64_t pinChanges = 0;  // the list's tracked pins' count of changes when last seen
    std::vector<Pin> copies;
    // What an outside change to the list changes. Not its generation: a
    // key press moves the viewport to where it already is, and that counts.
    struct Shape {
        PageNode* first;
        PageNode* last;
        std::uint64_t totalRows;
        std::uint16_t cols, rows;
        Viewport viewport;
        friend bool operator==(const Shape&, const Shape&) = default;
    } shape{};

    explicit ReflowJob(PageList& l) noexcept : list(l), c(l), copyPins(l.pools.general) {}

    void swap() noexcept {
        std::swap(list.first, first);
        std::swap(list.last, last);
        std::swap(list.bytes_in_use, bytes);
        std::swap(list.spare_node, spare);
        std::swap(list.cols, swappedCols);
        std::swap(list.tracked_pins, copyPins);
    }
    Shape shapeNow() const noexcept {
        return {list.first, list.last, list.total_rows, list.cols, list.rows, list.viewport};
    }
    void remember() noexcept {
        shape = shapeNow();
        pinChanges = list.tracked_pins.changes();
        for (std::size_t i = 0; i < live.size(); ++i) seen[i] = *live[i];
    }
    // The same pins tracked and each where it was. Where none was added or removed since, the
    // set is not looked in for each (a full table of placements makes that most of a hold).
    bool unchanged() const noexcept {
        if (shapeNow() != shape || list.tracked_pins.size() != live.size()) return false;
        const bool samePins = list.tracked_pins.changes() == pinChanges;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (!samePins && !list.tracked_pins.contains(live[i])) return false;
            const Pin& now = *live[i];
            if (!now.eql(seen[i]) || now.stale != seen[i].stale) return false;
        }
        return true;
    }
    bool fits(std::uint16_t nc, const PageList::Resize& opts) const noexcept {
        auto same = [](const std::optional<PageList::ResizeCursor>& a, const std::optional<PageList::ResizeCursor>& b) {
            return a.has_value() == b.has_value() && (!a || (a->pin == b->pin && a->x == b->x && a->y == b->y));
        };
        return beside && copied && status && nc == cols && opts.cursor_anchored == cursorAnchored &&
               same(cursor, opts.cursor) && unchanged();
    }
};

void ReflowJobDelete::operator()(ReflowJob* job) const noexcept { delete job; }

namespace {

auto pinAtOrder = [](const ReflowJob::PinAt& a, const ReflowJob::PinAt& b) noexcept {
    if (a.node != b.node) return std::less<const PageNode*>{}(a.node, b.node);
    return a.y < b.y;
};

std::expected<void, Error> gatherPins(ReflowJob& j) noexcept {
    const TrackedPins& pins = j.list.tracked_pins;
    const std::size_t n = j.beside ? j.copies.size() : pins.size();
    try {
        j.pinsAt.clear();
        j.pinsAt.reserve(n);
        j.rowPins.reserve(n);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    // Beside the list, the copies in the set's order.
    if (j.beside)
        for (Pin& p : j.copies) j.pinsAt.push_back({p.node, p.y, &p});
    else
        for (Pin* p : pins) j.pinsAt.push_back({p->node, p->y, p});
    // Stable: within a row the set's order stays.
    std::stable_sort(j.pinsAt.begin(), j.pinsAt.end(), pinAtOrder);
    return {};
}

// What a job needs before its first row: the pins that say where the active
// area and the cursor were, and the first new page.
std::expected<void, Error> prepare(ReflowJob& j, std::uint16_t nc, const PageList::Resize& opts) noexcept {
    PageList& l = j.list;
    j.cols = nc;
    j.cursor = opts.cursor;
    j.cursorAnchored = opts.cursor_anchored;
    if (!opts.cursor_anchored) {
        auto t = l.trackPin(l.activeTop());
        if (!t) return std::unexpected(t.error());
        j.activeTopPin = *t;
    }
    if (opts.cursor) {
        if (opts.cursor->pin) {
            j.cursorPin = opts.cursor->pin;
        } else if (auto p = l.pin(Point::active(opts.cursor->x, opts.cursor->y))) {
            auto t = l.trackPin(*p);
            if (!t) return std::unexpected(t.error());
            j.cursorPin = *t;
            j.tempCursor = true;
        }
        if (j.cursorPin) {
            j.wrapsBefore = wrapsToActiveTop(l, *j.cursorPin);
            j.rowsBelowBefore = l.rows > opts.cursor->y + 1u ? l.rows - (opts.cursor->y + 1u) : 0;
            if (opts.cursor_anchored) {
                auto t = l.trackPin(l.activeTop());
                if (!t) return std::unexpected(t.error());
                j.screenTopPin = *t;
            }
        }
    }
    j.copiedCursorPin = j.cursorPin;

    Capacity firstCap;
    {
        Page& fp = l.first->page();
        firstCap = capacityFor(fp.capacity, nc, std::min(fp.size.rows, fp.capacity.rows));
    }
    j.it = l.allRowsIterator(Direction::down);
    if (j.beside) {
        try {
            j.live.assign(l.tracked_pins.begin(), l.tracked_pins.end());
            j.seen.resize(j.live.size());
            j.copies.resize(j.live.size());
        } catch (const std::bad_alloc&) {
            return std::unexpected(Error::OutOfMemory);
        }
        // The copies go in the set the copy moves later, a share a hold (`indexPins`).
        for (std::size_t i = 0; i < j.live.size(); ++i) {
            j.copies[i] = *j.live[i];
            if (j.live[i] == j.cursorPin) j.copiedCursorPin = &j.copies[i];
        }
        j.swappedCols = nc;
        j.swap();
    } else if (auto g = gatherPins(j); !g) {
        return g;
    }
    auto made = j.c.createPage(firstCap);
    if (!made) {
        if (j.beside) j.swap();
        return std::unexpected(made.error());
    }
    PageNode* fresh = *made;
    fresh->header.size.rows = 1;
    fresh->prev = fresh->next = nullptr;
    if (!j.beside) l.cols = nc;
    l.first = l.last = fresh;
    j.c.moveTo(fresh, 0, 0);
    j.c.totalRows = 1;
    if (j.beside) {
        j.swap();
        j.remember();
    }
    return {};
}

// Pins put in the copy's set between two looks at the meter.
constexpr std::size_t pinsPerLook = 1024;

// Beside the list: the pins' copies put in the set the copy moves, then gathered by row, a
// share a hold; true once both are done. Each pin is charged as the set's other passes are.
std::expected<bool, Error> indexPins(ReflowJob& j, WorkMeter& work) noexcept {
    const std::size_t indexedBefore = j.pinsIndexed;
    while (j.pinsIndexed < j.copies.size()) {
        const std::size_t from = j.pinsIndexed;
        const std::size_t upTo = std::min(j.copies.size(), from + pinsPerLook);
        for (; j.pinsIndexed < upTo; ++j.pinsIndexed)
            if (!j.copyPins.insert(&j.copies[j.pinsIndexed])) return std::unexpected(Error::OutOfMemory);
        work.charge((upTo - from) * WorkMeter::trackedPin);
        if (work.pauseDue()) return false;
    }
    if (!j.pinsGathered) {
        // The pins sorted by row in one go: a hold that has not their share left (in units or,
        // the clock read now, in time) leaves them to the next.
        const std::uint64_t sortWork = j.copies.size() * WorkMeter::trackedPin;
        work.readClockNext();
        const bool manyPins = j.copies.size() > pinsPerLook;
        if (manyPins && j.pinsIndexed > indexedBefore && (work.used + sortWork > work.pauseAt || work.pauseDue()))
            return false;
        if (auto g = gatherPins(j); !g) return std::unexpected(g.error());
        j.pinsGathered = true;
        work.charge(j.copies.size() * WorkMeter::trackedPin);
        if (work.pauseDue()) return false;
    }
    return true;
}

// Blank lines made between two looks at a pausing meter.
constexpr std::uint32_t breaksPerLook = 256;
// Pins on a row past which the pause reads the clock after the row.
constexpr std::size_t manyRowPins = 64;

// Copies rows until every one is copied or, with `pause`, until the meter's
// pause is due; each row is charged what it cost. The list's fields are the
// new pages' meanwhile.
void copyRows(ReflowJob& j, WorkMeter* work, bool pause) noexcept {
    PageList& l = j.list;
    ReflowCursor& c = j.c;
    const std::uint16_t nc = j.cols;
    Pin* const cursorPin = j.copiedCursorPin;
    if (c.node) c.reread();
    for (RowIterator at = j.it; auto rp = j.it.next(); at = j.it) {
        PageNode* srcNode = rp->node;
        const Page& src = srcNode->page();
        if (srcNode != j.curSrc) {
            j.curSrc = srcNode;
            const auto [lo, hi] =
                std::equal_range(j.pinsAt.begin(), j.pinsAt.end(), ReflowJob::PinAt{srcNode, 0, nullptr},
                                 [](const ReflowJob::PinAt& a, const ReflowJob::PinAt& b) noexcept {
                                     return std::less<const PageNode*>{}(a.node, b.node);
                                 });
            j.pageFrom = std::size_t(lo - j.pinsAt.begin());
            j.pageTo = std::size_t(hi - j.pinsAt.begin());
        }
        const Row* srow = src.getRow(rp->y);
        const Cell* scells = src.getCells(srow);
        const std::uint16_t scols = src.size.cols;
        const bool lastOfPage = rp->y + 1u == src.size.rows;

        // Copy length.
        std::uint32_t len = 0;
        if (srow->wrap()) {
            len = scols;
        } else {
            len = writtenLength(scells, scols);
            if (len == 0 && srow->semantic_prompt() != SemanticPrompt::none) len = 1;
        }

        bool pinned = false;
        j.rowPins.clear();
        if (j.pageFrom != j.pageTo) {
            const auto pageBegin = j.pinsAt.begin() + std::ptrdiff_t(j.pageFrom);
            const auto pageEnd = j.pinsAt.begin() + std::ptrdiff_t(j.pageTo);
            const auto [rowBegin, rowEnd] =
                std::equal_range(pageBegin, pageEnd, ReflowJob::PinAt{srcNode, rp->y, nullptr}, pinAtOrder);
            for (auto e = rowBegin; e != rowEnd; ++e) {
                Pin* p = e->pin;
                if (p->node != srcNode || p->y != rp->y) continue;
                pinned = true;
                if (p == cursorPin) {
                    len = std::max<std::uint32_t>(len, p->x + 1u);
                    continue;
                }
                if (p->x >= len) {
                    // Past the text: kept within the row it lands in, which a new line starts afresh.
                    const std::uint16_t from = srow->wrap_continuation() ? c.x : 0;
                    p->x = std::min<std::uint16_t>(p->x, std::uint16_t(c.page->size.cols - from - 1));
                    len = std::max<std::uint32_t>(len, p->x + 1u);
                }
            }
            for (auto e = rowBegin; e != rowEnd; ++e)
                if (e->pin->node == srcNode && e->pin->y == rp->y) j.rowPins.emplace_back(e->pin->x, e->pin);
            std::sort(j.rowPins.begin(), j.rowPins.end(),
                      [](const auto& a, const auto& b) noexcept { return a.first < b.first; });
        }
        // Moves the row's pins still on their cell `x` to the cell the copy is at. Columns
        // are visited in order, so the pins of the columns passed are skipped for good.
        std::size_t rowPinAt = 0;
        auto movePins = [&](std::uint32_t x) noexcept {
            while (rowPinAt < j.rowPins.size() && j.rowPins[rowPinAt].first < x) ++rowPinAt;
            for (std::size_t k = rowPinAt; k < j.rowPins.size() && j.rowPins[k].first == x; ++k) {
                Pin* p = j.rowPins[k].second;
                if (p->node == srcNode && p->y == rp->y) *p = Pin{c.node, c.y, c.x, p->stale};
            }
        };

        std::expected<void, Error>& failure = j.status;
        std::uint32_t entries = 0;
        if (len == 0) {
            if (!srow->wrap_continuation()) ++c.pendingBreaks;
        } else {
            if (!c.capValid || c.capSrc != srcNode) {
                c.cap = capacityFor(src.capacity, nc, std::min<std::uint16_t>(src.size.rows, 215));
                c.capSrc = srcNode;
                c.capValid = true;
            }
            const Capacity rowCap = c.cap;

            // The blank lines before this one (a scroll of thousands leaves that many) are made
            // a share at a time where the work pauses: the row is read again after the pause.
            // A page they filled costs far more than its rows: the pause is looked at after each.
            for (std::uint32_t made = 0; c.pendingBreaks > 0; --c.pendingBreaks, ++c.totalRows) {
                if (pause && work && (++made == breaksPerLook || pageWork != 0)) {
                    work->charge(made * WorkMeter::row);
                    made = 0;
                    if (work->pauseDue()) {
                        j.it = at;
                        return;
                    }
                }
                if (auto r = c.nextRow(rowCap); !r) {
                    failure = r;
                    break;
                }
            }
            if (failure) c.row->setSemanticPrompt(srow->semantic_prompt());

            for (std::uint32_t sx = 0; failure && sx < len;) {
                if (c.pendingWrap) {
                    c.row->setWrap(true);
                    if (auto r = c.nextRow(rowCap); !r) {
                        failure = r;
                        break;
                    }
                    ++c.totalRows;
                    c.row->setSemanticPrompt(srow->semantic_prompt());
                    c.row->setWrapContinuation(true);
                }
                const Cell s = scells[sx];
                const std::uint16_t dcols = c.page->size.cols;

                // A wide character never starts in the last column. The spacer head left there
                // has the character's style and link, as printing gives it the cursor's that
                // the character takes too: whatever widths the line went through, it ends as
                // printed at the last.
                if (s.wide() == Wide::wide && dcols >= 2 && c.x == dcols - 1) {
                    Cell head;
                    head.setWide(Wide::spacer_head);
                    head.setProtected(s.isProtected());
                    head.setSemanticContent(s.semantic_content());
                    *c.cell = head;
                    if (s.hyperlink() || s.style_id() != 0) {
                        auto a = c.attach(srcNode, src, scells + sx, rowCap, false);
                        if (!a) {
                            failure = std::unexpected(a.error());
                            break;
                        }
                        if (*a == ReflowCursor::Attach::retry) continue;
                    }
                    c.pendingWrap = true;
                    continue;
                }

                if (pinned) {
                    movePins(sx);
                } else if (const std::uint16_t k =
                               runLength(scells + sx, std::min<std::uint32_t>(len - sx, dcols - c.x));
                           k != 0 && c.copyRun(srcNode, src, scells + sx, k)) {
                    sx += k;
                    continue;
                }

                if (isBgColor(s)) {
                    *c.cell = s;
                    c.advance();
                    ++sx;
                    continue;
                }
                if (s.wide() == Wide::spacer_head || (s.wide() == Wide::spacer_tail && dcols < 2)) {
                    ++sx;
                    continue;
                }
                if (s.wide() == Wide::wide && dcols < 2) {
                    *c.cell = Cell{};
                    if (pinned) movePins(sx + 1);
                    c.advance();
                    sx += 2;
                    continue;
                }
                Cell d = s;
                d.setContentTag(ContentTag::codepoint);
                d.setHyperlink(false);
                d.setStyleId(0);
                *c.cell = d;
                if (d.codepoint() == kittyPlaceholder) c.row->setKittyVirtualPlaceholder(true);
                if (s.content_tag() == ContentTag::codepoint_grapheme || s.hyperlink() || s.style_id() != 0) {
                    if (s.content_tag() == ContentTag::codepoint_grapheme || s.hyperlink()) ++entries;
                    auto a = c.attach(srcNode, src, scells + sx, rowCap);
                    if (!a) {
                        failure = std::unexpected(a.error());
                        break;
                    }
                    if (*a == ReflowCursor::Attach::retry) continue;
                }
                c.advance();
                ++sx;
            }
            if (failure && !srow->wrap()) ++c.pendingBreaks;
        }
        if (!failure) return;

        if (lastOfPage) {
            // Nothing may keep pointing into the page given back (or, beside
            // the list, about to go at the end).
            for (std::size_t k = j.pageFrom; k < j.pageTo; ++k)
                if (Pin* p = j.pinsAt[k].pin; p->node == srcNode) l.markStale(p, Pin{c.node, c.y, c.x});
            if (!j.beside) c.giveBack(srcNode);
            j.curSrc = nullptr;
        }
        if (work) {
            work->charge(reflowedRowWork(scols, len, entries) + j.rowPins.size() * WorkMeter::trackedPin);
            // A row many pins are on (a table of placements) costs what its pins cost, scattered
            // over memory: the pause reads the clock after it.
            if (j.rowPins.size() >= manyRowPins) work->readClockNext();
            if (pause && work->pauseDue()) return;
        }
    }
    j.copied = true;
}

// The new pages' rows counted, the active area filled to the screen and the
// cursor's rows below kept: the end of every reflow.
std::expected<void, Error> settle(ReflowJob& j) noexcept {
    PageList& l = j.list;
    l.total_rows = 0;
    for (PageNode* n = l.first; n; n = n->next) l.total_rows += n->header.size.rows;
    auto fill = [&](std::uint64_t n) noexcept -> std::expected<void, Error> {
        for (std::uint64_t i = 0; i < n; ++i)
            if (auto g = l.grow(); !g) return std::unexpected(g.error());
        return {};
    };
    auto finish = [&](std::expected<void, Error> r) noexcept {
        if (l.spare_node) {
            // Kept mapped like the other copied pages: the next reflow makes pages again at once.
            destroyNode(l.pools, l.spare_node, &l.bytes_in_use, true);
            l.spare_node = nullptr;
        }
        l.untrackPin(j.activeTopPin);
        l.untrackPin(j.screenTopPin);
        if (j.tempCursor) l.untrackPin(j.cursorPin);
        return r;
    };
    std::expected<void, Error> filled = fill(l.total_rows < l.rows ? l.rows - l.total_rows : 0);
    if (!j.status || !filled) return finish(!j.status ? j.status : filled);

    if (l.viewport == Viewport::pin && l.pinIsActive(*l.viewport_top)) l.viewport = Viewport::active;
    if (j.activeTopPin) {
        if (l.pinIsActive(*j.activeTopPin))
            if (auto pt = l.pointFromPin(PointTag::active, *j.activeTopPin); pt && pt->y > 0)
                if (auto r = fill(pt->y); !r) return finish(r);
    } else if (j.cursorPin && l.pinIsActive(*j.cursorPin)) {
        const std::uint64_t yNow = l.pointFromPin(PointTag::active, *j.cursorPin)->y;
        // Up to where the screen's first row went, not past it: where the rows below the
        // cursor were blank and are made again here, the active area's top reaches into the
        // scrollback for now, and its wraps are no growth of the screen's lines (counted, they
        // pulled scrollback rows onto the screen, for a switch's erase to clear).
        const std::uint64_t wrapsNow = wrapsToActiveTop(l, *j.cursorPin, j.screenTopPin);
        const std::uint64_t below = l.rows > yNow + 1 ? l.rows - (yNow + 1) : 0;
        const std::uint64_t newWraps = wrapsNow > j.wrapsBefore ? wrapsNow - j.wrapsBefore : 0;
        const std::uint64_t wanted = j.rowsBelowBefore > newWraps ? j.rowsBelowBefore - newWraps : 0;
        if (wanted > below)
            if (auto r = fill(wanted - below); !r) return finish(r);
    }
    return finish({});
}

// The old pages of a job beside the list go, their blocks kept for the next
// pages made, and the new ones take their place with the pins' copies.
void install(ReflowJob& j) noexcept {
    PageList& l = j.list;
    for (std::size_t i = 0; i < j.live.size(); ++i) *j.live[i] = j.copies[i];
    for (PageNode* n = l.first; n;) {
        PageNode* next = n->next;
        destroyNode(l.pools, n, &l.bytes_in_use, !n->compressed);
        n = next;
    }
    l.first = std::exchange(j.first, nullptr);
    l.last = std::exchange(j.last, nullptr);
    l.bytes_in_use += std::exchange(j.bytes, 0);
    l.cols = j.cols;
    if (j.spare) {
        destroyNode(l.pools, j.spare, nullptr);
        j.spare = nullptr;
    }
}

}  // namespace

std::expected<void, Error> PageList::reflow(std::uint16_t nc, const Resize& opts) noexcept {
    if (reflow_job) {
        if (reflow_job->fits(nc, opts)) {
            const std::unique_ptr<ReflowJob, ReflowJobDelete> job = std::move(reflow_job);
            install(*job);
            return settle(*job);
        }
        dropReflow();
    }

    ReflowJob j(*this);
    if (auto r = prepare(j, nc, opts); !r) {
        untrackPin(j.activeTopPin);
        untrackPin(j.screenTopPin);
        if (j.tempCursor) untrackPin(j.cursorPin);
        return r;
    }
    copyRows(j, opts.work, false);
    if (!j.status) {
        // The pages not copied yet go; the rows copied so far stay.
        ReflowCursor& c = j.c;
        for (PageNode* n = j.curSrc; n;) {
            PageNode* next = n->next;
            for (Pin* p : tracked_pins)
                if (p->node == n) markStale(p, Pin{c.node, c.y, c.x});
            destroyNode(pools, n, &bytes_in_use);
            n = next;
        }
    }
    j.c.releaseKept();
    return settle(j);
}

std::optional<bool> PageList::keepsLayout(std::uint16_t nc, const Resize& opts, WorkMeter* work,
                                          bool mayPause) noexcept {
    // The reflow's row count is kept only with the cursor's row copied, and a
    // cursor past the new width would wrap its row; trimming goes by pages,
    // which would then differ.
    if (reflow_job || !opts.cursor || opts.cursor->x >= nc || (opts.cursor->pin && opts.cursor->pin->x >= nc))
        return false;
    if (total_rows > rows && total_rows - rows > effectiveRowLimit()) return false;
    const std::uint16_t oc = cols;
    const std::uint16_t upTo = std::max(oc, nc);
    const std::uint64_t activeFrom = total_rows > rows ? total_rows - rows : 0;
    const bool erased = opts.active_erased && last && !last->compressed && last->header.size.rows > 0 &&
                        last->header.getRow(last->header.size.rows - 1u)->semantic_prompt() == SemanticPrompt::none;
    std::uint64_t at = 0;
    bool looked = false;
    for (PageNode* n = first; n; n = n->next) {
        Page& page = n->header;
        if (page.capacity.cols < nc || page.size.cols != oc) return false;
        // Its rows above the active area: what they hold is found once, and holds until the
        // page or the history changes; rows that scrolled into it since are added.
        const std::uint16_t history =
            std::uint16_t(at >= activeFrom ? 0 : std::min<std::uint64_t>(page.size.rows, activeFrom - at));
        const bool known =
            n->layout_serial == n->serial && n->layout_epoch == history_epoch && n->layout_rows <= history;
        const std::uint16_t from = known ? n->layout_rows : 0;
        if (from < history) {
            if (n->compressed) return false;
            if (mayPause && looked && work && work->pauseDue()) return std::nullopt;
            const std::uint16_t len = pageLayoutLength(page, from, history, work);
            n->layout_len = from == 0 ? len : std::max(n->layout_len, len);
            n->layout_rows = history;
            n->layout_serial = n->serial;
            n->layout_epoch = history_epoch;
            looked = true;
        } else if (work) {
            work->charge(WorkMeter::row);
        }
        if (history > 0 && n->layout_len > nc) return false;
        if (history == page.size.rows) {
            at += page.size.rows;
            continue;
        }
        if (n->compressed) return false;
        auto keeps = [&](std::uint16_t y) noexcept {
            const Row* row = page.getRow(y);
            return rowKeepsLayout(row, page.getCells(row), nc, upTo, work);
        };
        for (std::uint16_t y = history; y < page.size.rows; ++y) {
            const Row* row = page.getRow(y);
            const bool fits = erased ? rowFitsErased(row, page.getCells(row), oc, nc, work) : keeps(y);
            if (!fits) return false;
        }
        // A pin on an erased row stays where a reflow would put it only over cells that keep their layout.
        if (erased && at + page.size.rows > activeFrom)
            for (const Pin* p : tracked_pins)
                if (p->node == n && p->y < page.size.rows && at + p->y >= activeFrom && !keeps(p->y)) return false;
        at += page.size.rows;
    }
    return true;
}

bool PageList::rewidthInPlace(std::uint16_t nc, const Resize& opts) noexcept {
    if (keepsLayout(nc, opts, opts.work) != true) return false;
    // A page held compressed changes width in its header: its rows' cells past the new width
    // are blank, as they were found.
    for (PageNode* n = first; n; n = n->next) n->header.size.cols = nc;
    for (Pin* p : tracked_pins)
        if (p->x >= nc) p->x = std::uint16_t(nc - 1);
    cols = nc;
    return true;
}

std::expected<bool, Error> PageList::beginReflow(std::uint16_t nc, const Resize& opts) noexcept {
    dropReflow();
    if (first == nullptr || nc == cols) return false;
    std::unique_ptr<ReflowJob, ReflowJobDelete> job(new (std::nothrow) ReflowJob(*this));
    if (!job) return std::unexpected(Error::OutOfMemory);
    job->beside = true;
    reflow_job = std::move(job);
    if (auto r = prepare(*reflow_job, nc, opts); !r) {
        dropReflow();
        return std::unexpected(r.error());
    }
    return true;
}

std::expected<bool, Error> PageList::stepReflow(WorkMeter& work) noexcept {
    if (!reflow_job) return false;
    ReflowJob& j = *reflow_job;
    const std::uint64_t checkFrom = work.clock ? work.clock(work.clockOwner) : 0;
    if (!j.unchanged()) {
        // Something else changed the list meanwhile: what was copied no
        // longer says what it holds.
        dropReflow();
        return false;
    }
    if (!j.copied) {
        // The step ends by looking at every pin again (`remember`), as the check above did: the
        // copy pauses early enough to leave it what the check cost, in units and in time (a
        // full table of placements is thousands of pins all over memory).
        const std::uint64_t pinsWork = j.live.size() * WorkMeter::trackedPin;
        const std::uint64_t checkNs = work.clock ? work.clock(work.clockOwner) - checkFrom : 0;
        const std::uint64_t pauseAt = work.pauseAt, pauseAtNs = work.pauseAtNs;
        work.pauseAt = pauseAt > pinsWork ? pauseAt - pinsWork : 0;
        if (work.clock) work.pauseAtNs = pauseAtNs > checkNs ? pauseAtNs - checkNs : 0;
        const auto restore = [&] {
            work.pauseAt = pauseAt;
            work.pauseAtNs = pauseAtNs;
        };
        const std::uint64_t beforeIndex = work.used;
        auto indexed = indexPins(j, work);
        if (!indexed) {
            restore();
            dropReflow();
            return std::unexpected(indexed.error());
        }
        if (!*indexed) {
            restore();
            j.remember();
            work.charge(pinsWork);
            return false;
        }
        // The rows are copied in a hold that has room for them.
        work.readClockNext();
        if (j.copies.size() > pinsPerLook && work.used > beforeIndex && work.pauseDue()) {
            restore();
            j.remember();
            work.charge(pinsWork);
            return false;
        }
        j.swap();
        copyRows(j, &work, true);
        j.swap();
        restore();
        if (!j.status) {
            const Error e = j.status.error();
            dropReflow();
            return std::unexpected(e);
        }
        j.remember();
        work.charge(pinsWork);
    }
    return j.copied;
}

bool PageList::reflowFits(std::uint16_t nc, const Resize& opts) const noexcept {
    return reflow_job && reflow_job->fits(nc, opts);
}

void PageList::dropReflow() noexcept {
    if (!reflow_job) return;
    const std::unique_ptr<ReflowJob, ReflowJobDelete> job = std::move(reflow_job);
    for (PageNode* n = job->first; n;) {
        PageNode* next = n->next;
        destroyNode(pools, n, nullptr);
        n = next;
    }
    if (job->spare) destroyNode(pools, job->spare, nullptr);
    job->first = job->last = job->spare = nullptr;
    untrackPin(job->activeTopPin);
    untrackPin(job->screenTopPin);
    if (job->tempCursor) untrackPin(job->cursorPin);
}

}  // namespace quorrel
