/*
 * Checks that cloning, clearing, moving and measuring rows of a terminal page keep the page's
 * bookkeeping in step with its cells. Links and extra code points sit in maps looked up by cell,
 * while the style and link sets count one reference for each cell that uses an id. Tests build
 * rows with setStyled and setLinked, run a row operation, and in many cases pass the page to
 * expectCountsMatchCells, which recounts from the cells. setStyled empties its cell first, so a
 * cell that needs both must be styled before it is linked.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "PageFixture.h"

namespace quorrel {
namespace {

using testing::fgStyle;
using testing::TestPage;

// Only the grid shrinks. Style, grapheme, link and string capacities stay those of
// standardCapacity, so a test that needs other limits sets them on the result.
Capacity smallCap(std::uint16_t cols = 10, std::uint16_t rows = 6) {
    Capacity c = standardCapacity;
    c.cols = cols;
    c.rows = rows;
    return c;
}

// Writes a styled cell holding `cp`, taking a style reference.
void setStyled(Page& p, std::size_t x, std::size_t y, std::uint32_t cp, const Style& s) {
    Row* row = p.getRow(y);
    Cell* cell = p.getCell(x, y);
    // Writing over the cell directly would leave the counts of its old style, link or code points
    // too high, so clearCells gives those up first.
    p.clearCells(row, cell, 1);
    *cell = Cell::withCodepoint(cp);
    // add has already counted one reference for its caller. The cell takes that one over, so no
    // separate use call follows.
    auto id = p.styles.add(p.memory, {}, s);
    // A fatal assertion returns from this helper alone: the calling test records the failure and
    // runs on.
    ASSERT_TRUE(id);
    cell->setStyleId(*id);
    row->setStyled(true);
}

void setLinked(Page& p, std::size_t x, std::size_t y, std::string_view uri) {
    // Kind and number are fixed, so calls with the same URI describe equal links and share one id.
    // The cell is not cleared, which lets a style set earlier survive.
    auto id = p.insertHyperlink({HyperlinkKind::implicit, 1, {}, uri});
    ASSERT_TRUE(id);
    ASSERT_TRUE(p.setHyperlink(p.getRow(y), p.getCell(x, y), *id));
}

// Every reference count of the page's sets against a full recount of its cells
// (plus `extraStyleRefs` held outside the cells).
void expectCountsMatchCells(const Page& p, const std::map<std::uint16_t, int>& extraStyleRefs = {}) {
    // Only styles may have references outside the cells. A link reference held elsewhere makes the
    // comparison below fail.
    std::map<std::uint16_t, int> styles = extraStyleRefs, links;
    std::size_t graphemes = 0, linkEntries = 0;
    for (std::size_t y = 0; y < p.size.rows; ++y) {
        const Row* row = p.getRow(y);
        for (std::size_t x = 0; x < p.size.cols; ++x) {
            const Cell& c = p.getCells(row)[x];
            if (c.style_id()) {
                ++styles[c.style_id()];
                // The flag is checked in one direction: a styled cell in an unflagged row fails,
                // while a flagged row without styled cells passes.
                EXPECT_TRUE(row->styled()) << "row " << y << " needs its styled flag";
            }
            if (c.hyperlink()) {
                auto id = p.lookupHyperlink(&c);
                ASSERT_TRUE(id) << x << "," << y;
                ++links[*id];
                ++linkEntries;
                EXPECT_TRUE(row->hyperlink());
            }
            if (c.hasGrapheme()) {
                EXPECT_TRUE(p.lookupGrapheme(&c)) << x << "," << y;
                EXPECT_TRUE(row->grapheme());
                ++graphemes;
            }
        }
    }
    std::uint64_t liveStyles = 0, liveLinks = 0;
    // Id 0 means no style. Walking up to next_id, not just over the tallied ids, also catches a
    // dead id whose count never came back to 0.
    for (std::uint16_t id = 1; id < p.styles.next_id; ++id) {
        const int expect = styles.count(id) ? styles.at(id) : 0;
        EXPECT_EQ(p.styles.refCount(p.memory, id), expect) << "style " << id;
        liveStyles += expect != 0;
    }
    for (std::uint16_t id = 1; id < p.hyperlink_set.next_id; ++id) {
        const int expect = links.count(id) ? links.at(id) : 0;
        EXPECT_EQ(p.hyperlink_set.refCount(p.memory, id), expect) << "link " << id;
        liveLinks += expect != 0;
    }
    // count() is the number of ids in use, not of references: one cell on style 1 and two on style
    // 2 give 2 here, though the references add up to 3.
    EXPECT_EQ(p.styles.count(), liveStyles);
    EXPECT_EQ(p.hyperlink_set.count(), liveLinks);
    EXPECT_EQ(p.grapheme_map.count(p.memory), graphemes);
    // The map has an entry for each linked cell, even where several cells share one link id.
    EXPECT_EQ(p.hyperlink_map.count(p.memory), linkEntries);
}

TEST(RowOps, CloneWithinOnePageSharesIds) {
    TestPage t(smallCap());
    Page& p = t.page;
    setStyled(p, 0, 0, 'a', fgStyle(1));
    setLinked(p, 1, 0, "https://x");
    // The column range is half open, so 0 to cols covers the whole row. Within one page the ids
    // stay valid, and the clone only adds a reference for each copied cell.
    ASSERT_TRUE(p.cloneRowFrom(p, p.getRow(1), p.getRow(0), 0, p.size.cols));
    EXPECT_EQ(p.getCell(0, 1)->style_id(), p.getCell(0, 0)->style_id());
    EXPECT_EQ(p.styles.refCount(p.memory, 1), 2);
    EXPECT_EQ(*p.lookupHyperlink(p.getCell(1, 1)), 1);
    EXPECT_EQ(p.hyperlink_set.refCount(p.memory, 1), 2);
    expectCountsMatchCells(p);
}

TEST(RowOps, CloneIntoEmptyPageRenumbersInOrderOfUse) {
    TestPage src(smallCap());
    Page& s = src.page;
    // Ids 1 to 3; id 1 dies so the cells use 2 and 3.
    setStyled(s, 0, 0, 'x', fgStyle(9));
    setStyled(s, 1, 0, 'a', fgStyle(1));
    setStyled(s, 2, 0, 'b', fgStyle(2));
    s.clearCells(s.getRow(0), s.getCell(0, 0), 1);
    setStyled(s, 3, 0, 'c', fgStyle(2));
    setLinked(s, 4, 0, "https://one");
    Cell* g = s.getCell(5, 0);
    *g = Cell::withCodepoint('e');
    std::vector<std::uint32_t> many(70);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = 0x300 + std::uint32_t(i);
    ASSERT_TRUE(s.setGraphemes(s.getRow(0), g, std::span(many).first(64)));
    // The cell is already at its limit of 64, so each append drops the oldest code point. After
    // six, 0x300 to 0x305 are gone and 0x306 to 0x33F are followed by 0x400 to 0x405.
    for (std::uint32_t cp = 0; cp < 6; ++cp) ASSERT_TRUE(s.appendGrapheme(s.getRow(0), g, 0x400 + cp));
    s.getRow(0)->setWrap(true);

    TestPage dst(smallCap());
    Page& d = dst.page;
    // Source style ids 2, 3 and 3 become 1, 2 and 2 here, which is why style 2 ends with two
    // references.
    ASSERT_TRUE(d.cloneRowFrom(s, d.getRow(2), s.getRow(0), 0, d.size.cols));
    // Numbered from 1 in order of first use.
    EXPECT_EQ(d.getCell(1, 2)->style_id(), 1);
    EXPECT_EQ(d.getCell(3, 2)->style_id(), 2);
    EXPECT_EQ(d.styles.refCount(d.memory, 2), 2);
    // A source id that names an equal style in the destination is kept.
    ASSERT_TRUE(d.cloneRowFrom(s, d.getRow(3), s.getRow(0), 0, d.size.cols));
    EXPECT_EQ(d.getCell(3, 3)->style_id(), 2);
    EXPECT_TRUE(d.getRow(2)->wrap());
    EXPECT_EQ(d.hyperlinkUri(*d.lookupHyperlink(d.getCell(4, 2))), "https://one");
    auto cps = d.lookupGrapheme(d.getCell(5, 2));
    ASSERT_TRUE(cps);
    EXPECT_EQ(cps->size(), 64u);
    expectCountsMatchCells(d);
}

// Runs of cells sharing a link and a style, with one coming back after another: each cell of the
// clone holds its own link and style, and every reference is counted once per cell.
TEST(RowOps, CloneOfRunsSharingLinksAndStylesCountsEveryCell) {
    TestPage src(smallCap());
    Page& s = src.page;
    // Two URIs are as many distinct links as the standard capacity holds. Link runs end before
    // columns 2, 4, 6, 7 and 9 and style runs before 3, 5, 7 and 9, so they change both apart and
    // together.
    const std::string_view uris[] = {"https://a", "https://a", "https://b", "https://b", "https://a",
                                     "https://a", "https://b", "https://a", "https://a", "https://b"};
    const std::uint8_t colours[] = {1, 1, 1, 2, 2, 1, 1, 3, 3, 1};
    for (std::size_t x = 0; x < 10; ++x) {
        setStyled(s, x, 0, 'a' + std::uint32_t(x), fgStyle(colours[x]));
        setLinked(s, x, 0, uris[x]);
    }
    TestPage dst(smallCap());
    Page& d = dst.page;
    for (std::size_t y : {1, 2}) ASSERT_TRUE(d.cloneRowFrom(s, d.getRow(y), s.getRow(0), 0, d.size.cols));
    for (std::size_t y : {1, 2})
        for (std::size_t x = 0; x < 10; ++x) {
            const Cell* c = d.getCell(x, y);
            EXPECT_EQ(d.hyperlinkUri(*d.lookupHyperlink(c)), uris[x]) << x << "," << y;
            EXPECT_EQ(d.styles.get(d.memory, c->style_id()), fgStyle(colours[x])) << x << "," << y;
        }
    expectCountsMatchCells(d);
}

TEST(RowOps, PartialCloneKeepsDestinationWrapFlags) {
    TestPage t(smallCap());
    Page& p = t.page;
    p.getRow(0)->setSemanticPrompt(SemanticPrompt::prompt);
    p.getRow(1)->setWrap(true);
    p.getRow(1)->setWrapContinuation(true);
    // Columns 2 to 4 are only part of the row, so the wrap flags stay the destination's own, while
    // the semantic prompt still comes from the source.
    ASSERT_TRUE(p.cloneRowFrom(p, p.getRow(1), p.getRow(0), 2, 5));
    EXPECT_TRUE(p.getRow(1)->wrap());
    EXPECT_TRUE(p.getRow(1)->wrap_continuation());
    EXPECT_EQ(p.getRow(1)->semantic_prompt(), SemanticPrompt::prompt);
}

TEST(RowOps, ClearCellsWritesTheCursorBlank) {
    TestPage t(smallCap());
    Page& p = t.page;
    Style fgOnly = fgStyle(1);
    Style rgbBg;
    rgbBg.bg_color = Color::rgb(10, 20, 30);
    Style palBg;
    palBg.bg_color = Color::palette(4);
    // With style id 0 the style argument has no effect, and a style without a background also
    // gives the plain blank. A background goes into the cell itself, so a coloured blank needs no
    // style reference.
    EXPECT_EQ(blankCell(0, rgbBg), Cell{});
    EXPECT_EQ(blankCell(1, fgOnly), Cell{});
    EXPECT_EQ(blankCell(1, rgbBg), Cell::withRgb({10, 20, 30}));
    EXPECT_EQ(blankCell(1, palBg), Cell::withPalette(4));

    // A styled run among other styled cells keeps the row's flag.
    for (std::size_t x = 0; x < 6; ++x) setStyled(p, x, 0, 'a', fgStyle(std::uint8_t(x / 3)));
    p.clearCells(p.getRow(0), p.getCell(0, 0), 3, blankCell(1, rgbBg));
    EXPECT_EQ(*p.getCell(1, 0), Cell::withRgb({10, 20, 30}));
    EXPECT_TRUE(p.getRow(0)->styled());
    expectCountsMatchCells(p);
    p.clearCells(p.getRow(0), p.getCell(0, 0), p.size.cols);
    EXPECT_FALSE(p.getRow(0)->styled());
    EXPECT_EQ(p.styles.count(), 0u);
}

// Cells are read in runs at a time: a cell that differs is seen wherever it
// sits, in a run, at a run's edge or in the tail after the last run.
TEST(RowOps, CellsAreSeesACellThatDiffersAnywhere) {
    const Cell blank = Cell::withPalette(4);
    for (const std::size_t n : {0u, 1u, 31u, 32u, 33u, 80u, 132u}) {
        std::vector<Cell> cells(n, blank);
        EXPECT_TRUE(cellsAre(cells.data(), n, blank)) << n;
        // An empty range matches any blank, so only n == 0 gives true here.
        EXPECT_EQ(cellsAre(cells.data(), n, Cell{}), n == 0) << n;
        for (std::size_t at = 0; at < n; ++at) {
            cells[at] = Cell::withPalette(5);
            EXPECT_FALSE(cellsAre(cells.data(), n, blank)) << n << " at " << at;
            // Restored so that each pass has exactly one differing cell.
            cells[at] = blank;
        }
    }
}

TEST(RowOps, MoveCellsCarriesGraphemesAndLinks) {
    TestPage t(smallCap());
    Page& p = t.page;
    Cell* g = p.getCell(2, 0);
    *g = Cell::withCodepoint('e');
    ASSERT_TRUE(p.appendGrapheme(p.getRow(0), g, 0x301));
    // Read before the move, because afterwards the map has no entry under the old cell's offset.
    const std::uint32_t chunk = p.grapheme_map.lookup(p.memory, p.offsetOf(g))->offset;
    setLinked(p, 3, 0, "https://m");
    setStyled(p, 4, 0, 's', fgStyle(5));

    // Columns 2 to 4 of row 0 land in columns 0 to 2 of row 3. The references move along with the
    // cells, so no count changes.
    p.moveCells(p.getRow(0), 2, p.getRow(3), 0, 3);
    EXPECT_EQ(*p.getCell(2, 0), Cell{});
    EXPECT_FALSE(p.lookupGrapheme(p.getCell(2, 0)));
    const GraphemeEntry* moved = p.grapheme_map.lookup(p.memory, p.offsetOf(p.getCell(0, 3)));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->offset, chunk) << "code points stay in their chunk";
    EXPECT_EQ(*p.lookupHyperlink(p.getCell(1, 3)), 1);
    EXPECT_TRUE(p.getRow(3)->grapheme() && p.getRow(3)->hyperlink() && p.getRow(3)->styled());
    expectCountsMatchCells(p);
}

TEST(RowOps, ExactRowCapacityCountsWhatRowsUse) {
    TestPage t(smallCap());
    Page& p = t.page;
    setStyled(p, 0, 1, 'a', fgStyle(1));
    setStyled(p, 1, 1, 'b', fgStyle(2));
    setStyled(p, 2, 1, 'c', fgStyle(2));
    setLinked(p, 3, 1, std::string(40, 'u'));
    Cell* g = p.getCell(4, 1);
    *g = Cell::withCodepoint('e');
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(p.appendGrapheme(p.getRow(1), g, 0x300 + i));
    const Capacity c = p.exactRowCapacity(1, 2);
    EXPECT_EQ(c.rows, 1);
    EXPECT_EQ(c.cols, 10);
    EXPECT_EQ(c.styles, 4);  // ceil(3 / 0.8125)
    // Five code points at four to a 16-byte chunk take two chunks.
    EXPECT_EQ(c.grapheme_bytes, 32u);
    EXPECT_EQ(c.hyperlink_bytes, 48 * 3);
    // The 40-byte URI is rounded up to whole 32-byte chunks, so it takes two.
    EXPECT_EQ(c.string_bytes, 64u);
    EXPECT_EQ(p.exactRowCapacity(2, 3).styles, 0);
}

// Random set, clear, clone and move operations never let a reference count
// drift from the cells that hold the reference.
TEST(RowOps, ReferenceCountsSurviveRandomOperations) {
    // mt19937 gives the same sequence for the same seed, so a failing seed can be replayed.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        Capacity cap = smallCap(12, 8);
        cap.styles = 64;
        cap.hyperlink_bytes = 48 * 16;
        cap.string_bytes = 32 * 256;
        TestPage a(cap), b(cap);
        Page* pages[2] = {&a.page, &b.page};
        // Gives 0 to n - 1, and n must not be 0. The lengths below keep to that: x is at most 11,
        // so 12 - x is at least 1.
        auto pick = [&](unsigned n) { return unsigned(rng() % n); };
        for (int step = 0; step < 600; ++step) {
            Page& p = *pages[pick(2)];
            const std::size_t y = pick(8), x = pick(12);
            switch (pick(6)) {
            case 0: {
                Row* row = p.getRow(y);
                Cell* cell = p.getCell(x, y);
                p.clearCells(row, cell, 1);
                *cell = Cell::withCodepoint('a' + pick(26));
                // A failed add leaves the cell unstyled, which the recount accepts.
                if (auto id = p.styles.add(p.memory, {}, fgStyle(std::uint8_t(pick(12))))) {
                    cell->setStyleId(*id);
                    row->setStyled(true);
                }
                if (pick(3) == 0) (void)p.appendGrapheme(row, cell, 0x300 + pick(4));
                if (pick(4) == 0) {
                    std::string uri = "https://h/" + std::to_string(pick(6));
                    // insertHyperlink hands over a reference. If no cell takes it, it must be
                    // released, or the link's count would stay one above its cells.
                    if (auto id = p.insertHyperlink({HyperlinkKind::implicit, 1, {}, uri}))
                        if (!p.setHyperlink(row, cell, *id)) p.hyperlink_set.release(p.memory, *id);
                }
                break;
            }
            case 1: {
                const std::size_t len = 1 + pick(unsigned(12 - x));
                p.clearCells(p.getRow(y), p.getCell(x, y), len);
                break;
            }
            case 2: {
                Page& src = *pages[pick(2)];
                const std::size_t sy = pick(8);
                // Only the very same row is skipped; another row of the page, or the same row
                // number in the other page, is a valid source.
                if (&src == &p && sy == y) break;
                // xe runs from xs to 12, so empty ranges and ranges up to the row's end both
                // occur.
                const std::size_t xs = pick(12), xe = xs + pick(unsigned(13 - xs));
                (void)p.cloneRowFrom(src, p.getRow(y), src.getRow(sy), xs, xe);
                break;
            }
            case 3: {
                const std::size_t dy = pick(8);
                if (dy == y) break;
                const std::size_t dx = pick(12);
                // The run must fit in both rows: with x = 9 and dx = 4 the limit is min(3, 8), so
                // len is 1 to 3.
                const std::size_t len = 1 + pick(unsigned(std::min(12 - x, 12 - dx)));
                p.moveCells(p.getRow(y), x, p.getRow(dy), dx, len);
                break;
            }
            case 4: {
                Cell* cell = p.getCell(x, y);
                if (cell->hyperlink()) p.clearHyperlink(cell);
                break;
            }
            // pick(6) gives 0 to 5, so this is case 5, as likely as the others.
            default: {
                Cell* cell = p.getCell(x, y);
                if (cell->hasGrapheme()) p.clearGrapheme(cell);
                break;
            }
            }
        }
        // The recount runs once after the 600 steps, so a failure names the seed but not the step
        // that caused it.
        SCOPED_TRACE(seed);
        expectCountsMatchCells(a.page);
        expectCountsMatchCells(b.page);
    }
}

}  // namespace
}  // namespace quorrel
