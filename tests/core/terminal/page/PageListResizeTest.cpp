// Page-list resizing: the scrollback floors of a size, cutting or widening rows
// without reflow, and where a reflow puts the pins of a crowded table.

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "terminal/WorkMeter.h"
#include "terminal/page/PageList.h"

namespace quorrel::testing {
namespace {

// Rows as multiples of R (the rows of a standard page at this width) plus a
// remainder.
struct FloorCase {
    std::uint16_t pagesOfRows;
    std::uint16_t extra;
    std::uint64_t byteFloor;
};

class Floors : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floors, FollowTheActiveArea) {
    PageList list;
    ASSERT_TRUE(list.init(std::pmr::new_delete_resource(), 215, 10, std::nullopt, std::nullopt));
    const std::uint16_t R = standardCapacity.adjust(215)->rows;
    list.setScrollbackFloors(215, std::uint16_t(GetParam().pagesOfRows * R + GetParam().extra));
    EXPECT_EQ(list.row_floor, R);
    EXPECT_EQ(list.byte_floor, GetParam().byteFloor);
}

INSTANTIATE_TEST_SUITE_P(Table, Floors,
                         ::testing::Values(FloorCase{1, 0, 819'200}, FloorCase{1, 1, 1'228'800},
                                           FloorCase{2, 0, 1'228'800}, FloorCase{2, 1, 1'638'400}));

TEST(ResizeWithoutReflow, NarrowingCutsCellsAndClampsPins) {
    PageList list;
    ASSERT_TRUE(list.init(std::pmr::new_delete_resource(), 10, 3, std::nullopt, std::nullopt));
    Page& page = list.first->page();
    Cell* cells = page.getCells(page.getRow(0));
    for (int x = 0; x < 10; ++x) cells[x] = Cell::withCodepoint(std::uint32_t('a' + x));
    cells[4] = Cell::withCodepoint(0x4E00);
    cells[4].setWide(Wide::wide);
    cells[5] = Cell{};
    cells[5].setWide(Wide::spacer_tail);
    Pin* far = *list.trackPin(Pin{list.first, 0, 8, false});
    Pin* near = *list.trackPin(Pin{list.first, 0, 3, false});

    PageList::Resize narrow;
    narrow.cols = 5;
    narrow.reflow = false;
    ASSERT_TRUE(list.resize(narrow));
    EXPECT_EQ(far->x, 4);
    EXPECT_EQ(near->x, 3);
    EXPECT_EQ(list.first->page().getCell(4, 0)->wide(), Wide::wide);

    PageList::Resize wide = narrow;
    wide.cols = 10;
    ASSERT_TRUE(list.resize(wide));
    Page& again = list.first->page();
    EXPECT_EQ(again.size.cols, 10);
    for (int x = 5; x < 10; ++x) EXPECT_EQ(again.getCell(x, 0)->word, 0u) << x;
}

TEST(ResizeWithoutReflow, WideningCopiesPagesWithASpacerHeadAtTheEdge) {
    PageList list;
    ASSERT_TRUE(list.init(std::pmr::new_delete_resource(), 215, 3, std::nullopt, std::nullopt));
    PageList::Resize r;
    r.reflow = false;
    r.cols = 4;
    ASSERT_TRUE(list.resize(r));
    {
        Page& page = list.first->page();
        page.getCell(0, 0)->setCodepoint('a');
        page.getCell(3, 0)->setWide(Wide::spacer_head);
        page.getRow(0)->setWrap(true);
    }
    PageNode* before = list.first;
    Pin* pin = *list.trackPin(Pin{list.first, 1, 2, false});
    r.cols = 300;  // beyond the page's column capacity
    ASSERT_TRUE(list.resize(r));
    EXPECT_NE(list.first, before);
    Page& page = list.first->page();
    EXPECT_EQ(page.size.cols, 300);
    EXPECT_EQ(page.getCell(3, 0)->wide(), Wide::narrow);
    EXPECT_EQ(page.getCell(0, 0)->codepoint(), 'a');
    EXPECT_EQ(pin->node, list.first);
    EXPECT_EQ(pin->y, 1);
    EXPECT_EQ(list.total_rows, 3u);
}

// Pages of lines with cells no two alike (wide ones, lines wrapped whole, blank rows) and a
// crowd of pins: several on one cell, some past a line's text or on blank rows, one the cursor.
struct CrowdedList {
    PageList list;
    std::vector<Pin*> pins;
    // Each pin's cell's code point where it sat on one; 0 past the text.
    std::vector<std::uint32_t> on;
    // Pins that shared a cell, by the first of them.
    std::vector<std::size_t> sameAs;
    Pin* cursor = nullptr;

    explicit CrowdedList(std::uint32_t seed) {
        std::mt19937 rnd(seed);
        const auto cols = std::uint16_t(30 + rnd() % 31);
        EXPECT_TRUE(list.init(std::pmr::new_delete_resource(), cols, 6, std::nullopt, std::nullopt));
        const std::uint32_t perPage = standardCapacity.adjust(cols)->rows;
        for (std::uint32_t i = perPage + perPage / 3 + rnd() % 64; i > 0; --i) EXPECT_TRUE(list.grow());
        std::uint32_t next = 0x10000;
        bool wrapped = false;
        RowIterator rows = list.allRowsIterator(Direction::down);
        while (auto at = rows.next()) {
            Page& page = at->node->page();
            Row* row = page.getRow(at->y);
            Cell* cells = page.getCells(row);
            row->setWrapContinuation(wrapped);
            wrapped = false;
            const std::uint32_t kind = rnd() % 8;
            const std::uint16_t len = kind == 0 ? 0 : kind == 1 ? cols : std::uint16_t(rnd() % cols);
            for (std::uint16_t x = 0; x < len; ++x) {
                cells[x] = Cell::withCodepoint(next++);
                if (x + 1 < len && rnd() % 6 == 0) {
                    cells[x].setWide(Wide::wide);
                    cells[++x] = Cell{};
                    cells[x].setWide(Wide::spacer_tail);
                }
            }
            if (len == cols && rnd() % 2 == 0 && at->y + 1u < page.size.rows) {
                row->setWrap(true);
                wrapped = true;
            }
            for (std::uint32_t n = rnd() % 4; n > 0; --n) {
                const auto x = std::uint16_t(rnd() % cols);
                if (cells[x].wide() == Wide::spacer_tail) continue;
                const std::size_t first = pins.size();
                for (std::uint32_t k = 1 + rnd() % 3; k > 0; --k) {
                    sameAs.push_back(first);
                    pins.push_back(*list.trackPin(Pin{at->node, at->y, x, false}));
                    on.push_back(cells[x].codepoint());
                }
            }
        }
        cursor = *list.trackPin(*list.pin(Point::active(std::uint16_t(rnd() % cols), 2)));
    }
    PageList::Resize to(std::uint16_t cols) { return {PageList::ResizeCursor{cursor, cursor->x, 2}, cols}; }
    std::vector<std::tuple<std::uint16_t, std::uint32_t, bool>> points() {
        std::vector<std::tuple<std::uint16_t, std::uint32_t, bool>> out;
        for (Pin* p : pins) {
            auto pt = list.pointFromPin(PointTag::screen, *p);
            out.emplace_back(pt ? pt->x : 0xffff, pt ? pt->y : 0, p->stale);
        }
        return out;
    }
};

// A reflow moves each pin to where its cell went, a crowd of pins on one row or cell as one
// pin alone, and over holds of a tiny share to where one reflow in one go puts them.
TEST(ReflowPins, FollowTheirCellsInACrowdAndOverHolds) {
    std::mt19937 rnd(106);
    for (int round = 0; round < 24; ++round) {
        const std::uint32_t seed = rnd();
        CrowdedList once(seed), held(seed);
        ASSERT_NE(once.list.first->next, nullptr);
        auto cols = std::uint16_t(std::max<int>(2, int(once.list.cols) + int(rnd() % 41) - 25));
        if (cols == once.list.cols) ++cols;
        ASSERT_TRUE(once.list.resize(once.to(cols)));

        WorkMeter work;
        work.pauseAt = 2000;
        ASSERT_TRUE(held.list.beginReflow(cols, held.to(cols)));
        int holds = 0;
        for (;; ++holds) {
            work.used = 0;
            auto step = held.list.stepReflow(work);
            ASSERT_TRUE(step);
            if (*step) break;
        }
        EXPECT_GT(holds, 2);
        ASSERT_TRUE(held.list.resize(held.to(cols)));
        ASSERT_EQ(once.points(), held.points()) << "round " << round;

        for (std::size_t i = 0; i < once.pins.size(); ++i) {
            const Pin& p = *once.pins[i];
            ASSERT_FALSE(p.stale) << "round " << round << " pin " << i;
            if (once.on[i] != 0) {
                EXPECT_EQ(p.cellPtr()->codepoint(), once.on[i]) << "round " << round << " pin " << i;
            }
            EXPECT_TRUE(p.eql(*once.pins[once.sameAs[i]])) << "round " << round << " pin " << i;
        }
    }
}

// Pins many times what a hold puts in the copy's set go in over several holds before the
// first row and end where one reflow in one go puts them; one untracked meanwhile drops what
// was built and leaves the pins as they were.
TEST(ReflowPins, ATableOfPinsGoesInAShareAHold) {
    CrowdedList once(7), held(7), dropped(7);
    for (CrowdedList* l : {&once, &held, &dropped}) {
        std::mt19937 rnd(8);
        for (int i = 0; i < 5000; ++i) {
            auto at = l->list.pin(Point::screen(std::uint16_t(rnd() % l->list.cols), rnd() % 200));
            ASSERT_TRUE(at);
            l->pins.push_back(*l->list.trackPin(*at));
        }
    }
    const auto cols = std::uint16_t(once.list.cols + 17);
    ASSERT_TRUE(once.list.resize(once.to(cols)));

    WorkMeter work;
    work.pauseAt = 1;  // due after each share
    auto step = [&](CrowdedList& l) {
        work.used = 0;
        auto s = l.list.stepReflow(work);
        EXPECT_TRUE(s);
        return s && *s;
    };
    ASSERT_TRUE(held.list.beginReflow(cols, held.to(cols)));
    int holds = 1;
    while (!step(held)) ++holds;
    EXPECT_GE(holds, 5);
    ASSERT_TRUE(held.list.resize(held.to(cols)));
    EXPECT_EQ(once.points(), held.points());

    const auto before = dropped.points();
    ASSERT_TRUE(dropped.list.beginReflow(cols, dropped.to(cols)));
    EXPECT_FALSE(step(dropped));
    dropped.list.untrackPin(dropped.pins.back());
    dropped.pins.pop_back();
    EXPECT_FALSE(step(dropped));
    EXPECT_FALSE(dropped.list.reflowBegun());
    EXPECT_EQ(dropped.points(), std::vector(before.begin(), before.end() - 1));
}

}  // namespace
}  // namespace quorrel::testing
