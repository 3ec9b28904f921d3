// Lines inserted, deleted and scrolled within left and right margins over
// cells with graphemes, links and styles, across page boundaries: every cell
// ends where moving the region's cells one by one would put it, and the
// pages' maps and counts stay whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminal/screen/VtFixture.h"

namespace quorrel::testing {
namespace {

// A cell as a reader sees it: text with its extra code points, link, style.
std::string shiftedCellView(const Page& page, const Cell& c) {
    std::string out;
    if (c.hasText()) appendUtf8(out, c.codepoint());
    if (c.hasGrapheme())
        if (auto g = page.lookupGrapheme(&c))
            for (auto cp : *g) appendUtf8(out, cp);
    if (c.hyperlink()) out += "@" + std::string(page.hyperlinkUri(page.lookupHyperlink(&c).value_or(0)));
    if (c.style_id() != 0) out += "#" + std::to_string(Style::hash(page.styles.get(page.memory, c.style_id())));
    return out;
}

using ScreenView = std::vector<std::vector<std::string>>;

ScreenView viewOf(Terminal& t) {
    ScreenView out(t.rows);
    for (std::uint32_t y = 0; y < t.rows; ++y) {
        const Pin p = *t.screen().pages.pin(Point::active(0, y));
        const Page& page = p.node->page();
        const Cell* cells = page.getCells(p.rowPtr());
        for (std::size_t x = 0; x < t.cols; ++x) out[y].push_back(shiftedCellView(page, cells[x]));
    }
    return out;
}

// The first cells that differ, not two whole screens.
void expectSameScreen(const ScreenView& got, const ScreenView& expected) {
    int shown = 0;
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size() && shown < 5; ++x)
            if (got[y][x] != expected[y][x]) {
                ADD_FAILURE() << "cell " << x << "," << y << ": " << got[y][x] << " where " << expected[y][x];
                ++shown;
            }
}

// Every map entry belongs to a cell that says it has one, every row mark
// covers its cells, and no entry is left behind.
void expectPagesWhole(Term& t) {
    for (PageNode* n = t.s().pages.first; n; n = n->next) {
        Page& page = n->page();
        std::uint32_t graphemes = 0, links = 0;
        for (std::size_t y = 0; y < page.size.rows; ++y) {
            const Row* row = page.getRow(y);
            const Cell* cells = page.getCells(row);
            for (std::size_t x = 0; x < page.size.cols; ++x) {
                if (cells[x].hasGrapheme()) {
                    ++graphemes;
                    EXPECT_TRUE(row->grapheme()) << "row " << y;
                    EXPECT_TRUE(page.lookupGrapheme(cells + x).has_value()) << x << "," << y;
                }
                if (cells[x].hyperlink()) {
                    ++links;
                    EXPECT_TRUE(row->hyperlink()) << "row " << y;
                }
            }
        }
        EXPECT_EQ(page.grapheme_map.count(page.memory), graphemes);
        EXPECT_EQ(page.hyperlink_map.count(page.memory), links);
    }
    t.expectRefCountsConsistent();
}

struct ShiftCase {
    const char* name;
    std::uint16_t cols, rows;
    std::uint16_t top, bottom, left, right;  // 0-based, inclusive
    std::uint16_t cursorY;
    char op;  // 'L' insert lines, 'M' delete lines, 'S' scroll up, 'T' scroll down
    std::uint16_t n;
};

class MarginShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(MarginShift, EveryCellEndsWhereTheCellByCellMoveWouldPutIt) {
    const ShiftCase& c = GetParam();
    Vt vt(c.cols, c.rows);
    // Graphemes, links and styles in runs that cross the margins, and wide
    // characters on them.
    std::string fill = "\x1b[H";
    for (std::uint16_t y = 0; y < c.rows; ++y) {
        fill += "\x1b[" + std::to_string(y + 1) + ";1H";
        for (std::uint16_t x = 0; x < c.cols; ++x) {
            if (x % 50 == 0) fill += "\x1b]8;;https://example.com/" + std::to_string((x / 50 + y) % 7) + "\x1b\\";
            if (x % 7 == 0) fill += "\x1b[38;5;" + std::to_string((x + y) % 256) + "m";
            if (x % 11 == 3 && x + 1 < c.cols) {
                fill += "\xe4\xb8\x80";  // a wide character
                ++x;
                continue;
            }
            fill += char('a' + (x + y) % 26);
            if ((x + y) % 3 == 0) fill += "\xcc\x81";
        }
    }
    vt.feed(fill + "\x1b]8;;\x1b\\\x1b[0m");
    Term& t = vt.term;
    // Wide characters split by the margins are flattened first, as both ways do.
    vt.feed("\x1b[?69h\x1b[" + std::to_string(c.top + 1) + ";" + std::to_string(c.bottom + 1) + "r\x1b[" +
            std::to_string(c.left + 1) + ";" + std::to_string(c.right + 1) + "s");
    for (std::uint16_t y = c.top; y <= c.bottom; ++y)
        t.t.clearWideSplitsAtMargins(t.pinAt(0, y).node->page(), &t.row(y));
    const ScreenView before = viewOf(t.t);

