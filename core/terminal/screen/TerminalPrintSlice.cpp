// Printing a run of code points. The result is always that of printing the
// code points one at a time; runs of single-width and of double-width code
// points that meet only simple cells are written as cell words directly (with
// the cursor's link, entered in the page's map a run at a time), and anything
// that could need more (clusters, wide or spacer cells, graphemes, cells with
// links of their own, charsets, a link map out of room) goes through `print`
// one code point at a time. Insert mode has a run of its own
// (TerminalPrintInsert.cpp).
//
// The vector kernels are compiled once per x86 target that highway supports
// and chosen at run time; everything outside them is scalar.

#include "terminal/screen/PrintRuns.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "terminal/screen/TerminalPrintSlice.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quorrel::print_runs::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

std::size_t ByteRangeLength(const std::uint32_t* HWY_RESTRICT cps, std::size_t n) {
    const hn::CappedTag<std::int32_t, 8> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto lo = hn::Set(d, 15);
    const auto hi = hn::Set(d, 256);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        // Values with the top bit set read negative and fall outside too.
        const auto v = hn::LoadU(d, reinterpret_cast<const std::int32_t*>(cps + i));
        const auto inside = hn::And(hn::Gt(v, lo), hn::Lt(v, hi));
        if (!hn::AllTrue(d, inside)) return i + std::size_t(hn::FindFirstTrue(d, hn::Not(inside)));
    }
    return i + byteRangeLengthScalar(cps + i, n - i);
}

std::size_t PlainPrefix(const std::uint64_t* HWY_RESTRICT cells, std::size_t n, std::uint64_t pattern) {
    const hn::CappedTag<std::uint64_t, 4> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto mask = hn::Set(d, plainMask);
    const auto want = hn::Set(d, pattern);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto plain = hn::Eq(hn::And(hn::LoadU(d, cells + i), mask), want);
        if (!hn::AllTrue(d, plain)) return i + std::size_t(hn::FindFirstTrue(d, hn::Not(plain)));
    }
    for (; i < n; ++i)
        if ((cells[i] & plainMask) != pattern) return i;
    return n;
}

std::size_t WriteNarrowPlain(std::uint64_t* HWY_RESTRICT cells, const std::uint32_t* HWY_RESTRICT cps, std::size_t n,
                             std::uint64_t pattern, std::uint64_t base) {
    const hn::CappedTag<std::uint64_t, 4> d;
    const hn::Rebind<std::uint32_t, decltype(d)> d32;
    const std::size_t lanes = hn::Lanes(d);
    const auto mask = hn::Set(d, plainMask);
    const auto want = hn::Set(d, pattern);
    const auto bits = hn::Set(d, std::uint64_t{0x1FFFFF});
    const auto vbase = hn::Set(d, base);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto plain = hn::Eq(hn::And(hn::LoadU(d, cells + i), mask), want);
        if (!hn::AllTrue(d, plain)) break;
        const auto cp = hn::And(hn::PromoteTo(d, hn::LoadU(d32, cps + i)), bits);
        hn::StoreU(hn::Or(hn::ShiftLeft<2>(cp), vbase), d, cells + i);
    }
    return i + writeNarrowPlainScalar(cells + i, cps + i, n - i, pattern, base);
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace quorrel::print_runs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "terminal/screen/Terminal.h"
#include "terminal/unicode/CodepointProperties.h"

