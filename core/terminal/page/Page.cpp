/*
 * Keeps a page of terminal cells in one block of memory: row words, then cells, then styles,
 * graphemes, hyperlinks and strings, all referred to by offsets. A cell carries its style id
 * itself, while its grapheme list and link sit in maps keyed by the cell's offset, so moving a
 * cell means moving its entries. Styles and links are counted by the cells that use them. Marks on
 * a row tell which of these it may hold and let plain rows skip the maps; a mark may be set
 * without need but must not be missing. Full storage is reported as an error.
 */
#include "terminal/page/Page.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>

#include "terminal/WorkMeter.h"
#include "terminal/page/Wyhash.h"

namespace quorrel {

// Lays out the block and writes the row words, but not the cells: they keep the block's bytes,
// which is why the pools hand out cleared blocks. The page starts with no rows in use, although
// words for all `cap.rows` are prepared.
Page Page::init(std::byte* block, std::size_t blockLen, const Capacity& cap) noexcept {
    const PageLayout l = pageLayout(cap);
    Page p;
    p.memory = block;
    p.memoryLen = blockLen;
    p.rows = 0;
    p.cells = std::uint32_t(cellsOffset(cap.rows));
    // The managed areas start where the last row's cells end, at 8 bytes a cell. With 80 columns
    // and 24 rows that is 15360 bytes after the first cell.
    const std::uint64_t managed = p.cells + std::uint64_t(cap.rows) * cap.cols * 8;
    p.styles = StyleSet(managed + l.styleSet.start, l.styleSet);
    p.grapheme_alloc = BitmapAllocator(managed + l.graphemeAlloc.start, l.graphemeAlloc, graphemeChunkSize);
    p.grapheme_map = GraphemeMap(managed + l.graphemeMap.start, l.graphemeMap);
    p.string_alloc = BitmapAllocator(managed + l.stringAlloc.start, l.stringAlloc, stringChunkSize);
    p.hyperlink_set = HyperlinkSet(managed + l.hyperlinkSet.start, l.hyperlinkSet);
    p.hyperlink_map = HyperlinkMap(managed + l.hyperlinkMap.start, l.hyperlinkMap);
    p.capacity = cap;
    p.size = PageSize{cap.cols, 0};
    p.styles.requestTable(block);
    Row* rowWords = reinterpret_cast<Row*>(block);
    for (std::uint32_t y = 0; y < cap.rows; ++y) {
        Row r;
        // Each row word holds the offset of its own cells, so rows can later be reordered by their
        // words alone. With 80 columns, row 2 starts 2 * 80 * 8 = 1280 bytes after row 0.
        r.setCells(std::uint32_t(p.cells + std::uint64_t(y) * cap.cols * 8));
        rowWords[y] = r;
    }
    return p;
}

// ---------------------------------------------------------------------------
// Graphemes

std::optional<std::span<const std::uint32_t>> Page::lookupGrapheme(const Cell* cell) const noexcept {
    const GraphemeEntry* e = grapheme_map.lookup(memory, offsetOf(cell));
    if (!e) return std::nullopt;
    // The span points into the page's memory and holds only until the cell's list is changed,
    // moved or freed.
    return std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(memory + e->offset), e->len);
}

