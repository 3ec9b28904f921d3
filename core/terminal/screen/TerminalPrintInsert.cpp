// Printing a run in insert mode. Each printed character shifts the rest of its
// row right; a row of clusters or links moves every cell's map entries with
// it, so the characters that go onto one row side by side shift it once for
// all of them and are then written into the blanks. A code point that joins
// the cluster of the run's last cell without changing its width (a combining
// mark; without clustering, any zero-width code point) shifts nothing and
// stays in the run. Anything `print` treats otherwise
// (a join that widens or narrows its cell, a variation selector, a zero-width
// code point of its own, a wrap, the row's last column, the kitty
// placeholder) goes through `print` itself.

#include <limits>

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

// Whether `print` adds `c`, which joins a cell's cluster, to that cell's code
// points and leaves the cell as wide as it was.
bool joinKeepsWidth(std::uint32_t c, bool wideCell) noexcept {
    constexpr std::uint32_t textPresentation = 0xFE0E, emojiPresentation = 0xFE0F;
    if (c == textPresentation || c == emojiPresentation) return false;
    return wideCell || CodepointProperties::get(c).width_neutral();
}

enum class RunStep : std::uint8_t { cell, join, end };

// The cluster of a run's last cell as `print` replays it when the next code
// point comes: its last code point, the break state after it and how many
// code points joined its first. Without clustering, a zero-width code point
// is added to the cell before it, which keeps its width.
struct RunCluster {
    bool clustering = false;
    std::uint32_t last = 0;  // 0: no cell with text yet
    GraphemeBreakState state = GraphemeBreakState::none;
    std::size_t joined = 0;
    bool wide = false;

    // Whether `c` starts a cell, joins this one (taken in), or ends the run.
    RunStep step(std::uint32_t c) noexcept {
        if (c <= 255 || last == 0 || c == kittyPlaceholder) return RunStep::cell;
        GraphemeBreakState next = state;
        if (clustering ? graphemeBreak(last, c, next) : ownCellWidth(c) != 0) return RunStep::cell;
        // A cell keeps 64 joined code points; `print` drops any past them.
        if ((clustering && !joinKeepsWidth(c, wide)) || joined == 64) return RunStep::end;
        last = c;
        state = next;
        ++joined;
        return RunStep::join;
    }
    void startCell(std::uint32_t c, unsigned width) noexcept {
        last = c;
        state = GraphemeBreakState::none;
        joined = 0;
        wide = width == 2;
    }
};

}  // namespace

Terminal::PrintWorkBound Terminal::printWorkBound() const noexcept {
    if (!modes.is<Mode::insert>()) {
        const auto [top, bottom, left, right] = scrolling_region;
        if (left == 0 && right + 1u >= cols) return {};
        const Page& page = screen().cursor.page_pin->node->header;
        const bool entries = !screen().cursor.page_pin->node->compressed &&
                             (page.grapheme_map.count(page.memory) > 0 || page.hyperlink_map.count(page.memory) > 0);
        const std::uint64_t width = std::uint64_t(right) - left + 1u;
        const std::uint64_t cell = WorkMeter::shiftedCell + (entries ? 2 * WorkMeter::grapheme : 0);
        const std::uint64_t wrap = (std::uint64_t(bottom) - top + 1u) * (WorkMeter::insertedRow + width * cell +
                                                                         std::uint64_t(cols) * WorkMeter::scannedCell);
        return {wrap, wrap / width + 1};
    }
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
// `print` would, with one shift, and the marks that join their clusters;
// returns how many (0: none could go so).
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
    RunCluster cluster{clustering};
    // Under a budget (a pane's read) a mark may spend it, and the rest of the run then goes
    // unprinted: the shift would have made room for it all. There marks go one at a time.
    const bool budgeted = work && work->budget != std::numeric_limits<std::uint64_t>::max();
    for (; len < cps.size(); ++len) {
        const std::uint32_t c = cps[len];
        const RunStep step = cluster.step(c);
        if (step == RunStep::join && budgeted) break;
        if (step == RunStep::join) continue;
        const unsigned w = ownCellWidth(c);
        if (step == RunStep::end || w == 0 || x + w >= cols || x + w > limit) break;
        x += w;
        last = w;
        cluster.startCell(c, w);
    }
    if (len == 0) return 0;
    if (!insertBlanksForRun(x - cur.x, last)) return 0;
    RunCluster written{clustering};
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint32_t c = cps[i];
        // A joining code point goes through `print`, which adds it to the cell just written.
        if (written.step(c) == RunStep::join) {
            if (auto r = print(c); !r) return std::unexpected(r.error());
            continue;
        }
        previous_char = c;
        const unsigned w = ownCellWidth(c);
        written.startCell(c, w);
        if (auto r = printPlaced(c, w); !r) return std::unexpected(r.error());
    }
    return len;
}

}  // namespace quorrel