namespace quorrel {

namespace print_runs {

HWY_EXPORT(ByteRangeLength);
HWY_EXPORT(PlainPrefix);
HWY_EXPORT(WriteNarrowPlain);
HWY_EXPORT(TargetName);

std::size_t byteRangeLengthVector(const std::uint32_t* cps, std::size_t n) noexcept {
    return HWY_DYNAMIC_DISPATCH(ByteRangeLength)(cps, n);
}

std::size_t plainPrefix(const std::uint64_t* cells, std::size_t n, std::uint64_t pattern) noexcept {
    return HWY_DYNAMIC_DISPATCH(PlainPrefix)(cells, n, pattern);
}

std::size_t writeNarrowPlainVector(std::uint64_t* cells, const std::uint32_t* cps, std::size_t n, std::uint64_t pattern,
                                   std::uint64_t base) noexcept {
    return HWY_DYNAMIC_DISPATCH(WriteNarrowPlain)(cells, cps, n, pattern, base);
}

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

}  // namespace print_runs

namespace {

static_assert(sizeof(Cell) == sizeof(std::uint64_t));

std::uint64_t* words(Cell* cells) noexcept { return reinterpret_cast<std::uint64_t*>(cells); }

// The word a fast path writes: no code point yet, the cursor's style,
// protection and semantic content, and its link bit (the map entries follow).
std::uint64_t baseWord(const Cursor& cur, Wide wide) noexcept {
    Cell c;
    c.setStyleId(cur.style_id);
    c.setWide(wide);
    c.setProtected(cur.protected_);
    c.setSemanticContent(cur.semantic_content);
    c.setHyperlink(cur.hyperlink_id != 0);
    return c.word;
}

// How many cells a run may write under the cursor's link: as many as its
// page's map takes without growing (the page grows under `print`).
std::size_t linkRoom(Screen& s, std::size_t want) noexcept {
    if (s.cursor.hyperlink_id == 0) return want;
    const Page& page = s.cursorPage();
    return std::min<std::size_t>(want, page.hyperlink_map.room(page.memory));
}

// The cursor's link on `n` cells just written from the cursor on. A cell that takes its link
// ends a run of refusals, as under `printCell`.
void linkWritten(Terminal& t, std::size_t n) noexcept {
    Screen& s = t.screen();
    if (s.cursor.hyperlink_id == 0 || n == 0) return;
    s.cursorPage().linkFreshCells(s.cursor.page_row, s.cursor.page_cell, n, s.cursor.hyperlink_id);
    t.link_refusal_logged = false;
}

std::uint64_t withCodepoint(std::uint64_t base, std::uint32_t cp) noexcept {
    return base | (std::uint64_t(cp & 0x1FFFFF) << 2);
}

// A cell a fast path may overwrite once the style references are moved:
// narrow, no grapheme, no link.
bool simpleCell(Cell c) noexcept { return c.wide() == Wide::narrow && !c.hasGrapheme() && !c.hyperlink(); }

// Moves `n` style references of cells that held `old` to the cursor's style.
void moveStyleRefs(Page& page, std::uint16_t old, std::uint16_t sid, std::size_t n) noexcept {
    if (old == sid || n == 0) return;
    if (old != 0) page.styles.releaseMultiple(page.memory, old, std::uint16_t(n));
    if (sid != 0) page.styles.useMultiple(page.memory, sid, std::uint16_t(n));
}

// Writes narrow cells from `cells` on, at most `k`; stops at the first cell
// that is wide or a spacer, holds a grapheme or a link. Returns how many.
std::size_t writeNarrowSegment(Screen& s, Cell* cells, const std::uint32_t* cps, std::size_t k, std::uint16_t sid,
                               std::uint64_t base) noexcept {
    const std::uint64_t pattern = print_runs::plainPattern(sid);
    std::uint64_t* w = words(cells);
    std::size_t i = 0;
    while (i < k) {
        i += print_runs::writeNarrowPlain(w + i, cps + i, k - i, pattern, base);
        if (i == k || !simpleCell(cells[i])) break;
        // A stretch of equal cells of another style (or background cells):
        // their references move in one step.
        const std::uint64_t key = w[i] & print_runs::plainMask;
        std::size_t e = i + 1;
        while (e < k && (w[e] & print_runs::plainMask) == key) ++e;
        moveStyleRefs(s.cursorPage(), cells[i].style_id(), sid, e - i);
        for (; i < e; ++i) w[i] = withCodepoint(base, cps[i]);
    }
    return i;
}

// How far a run of single-width code points that join no cluster goes from
// `cps[0]` (taken as one); with `extend` false, only code points 16-255 follow.
// A run's length depends on its code points alone, so a run cut short by the
// cells goes on from where it stopped without being measured again.
std::size_t narrowRunLength(std::span<const std::uint32_t> cps, bool clustering, bool extend) noexcept {
    std::size_t len = 1;
    while (len < cps.size()) {
        len += print_runs::byteRangeLength(cps.data() + len, cps.size() - len);
        if (len == cps.size() || !extend) break;
        const std::uint32_t c = cps[len];
        if (c < 16) break;
        if (c > 255) {
            if (c == kittyPlaceholder || CodepointProperties::get(c).width() != 1) break;
            GraphemeBreakState state = GraphemeBreakState::none;
            if (clustering && !graphemeBreak(cps[len - 1], c, state)) break;
        }
        ++len;
    }
    return len;
}

// The same for double-width code points.
std::size_t wideRunLength(std::span<const std::uint32_t> cps, bool clustering) noexcept {
    std::size_t len = 1;
    while (len < cps.size()) {
        const std::uint32_t c = cps[len];
        if (c < 256 || c == kittyPlaceholder || CodepointProperties::get(c).width() != 2) break;
        GraphemeBreakState state = GraphemeBreakState::none;
        if (clustering && !graphemeBreak(cps[len - 1], c, state)) break;
        ++len;
    }
    return len;
}

}  // namespace

// Writes code points of single width that join no cluster as far as the
// cells let them be written simply; returns how many.
std::expected<std::size_t, Error> Terminal::writeNarrowRun(std::span<const std::uint32_t> cps) noexcept {
    const std::size_t len = cps.size();
    Screen& s = screen();
    Cursor& cur = s.cursor;
    std::size_t done = 0;
    while (done < len) {
        if (cur.pending_wrap) {
            previous_char = cps[done];
            if (auto r = printWrap(); !r) return std::unexpected(r.error());
            if (workSpent()) return done;
        }
        const std::uint16_t rl = rightLimit();
        const std::size_t k = linkRoom(s, std::min<std::size_t>(rl - cur.x, len - done));
        if (k == 0) break;
        const std::size_t written =
            writeNarrowSegment(s, cur.page_cell, cps.data() + done, k, cur.style_id, baseWord(cur, Wide::narrow));
        linkWritten(*this, written);
        if (written != 0) {
            cur.page_row->setDirty(true);
            if (cur.style_id != 0) cur.page_row->setStyled(true);
            previous_char = cps[done + written - 1];
            if (cur.x + written < rl) {
                s.cursorHorizontalAbsolute(std::uint16_t(cur.x + written));
            } else {
                s.cursorHorizontalAbsolute(std::uint16_t(cur.x + written - 1));
                cur.pending_wrap = true;
            }
            done += written;
        }
        if (written < k) break;
    }
    return done;
}

// One character into a simple cell short of the line's end: the letter
// after each change of style in output that styles every cell. Anything
// else (a wrap due or to come, a wide, grapheme or link cell) is left to
// writeNarrowRun. Returns whether it was written.
bool Terminal::writeOneNarrow(std::uint32_t cp) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    if (cur.pending_wrap || cur.x + 1u >= rightLimit() || linkRoom(s, 1) == 0) return false;
    Cell* cell = cur.page_cell;
    if (!simpleCell(*cell)) return false;
    moveStyleRefs(s.cursorPage(), cell->style_id(), cur.style_id, 1);
    cell->word = withCodepoint(baseWord(cur, Wide::narrow), cp);
    linkWritten(*this, 1);
    cur.page_row->setDirty(true);
    if (cur.style_id != 0) cur.page_row->setStyled(true);
    previous_char = cp;
    s.cursorHorizontalAbsolute(std::uint16_t(cur.x + 1));
    return true;
}

