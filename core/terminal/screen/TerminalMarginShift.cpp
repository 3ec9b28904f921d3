// Rows of one page shifted within the left and right margins by handing each
// row the cell block of the row it takes from and swapping back the columns
// outside the margins: a region nearly as wide as the screen then costs its
// few outside columns per row instead of every cell's grapheme and link
// entries taken out of the page's maps and put back under a new key.

#include <utility>

#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Reverses rows [from, to) by `swap`.
template <class Swap>
void reverseRows(Row* rows, std::size_t from, std::size_t to, Swap&& swap) noexcept {
    for (; from + 1 < to; ++from, --to) swap(rows[from], rows[to - 1]);
}

// Rotates rows [0, n) by `swap` so that row p ends where row (p + k) % n was
// (`left`), or row p where (p + n - k) % n was.
template <class Swap>
void rotateRows(Row* rows, std::size_t n, std::size_t k, bool left, Swap&& swap) noexcept {
    if (left) {
        reverseRows(rows, 0, k, swap);
        reverseRows(rows, k, n, swap);
        reverseRows(rows, 0, n, swap);
    } else {
        reverseRows(rows, 0, n, swap);
        reverseRows(rows, 0, k, swap);
        reverseRows(rows, k, n, swap);
    }
}

}  // namespace

bool Terminal::shiftInPagePays(std::size_t run, std::size_t k) const noexcept {
    const std::size_t width = std::size_t(scrolling_region.right) - scrolling_region.left + 1;
    // Three reversals swap each outside cell about one and a half times.
    return run > k && 2 * (std::size_t(cols) - width) < width;
}

std::uint64_t Terminal::shiftWithinMarginsInPage(Page& page, std::size_t y, std::size_t run, std::size_t k,
                                                 bool up) noexcept {
    const std::size_t left = scrolling_region.left, right = scrolling_region.right;
    Row* rows = page.getRow(y);
    for (std::size_t p = 0; p < run; ++p) clearWideSplitsAtMargins(page, rows + p);

    std::uint64_t swapped = 0, entries = 0;
    // A row's marks go with its cell block; the outside columns swapped back
    // below add theirs (marks may cover more than their cells, never less).
    constexpr std::uint64_t marks = (std::uint64_t{7} << 34) | (std::uint64_t{1} << 39);
    rotateRows(rows, run, k, up, [](Row& a, Row& b) {
        const std::uint32_t cells = a.cells();
        a.setCells(b.cells());
        b.setCells(cells);
        const std::uint64_t moved = (a.word ^ b.word) & marks;
        a.word ^= moved;
        b.word ^= moved;
    });
    // The outside columns go back to the rows they came with.
    auto swapOutside = [&](Row& a, Row& b) {
        Cell* ca = page.getCells(&a);
        Cell* cb = page.getCells(&b);
        for (std::size_t x = left > 0 ? 0 : right + 1; x < page.size.cols; x = x + 1 == left ? right + 1 : x + 1) {
            entries += page.swapCells(&a, ca + x, &b, cb + x);
            ++swapped;
        }
    };
    if (left > 0 || right + 1 < page.size.cols) rotateRows(rows, run, k, !up, swapOutside);

    // The rows whose margins went to others are the caller's next: it fills
    // or clears them.
    for (std::size_t p = 0; p < run; ++p) rows[p].setDirty(true);
    page.dirty = true;
    return run * WorkMeter::row + swapped * WorkMeter::shiftedCell + entries * WorkMeter::grapheme;
}

}  // namespace quorrel
