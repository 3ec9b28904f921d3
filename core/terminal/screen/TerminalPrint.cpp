// Printing one code point at the cursor: widths, soft wrapping, cluster
// joining and the cell write with its style, grapheme and link bookkeeping.

#include <vector>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"
#include "terminal/unicode/CodepointProperties.h"

namespace quorrel {

namespace {

constexpr std::uint32_t vs15 = 0xFE0E;
constexpr std::uint32_t vs16 = 0xFE0F;

// Returns the cells looked at: up to a whole row for each grapheme dropped.
std::size_t recomputeGraphemeFlag(const Page& page, Row* row) noexcept {
    const Cell* cells = page.getCells(row);
    bool any = false;
    std::size_t x = 0;
    for (; x < page.size.cols && !any; ++x) any = cells[x].hasGrapheme();
    row->setGrapheme(any);
    return x;
}

void recomputeHyperlinkFlag(const Page& page, Row* row) noexcept {
    const Cell* cells = page.getCells(row);
    bool any = false;
    for (std::size_t x = 0; x < page.size.cols && !any; ++x) any = cells[x].hyperlink();
    row->setHyperlink(any);
}

// A code point added to a cell's grapheme entry. A page whose map has no
// room is rebuilt larger first, its cells and entries moved: that is paid
// before it is done, and not done once the budget is spent.
std::expected<void, Error> appendCharged(Terminal& t, Cell* cell, std::uint32_t cp) noexcept {
    Screen& s = t.screen();
    const auto rebuild = [](const Page& p) {
        return std::uint64_t(p.capacity.rows) * p.capacity.cols +
               p.grapheme_map.count(p.memory) * WorkMeter::graphemeEntry;
    };
    const Page& before = s.cursorPage();
    const bool full = before.grapheme_map.full(before.memory);
    if (full) {
        t.chargeWork(rebuild(before));
        if (t.workSpent()) return {};
    }
    const std::uint32_t room = before.capacity.grapheme_bytes;
    auto r = s.appendGrapheme(cell, cp);
    const Page& after = s.cursorPage();
    t.chargeWork(WorkMeter::graphemeEntry + (!full && after.capacity.grapheme_bytes != room ? rebuild(after) : 0));
    return r;
}

void warnZeroWidth() noexcept {
    log::emit(log::Scope::terminal, log::Level::warning, "zero-width character with no prior character, ignoring");
}

}  // namespace

// ---------------------------------------------------------------------------
// Screen helpers

std::expected<void, Error> Screen::appendGrapheme(Cell* cell, std::uint32_t cp) noexcept {
    if (cursorPage().appendGrapheme(cursor.page_row, cell, cp)) return {};
    const std::ptrdiff_t rel = cell - cursor.page_cell;
    if (auto g = increaseCapacity(cursor.page_pin->node, CapacityDimension::grapheme_bytes); !g)
        return std::unexpected(g.error());
    if (cursorPage().appendGrapheme(cursor.page_row, cursor.page_cell + rel, cp)) return {};
    log::screenGraphemeAppendFailed();
    return std::unexpected(Error::OutOfMemory);
}

std::expected<void, Error> Screen::cursorSetHyperlink() noexcept {
    for (int attempt = 0; attempt < 64; ++attempt) {
        Page& page = cursorPage();
        if (page.setHyperlink(cursor.page_row, cursor.page_cell, cursor.hyperlink_id)) {
            page.hyperlink_set.use(page.memory, cursor.hyperlink_id);
            return {};
        }
        // The map is full. The grown page must take the cursor's link
        // strings again, so make room for them first.
        const std::uint64_t need =
            cursor.hyperlink ? cursor.hyperlink->uri.size() + cursor.hyperlink->explicit_id.size() : 0;
        for (int tries = 0; need != 0 && tries < 32; ++tries) {
            Page& p = cursorPage();
            if (auto off = p.string_alloc.alloc(p.memory, need)) {
                p.string_alloc.free(p.memory, *off, need);
                break;
            }
            if (auto g = increaseCapacity(cursor.page_pin->node, CapacityDimension::string_bytes); !g)
                return std::unexpected(g.error());
        }
        if (auto g = increaseCapacity(cursor.page_pin->node, CapacityDimension::hyperlink_bytes); !g) {
            if (g.error() != Error::OutOfSpace) return std::unexpected(g.error());
            // The page takes no more links (output linked cell by cell fills a map at its
            // largest before its rows): it is split at the cursor, whose half has room again.
            if (auto sp = pages.split(*cursor.page_pin, this); !sp) return std::unexpected(sp.error());
        }
        if (cursor.hyperlink_id == 0) return {};
    }
    return std::unexpected(Error::OutOfMemory);
}

Cell* Screen::cursorCellEndOfPrev() noexcept {
    const auto up = cursor.page_pin->upOverflow(1);
    if (up.tag != Pin::Moved::fully) return nullptr;
    Page& page = up.pin.node->page();
    return page.getCell(page.size.cols - 1u, up.pin.y);
}

std::uint64_t Terminal::workAhead() const noexcept {
    const Screen& s = screen();
    return s.cursor.page_pin ? PageList::growthWorkAhead(s.cursorPage()) : 0;
}

// ---------------------------------------------------------------------------
// Printing

void Terminal::printCell(std::uint32_t c, Wide wide) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;