// Writes double-width code points that join no cluster as far as the cells
// let them be written simply; returns how many.
std::expected<std::size_t, Error> Terminal::writeWideRun(std::span<const std::uint32_t> cps) noexcept {
    const std::size_t len = cps.size();
    Screen& s = screen();
    Cursor& cur = s.cursor;
    std::size_t done = 0;
    while (done < len) {
        if (cur.pending_wrap) {
            previous_char = cps[done];
            if (auto r = printWrap(); !r) return std::unexpected(r.error());
            if (workSpent()) return done;
        }
        const std::uint16_t rl = rightLimit();
        if (rl - scrolling_region.left < 2) break;
        // A wrap may have moved the cursor to another page, where its style
        // has another id.
        const std::uint16_t sid = cur.style_id;
        Page& page = s.cursorPage();
        Row* row = cur.page_row;

        if (cur.x + 1u == rl) {
            // One column left: it stays blank and the character goes on the
            // next line.
            Cell* cell = cur.page_cell;
            if ((cell->word & print_runs::plainMask) != print_runs::plainPattern(sid) || linkRoom(s, 1) == 0) break;
            previous_char = cps[done];
            const bool edge = rl == cols;
            if (edge) row->setWrap(true);
            cell->word = baseWord(cur, edge ? Wide::spacer_head : Wide::narrow);
            linkWritten(*this, 1);
            row->setDirty(true);
            if (auto r = printWrap(); !r) return std::unexpected(r.error());
            if (workSpent()) return done;
            continue;
        }

        const std::size_t pairs = linkRoom(s, std::min<std::size_t>((rl - cur.x) / 2u, len - done) * 2) / 2;
        if (pairs == 0) break;
        Cell* cells = cur.page_cell;
        const std::size_t plain = print_runs::plainPrefix(words(cells), pairs * 2, print_runs::plainPattern(sid));
        const std::uint64_t wideBase = baseWord(cur, Wide::wide);
        const std::uint64_t tail = baseWord(cur, Wide::spacer_tail);
        std::size_t written = 0;
        for (; written < pairs; ++written) {
            Cell* a = cells + 2 * written;
            if (2 * written + 2 > plain) {
                if (!simpleCell(a[0]) || !simpleCell(a[1])) break;
                moveStyleRefs(page, a[0].style_id(), sid, 1);
                moveStyleRefs(page, a[1].style_id(), sid, 1);
            }
            a[0].word = withCodepoint(wideBase, cps[done + written]);
            a[1].word = tail;
        }
        linkWritten(*this, 2 * written);
        if (written == 0) break;
        row->setDirty(true);
        if (sid != 0) row->setStyled(true);
        previous_char = cps[done + written - 1];
        const std::size_t cellsWritten = 2 * written;
        if (cur.x + cellsWritten < rl) {
            s.cursorHorizontalAbsolute(std::uint16_t(cur.x + cellsWritten));
        } else {
            s.cursorHorizontalAbsolute(std::uint16_t(cur.x + cellsWritten - 1));
            cur.pending_wrap = true;
        }
        done += written;
        if (written < pairs) break;
    }
    return done;
}