    ScreenView expected = before;
    const bool up = c.op == 'M' || c.op == 'S';
    const std::uint16_t from = c.op == 'S' || c.op == 'T' ? c.top : c.cursorY;
    const int rows = c.bottom - from + 1;
    const int n = std::min<int>(c.n, rows);
    for (int i = 0; i < rows; ++i) {
        const int src = up ? i + n : i - n;
        for (std::uint16_t x = c.left; x <= c.right; ++x)
            expected[from + i][x] = src >= 0 && src < rows ? before[from + src][x] : "";
    }

    vt.feed("\x1b[" + std::to_string(c.cursorY + 1) + ";" + std::to_string(c.left + 1) + "H\x1b[" +
            std::to_string(c.n) + c.op);
    expectSameScreen(viewOf(t.t), expected);
    expectPagesWhole(t);
}

INSTANTIATE_TEST_SUITE_P(Table, MarginShift,
                         ::testing::Values(
                             // Narrow outside columns: the in-page shift; 1000 columns put a page
                             // boundary inside the region.
                             ShiftCase{"delete_across_pages", 1000, 70, 0, 69, 1, 998, 0, 'M', 1},
                             ShiftCase{"delete_many_across_pages", 1000, 70, 3, 66, 2, 997, 10, 'M', 9},
                             ShiftCase{"scroll_up_across_pages", 1000, 70, 2, 68, 1, 998, 30, 'S', 3},
                             ShiftCase{"insert_across_pages", 1000, 70, 0, 69, 1, 998, 5, 'L', 1},
                             ShiftCase{"scroll_down_across_pages", 1000, 70, 1, 67, 3, 999, 0, 'T', 4},
                             ShiftCase{"more_than_the_region", 1000, 70, 10, 60, 1, 998, 20, 'M', 200},
                             ShiftCase{"left_margin_only", 40, 12, 0, 11, 0, 37, 2, 'M', 2},
                             ShiftCase{"right_margin_only", 40, 12, 0, 11, 3, 39, 2, 'L', 3},
                             // Wide outside columns: cell by cell.
                             ShiftCase{"narrow_region", 40, 12, 1, 10, 10, 20, 3, 'M', 2},
                             ShiftCase{"narrow_region_insert", 40, 12, 1, 10, 10, 20, 3, 'L', 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row's cells shifted right k columns chain by chain (insert mode's
// shift) end where swapping each with the cell k to its right, rightmost
// first, puts them, with every grapheme and link entry.
TEST(MarginShift, ShiftingCellsRightSwapsAsOneByOne) {
    struct Case {
        std::size_t from, end, k;
    } cases[] = {{0, 79, 1}, {0, 64, 16}, {3, 40, 7}, {5, 9, 30}, {0, 2, 78}, {10, 60, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.end) + " by " + std::to_string(c.k));
        Vt vt(80, 2);
        // Clusters, links and plain letters in runs of different lengths, so
        // that swaps meet entries on both sides, one side and neither.
        std::string fill = "\x1b[H";
        for (int x = 0; x < 80; ++x) {
            if (x % 9 == 0)
                fill += x % 18 ? "\x1b]8;;https://example.com/" + std::to_string(x) + "\x1b\\" : "\x1b]8;;\x1b\\";
            fill += char('a' + x % 26);
            if (x % 5 < 3) fill += "\xcc\x81";
        }
        vt.feed(fill + "\x1b]8;;\x1b\\");
        Term& t = vt.term;
        ScreenView expected = viewOf(t.t);
        for (std::size_t x = c.end; x-- > c.from;) std::swap(expected[0][x], expected[0][x + c.k]);
        Page& page = t.pinAt(0, 0).node->page();
        page.shiftCellsRight(&t.row(0), c.from, c.end, c.k);
        expectSameScreen(viewOf(t.t), expected);
        expectPagesWhole(t);
    }
}

TEST(MarginShift, TheRegionSpansPagesInTheLargeCases) {
    Term t(1000, 70);
    EXPECT_NE(t.pinAt(0, 0).node, t.pinAt(0, 69).node);
}

}  // namespace
}  // namespace quorrel::testing