    CharsetState& cs = s.charset;
    const CharsetSlot slot = cs.single_shift.value_or(cs.gl);
    cs.single_shift.reset();
    const Charset set = cs.at(slot);
    if (translates(set)) c = c > 255 ? 0x20 : charsetTranslate(set, c);

    Page& page = s.cursorPage();
    Row* row = cur.page_row;
    Cell* cell = cur.page_cell;
    const Cell old = *cell;

    if (old.wide() != wide) {
        if (old.wide() == Wide::wide && cur.x + 1u < cols) page.clearCells(row, cell + 1, 1);
        if (old.wide() == Wide::spacer_tail && cur.x > 0) page.clearCells(row, cell - 1, 1);
        if ((old.wide() == Wide::wide || old.wide() == Wide::spacer_tail) && cur.y > 0 && cur.x <= 1) {
            if (Cell* end = s.cursorCellEndOfPrev(); end && end->wide() == Wide::spacer_head)
                end->setWide(Wide::narrow);
        }
    }
    if (old.hasGrapheme()) {
        page.clearGrapheme(cell);
        chargeWork(WorkMeter::graphemeEntry + recomputeGraphemeFlag(page, row));
    }
    const std::uint16_t sid = cur.style_id;
    if (old.style_id() != sid && old.style_id() != 0) page.styles.release(page.memory, old.style_id());

    Cell w;
    w.setCodepoint(c);
    w.setStyleId(sid);
    w.setWide(wide);
    w.setProtected(cur.protected_);
    w.setSemanticContent(cur.semantic_content);
    *cell = w;

    if (old.style_id() != sid && sid != 0) {
        page.styles.use(page.memory, sid);
        row->setStyled(true);
    }
    if (c == kittyPlaceholder) row->setKittyVirtualPlaceholder(true);

    if (cur.hyperlink_id != 0) {
        // A page whose links are at their limit refuses every cell printed
        // after: said once until a cell takes its link again, since a log
        // line costs far more than the cell.
        if (auto r = s.cursorSetHyperlink(); !r) {
            if (!link_refusal_logged) log::terminalHyperlinkReallocFailed(r.error());
            link_refusal_logged = true;
        } else {
            link_refusal_logged = false;
        }
    } else if (old.hyperlink()) {
        page.clearHyperlink(cell);
        recomputeHyperlinkFlag(page, row);
    }
}

std::expected<void, Error> Terminal::printWrap() noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    // Only the real right edge makes a soft wrap.
    const bool mark = cur.x == cols - 1;
    if (mark) cur.page_row->setWrap(true);
    const SemanticContent content = cur.semantic_content;
    const bool clearEol = cur.semantic_content_clear_eol;
    if (auto r = index(); !r) return r;
    s.cursorHorizontalAbsolute(scrolling_region.left);
    cur.semantic_content = content;
    cur.semantic_content_clear_eol = clearEol;
    if (content == SemanticContent::prompt) cur.page_row->setSemanticPrompt(SemanticPrompt::prompt_continuation);
    if (mark) cur.page_row->setWrapContinuation(true);
    return {};
}