// `ascii`: every code point is printable ASCII, so a run of them needs no
// look for where it ends.
std::expected<void, Error> Terminal::printRuns(std::span<const std::uint32_t> cps, bool ascii) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    const CharsetState& cs = s.charset;
    // In insert mode a row shifts once for the characters printed onto it side by side.
    if (modes.is<Mode::insert>() && status_display == StatusDisplay::main && !cs.single_shift.has_value() &&
        !translates(cs.at(cs.gl)))
        return printInserting(cps);
    const bool perCodepoint = status_display != StatusDisplay::main || !modes.is<Mode::wraparound>() ||
                              modes.is<Mode::insert>() || cs.single_shift.has_value() || translates(cs.at(cs.gl));
    if (perCodepoint) {
        for (std::uint32_t c : cps) {
            if (workSpent()) return {};
            if (auto r = print(c); !r) return r;
        }
        return {};
    }

    if (ascii && cps.size() == 1 && writeOneNarrow(cps[0])) return {};

    const bool clustering = modes.is<Mode::grapheme_cluster>();
    // With a left margin a code point after a soft wrap could join the cell
    // left of the margin, which the runs do not look at: only code points
    // that never join a cluster take them then.
    const bool bytesOnly = clustering && scrolling_region.left != 0;

    // The run measured last, cps[i, runEnd), and its width: when the cells
    // cut it short, one code point goes through `print` and the run goes on
    // without being measured again (measuring what is left each time would
    // make a long run over cells the fast paths cannot write quadratic).
    std::size_t runEnd = 0;
    bool runWide = false;
    std::size_t i = 0;
    const auto run = [&](bool wide) {
        if (i >= runEnd || runWide != wide)
            runEnd = i + (wide ? wideRunLength(cps.subspan(i), clustering)
                               : narrowRunLength(cps.subspan(i), clustering, !bytesOnly));
        runWide = wide;
        const auto measured = cps.subspan(i, runEnd - i);
        return wide ? writeWideRun(measured) : writeNarrowRun(measured);
    };
    while (i < cps.size()) {
        const std::uint32_t c = cps[i];
        std::expected<std::size_t, Error> used = std::size_t{0};
        if (c <= 255) {
            if (ascii) used = writeNarrowRun(cps.subspan(i));
            else if (c >= 16) used = run(false);
        } else if (!bytesOnly && c != kittyPlaceholder) {
            bool join = false;
            if (clustering) {
                if (cur.pending_wrap) {
                    join = true;
                } else if (cur.x > 0) {
                    const Cell* p = cur.page_cell - 1;
                    if (p->wide() == Wide::spacer_tail && cur.x > 1) --p;
                    GraphemeBreakState state = GraphemeBreakState::none;
                    join = p->hasText() && (p->hasGrapheme() || !graphemeBreak(p->codepoint(), c, state));
                }
            }
            if (!join) {
                switch (CodepointProperties::get(c).width()) {
                case 1: used = run(false); break;
                case 2: used = run(true); break;
                default: break;
                }
            }
        }
        if (!used) return std::unexpected(used.error());
        // A run of wraps that scroll a large region stops with the budget.
        if (workSpent()) return {};
        if (*used == 0) {
            if (auto r = print(c); !r) return r;
            used = std::size_t{1};
        }
        i += *used;
    }
    return {};
}

}  // namespace quorrel

#endif  // HWY_ONCE
