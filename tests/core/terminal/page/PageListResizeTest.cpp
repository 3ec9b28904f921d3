// Page-list resizing: the scrollback floors of a size and cutting or
// widening rows without reflow.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorrel::testing