std::expected<void, Error> Terminal::printJoin(std::uint32_t c, Cell* p, std::uint16_t d, std::uint32_t lastCp,
                                               std::uint16_t rl) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    if ((c == vs15 || c == vs16) && !CodepointProperties::get(lastCp).emoji_vs_base()) return {};

    const std::uint16_t px = std::uint16_t(cur.x - d);
    std::uint16_t targetCol = px;

    if (c == vs15) {
        if (p->wide() == Wide::wide) {
            p->setWide(Wide::narrow);
            if (px + 1u < cols) p[1].setWide(Wide::narrow);
            cur.pending_wrap = false;
            s.cursorHorizontalAbsolute(std::min<std::uint16_t>(std::uint16_t(px + 1), std::uint16_t(rl - 1)));
        }
    } else if ((c != vs16 && CodepointProperties::get(c).width_neutral()) || p->wide() == Wide::wide) {
        // The cluster keeps its width.
    } else if (px + 1u != rl) {
        // The cluster becomes two cells wide in place.
        s.cursorHorizontalAbsolute(px);
        p->setWide(Wide::wide);
        s.cursorHorizontalAbsolute(std::uint16_t(px + 1));
        printCell(0, Wide::spacer_tail);
        if (cur.x + 1u == rl) cur.pending_wrap = true;
        else s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
    } else if (modes.is<Mode::wraparound>() && scrolling_region.right <= scrolling_region.left) {
        // It would move to the next line, but a one-column region has no
        // room for two cells there: the cluster keeps its width.
    } else {
        // It no longer fits on this line: it moves to the next.
        s.cursorHorizontalAbsolute(px);
        if (!modes.is<Mode::wraparound>()) return {};
        if (rl == cols) cur.page_row->setWrap(true);
        const std::uint32_t c0 = p->codepoint();
        const Wide leftBehind = rl == cols ? Wide::spacer_head : Wide::narrow;
        if (p->hasGrapheme()) {
            // Keep the tag so the grapheme entry survives until it moves.
            p->setCodepoint(0);
            p->setWide(leftBehind);
            if (auto r = printWrap(); !r) return r;
            printCell(c0, Wide::wide);
            const auto up = cur.page_pin->upOverflow(1);
            if (up.tag == Pin::Moved::fully) {
                Pin oldPin = up.pin;
                oldPin.x = std::uint16_t(rl - 1);
                Page& oldPage = oldPin.node->page();
                Row* oldRow = oldPage.getRow(oldPin.y);
                Cell* oldCell = oldPage.getCells(oldRow) + oldPin.x;
                if (oldPin.node == cur.page_pin->node) {
                    Page& page = oldPage;
                    if (GraphemeEntry* e = page.grapheme_map.lookup(page.memory, page.offsetOf(oldCell))) {
                        const GraphemeEntry moved = *e;
                        page.grapheme_map.erase(page.memory, e);
                        page.grapheme_map.insert(page.memory, page.offsetOf(cur.page_cell), moved);
                        cur.page_cell->setContentTag(ContentTag::codepoint_grapheme);
                        cur.page_row->setGrapheme(true);
                    }
                    oldCell->setContentTag(ContentTag::codepoint);
                } else {
                    std::vector<std::uint32_t> cps;
                    if (auto g = oldPage.lookupGrapheme(oldCell)) cps.assign(g->begin(), g->end());
                    for (std::uint32_t cp : cps)
                        if (auto r = appendCharged(*this, cur.page_cell, cp); !r) return r;
                    oldPage.clearGrapheme(oldCell);
                }
                chargeWork(WorkMeter::grapheme + recomputeGraphemeFlag(oldPage, oldRow));
            }
        } else {
            printCell(0, leftBehind);
            if (auto r = printWrap(); !r) return r;
            printCell(c0, Wide::wide);
        }
        targetCol = cur.x;
        s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
        printCell(0, Wide::spacer_tail);
        const std::uint16_t limit = rightLimit();
        if (cur.x + 1u == limit) cur.pending_wrap = true;
        else s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
    }

    // The page may have been replaced on the way: find the cell again.
    s.cursorMarkDirty();
    Cell* target = s.cursorPage().getCells(cur.page_row) + targetCol;
    return appendCharged(*this, target, c);
}

