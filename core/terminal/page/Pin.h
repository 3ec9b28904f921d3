#pragma once
// A pin names one cell of a page list: a node, a row inside its page and a
// column. Pins are plain values; tracked pins are rewritten by the page list
// whenever rows move between pages.

#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/page/MemoryPools.h"

namespace quorrel {

struct PinOverflow;

struct Pin {
    PageNode* node = nullptr;
    std::uint16_t y = 0;
    std::uint16_t x = 0;
    bool stale = false;

    enum class Moved : std::uint8_t { fully, overflow };

    // Moves n rows across pages; past an end the pin stops at the first or
    // last row and the rows left over are the overflow.
    PinOverflow upOverflow(std::uint64_t n) const noexcept;
    PinOverflow downOverflow(std::uint64_t n) const noexcept;
    std::optional<Pin> up(std::uint64_t n) const noexcept;
    std::optional<Pin> down(std::uint64_t n) const noexcept;

    // The pin's row and cell (restoring a compressed page).
    Row* rowPtr() const noexcept { return node->page().getRow(y); }
    Cell* cellPtr() const noexcept { return node->page().getCell(x, y); }
    // The last column of the pin's page.
    std::uint16_t lastCol() const noexcept { return std::uint16_t(node->header.size.cols - 1); }

    // Same cell (ignores `stale`).
    bool eql(const Pin& o) const noexcept { return node == o.node && y == o.y && x == o.x; }
    // List order: node order, then row, then column.
    bool before(const Pin& o) const noexcept;

    // The URI of the OSC 8 link on this cell, as stored in the page: valid
    // while the page is unchanged. The page's link map alone decides.
    std::optional<std::string_view> hyperlinkUri() const noexcept;
};

struct PinOverflow {
    Pin pin;
    std::uint64_t overflow = 0;
    Pin::Moved tag = Pin::Moved::fully;
};

inline std::optional<Pin> Pin::up(std::uint64_t n) const noexcept {
    auto r = upOverflow(n);
    if (r.tag == Moved::overflow) return std::nullopt;
    return r.pin;
}
inline std::optional<Pin> Pin::down(std::uint64_t n) const noexcept {
    auto r = downOverflow(n);
    if (r.tag == Moved::overflow) return std::nullopt;
    return r.pin;
}

}  // namespace quorrel
