/*
 * TestPage allocates and zeroes a block, builds a page over it and frees it on destruction, while
 * fgStyle makes styles that differ in foreground colour alone.
 */
#pragma once
// A page in a zero-filled heap block, for tests of page operations.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "terminal/page/Page.h"

namespace quorrel::testing {

class TestPage {
public:
    explicit TestPage(const Capacity& cap, std::uint16_t rows = 0) {
        len_ = std::size_t(blockSize(cap));
        block_ = static_cast<std::byte*>(std::aligned_alloc(blockAlignment, len_));
        std::memset(block_, 0, len_);
        page = Page::init(block_, len_, cap);
        // Passing 0 rows means the full capacity.
        page.size.rows = rows ? rows : cap.rows;
    }
    ~TestPage() { std::free(block_); }
    // A copy would free the same block twice.
    TestPage(const TestPage&) = delete;
    TestPage& operator=(const TestPage&) = delete;

    Page page;

private:
    std::byte* block_ = nullptr;
    std::size_t len_ = 0;
};

inline Style fgStyle(std::uint8_t r, std::uint8_t g = 0, std::uint8_t b = 0) {
    Style s;
    s.fg_color = Color::rgb(r, g, b);
    return s;
}

}  // namespace quorrel::testing