namespace {
// How far left of the cursor the character printed last stands. A character
// printed in the last column leaves the cursor on it with the pending-wrap
// flag set, with or without wraparound; anywhere else the cursor has moved on.
std::uint16_t cellsBackToLastPrinted(const Cursor& cur) noexcept { return cur.pending_wrap ? 0 : 1; }
}  // namespace

std::expected<void, Error> Terminal::print(std::uint32_t c) noexcept {
    if (status_display != StatusDisplay::main) return {};
    Screen& s = screen();
    Cursor& cur = s.cursor;
    const std::uint16_t rl = rightLimit();
    const bool wrapOn = modes.is<Mode::wraparound>();

    unsigned width = 1;
    if (c > 255) {
        const bool clustering = modes.is<Mode::grapheme_cluster>();
        if (clustering && cur.x > 0) {
            std::uint16_t d = cellsBackToLastPrinted(cur);
            Cell* p = cur.page_cell - d;
            if (p->wide() == Wide::spacer_tail && cur.x > d) {
                --p;
                ++d;
            }
            if (p->hasText()) {
                GraphemeBreakState state = GraphemeBreakState::none;
                std::uint32_t cp1 = p->codepoint();
                if (p->hasGrapheme())
                    if (auto g = s.cursorPage().lookupGrapheme(p))
                        for (std::uint32_t cp2 : *g) {
                            graphemeBreak(cp1, cp2, state);
                            cp1 = cp2;
                        }
                if (!graphemeBreak(cp1, c, state)) return printJoin(c, p, d, cp1, rl);
            }
        }
        width = CodepointProperties::get(c).width();
        if (width == 0) {
            if (clustering) return {};
            const std::uint16_t d = cellsBackToLastPrinted(cur);
            if (d == 1 && cur.x == 0) {
                warnZeroWidth();
                return {};
            }
            Cell* target = cur.page_cell - d;
            if (target->wide() == Wide::spacer_tail && cur.x > d) --target;
            if (!target->hasText()) {
                warnZeroWidth();
                return {};
            }
            if ((c == vs15 || c == vs16) &&
                CodepointProperties::get(target->codepoint()).grapheme_class() != GraphemeClass::extended_pictographic)
                return {};
            // The mark changes what the cell shows, so the row is redrawn.
            cur.page_row->setDirty(true);
            return appendCharged(*this, target, c);
        }
    }

    previous_char = c;
    if (cur.pending_wrap && wrapOn)
        if (auto r = printWrap(); !r) return r;
    if (modes.is<Mode::insert>() && cur.x + width < cols) insertBlanks(width);
    return printPlaced(c, width);
}

// The cell write of `print` once any wrap due and insert mode's shift are done.
std::expected<void, Error> Terminal::printPlaced(std::uint32_t c, unsigned width) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    std::uint16_t rl = rightLimit();
    const bool wrapOn = modes.is<Mode::wraparound>();
    if (width == 1) {
        s.cursorMarkDirty();
        printCell(c, Wide::narrow);
    } else if (rl - scrolling_region.left <= 1) {
        s.cursorMarkDirty();
        printCell(0, Wide::narrow);
    } else {
        if (cur.x + 1u == rl) {
            if (!wrapOn) return {};
            if (rl == cols) {
                cur.page_row->setWrap(true);
                printCell(0, Wide::spacer_head);
            } else {
                printCell(0, Wide::narrow);
            }
            if (auto r = printWrap(); !r) return r;
            rl = rightLimit();
        }
        s.cursorMarkDirty();
        if (rl - scrolling_region.left <= 1) {
            // The wrap led into a one-column region: no room for two cells.
            printCell(0, Wide::narrow);
            if (cur.x + 1u == rl) cur.pending_wrap = true;
            else s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
            return {};
        }
        printCell(c, Wide::wide);
        s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
        printCell(0, Wide::spacer_tail);
    }

    if (cur.x + 1u == rl) cur.pending_wrap = true;
    else s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
    return {};
}

}  // namespace quorrel