// Adds one code point to the cell's list, which holds those after the cell's own. On failure the
// cell and its list are as before, so the caller can make room and try again.
std::expected<void, PageError> Page::appendGrapheme(Row* row, Cell* cell, std::uint32_t cp) noexcept {
    const std::uint32_t key = offsetOf(cell);
    if (cell->content_tag() == ContentTag::codepoint_grapheme) {
        GraphemeEntry* e = grapheme_map.lookup(memory, key);
        if (e) {
            const std::uint64_t n = e->len;
            if (n >= 64) {
                // Past 64 the oldest joined code point gives way: the cell keeps the cluster's
                // newest ones, which decide whether the next code point still joins it (a joiner
                // dropped here would make the next person of a long chain start a cell).
                auto* cps = reinterpret_cast<std::uint32_t*>(memory + e->offset);
                std::memmove(cps, cps + 1, (n - 1) * 4);
                cps[n - 1] = cp;
                return {};
            }
            // A chunk holds four code points, so a length that is no multiple of four still has a
            // free place in its last chunk.
            if (n % 4 != 0) {
                reinterpret_cast<std::uint32_t*>(memory + e->offset)[n] = cp;
                e->len = n + 1;
                return {};
            }
            // The list fills its chunks exactly and needs one more. At n = 4 this takes two
            // chunks, copies 16 bytes and then frees the old 16. The old run is freed only after
            // the copy, so both have to fit for a moment.
            const auto fresh = grapheme_alloc.alloc(memory, (n / 4 + 1) * graphemeChunkSize);
            if (!fresh) return std::unexpected(PageError::OutOfMemory);
            std::memcpy(memory + *fresh, memory + e->offset, n * 4);
            reinterpret_cast<std::uint32_t*>(memory + *fresh)[n] = cp;
            grapheme_alloc.free(memory, e->offset, n * 4);
            e->len = n + 1;
            e->offset = *fresh;
            return {};
        }
        // A grapheme tag without an entry: start the cell's list afresh.
    }
    const auto chunk = grapheme_alloc.alloc(memory, graphemeChunkSize);
    if (!chunk) return std::unexpected(PageError::OutOfMemory);
    // Checked before the insert, and the chunk goes back, so that a full map leaks nothing.
    if (grapheme_map.full(memory)) {
        grapheme_alloc.free(memory, *chunk, graphemeChunkSize);
        return std::unexpected(PageError::OutOfMemory);
    }
    reinterpret_cast<std::uint32_t*>(memory + *chunk)[0] = cp;
    grapheme_map.insert(memory, key, GraphemeEntry{1, *chunk, 0});
    cell->setContentTag(ContentTag::codepoint_grapheme);
    row->setGrapheme(true);
    return {};
}

// Gives a cell its whole list at once, for a cell that has none: nothing here frees a run the cell
// already owns. An empty list changes nothing, not even the tag.
std::expected<void, PageError> Page::setGraphemes(Row* row, Cell* cell, std::span<const std::uint32_t> cps) noexcept {
    if (cps.empty()) return {};
    if (cps.size() > 64) cps = cps.first(64);
    // Rounded up to whole chunks so that appendGrapheme can later write into the rest of the last
    // one. Five code points take 20 bytes and get 32.
    const auto run = grapheme_alloc.alloc(memory, alignUp(4 * cps.size(), graphemeChunkSize));
    if (!run) return std::unexpected(PageError::GraphemeAllocOutOfMemory);
    std::memcpy(memory + *run, cps.data(), cps.size() * 4);
    if (grapheme_map.full(memory)) {
        grapheme_alloc.free(memory, *run, cps.size() * 4);
        return std::unexpected(PageError::GraphemeMapOutOfMemory);
    }
    grapheme_map.insert(memory, offsetOf(cell), GraphemeEntry{cps.size(), *run, 0});
    cell->setContentTag(ContentTag::codepoint_grapheme);
    row->setGrapheme(true);
    return {};
}

// Leaves the row's mark alone, since other cells may need it; clearManaged and markRowFromCells
// settle that. The tag is reset even when no entry was found.
void Page::clearGrapheme(Cell* cell) noexcept {
    const std::uint32_t key = offsetOf(cell);
    if (const GraphemeEntry* e = grapheme_map.lookup(memory, key)) {
        grapheme_alloc.free(memory, e->offset, e->len * 4);
        grapheme_map.erase(memory, e);
    }
    cell->setContentTag(ContentTag::codepoint);
}

// ---------------------------------------------------------------------------
// Hyperlinks

std::optional<std::uint16_t> Page::lookupHyperlink(const Cell* cell) const noexcept {
    // The capacity is tested first, so that the count is not read for a map that was given no
    // room.
    if (hyperlink_map.capacity == 0 || hyperlink_map.count(memory) == 0) return std::nullopt;
    const std::uint16_t* id = hyperlink_map.lookup(memory, offsetOf(cell));
    if (!id) return std::nullopt;
    return *id;
}

// Takes over one count on `id` that the caller has already made. On failure that count is still
// the caller's to release.
std::expected<void, PageError> Page::setHyperlink(Row* row, Cell* cell, std::uint16_t id) noexcept {
    auto slot = hyperlink_map.getOrPut(memory, offsetOf(cell));
    if (!slot) return std::unexpected(PageError::HyperlinkMapOutOfMemory);
    if (slot->found_existing) {
        const std::uint16_t old = *slot->value;
        // Both cases give up one count. If the link changes, it is the old link's. If it is the
        // same, the cell was counted before and the caller's new count is one too many: 2 goes
        // back to 1.
        hyperlink_set.release(memory, old);
        if (old == id) {
            cell->setHyperlink(true);
            row->setHyperlink(true);
            return {};
        }
    }
    *slot->value = id;
    cell->setHyperlink(true);
    row->setHyperlink(true);
    return {};
}

