/*
 * Drives the page list through a fixture and checks exact results: how rows divide into pages,
 * where pins and points land, what is recycled or trimmed, and where the viewport settles. The
 * tests build a list of known size, usually lengthen it with grow, call an operation, then read
 * the list's own counters, nodes and tracked pins. Much of the arithmetic rests on two page sizes:
 * 591 rows at 80 columns and 221 rows at 215 columns. Growth adds to the starting rows, so 24 rows
 * grown by 206 make 230, a page of 221 and one of 9.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <utility>
#include <vector>

#include "core/terminal/page/ListFixture.h"
#include "core/terminal/page/PageFixture.h"
#include "support/core/LogCapture.h"
#include "terminal/WorkMeter.h"
#include "terminal/page/PageList.h"

namespace quorrel {
namespace {

using testing::ListFixture;

TEST(PageListInit, SizingAndFloors) {
    ListFixture a(80, 24);
    EXPECT_EQ(a.pages(), 1u);
    EXPECT_EQ(a.list.total_rows, 24u);
    EXPECT_EQ(a.list.viewport, Viewport::active);
    // The floor is one 409,600-byte block more than the rows on screen fill: two blocks here for
    // one page, and three below, where 300 rows need two pages.
    EXPECT_EQ(a.list.byte_floor, 819'200u);
    EXPECT_EQ(a.list.row_floor, 591u);
    EXPECT_EQ(a.list.bytes_in_use, 409'600u);
    EXPECT_EQ(a.list.viewport_top->node, a.list.first);
    EXPECT_EQ(a.list.viewport_top->y, 0);

    // 215 columns fit 221 rows per page.
    ListFixture b(215, 300);
    EXPECT_EQ(b.pages(), 2u);
    EXPECT_EQ(b.list.first->header.size.rows, 221);
    EXPECT_EQ(b.list.last->header.size.rows, 79);
    EXPECT_EQ(b.list.byte_floor, 1'228'800u);

    // Too wide for a standard block: one non-standard block, exact size.
    ListFixture w(50'000, 3);
    EXPECT_TRUE(w.list.first->nonstandard);
    EXPECT_GT(w.list.bytes_in_use, 409'600u);
}

// The active area straddles the page boundary on purpose: 230 rows less 24 puts its top at row 206
// of the first page, so active rows 0 to 14 lie there and rows 15 to 23 fill the second page.
TEST(PageListPoints, PinsAndPointsAcrossPages) {
    ListFixture f(215, 24);
    f.grow(221 - 24 + 9);  // pages of 221 and 9 rows, 230 rows
    ASSERT_EQ(f.pages(), 2u);
    ASSERT_EQ(f.list.last->header.size.rows, 9);
    const Pin top = f.list.activeTop();
    EXPECT_EQ(top.node, f.list.first);
    EXPECT_EQ(top.y, 221 - 15);

    auto p = f.list.pin(Point::active(0, 15));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->node, f.list.last);
    EXPECT_EQ(p->y, 0);
    EXPECT_EQ(f.list.pin(Point::active(0, 23))->y, 8);
    // Row 24 and column 215 are each one past the end, and both give no pin rather than a clamped
    // one.
    EXPECT_FALSE(f.list.pin(Point::active(0, 24)));
    EXPECT_FALSE(f.list.pin(Point::active(215, 0)));
    EXPECT_EQ(f.list.pin(Point::screen(3, 229))->node, f.list.last);

    // A Pin takes its row before its column while a Point takes x first, so this pin at row 10,
    // column 4 is Point::screen(4, 10).
    const Pin scroll{f.list.first, 10, 4, false};
    // Screen row 10 lies above the active top at row 206, so it has no active coordinates, though
    // it does have screen ones.
    EXPECT_FALSE(f.list.pointFromPin(PointTag::active, scroll));
    EXPECT_EQ(f.list.pointFromPin(PointTag::screen, scroll), Point::screen(4, 10));
    EXPECT_EQ(f.list.pointFromPin(PointTag::active, *p), Point::active(0, 15));
    EXPECT_EQ(f.list.pointFromPin(PointTag::screen, *p), Point::screen(0, 221));

    // History ends on the row just above the active top: 206 - 1 = 205. A list with no rows beyond
    // the screen has no history, so there is no corner to return.
    auto hist = f.list.getBottomRight(PointTag::history);
    ASSERT_TRUE(hist);
    EXPECT_EQ(hist->y, 221 - 16);
    ListFixture exact(80, 24);
    EXPECT_FALSE(exact.list.getBottomRight(PointTag::history));
}

TEST(PageListPoints, PinOverflowAtTheEnds) {
    ListFixture f(215, 24);
    f.grow(221 - 24 + 9);
    const Pin third{f.list.first, 3, 7, false};
    // Three rows lie above this pin, so moving up five uses three, stops at row 0 of the first
    // page and reports the remaining two as overflow.
    auto up = third.upOverflow(5);
    EXPECT_EQ(up.tag, Pin::Moved::overflow);
    EXPECT_EQ(up.overflow, 2u);
    EXPECT_EQ(up.pin.y, 0);
    const Pin lastRow{f.list.last, 8, 0, false};
    auto down = lastRow.downOverflow(1);
    EXPECT_EQ(down.tag, Pin::Moved::overflow);
    EXPECT_EQ(down.overflow, 1u);
    EXPECT_EQ(down.pin.y, 8);
    // Two rows up reach the top of the last page; the other three are taken from the bottom of the
    // page before, giving row 221 - 3 = 218.
    auto across = Pin{f.list.last, 2, 0, false}.up(5);
    ASSERT_TRUE(across);
    EXPECT_EQ(across->node, f.list.first);
    EXPECT_EQ(across->y, 221 - 3);
}

TEST(PageListIterators, ChunksRowsAndCells) {
    ListFixture f(215, 24);
    f.grow(221 - 24 + 221 + 30);  // pages of 221, 221 and 30 rows
    PageNode* second = f.list.first->next;

    // A chunk is a half-open range of rows within one page. Five rows from row 10 are 10 to 14,
    // hence an end of 15.
    PageIterator down{Pin{second, 10, 0, false}, {PageIterator::Limit::Kind::count, 5, {}}, Direction::down};
    auto c = down.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->start, 10);
    EXPECT_EQ(c->end, 15);
    EXPECT_FALSE(down.next());

    // Going up, the starting row counts too: rows 10 to 0 use 11 of the 20, and the last 9 come
    // from rows 212 to 220 of the page before. Start stays below end even in this direction.
    PageIterator up{Pin{second, 10, 0, false}, {PageIterator::Limit::Kind::count, 20, {}}, Direction::up};
    c = up.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->node, second);
    EXPECT_EQ(c->start, 0);
    EXPECT_EQ(c->end, 11);
    c = up.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->node, f.list.first);
    EXPECT_EQ(c->start, 221 - 9);
    EXPECT_EQ(c->end, 221);
    EXPECT_FALSE(up.next());

    // Rows in both directions across a page boundary.
    for (std::uint32_t y = 215; y < 230; ++y) f.label(y, 'A' + (y - 215));
    // Label 'A' is on screen row 215, so rows 218 to 224 read 'D' to 'J'. Both limits are
    // included, and the page boundary falls between 'F' on row 220 and 'G' on row 221.
    std::vector<std::uint32_t> seen;
    auto rows = f.list.rowIterator(Direction::down, Point::screen(0, 218), Point::screen(0, 224));
    while (auto r = rows.next()) seen.push_back(f.labelAt(*r));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    seen.clear();
    // The limits keep their top-then-bottom order for the upward walk; only the direction decides
    // which end comes first.
    auto back = f.list.rowIterator(Direction::up, Point::screen(0, 218), Point::screen(0, 224));
    while (auto r = back.next()) seen.push_back(f.labelAt(*r));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{'J', 'I', 'H', 'G', 'F', 'E', 'D'}));

    // Cells from column 5 over two 215-column rows: 210, then 215.
    std::size_t cells = 0;
    // The x of the first point trims the first row, but the x of the end point does not cut the
    // last one: its column 0 still yields all 215 cells.
    auto it = f.list.cellIterator(Direction::down, Point::screen(5, 0), Point::screen(0, 1));
    while (it.next()) ++cells;
    EXPECT_EQ(cells, 210u + 215u);
}

TEST(PageListPins, TrackUntrackAndRestore) {
    ListFixture f(80, 24);
    auto p = f.list.trackPin(Pin{f.list.first, 3, 4, false});
    ASSERT_TRUE(p);
    // The list tracks its own viewport pin from the start, so one added pin makes two.
    EXPECT_EQ(f.list.tracked_pins.size(), 2u);
    Pin loose{f.list.first, 1, 1, false};
    // Untracking goes by the address of the pin, so one the list never handed out changes nothing.
    f.list.untrackPin(&loose);
    EXPECT_EQ(f.list.tracked_pins.size(), 2u);
    f.list.untrackPin(f.list.viewport_top);
    EXPECT_EQ(f.list.tracked_pins.size(), 2u) << "the viewport pin lives as long as the list";

    PinMoveList moves(std::pmr::new_delete_resource());
    // An entry holds the pin, then its row, then its column. Both entries name the same pin, so
    // row 7 surviving shows that the second, beyond the 24 rows present, was passed over.
    moves.entries.push_back({*p, 7, 2});
    moves.entries.push_back({*p, 99, 2});  // no longer on the list: ignored
    f.list.restorePinsFromPoints(std::move(moves));
    EXPECT_EQ((*p)->y, 7);
    EXPECT_EQ((*p)->x, 2);
    f.list.untrackPin(*p);
    EXPECT_EQ(f.list.tracked_pins.size(), 1u);
}

TEST(PageListGrowth, GrowsRecyclesAndTrims) {
    // Byte limit of three standard blocks, 80 columns: 591 rows a page.
    ListFixture f(80, 24, 3 * 409'600);
    // Success carries a node only when the new row needed another page; a null node is not a
    // failure.
    EXPECT_EQ(f.list.grow().value(), nullptr) << "room in the last page";
    // 24 + 1 + 566 rows fill the first page exactly, so the next row must open a second one.
    f.grow(591 - 25);
    auto fresh = f.list.grow();
    ASSERT_TRUE(fresh && *fresh);
    EXPECT_EQ((*fresh)->header.size.rows, 1);
    // The second page already has one row, so 590 fill it and 591 fill the third. All three blocks
    // the byte limit allows are now full.
    f.grow(590 + 591);
    EXPECT_EQ(f.pages(), 3u);
    EXPECT_EQ(f.list.bytes_in_use, 3u * 409'600u);

    auto held = f.list.trackPin(Pin{f.list.first, 100, 3, false});
    ASSERT_TRUE(held);
    // Remembered before growing, because the same node object is unlinked from the front and put
    // at the back.
    PageNode* oldest = f.list.first;
    auto recycled = f.list.grow();
    ASSERT_TRUE(recycled);
    EXPECT_EQ(*recycled, oldest) << "the oldest block comes back as the newest page";
    EXPECT_EQ(f.list.last, oldest);
    EXPECT_EQ(f.list.bytes_in_use, 3u * 409'600u);
    // The row this pin marked went with the recycled page. The pin is moved to the first row still
    // on the list and marked stale, so its holder can tell that it no longer marks the same
    // content.
    EXPECT_EQ((*held)->node, f.list.first);
    EXPECT_EQ((*held)->y, 0);
    EXPECT_TRUE((*held)->stale);
    EXPECT_FALSE(f.list.viewport_top->stale);

    // A row limit trims whole pages but never the active area's page.
    ListFixture t(80, 24);
    t.list.row_limit = 0;  // floor: one page of rows
    // 24 + 3 * 591 rows end with 24 rows on a fourth page, which is exactly the active area.
    t.grow(591 * 3);
    // Trimming removes whole pages, so history may run past its one-page floor by up to another
    // page.
    EXPECT_LE(t.list.total_rows - t.list.rows, 591u + 591u);
    EXPECT_EQ(t.list.activeTop().node == t.list.first || t.list.total_rows - t.list.rows <= 591u, true);
}

// Scrolling past a row limit turns the trimmed page into the next new one,
// kept whole on the way rather than given back and faulted in again.
TEST(PageListGrowth, RowLimitReusesTrimmedPages) {
    ListFixture f(80, 24);
    f.list.row_limit = 0;  // floor: one page of rows
    f.grow(591 * 3);
    const std::uint64_t bytes = f.list.bytes_in_use;
    int trims = 0, reuses = 0;
    for (int i = 0; i < 591 * 6; ++i) {
        // Both are read before growing, since a single call may use up the old spare and leave a
        // newly trimmed page in its place.
        PageNode* oldest = f.list.first;
        PageNode* spare = f.list.spare_node;
        auto node = f.list.grow();
        ASSERT_TRUE(node);
        if (*node && spare) {
            EXPECT_EQ(*node, spare);
            ++reuses;
        }
        if (f.list.first != oldest) {
            EXPECT_EQ(f.list.spare_node, oldest);
            ++trims;
        }
    }
    // 3,546 single rows pass through six pages of 591; a minimum of five allows for the cycle not
    // starting on a page boundary.
    EXPECT_GE(trims, 5);
    EXPECT_GE(reuses, 5);
    // The spare still counts as bytes in use, so the total stays level while pages go round
    // between the list and the spare.
    EXPECT_EQ(f.list.bytes_in_use, bytes);
    EXPECT_LE(f.list.total_rows - f.list.rows, 591u + 591u);
}

// Once output goes quiet, what was kept for reuse (the spare page, pooled oversized blocks) goes
// back to the system; scrolling on afterwards takes fresh memory as before.
TEST(PageListGrowth, QuietListGivesKeptMemoryBack) {
    ListFixture f(80, 24);
    f.list.row_limit = 0;  // floor: one page of rows
    f.grow(591 * 3);
    // Grows a row at a time because the spare exists only between a trim and the next new page;
    // one page of rows is enough to meet such a moment.
    for (int i = 0; i < 591 && !f.list.spare_node; ++i) f.grow(1);
    ASSERT_NE(f.list.spare_node, nullptr) << "a trimmed page waits as the spare";
    PagePool& pool = f.list.pools.pages;
    const std::size_t oversizedLen = 2 * standardBlockSize;
    bool nonstandard = false;
    std::byte* block = pool.acquire(oversizedLen, nonstandard);
    ASSERT_TRUE(block && nonstandard);
    // Puts the block straight into the kept store, so there is something oversized to release
    // alongside the spare.
    pool.oversized.keep(pool.backing, block, oversizedLen);
    const std::uint64_t bytes = f.list.bytes_in_use;
    const std::size_t freeBefore = pool.free.size();

    EXPECT_EQ(f.list.releaseIdleMemory(), standardBlockSize + oversizedLen);
    EXPECT_EQ(f.list.spare_node, nullptr);
    EXPECT_EQ(pool.oversized.size(), 0u);
    // Only the spare was counted in the list's bytes, so the kept oversized block adds to the
    // amount released but not to this drop.
    EXPECT_EQ(f.list.bytes_in_use, bytes - standardBlockSize);
    EXPECT_EQ(pool.free.size(), freeBefore + 1) << "the spare's block is discarded into the pool";
    EXPECT_EQ(f.list.releaseIdleMemory(), 0u) << "nothing more to give";

    f.grow(591 * 2);
    EXPECT_EQ(f.list.bytes_in_use, bytes);
    EXPECT_LE(f.list.total_rows - f.list.rows, 591u + 591u);
}

// Growing a page copies every cell and makes each style, link and cluster
// entry again: the hold that does it is charged that, not a flat block.
TEST(PageListGrowth, AGrowthIsChargedByWhatItCopies) {
    ListFixture f(80, 24);
    // Measures one growth: the counter is cleared first, then read and reset. The last node is
    // looked up again on each call because a capacity increase puts a new node in its place.
    auto grow = [&] {
        pageWork = 0;
        EXPECT_TRUE(f.list.increaseCapacity(f.list.last, CapacityDimension::styles));
        return std::exchange(pageWork, 0);
    };
    for (int i = 0; i < 4; ++i) grow();  // room for a style in every cell
    // The baseline is a growth with no styles on the page, charged for at least 80 * 24 = 1,920
    // cells and one page block.
    const std::uint64_t plain = grow();
    EXPECT_GE(plain, 80u * 24 * WorkMeter::resizedCell + WorkMeter::pageBlock);

    Page& p = f.list.last->page();
    for (std::uint16_t y = 0; y < 24; ++y) {
        Row* row = p.getRow(y);
        Cell* cells = p.getCells(row);
        for (std::uint16_t x = 0; x < 80; ++x) {
            // The colour is built from the column and the row, so cells ask for different styles
            // and the set fills up instead of sharing a few entries.
            const auto id = p.styles.add(p.memory, {}, testing::fgStyle(std::uint8_t(x), std::uint8_t(y), 7));
            ASSERT_TRUE(id);
            cells[x].setCodepoint('s');
            cells[x].setStyleId(*id);
        }
        row->setStyled(true);
    }
    // Taken before the next growth, since the charge depends on how many entries the page being
    // copied holds.
    const std::uint64_t styles = p.styles.count();
    ASSERT_GT(styles, 1000u);
    EXPECT_GE(grow(), plain + styles * WorkMeter::graphemeEntry);
}

// A page that outgrew the standard for styles sizes the page after it, so output that needs many
// styles is not grown and copied again on every page; a plain page above gives a standard one.
TEST(PageListGrowth, NewPageSizedFromThePageAbove) {
    ListFixture f(80, 24);
    f.list.row_limit = 0;  // floor: one page of rows
    testsupport::LogCapture logs;
    PageNode* node = f.list.last;
    // Each increase returns the node that takes over, so the loop carries it forward instead of
    // using the old pointer.
    for (int i = 0; i < 3; ++i) node = f.list.increaseCapacity(node, CapacityDimension::styles).value();
    Page& p = node->page();
    ASSERT_GE(p.capacity.styles, 1000);
    // The red byte wraps at 256, and the green byte keeps the colours apart: 0 gives (0, 0, 2) and
    // 256 gives (0, 1, 2).
    for (std::uint16_t i = 0; i < 300; ++i)
        ASSERT_TRUE(p.styles.add(p.memory, {}, Style{Color::rgb(std::uint8_t(i), std::uint8_t(i >> 8), 2)}));
    f.grow(591 - 24);
    auto sized = f.list.grow();
    ASSERT_TRUE(sized && *sized);
    // 300 + 75 = 375, and the next power of two is 512. The size follows the styles in use, not
    // the 1,000 or more the page above has room for.
    EXPECT_EQ((*sized)->header.capacity.styles, 512) << "300 styles and a quarter, to a power of two";
    EXPECT_EQ((*sized)->header.capacity.rows, 591);
    EXPECT_TRUE((*sized)->nonstandard);
    std::byte* sizedBlock = (*sized)->header.memory;
    const std::size_t sizedLen = (*sized)->header.memoryLen;

    f.grow(590);
    // The page above has room for 512 styles but uses none, so the larger size is not passed on
    // and this page is a standard one.
    auto plain = f.list.grow();
    ASSERT_TRUE(plain && *plain);
    EXPECT_EQ((*plain)->header.capacity, PageList::pageCapacity(80));
    EXPECT_FALSE((*plain)->nonstandard);

    // Trimmed, the oversized blocks are kept for the next pages of their size.
    f.grow(591 * 3);
    OversizedBlocks& kept = f.list.pools.pages.oversized;
    std::byte* reused = kept.take(sizedLen);
    EXPECT_EQ(reused, sizedBlock);
    // Taking the block removed it from the store, so it is put back to have an owner again.
    if (reused) kept.keep(f.list.pools.pages.backing, reused, sizedLen);
}

TEST(PageListGrowth, OldestPageKeptWhenTheActiveAreaNeedsIt) {
    // A page of 4 rows at this width; the active area spans two pages.
    ListFixture f(10'000, 6, 0);
    ASSERT_EQ(f.pages(), 2u);
    // The second page held 2 of its 4 rows; two more fill it, so the next row needs a new page.
    f.grow(2);
    const std::uint64_t before = f.list.bytes_in_use;
    // With 9 rows the active area of 6 starts at row 3, the last row of the first page. That page
    // cannot be recycled even with a byte limit of 0, so the list goes over the limit.
    auto node = f.list.grow();
    ASSERT_TRUE(node && *node);
    EXPECT_EQ(f.pages(), 3u) << "recycling would have cut into the active area";
    EXPECT_GT(f.list.bytes_in_use, before);
}

TEST(PageListCapacity, IncreaseProjectsStylesAndRefusesAtMaximum) {
    ListFixture f(215, 215);
    PageNode* node = f.list.first;
    Page& p = node->page();
    for (std::uint16_t i = 0; i < 100; ++i) {
        auto id = p.styles.add(p.memory, {}, Style{Color::rgb(std::uint8_t(i), 1, 2)});
        ASSERT_TRUE(id);
        // With i below 100 the column is simply i, and two styles go on each of rows 0 to 49; for
        // i = 4 that is column 4, row 2.
        Cell* c = p.getCell(i % 200, i / 2);
        *c = Cell::withCodepoint('s');
        c->setStyleId(*id);
        p.getRow(i / 2)->setStyled(true);
    }
    // Shortens the page to the 50 rows that hold styles and sets the list's counts to match, so
    // the projection works from 50 rows rather than 215.
    p.size.rows = 50;
    f.list.total_rows = 50;
    f.list.rows = 50;
    auto tracked = f.list.trackPin(Pin{node, 7, 9, false});
    testsupport::LogCapture logs;
    auto grown = f.list.increaseCapacity(node, CapacityDimension::styles);
    ASSERT_TRUE(grown);
    // 100 styles in 50 of 221 rows: 100 * 221 / 50 = 442, plus a quarter.
    EXPECT_EQ((*grown)->header.capacity.styles, 552);
    EXPECT_EQ((*tracked)->node, *grown);
    EXPECT_EQ((*grown)->header.getCell(4, 2)->style_id(), p.styles.next_id ? 5 : 0);
    EXPECT_EQ(f.list.first, *grown);
    EXPECT_EQ(logs.stderrLines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the line and leaves the rest free.
    EXPECT_EQ(logs.stderrLines().at(0).rfind(
                  "info(page_list): adjusting page capacity=.{ .cols = 215, .rows = 221, .styles = 552", 0),
              0u);

    auto h = f.list.increaseCapacity(*grown, CapacityDimension::hyperlink_bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)->header.capacity.hyperlink_bytes, 384);
    (*h)->header.capacity.styles = 0xFFFF;  // pretend: at the maximum
    EXPECT_EQ(f.list.increaseCapacity(*h, CapacityDimension::styles).error(), Error::OutOfSpace);
}

TEST(PageListCapacity, CloneRowGrowingGrowsTheDestination) {
    ListFixture src(80, 4), dst(80, 4);
    Page& s = src.list.first->page();
    for (std::uint16_t i = 0; i < 80; ++i) {
        auto id = s.styles.add(s.memory, {}, Style{Color::rgb(std::uint8_t(i), 3, 4)});
        if (!id) {
            ASSERT_TRUE(src.list.increaseCapacity(src.list.first, CapacityDimension::styles));
            --i;
            continue;
        }
        s.getCell(i, 0)->setStyleId(*id);
        s.getRow(0)->setStyled(true);
    }
    const Page& from = src.list.first->page();
    // The copy may need a larger page, so the result is read through the returned node, not the
    // one passed in.
    PageNode* out = dst.list.cloneRowGrowing(dst.list.first, 1, from, from.getRow(0));
    EXPECT_NE(out, nullptr);
    EXPECT_GE(out->header.capacity.styles, 128);
    EXPECT_EQ(out->header.styles.count(), 80u);
}

// Reports a position through a borrowed pin and counts page changes. The pin must be set before
// use and outlive the cursor; pointing it at a tracked pin makes the reported position follow the
// list's moves.
struct FakeCursor final : CursorAnchor {
    Pin* pin = nullptr;
    int changes = 0;
    Pin cursorPin() const noexcept override { return *pin; }
    void cursorChangedPage(const Pin&) noexcept override { ++changes; }
};

TEST(PageListSplit, SplitsAtTheCursorAndRefusesWhatCannotSplit) {
    ListFixture f(80, 40);
    PageNode* n = f.list.first;
    auto cursorPin = f.list.trackPin(Pin{n, 20, 3, false});
    auto above = f.list.trackPin(Pin{n, 5, 1, false});
    FakeCursor cursor;
    cursor.pin = *cursorPin;
    // Rows 20 to 39 move to a new page after this one. A pin on row 20 becomes row 0 there, while
    // the pin on row 5 stays where it was.
    ASSERT_TRUE(f.list.split(**cursorPin, &cursor));
    EXPECT_EQ(f.pages(), 2u);
    EXPECT_EQ((*cursorPin)->node, f.list.last);
    EXPECT_EQ((*cursorPin)->y, 0);
    EXPECT_EQ((*above)->node, f.list.first);
    EXPECT_EQ((*above)->y, 5);
    EXPECT_EQ(f.list.first->header.size.rows, 20);
    EXPECT_EQ(f.list.last->header.size.rows, 20);
    EXPECT_EQ(cursor.changes, 1);
    EXPECT_EQ(f.list.total_rows, 40u);

    // The cursor already on the first row of its page: nothing to split.
    EXPECT_EQ(f.list.split(**cursorPin, &cursor).error(), Error::OutOfSpace);
    // A page with a single row has no second part to give away, so the split is refused even
    // without a cursor.
    ListFixture one(80, 1);
    EXPECT_EQ(one.list.split(Pin{one.list.first, 0, 0, false}, nullptr).error(), Error::OutOfSpace);
}

TEST(PageListErase, HistoryOfThreePages) {
    ListFixture f(80, 24);
    // 1,306 rows make pages of 591, 591 and 124, and the active area starts at row 100 of the
    // third.
    f.grow(591 * 2 + 100 + 24 - 24);
    ASSERT_EQ(f.pages(), 3u);
    PageNode* third = f.list.last;
    ASSERT_EQ(f.list.activeTop().node, third);
    const std::uint16_t top = f.list.activeTop().y;
    f.label(f.list.total_rows - 24, 'T');
    // One pin on each side of the cut at row 100: row 90 is erased with the history, while row 103
    // survives and moves up to row 3.
    auto inErased = f.list.trackPin(Pin{third, std::uint16_t(top - 10), 5, false});
    auto below = f.list.trackPin(Pin{third, std::uint16_t(top + 3), 5, false});
    // With no end point the erase runs to the end of history: two whole pages and the first 100
    // rows of the third.
    ASSERT_TRUE(f.list.eraseRows(Point::history(0, 0)));
    EXPECT_EQ(f.pages(), 1u);
    EXPECT_EQ(f.list.total_rows, 24u);
    EXPECT_EQ(f.list.bytes_in_use, 409'600u);
    EXPECT_EQ(f.labelAt(f.list.activeTop()), U'T');
    EXPECT_EQ((*inErased)->y, 0);
    EXPECT_EQ((*inErased)->x, 0);
    EXPECT_TRUE((*inErased)->stale) << "a pin whose row went is marked";
    EXPECT_EQ((*below)->y, 3);
    EXPECT_FALSE((*below)->stale);
    EXPECT_FALSE(f.list.viewport_top->stale);

    // Nothing left to erase: only the viewport settles.
    f.list.viewport = Viewport::top;
    const std::uint64_t gen = f.list.generation;
    ASSERT_TRUE(f.list.eraseRows(Point::history(0, 0)));
    // Even with no rows to remove, the call counts as one change, because a viewport set to the
    // top has to return to the active area.
    EXPECT_EQ(f.list.generation, gen + 1);
    EXPECT_EQ(f.list.viewport, Viewport::active);
}

TEST(PageListErase, ActiveRowsInsideAPageKeepTheScrollbackAbove) {
    ListFixture f(80, 24);
    f.grow(50);  // one page: 50 rows of scrollback above the active area
    // The offset keeps the label of row 0 different from 0, which is what a blank row reads as.
    for (std::uint32_t y = 0; y < f.list.total_rows; ++y) f.label(y, 0x1000 + y);
    // The end point is included, so this takes screen rows 50 to 54. Five blank rows are added at
    // the bottom to keep the active area at 24, which leaves the total at 74.
    ASSERT_TRUE(f.list.eraseRows(Point::active(0, 0), Point::active(0, 4)));
    EXPECT_EQ(f.list.total_rows, 74u);
    // Scrollback rows are untouched; the active area lost its first five rows
    // and got five blank ones at the bottom.
    for (std::uint32_t y = 0; y < 50; ++y) EXPECT_EQ(f.labelAt(*f.list.pin(Point::screen(0, y))), 0x1000 + y) << y;
    // Old row 55 is now the first active row and old row 73 sits at active row 18, so blanks start
    // at row 19.
    EXPECT_EQ(f.labelAt(*f.list.pin(Point::active(0, 0))), 0x1000u + 55);
    EXPECT_EQ(f.labelAt(*f.list.pin(Point::active(0, 18))), 0x1000u + 73);
    EXPECT_EQ(f.labelAt(*f.list.pin(Point::active(0, 19))), 0u);
}

TEST(PageListErase, ActiveRowsAtTheTopOfAPageRegrow) {
    ListFixture f(80, 24);
    for (std::uint32_t y = 0; y < 24; ++y) f.label(y, 'a' + y);
    // With no scrollback above, the five rows come off the top of the page: 'f', formerly row 5,
    // becomes the first row and the end is refilled with blanks.
    ASSERT_TRUE(f.list.eraseRows(Point::active(0, 0), Point::active(0, 4)));
    EXPECT_EQ(f.list.total_rows, 24u);
    EXPECT_EQ(f.labelAt(*f.list.pin(Point::active(0, 0))), U'f');
    EXPECT_EQ(f.labelAt(*f.list.pin(Point::active(0, 23))), 0u);
}

TEST(PageListViewport, Moves) {
    ListFixture f(80, 24);
    // 124 rows put the active top at screen row 100, so three rows up is row 97.
    f.grow(100);
    f.list.moveViewport(Scroll::byDelta(-3));
    EXPECT_EQ(f.list.viewport, Viewport::pin);
    EXPECT_EQ(f.list.pointFromPin(PointTag::screen, *f.list.viewport_top)->y, 97u);
    f.list.moveViewport(Scroll::byDelta(3));
    // Scrolling back down to the active top returns to following the active area instead of
    // leaving a pin on row 100.
    EXPECT_EQ(f.list.viewport, Viewport::active);
    // A distance beyond the start is cut short there, and row 0 is held as the top state rather
    // than as a pin.
    f.list.moveViewport(Scroll::byDelta(-1000));
    EXPECT_EQ(f.list.viewport, Viewport::top);
    f.list.moveViewport(Scroll::byDelta(10));
    EXPECT_EQ(f.list.viewport, Viewport::pin);
    // Absolute rows settle the same way: 0 becomes top, 100 becomes active, and only a row between
    // them is held by the pin with its number cached.
    f.list.moveViewport(Scroll::toRow(0));
    EXPECT_EQ(f.list.viewport, Viewport::top);
    f.list.moveViewport(Scroll::toRow(100));
    EXPECT_EQ(f.list.viewport, Viewport::active);
    f.list.moveViewport(Scroll::toRow(40));
    EXPECT_EQ(f.list.viewport, Viewport::pin);
    EXPECT_EQ(f.list.viewport_top_row, 40u);
    f.list.moveViewport(Scroll::toRow(30));  // relative to the cached row
    EXPECT_EQ(f.list.pointFromPin(PointTag::screen, *f.list.viewport_top)->y, 30u);
    EXPECT_EQ(f.list.viewport_top_row, 30u);
    EXPECT_EQ(f.list.pin(Point::viewport(0, 0))->y, 30);

    // The alternate screen has no scrollback to view.
    ListFixture alt(80, 24, 0);
    alt.list.byte_limit = 0;
    const std::uint64_t gen = alt.list.generation;
    alt.list.moveViewport(Scroll::toTop());
    EXPECT_EQ(alt.list.viewport, Viewport::active);
    // An unchanged generation shows that the request was ignored, not carried out and then undone.
    EXPECT_EQ(alt.list.generation, gen);
}

TEST(PageListPrompts, IteratorAndPromptDelta) {
    ListFixture f(80, 24);
    f.grow(100);
    auto mark = [&](std::uint32_t y, SemanticPrompt m) {
        f.list.pin(Point::screen(0, y))->rowPtr()->setSemanticPrompt(m);
    };
    // Rows 10 to 12 form one prompt of three rows; rows 40 and 110 each hold a prompt of one row.
    mark(10, SemanticPrompt::prompt);
    mark(11, SemanticPrompt::prompt_continuation);
    mark(12, SemanticPrompt::prompt_continuation);
    mark(40, SemanticPrompt::prompt);
    mark(110, SemanticPrompt::prompt);

    auto at = [&](std::uint32_t y) { return *f.list.pin(Point::screen(0, y)); };
    // Reads the pin without checking it, so it may be used only where a prompt is expected to be
    // found.
    auto row = [&](const std::optional<Pin>& p) { return f.list.pointFromPin(PointTag::screen, *p)->y; };
    PromptIterator up = f.list.promptIterator(Direction::up, at(14));
    // Going up from row 14 meets the continuation rows 12 and 11 first, but the prompt is reported
    // by its first row.
    EXPECT_EQ(row(up.next()), 10u);
    EXPECT_FALSE(up.next());
    // An iterator that has run out stays empty when asked again.
    EXPECT_FALSE(up.next());
    PromptIterator down = f.list.promptIterator(Direction::down, at(0));
    EXPECT_EQ(row(down.next()), 10u);
    EXPECT_EQ(row(down.next()), 40u);
    EXPECT_EQ(row(down.next()), 110u);
    EXPECT_FALSE(down.next());

    // The search starts from the top of the view, screen row 100, so the prompt at row 110 is
    // below it and the first one above is row 40.
    f.list.moveViewport(Scroll::byPrompts(-1));
    EXPECT_EQ(f.list.viewport, Viewport::pin);
    EXPECT_EQ(row(*f.list.viewport_top), 40u);
    f.list.moveViewport(Scroll::byPrompts(-1));
    EXPECT_EQ(row(*f.list.viewport_top), 10u);
    f.list.moveViewport(Scroll::byPrompts(-1));
    EXPECT_EQ(row(*f.list.viewport_top), 10u) << "no prompt above: stays";
    f.list.moveViewport(Scroll::byPrompts(1));
    EXPECT_EQ(row(*f.list.viewport_top), 40u) << "skips the continuation rows of the current prompt";
    f.list.moveViewport(Scroll::byPrompts(1));
    // The next prompt, row 110, is already inside the active area that starts at row 100, so the
    // view returns to active instead of being pinned there.
    EXPECT_EQ(f.list.viewport, Viewport::active);
}

}  // namespace
}  // namespace quorrel
