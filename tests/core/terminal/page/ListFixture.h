#pragma once
// A page list on the heap, with helpers to grow it and to label and read rows.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>

#include "terminal/page/PageList.h"

namespace quorrel::testing {

struct ListFixture {
    PageList list;
    ListFixture(std::uint16_t cols, std::uint16_t rows, std::optional<std::uint64_t> byteLimit = std::nullopt) {
        EXPECT_TRUE(list.init(std::pmr::new_delete_resource(), cols, rows, byteLimit, std::nullopt));
    }
    // Grows the list by n rows.
    void grow(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(list.grow());
    }
    std::size_t pages() const {
        std::size_t n = 0;
        for (PageNode* p = list.first; p; p = p->next) ++n;
        return n;
    }
    // Marks row y of the screen with a code point so rows can be recognised.
    void label(std::uint32_t y, std::uint32_t cp) {
        auto p = list.pin(Point::screen(0, y));
        ASSERT_TRUE(p);
        *p->cellPtr() = Cell::withCodepoint(cp);
    }
    std::uint32_t labelAt(const Pin& p) const { return p.node->page().getCell(0, p.y)->codepoint(); }
};

}  // namespace quorrel::testing