// Links a run of cells in one step and adds n counts, one per cell; a count the caller holds on
// `id` is not used up. The cells' own link bits are not set here.
void Page::linkFreshCells(Row* row, const Cell* first, std::size_t n, std::uint16_t id) noexcept {
    if (n == 0) return;
    hyperlink_map.insertRun(memory, offsetOf(first), sizeof(Cell), n, id);
    hyperlink_set.useMultiple(memory, id, std::uint16_t(n));
    row->setHyperlink(true);
}

void Page::clearHyperlink(Cell* cell) noexcept {
    if (hyperlink_map.capacity == 0 || hyperlink_map.count(memory) == 0) return;
    const std::uint32_t key = offsetOf(cell);
    const std::uint16_t* id = hyperlink_map.lookup(memory, key);
    if (!id) return;
    // `id` points into the map, so the link is released before the entry is erased.
    hyperlink_set.release(memory, *id);
    hyperlink_map.erase(memory, id);
    cell->setHyperlink(false);
}

std::optional<StringRef> Page::copyString(std::string_view bytes) noexcept {
    const auto off = string_alloc.alloc(memory, bytes.size());
    if (!off) return std::nullopt;
    std::memcpy(memory + *off, bytes.data(), bytes.size());
    return StringRef{bytes.size(), *off, 0};
}

std::expected<std::uint16_t, PageError> Page::insertHyperlink(const HyperlinkInput& link) noexcept {
    // Links that are gone may still hold strings: give them back before the
    // page has to grow for room.
    const auto copy = [&](std::string_view bytes) {
        auto r = copyString(bytes);
        if (!r) {
            // Tried only after a first failure, as it has to go through the set; the second
            // failure is final.
            hyperlink_set.reclaimDead(memory, linkContext());
            r = copyString(bytes);
        }
        return r;
    };
    Hyperlink h;
    const auto uri = copy(link.uri);
    if (!uri) return std::unexpected(PageError::StringsOutOfMemory);
    h.uri = *uri;
    h.kind = link.kind;
    if (link.kind == HyperlinkKind::explicit_) {
        const auto id = copy(link.explicitId);
        if (!id) {
            // The link is in no set yet, so nothing else would ever free the uri's bytes.
            string_alloc.free(memory, uri->offset, uri->len);
            return std::unexpected(PageError::StringsOutOfMemory);
        }
        h.id.explicit_ = *id;
    } else {
        h.id.implicit = link.implicitId;
    }
    auto added = hyperlink_set.add(memory, linkContext(), h);
    if (added) return *added;
    // The set did not take the link, so its strings are still ours to free. The two errors stay
    // apart because a set that needs a rehash calls for a different answer than one that is full.
    Hyperlink::free(h, *this);
    return std::unexpected(added.error() == PageError::NeedsRehash ? PageError::SetNeedsRehash
                                                                   : PageError::SetOutOfMemory);
}

std::string_view Page::hyperlinkUri(std::uint16_t id) const noexcept {
    return string(hyperlink_set.get(memory, id).uri);
}

// Copies the link's strings into `to` and returns a value that refers to them. It is in no set
// yet: until one accepts it, the caller has to free the strings if a later step fails. Within one
// page the link is returned as it is and shares its strings.
std::expected<Hyperlink, PageError> Hyperlink::dupe(const Hyperlink& h, const Page& from, Page& to) noexcept {
    if (&from == &to) return h;
    Hyperlink out = h;
    const auto uriOff = to.string_alloc.alloc(to.memory, h.uri.len);
    if (!uriOff) return std::unexpected(PageError::OutOfMemory);
    std::memcpy(to.memory + *uriOff, from.memory + h.uri.offset, h.uri.len);
    out.uri.offset = *uriOff;
    if (h.kind == HyperlinkKind::explicit_) {
        const auto idOff = to.string_alloc.alloc(to.memory, h.id.explicit_.len);
        if (!idOff) {
            to.string_alloc.free(to.memory, *uriOff, h.uri.len);
            return std::unexpected(PageError::OutOfMemory);
        }
        std::memcpy(to.memory + *idOff, from.memory + h.id.explicit_.offset, h.id.explicit_.len);
        out.id.explicit_.offset = *idOff;
    }
    return out;
}

void Hyperlink::free(const Hyperlink& h, Page& page) noexcept {
    if (h.kind == HyperlinkKind::explicit_ && h.id.explicit_.len != 0)
        page.string_alloc.free(page.memory, h.id.explicit_.offset, h.id.explicit_.len);
    if (h.uri.len != 0) page.string_alloc.free(page.memory, h.uri.offset, h.uri.len);
}

