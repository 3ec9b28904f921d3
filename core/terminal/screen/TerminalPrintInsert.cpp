// Printing a run in insert mode. Each printed character shifts the rest of its
// row right; a row of clusters or links moves every cell's map entries with
// it, so the characters that go onto one row side by side shift it once for
// all of them and are then written into the blanks. Anything `print` treats
// otherwise (a cluster join, a zero-width code point, a wrap, the row's last
// column, the kitty placeholder) goes through `print` itself.

#include "terminal/screen/Terminal.h"
#include "terminal/unicode/CodepointProperties.h"

namespace quorrel {

namespace {

// The cells a code point takes when it starts a cell of its own; 0 for one
// that takes none or that `print` must place.
unsigned ownCellWidth(std::uint32_t c) noexcept {
    if (c <= 255) return 1;
    if (c == kittyPlaceholder) return 0;
    const unsigned w = CodepointProperties::get(c).width();
    return w == 1 || w == 2 ? w : 0;
}

}  // namespace

Terminal::PrintWorkBound Terminal::printWorkBound() const noexcept {
    if (!modes.is<Mode::insert>()) return {};
    const std::uint64_t cell = WorkMeter::shiftedCell + WorkMeter::grapheme;
    const std::uint64_t row = std::uint64_t(cols) * cell;
    const CharsetState& cs = screen().charset;
    const bool runs = status_display == StatusDisplay::main && !cs.single_shift.has_value() &&
                      !translates(cs.at(cs.gl)) && scrolling_region.left == 0 && scrolling_region.right + 1u >= cols;
    if (!runs) return {0, row};
    return {2 * row, cell};
}

std::expected<void, Error> Terminal::printInserting(std::span<const std::uint32_t> cps) noexcept {
    std::size_t i = 0;
    while (i < cps.size()) {
        if (workSpent()) return {};
        auto used = printInsertedRun(cps.subspan(i));
        if (!used) return std::unexpected(used.error());
        if (*used == 0) {
            if (workSpent()) return {};
            if (auto r = print(cps[i]); !r) return r;
            used = std::size_t{1};
        }
        i += *used;
    }
    return {};
}

// Prints the code points from `cps[0]` on that start cells of their own side
// by side on the cursor's row within the margins, each shifting the row as
// `print` would, with one shift; returns how many (0: none could go so).
std::expected<std::size_t, Error> Terminal::printInsertedRun(std::span<const std::uint32_t> cps) noexcept {
    Screen& s = screen();
    Cursor& cur = s.cursor;
    const bool clustering = modes.is<Mode::grapheme_cluster>();
    const std::uint32_t first = cps[0];
    if (ownCellWidth(first) == 0) return 0;
    if (cur.pending_wrap) {
        // With a wrap due a code point may join the cell under the cursor.
        if (!modes.is<Mode::wraparound>() || (clustering && first > 255)) return 0;
        previous_char = first;
        if (auto r = printWrap(); !r) return std::unexpected(r.error());
        if (workSpent()) return 0;
    }
    const ScrollingRegion& region = scrolling_region;
    if (cur.x < region.left || cur.x > region.right) return 0;
    if (clustering && first > 255 && cur.x > 0) {
        const Cell* p = cur.page_cell - 1;
        if (p->wide() == Wide::spacer_tail && cur.x > 1) --p;
        GraphemeBreakState state = GraphemeBreakState::none;
        if (p->hasText() && (p->hasGrapheme() || !graphemeBreak(p->codepoint(), first, state))) return 0;
    }

    // Each character shifts only while it ends short of the screen's last
    // column, and none may reach past the right margin.
    const std::size_t limit = std::size_t(region.right) + 1;
    std::size_t x = cur.x;
    std::size_t len = 0;
    unsigned last = 0;
    for (; len < cps.size(); ++len) {
        const std::uint32_t c = cps[len];
        const unsigned w = ownCellWidth(c);
        if (w == 0 || x + w >= cols || x + w > limit) break;
        if (len > 0 && clustering && c > 255 && cps[len - 1] != 0) {
            GraphemeBreakState state = GraphemeBreakState::none;
            if (!graphemeBreak(cps[len - 1], c, state)) break;
        }
        x += w;
        last = w;
    }
    if (len == 0) return 0;
    if (!insertBlanksForRun(x - cur.x, last)) return 0;
    for (std::size_t i = 0; i < len; ++i) {
        previous_char = cps[i];
        if (auto r = printPlaced(cps[i], ownCellWidth(cps[i])); !r) return std::unexpected(r.error());
    }
    return len;
}

}  // namespace quorrel
