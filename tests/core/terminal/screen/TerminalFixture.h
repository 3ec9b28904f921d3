/*
 * Builds a small terminal on an allocator that tests can make fail, then lets them type into it
 * and read it back as plain strings. Term owns both: its constructor hands the allocator to the
 * terminal, and its helpers reach cells and rows through pins into the page list. Reading goes
 * cell by cell through rowText, which turns wide and blank cells into characters a test can
 * compare. The consistency checks walk the pages, count the uses of each style and link from the
 * cells and the cursor, and compare that with the counts the page keeps. They change nothing, so a
 * test can call them after any step.
 */
#pragma once
// A terminal for grid tests, with helpers that read the active screen back
// as text and recount every page's style references.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>

#include "terminal/screen/Terminal.h"

namespace quorrel::testing {

// An allocator that can be told to refuse, for out-of-memory paths.
class FailingResource final : public std::pmr::memory_resource {
public:
    bool failing = false;
    std::size_t failSize = 0;  // when non-zero, refuse only this size

private:
    // The flags are read on each request, so a test can build a terminal normally and switch
    // refusal on for a single step. With failSize 11, a request for 11 bytes throws and one for 12
    // goes through.
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        if (failing && (failSize == 0 || bytes == failSize)) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    // Freeing ignores the flags, so a terminal can still be torn down while allocation is being
    // refused.
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    // Two instances are never equal, so memory taken from one is not taken to be returnable to
    // another.
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

inline Terminal::Options termOptions(std::uint16_t cols, std::uint16_t rows,
                                     std::optional<std::uint64_t> scrollback = std::nullopt) {
    Terminal::Options o;
    o.cols = cols;
    o.rows = rows;
    o.max_scrollback_bytes = scrollback;
    return o;
}

// One row as text: a blank cell is ' ', a spacer tail is skipped, a spacer
// head is '>', other code points are UTF-8 (graphemes appended); trailing
// blanks dropped.
inline void appendUtf8(std::string& out, std::uint32_t cp) {
    // Expects a code point up to 0x10FFFF and picks the length by size. For example 0x20AC takes
    // the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Finds the row through a pin and reads its cells straight from the page. A missing row is
// reported as a test failure and gives an empty string, so the caller still gets a result to
// compare.
inline std::string rowText(Terminal& t, std::uint32_t y, PointTag tag = PointTag::active) {
    auto pin = t.screen().pages.pin(Point{tag, 0, y});
    EXPECT_TRUE(pin.has_value()) << "no row " << y;
    if (!pin) return {};
    const Pin p = *pin;
    Page& page = p.node->page();
    const Cell* cells = page.getCells(p.rowPtr());
    std::string out;
    for (std::size_t x = 0; x < page.size.cols; ++x) {
        const Cell& c = cells[x];
        // The tail is the second cell of a wide character, whose text was already added from the
        // first. The string can therefore be shorter than the row is wide, and positions in it
        // need not match columns.
        if (c.wide() == Wide::spacer_tail) continue;
        if (c.wide() == Wide::spacer_head) {
            out += '>';
            continue;
        }
        // A cell with only a background colour counts as blank too. At the end of a row such cells
        // disappear from the text, as printed spaces do, so colours have to be checked on the
        // cells.
        if (!c.hasText()) {
            out += ' ';
            continue;
        }
        appendUtf8(out, c.codepoint());
        // The cell itself holds the first code point; the rest of the cluster is looked up in the
        // page.
        if (c.hasGrapheme())
            if (auto g = page.lookupGrapheme(&c))
                for (auto cp : *g) appendUtf8(out, cp);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct Term {
    // Declared before the terminal, so it is built first and destroyed last: the terminal is given
    // its address and may still free memory while being destroyed.
    FailingResource alloc;
    Terminal t;

    explicit Term(std::uint16_t cols, std::uint16_t rows, std::optional<std::uint64_t> scrollback = std::nullopt) {
        // Runs with refusal still off. A failure is noted with EXPECT because the ASSERT macros
        // return from the function and cannot be used in a constructor.
        auto r = t.init({}, &alloc, termOptions(cols, rows, scrollback));
        EXPECT_TRUE(r.has_value());
    }

    Screen& s() { return t.screen(); }
    Cursor& cur() { return t.screen().cursor; }

    // The position must exist: the check records a failure but does not stop, and the pin is read
    // right after it. Pins and the references made from them hold only while the row stays where
    // it is.
    Pin pinAt(std::uint16_t x, std::uint32_t y, PointTag tag = PointTag::active) {
        auto p = s().pages.pin(Point{tag, x, y});
        EXPECT_TRUE(p.has_value()) << "no cell at " << x << "," << y;
        return *p;
    }
    Cell& cell(std::uint16_t x, std::uint32_t y, PointTag tag = PointTag::active) {
        return *pinAt(x, y, tag).cellPtr();
    }
    Row& row(std::uint32_t y, PointTag tag = PointTag::active) { return *pinAt(0, y, tag).rowPtr(); }

    // Prints ASCII through the terminal; "\n" is CR LF.
    void type(std::string_view text) {
        for (char ch : text) {
            if (ch == '\n') {
                // Returns to the left margin of the scrolling region, not simply to column 0, so
                // typed lines stay inside the margins a test has set.
                t.screen().cursorHorizontalAbsolute(t.scrolling_region.left);
                // A line that filled its last column may leave a wrap waiting, which would
                // otherwise carry over to the next character printed.
                t.screen().cursor.pending_wrap = false;
                ASSERT_TRUE(t.index().has_value());
            } else {
                // Each byte is printed as a code point of its own, hence ASCII only. A failed
                // assertion leaves this helper but not the test that called it.
                ASSERT_TRUE(t.print(std::uint8_t(ch)).has_value());
            }
        }
    }
    // Columns and rows count from 0 here, unlike in escape sequences.
    void typeAt(std::uint16_t x, std::uint16_t y, std::string_view text) {
        t.screen().cursorAbsolute(x, y);
        t.screen().cursor.pending_wrap = false;
        type(text);
    }

    // One row as text (see rowText).
    std::string text(std::uint32_t y, PointTag tag = PointTag::active) { return rowText(t, y, tag); }
    // Rows are joined by '|', so three empty rows read "||".
    std::string screenText() {
        std::string out;
        for (std::uint32_t y = 0; y < t.rows; ++y) {
            if (y) out += '|';
            out += text(y);
        }
        return out;
    }

    // Every style reference count equals the cells (and the cursor) using it.
    void expectRefCountsConsistent() {
        Screen& scr = s();
        for (PageNode* n = scr.pages.first; n; n = n->next) {
            Page& page = n->page();
            // One slot for each id below next_id, plus spare room. Slot 0 stays unused, as id 0
            // means the default style and is not counted.
            std::vector<std::uint32_t> uses(page.styles.next_id + 1u, 0);
            for (std::size_t y = 0; y < page.size.rows; ++y) {
                const Cell* cells = page.getCells(page.getRow(y));
                for (std::size_t x = 0; x < page.size.cols; ++x)
                    if (auto id = cells[x].style_id()) {
                        // Stops before an id out of range could write past the vector.
                        ASSERT_LT(id, uses.size());
                        ++uses[id];
                        // Checked in one direction only: a styled cell needs the row flag, but a
                        // flag left on a row without styled cells is accepted.
                        EXPECT_TRUE(page.getRow(y)->styled()) << "row " << y << " uses a style without the flag";
                    }
            }
            // The cursor holds a reference of its own in the page it stands on, even when no cell
            // has been printed with that style.
            if (scr.cursor.page_pin->node == n && scr.cursor.style_id) ++uses[scr.cursor.style_id];
            // Ids without users are compared as well, so a reference that was never released shows
            // up as a count above 0.
            for (std::uint16_t id = 1; id < page.styles.next_id; ++id)
                EXPECT_EQ(page.styles.refCount(page.memory, id), uses[id]) << "style " << id;
            expectLinksConsistent(n);
        }
    }

    // A cell has the link bit exactly when the page's map has an entry for it, and each link
    // is referenced once per such cell (and once more by a cursor in the page that holds it).
    void expectLinksConsistent(PageNode* n) {
        Page& page = n->page();
        std::vector<std::uint32_t> uses(page.hyperlink_set.next_id + 1u, 0);
        std::uint32_t linked = 0;
        for (std::size_t y = 0; y < page.size.rows; ++y) {
            const Row* row = page.getRow(y);
            const Cell* cells = page.getCells(row);
            bool any = false;
            for (std::size_t x = 0; x < page.size.cols; ++x) {
                // The map is asked for every cell, linked or not, so a bit without an entry and an
                // entry without a bit both fail.
                const auto id = page.lookupHyperlink(&cells[x]);
                ASSERT_EQ(cells[x].hyperlink(), id.has_value()) << "link bit of cell " << x << "," << y;
                if (!id) continue;
                ASSERT_LT(*id, uses.size());
                ++uses[*id];
                ++linked;
                any = true;
            }
            if (any) {
                EXPECT_TRUE(row->hyperlink()) << "row " << y << " has links without the flag";
            }
        }
        // The loop found every entry that belongs to a cell of the grid, so a larger count means
        // entries left for cells outside it.
        EXPECT_EQ(page.hyperlink_map.count(page.memory), linked) << "entries of cells that are not linked";
        const Cursor& cur = s().cursor;
        if (cur.page_pin->node == n && cur.hyperlink_id) ++uses[cur.hyperlink_id];
        for (std::uint16_t id = 1; id < page.hyperlink_set.next_id; ++id)
            EXPECT_EQ(page.hyperlink_set.refCount(page.memory, id), uses[id]) << "link " << id;
    }
};

inline Style bgStyle(std::uint8_t index) {
    Style s;
    s.bg_color = Color::palette(index);
    return s;
}

// Varying the red part gives up to 256 distinct styles, handy for filling a style set.
inline Style fgRgb(std::uint8_t r) {
    Style s;
    s.fg_color = Color::rgb(r, 0, 0);
    return s;
}

}  // namespace quorrel::testing