// Offsets mean nothing across pages, so strings are compared by their text. The kind comes first
// because it decides which member of `id` may be read.
bool Hyperlink::eql(const Hyperlink& a, const Page& aPage, const Hyperlink& b, const Page& bPage) noexcept {
    if (a.kind != b.kind) return false;
    if (a.kind == HyperlinkKind::implicit) {
        if (a.id.implicit != b.id.implicit) return false;
    } else if (aPage.string(a.id.explicit_) != bPage.string(b.id.explicit_)) {
        return false;
    }
    return aPage.string(a.uri) == bPage.string(b.uri);
}

// Covers the same fields as eql, so links that are equal in two pages hash alike; a field added to
// one has to be added to the other.
std::uint64_t Hyperlink::hash(const Hyperlink& h, const Page& page) noexcept {
    Wyhash w(0);
    const std::uint8_t kind = std::uint8_t(h.kind);
    w.update(&kind, 1);
    if (h.kind == HyperlinkKind::implicit) {
        const std::uint32_t n = h.id.implicit;
        // Written byte by byte, lowest first, so that the hash does not depend on the machine's
        // byte order.
        const std::uint8_t b[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
        w.update(b, 4);
    } else {
        w.update(page.string(h.id.explicit_));
    }
    w.update(page.string(h.uri));
    return w.final();
}

std::uint64_t HyperlinkSetTraits::hash(const Context& c, const Hyperlink& h) noexcept {
    // A set `src` means that the value searched for has its strings in another page. This lets
    // cloneRowFrom look for a link before copying any of its text.
    return Hyperlink::hash(h, c.src ? *c.src : *c.self);
}
bool HyperlinkSetTraits::eql(const Context& c, const Hyperlink& stored, const Hyperlink& searched) noexcept {
    return Hyperlink::eql(stored, *c.self, searched, c.src ? *c.src : *c.self);
}
void HyperlinkSetTraits::release(const Context& c, Hyperlink& h) noexcept {
    // Values handed to the set and its own items keep their strings in its page.
    Hyperlink::free(h, *c.self);
}

// ---------------------------------------------------------------------------
// Row operations

void Page::clearManaged(Row* row, Cell* first, std::size_t len) noexcept {
    // Gives up what the range's cells refer to without writing the cells themselves: their style
    // ids stay, so the caller has to overwrite them before anything counts or releases them again.
    Cell* rowCells = getCells(row);
    const bool wholeRow = len == size.cols && first == rowCells;
    Cell* end = first + len;
    const bool graphemes = row->grapheme(), links = row->hyperlink(), styled = row->styled();

    if (graphemes)
        for (Cell* c = first; c < end; ++c)
            if (c->content_tag() == ContentTag::codepoint_grapheme) clearGrapheme(c);
    if (links)
        for (Cell* c = first; c < end; ++c)
            if (c->hyperlink()) clearHyperlink(c);
    // The range's cells still count with their old ids until the caller writes them: a styled
    // one keeps the row's mark.
    bool styleStays = !styled;
    if (styled) {
        // Released run by run.
        for (Cell* c = first; c < end;) {
            const std::uint16_t id = c->style_id();
            Cell* r = c + 1;
            while (r < end && r->style_id() == id) ++r;
            if (id != 0) {
                // One call per run of equal ids. Ids 3 3 3 0 5 release three counts of 3, skip the
                // unstyled cell and release one count of 5.
                styles.releaseMultiple(memory, id, std::uint16_t(r - c));
                styleStays = true;
            }
            c = r;
        }
    }
    // With the whole row cleared the marks can go at once. Otherwise a mark may go only if no cell
    // outside the range needs it, and a mark that was not set is not searched for.
    if (wholeRow) {
        if (graphemes) row->setGrapheme(false);
        if (links) row->setHyperlink(false);
        if (styled) row->setStyled(false);
    } else if (graphemes || links || !styleStays) {
        // What the rest of the row still holds, in one pass that stops once it has found all it
        // looks for; a row of a few marked cells is read whole, which is charged as work (a
        // region a few columns wide moves a screen's height of them at every wrap).
        bool grapheme = !graphemes, link = !links, style = styleStays;
        std::size_t looked = 0;
        auto look = [&](const Cell* from, const Cell* to) noexcept {
            for (const Cell* c = from; c < to && !(grapheme && link && style); ++c, ++looked) {
                grapheme |= c->hasGrapheme();
                link |= c->hyperlink();
                style |= c->style_id() != 0;
            }
        };
        // Only the cells on either side are read; the range itself no longer has graphemes or
        // links, and its styles were dealt with above.
        look(rowCells, first);
        look(end, rowCells + size.cols);
        probeWork += looked * WorkMeter::scannedCell;
        if (!grapheme) row->setGrapheme(false);
        if (!link) row->setHyperlink(false);
        if (!style) row->setStyled(false);
    }
    // The cells are still unwritten, so a row with a placeholder in it keeps the mark here.
    if (row->kitty_virtual_placeholder() && wholeRow) {
        bool any = false;
        for (Cell* c = first; c < end && !any; ++c) any = c->isPlaceholder();
        if (!any) row->setKittyVirtualPlaceholder(false);
    }
}

void Page::clearCells(Row* row, Cell* first, std::size_t len, Cell blank) noexcept {
    if (len == 0) return;
    // Has to run before the fill, which wipes the tags and ids it works from. No count is added
    // for a style that `blank` carries.
    clearManaged(row, first, len);
    std::fill(first, first + len, blank);
}

namespace {

// Exchanges the entries of keys `a` and `b` in `map` (an entry on one side
// only changes key). `atB`, when given, is b's entry, found by the swap
// before. Returns a's entry when it stayed where it was found.
template <class Map, class V>
V* exchangeEntries(const Map& map, std::byte* memory, std::uint32_t a, std::uint32_t b, bool inA, bool inB,
                   V* atB) noexcept {
    if (!inA && !inB) return nullptr;
    V* ea = inA ? map.lookup(memory, a) : nullptr;
    V* eb = inB ? (atB ? atB : map.lookup(memory, b)) : nullptr;
    if (ea && eb) {
        // The entries stay in their places and only their values change sides, so the map needs no
        // room and both pointers remain good.
        std::swap(*ea, *eb);
        return ea;
    }
    if (ea || eb) {
        // Copied first, because erasing ends the entry. Erasing before inserting also frees a
        // slot, so the move works in a full map.
        const V moved = *(ea ? ea : eb);
        map.erase(memory, ea ? ea : eb);
        map.insert(memory, ea ? b : a, moved);
    }
    // An entry that moved is not handed on; the next swap has to look it up again.
    return nullptr;
}

}  // namespace

std::size_t Page::swapCells(Row* rowA, Cell* a, Row* rowB, Cell* b) noexcept {
    // Each map in turn: an entry on both sides swaps values, one on one side changes key.
    const std::size_t entries = std::size_t(a->hasGrapheme()) + b->hasGrapheme() + a->hyperlink() + b->hyperlink();
    (void)exchangeEntries(grapheme_map, memory, offsetOf(a), offsetOf(b), a->hasGrapheme(), b->hasGrapheme(),
                          static_cast<GraphemeEntry*>(nullptr));
    (void)exchangeEntries(hyperlink_map, memory, offsetOf(a), offsetOf(b), a->hyperlink(), b->hyperlink(),
                          static_cast<std::uint16_t*>(nullptr));
    // Done after the maps, which decide by the cells' old bits. Style ids travel inside the cells
    // and the number of users does not change, so no style is counted here.
    std::swap(*a, *b);
    if (rowA != rowB) {
        // Either cell may have brought something new to the other row, so both rows get the marks
        // of both. That may mark too much, never too little.
        const std::uint64_t managed = (rowA->word | rowB->word) & (std::uint64_t{7} << 34);
        rowA->word |= managed;
        rowB->word |= managed;
        if (a->isPlaceholder()) rowA->setKittyVirtualPlaceholder(true);
        if (b->isPlaceholder()) rowB->setKittyVirtualPlaceholder(true);
    }
    return entries;
}

// Moves the cells in [from, end) right by k, along with their graphemes and links. The cells they
// push out come round to the left end, still holding what they own, for the caller to clear or
// overwrite. `end + k` must lie within the row.
void Page::shiftCellsRight(Row* row, std::size_t from, std::size_t end, std::size_t k) noexcept {
    Cell* cells = getCells(row);
    // The cells k apart form chains that never meet: each is walked down on
    // its own, so that the cell a swap just filled is the next swap's right side.
    for (std::size_t chain = 0; chain < k && from + chain < end; ++chain) {
        GraphemeEntry* grapheme = nullptr;
        std::uint16_t* link = nullptr;
        // With from 2, end 6 and k 2, the first chain swaps 5 with 7, then 3 with 5; the second
        // swaps 4 with 6, then 2 with 4. The old cells 2 to 5 are then at 4 to 7, and the old 6
        // and 7 at 2 and 3.
        for (std::size_t x = end - 1 - chain;; x -= k) {
            Cell* a = cells + x;
            Cell* b = a + k;
            grapheme = exchangeEntries(grapheme_map, memory, offsetOf(a), offsetOf(b), a->hasGrapheme(),
                                       b->hasGrapheme(), grapheme);
            link =
                exchangeEntries(hyperlink_map, memory, offsetOf(a), offsetOf(b), a->hyperlink(), b->hyperlink(), link);
            std::swap(*a, *b);
            // Tested before the step, since x is unsigned and could wrap below zero.
            if (x < from + k) break;
        }
    }
}

// Reads the whole row and sets the marks to exactly what its cells hold, dropping any left over
// from earlier moves.
void Page::markRowFromCells(Row* row) const noexcept {
    const Cell* c = getCells(row);
    bool grapheme = false, link = false, styled = false, placeholder = false;
    for (std::size_t x = 0; x < size.cols; ++x) {
        grapheme |= c[x].hasGrapheme();
        link |= c[x].hyperlink();
        styled |= c[x].style_id() != 0;
        placeholder |= c[x].isPlaceholder();
    }
    row->setGrapheme(grapheme);
    row->setHyperlink(link);
    row->setStyled(styled);
    row->setKittyVirtualPlaceholder(placeholder);
}

// Moves cells between places of the same page and leaves blanks behind; returns how many map
// entries changed key. The ranges must not overlap, because the target is blanked before the
// source is read.
std::size_t Page::moveCells(Row* srcRow, std::size_t srcX, Row* dstRow, std::size_t dstX, std::size_t len) noexcept {
    if (len == 0) return 0;
    std::size_t entries = 0;
    Cell* src = getCells(srcRow) + srcX;
    Cell* dst = getCells(dstRow) + dstX;
    if (dstRow->managedMemory() || dstRow->kitty_virtual_placeholder()) clearManaged(dstRow, dst, len);
    std::fill(dst, dst + len, Cell{});

    if (srcRow->managedMemory()) {
        for (std::size_t i = 0; i < len; ++i) {
            Cell& s = src[i];
            Cell& d = dst[i];
            d = s;
            if (s.content_tag() == ContentTag::codepoint_grapheme) {
                if (const GraphemeEntry* e = grapheme_map.lookup(memory, offsetOf(&s))) {
                    // The entry is copied before the erase ends it, and the erase makes the slot
                    // that the insert takes. The code points themselves stay where they are.
                    const GraphemeEntry moved = *e;
                    grapheme_map.erase(memory, e);
                    grapheme_map.insert(memory, offsetOf(&d), moved);
                    dstRow->setGrapheme(true);
                    ++entries;
                } else {
                    // A tag without an entry is not carried over, so the target cell does not
                    // claim a list it lacks.
                    d.setContentTag(ContentTag::codepoint);
                }
                s.setContentTag(ContentTag::codepoint);
            }
            if (s.hyperlink()) {
                if (const std::uint16_t* id = hyperlink_map.lookup(memory, offsetOf(&s))) {
                    const std::uint16_t moved = *id;
                    hyperlink_map.erase(memory, id);
                    hyperlink_map.insert(memory, offsetOf(&d), moved);
                    dstRow->setHyperlink(true);
                    ++entries;
                } else {
                    d.setHyperlink(false);
                }
            }
            if (s.isPlaceholder()) dstRow->setKittyVirtualPlaceholder(true);
        }
    } else {
        std::copy(src, src + len, dst);
    }
    // The cells brought their style ids with them. The mark has to follow, or a later clear would
    // skip their counts.
    if (!dstRow->styled())
        for (std::size_t i = 0; i < len; ++i)
            if (dst[i].style_id() != 0) {
                dstRow->setStyled(true);
                break;
            }

    // Plain blanks without any release: the counts and entries now belong to the target cells, and
    // releasing them here would take them away twice.
    std::fill(src, src + len, Cell{});
    // After a partial move the source row keeps its marks, since the rest of its cells may need
    // them.
    if (len == size.cols) {
        srcRow->setGrapheme(false);
        srcRow->setStyled(false);
        srcRow->setHyperlink(false);
        srcRow->setKittyVirtualPlaceholder(false);
    }
    return entries;
}

// Copies a range of cells from a row of this page or another, making this page own its own
// graphemes, links and style counts. On an error the cells copied so far stay, each holding only
// what was really stored, so the page can still be cleared or given up.
std::expected<void, PageError> Page::cloneRowFrom(const Page& src, Row* dstRow, const Row* srcRow, std::size_t xStart,
                                                  std::size_t xEnd) noexcept {
    xEnd = std::min({xEnd, std::size_t(size.cols), std::size_t(src.size.cols)});
    if (xStart >= xEnd) return {};
    const std::size_t n = xEnd - xStart;
    Cell* dst = getCells(dstRow) + xStart;
    const Cell* from = src.getCells(srcRow) + xStart;
    const bool samePage = &src == this;

    // The old cells' entries and counts go first, and blanks take their place, so that an error
    // further on does not leave old ids that are already released.
    if (dstRow->managedMemory()) {
        clearManaged(dstRow, dst, n);
        std::fill(dst, dst + n, Cell{});
    }

    const Row before = *dstRow;
    Row next;
    if (n == size.cols) {
        next.word = srcRow->word;
    } else {
        next.word = before.word;
        next.setSemanticPrompt(srcRow->semantic_prompt());
        next.setKittyVirtualPlaceholder(srcRow->kitty_virtual_placeholder());
        next.setDirty(before.dirty() || srcRow->dirty());
    }
    // The source's word also holds the offset of the source's cells. Without this line the row
    // would point at the wrong memory.
    next.setCells(before.cells());
    *dstRow = next;

    if (!srcRow->managedMemory()) {
        std::copy(from, from + n, dst);
    } else {
        // Neighbouring cells mostly share a link and a style: each is looked up in the other
        // page's set once per run of cells, not by its text or attributes at every cell.
        std::uint16_t lastLink = 0, lastLinkHere = 0, lastStyle = 0, lastStyleHere = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Cell& s = from[i];
            Cell& d = dst[i];
            d = s;
            // The copy starts out claiming no style, link or grapheme; each is added back once
            // this page has stored it. An early return therefore leaves no cell with an id from
            // the other page.
            d.setStyleId(0);
            d.setHyperlink(false);
            if (d.content_tag() == ContentTag::codepoint_grapheme) d.setContentTag(ContentTag::codepoint);

            if (s.content_tag() == ContentTag::codepoint_grapheme) {
                if (auto cps = src.lookupGrapheme(&s)) {
                    auto r = setGraphemes(dstRow, &d, cps->first(std::min<std::size_t>(cps->size(), 64)));
                    if (!r) return r;
                }
            }

            if (s.hyperlink()) {
                const std::uint16_t h = src.lookupHyperlink(&s).value_or(0);
                if (h != 0) {
                    std::uint16_t id = h;
                    if (samePage) {
                        hyperlink_set.use(memory, h);
                    } else if (hyperlink_map.full(memory)) {
                        // Checked before the set is touched, so that no link is added for a cell
                        // that cannot be entered in the map.
                        return std::unexpected(PageError::HyperlinkMapOutOfMemory);
                    } else if (h == lastLink) {
                        // With source ids 7 7 0 7 9, the set is searched for 7 once and for 9
                        // once; the other two cells only add a count. `lastLink` starts as 0,
                        // which never matches here because h is not 0.
                        id = lastLinkHere;
                        hyperlink_set.use(memory, id);
                    } else {
                        const Hyperlink& entry = src.hyperlink_set.get(src.memory, h);
                        // Searches by text through the source page, so a link that is already here
                        // costs no string memory.
                        if (auto found = hyperlink_set.lookup(memory, linkContext(&src), entry)) {
                            id = *found;
                            hyperlink_set.use(memory, id);
                        } else {
                            auto copy = Hyperlink::dupe(entry, src, *this);
                            if (!copy) return std::unexpected(PageError::StringAllocOutOfMemory);
                            auto added = hyperlink_set.addWithId(memory, linkContext(), *copy, h);
                            if (!added) {
                                // The set refused the copy, so its strings are given back before
                                // the error goes out.
                                Hyperlink::free(*copy, *this);
                                return std::unexpected(added.error() == PageError::NeedsRehash
                                                           ? PageError::HyperlinkSetNeedsRehash
                                                           : PageError::HyperlinkSetOutOfMemory);
                            }
                            id = *added;
                        }
                        lastLink = h;
                        lastLinkHere = id;
                    }
                    if (auto r = setHyperlink(dstRow, &d, id); !r) {
                        // The cell's count on `id` was taken above and no entry holds it now, so
                        // it has to be released here.
                        hyperlink_set.release(memory, id);
                        return r;
                    }
                }
            }

            if (const std::uint16_t sid = s.style_id(); sid != 0) {
                // Set before the style is stored. If that fails the mark stands without a styled
                // cell, which only costs a look later.
                dstRow->setStyled(true);
                if (samePage) {
                    styles.use(memory, sid);
                    d.setStyleId(sid);
                } else if (sid == lastStyle) {
                    styles.use(memory, lastStyleHere);
                    d.setStyleId(lastStyleHere);
                } else {
                    // The same scheme as for links, but a style owns no strings, so nothing needs
                    // copying first or freeing on failure.
                    auto added = styles.addWithId(memory, {}, src.styles.get(src.memory, sid), sid);
                    if (!added)
                        return std::unexpected(added.error() == PageError::NeedsRehash
                                                   ? PageError::StyleSetNeedsRehash
                                                   : PageError::StyleSetOutOfMemory);
                    d.setStyleId(*added);
                    lastStyle = sid;
                    lastStyleHere = *added;
                }
            }
            if (s.isPlaceholder()) dstRow->setKittyVirtualPlaceholder(true);
        }
    }

    // A wide character that wrapped at the narrower source's edge no longer
    // sits at an edge here.
    if (src.size.cols < size.cols && xEnd == src.size.cols) {
        // From 80 columns into 120, cell 79 was the last one in the source and is now in mid-row,
        // so a spacer there becomes an ordinary narrow cell.
        Cell& last = getCells(dstRow)[src.size.cols - 1];
        if (last.wide() == Wide::spacer_head) last.setWide(Wide::narrow);
    }
    return {};
}

// Works out the smallest capacity in which the rows [start, end) fit, by counting what their cells
// really use rather than what this page has room for.
Capacity Page::exactRowCapacity(std::size_t start, std::size_t end) const noexcept {
    Capacity cap;
    cap.cols = size.cols;
    cap.rows = std::uint16_t(end - start);
    // One bit for each possible 16-bit id, 8 KiB a set, held on the heap to spare the stack.
    auto styleSeen = std::make_unique<std::bitset<65536>>();
    auto linkSeen = std::make_unique<std::bitset<65536>>();
    std::uint64_t distinctStyles = 0, linkCells = 0, distinctLinks = 0, graphemeBytes = 0, stringBytes = 0;
    for (std::size_t y = start; y < end; ++y) {
        const Row* row = getRow(y);
        const Cell* cells = getCells(row);
        for (std::size_t x = 0; x < size.cols; ++x) {
            const Cell& c = cells[x];
            if (const std::uint16_t s = c.style_id(); s != 0 && !styleSeen->test(s)) {
                styleSeen->set(s);
                ++distinctStyles;
            }
            // Rounded up cell by cell, because each list has chunks of its own: two cells with 5
            // code points each need 32 + 32 bytes, not 40 rounded up to 48.
            if (c.hasGrapheme())
                if (auto cps = lookupGrapheme(&c)) graphemeBytes += alignUp(cps->size() * 4, 16);
            if (c.hyperlink()) {
                if (auto id = lookupHyperlink(&c)) {
                    ++linkCells;
                    // Link cells are all counted, since each takes a map entry, but the strings
                    // only once for each link, since its cells share them. A uri of 40 bytes
                    // counts as 64.
                    if (!linkSeen->test(*id)) {
                        linkSeen->set(*id);
                        ++distinctLinks;
                        const Hyperlink& h = hyperlink_set.get(memory, *id);
                        stringBytes += alignUp(h.uri.len, 32);
                        if (h.kind == HyperlinkKind::explicit_) stringBytes += alignUp(h.id.explicit_.len, 32);
                    }
                }
            }
        }
    }
    auto setSize = [](std::uint64_t n) -> std::uint64_t {
        if (n == 0) return 0;
        // One item more than counted, in a set at most 13/16 full. Twelve styles give 13 / 0.8125
        // = 16 slots; thirteen give 17.2, rounded up to 18. No items give no set at all.
        return std::uint64_t(std::ceil(static_cast<double>(n + 1) / 0.8125));
    };
    cap.styles = std::uint16_t(setSize(distinctStyles));
    cap.grapheme_bytes = std::uint32_t(graphemeBytes);
    const std::uint64_t b = setSize(distinctLinks);
    // The one size has to serve both the set of links and the map of linked cells, so the larger
    // need wins. One link over 100 cells needs 3 for the set and 99 / 16 + 1 = 7 for the cells,
    // which makes 48 * 7 = 336 bytes. Zero cells are kept apart because `linkCells - 1` would
    // wrap.
    const std::uint64_t links = linkCells == 0 ? b : std::max(b, (linkCells - 1) / 16 + 1);
    cap.hyperlink_bytes = std::uint16_t(48 * links);
    cap.string_bytes = std::uint32_t(stringBytes);
    return cap;
}

}  // namespace quorrel
