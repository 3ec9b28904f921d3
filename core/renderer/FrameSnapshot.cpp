/*
 * Works out which columns of a row a selection covers, and rewrites the search highlights of a
 * snapshot's rows, raising dirty flags and the redraw state to match.
 */
#include "renderer/FrameSnapshot.h"

#include <algorithm>

namespace quorrel {

// With 80 columns, a selection from (70, 3) to (5, 5) gives 70 to 79 on row 3, 0 to 79 on row 4
// and 0 to 5 on row 5; as a rectangle it gives 5 to 70 on each of them.
std::optional<ColumnRange> selectionRowRange(std::pair<std::uint16_t, std::uint32_t> tl,
                                             std::pair<std::uint16_t, std::uint32_t> br, bool rectangle,
                                             std::uint32_t row, std::uint16_t cols) noexcept {
    // With no columns, `cols - 1` below would wrap to 65535.
    if (cols == 0 || row < tl.second || row > br.second) return std::nullopt;
    const std::uint16_t last = std::uint16_t(cols - 1);
    if (rectangle) {
        const std::uint16_t a = std::min(tl.first, last), b = std::min(br.first, last);
        return ColumnRange{std::min(a, b), std::max(a, b)};
    }
    const std::uint16_t start = row == tl.second ? std::min(tl.first, last) : 0;
    const std::uint16_t end = row == br.second ? std::min(br.first, last) : last;
    return ColumnRange{start, end};
}

void FrameSnapshot::setSearchHighlights(const std::vector<SearchHighlight>* selected,
                                        const std::vector<SearchHighlight>* others) {
    bool marked = false;
    for (SnapshotRow& r : rowList) {
        // A row that had highlights turns dirty even if the same ones come back below.
        if (r.highlights.empty()) continue;
        r.highlights.clear();
        r.dirty = marked = true;
    }
    const auto add = [&](const std::vector<SearchHighlight>* list, std::uint8_t flag) {
        if (list == nullptr || cols == 0) return;
        for (SnapshotRow& r : rowList) {
            for (const SearchHighlight& h : *list) {
                for (std::size_t c = 0; c < h.chunks.size(); ++c) {
                    const SearchHighlightChunk& chunk = h.chunks[c];
                    if (chunk.node != r.node || chunk.serial != r.serial || r.pageRow < chunk.firstRow ||
                        r.pageRow >= chunk.endRow)
                        continue;
                    // Only the match's first and last rows are cut at its columns; rows between,
                    // also across chunks, run the full width.
                    const bool first = c == 0 && r.pageRow == chunk.firstRow;
                    const bool last = c + 1 == h.chunks.size() && r.pageRow + 1 == chunk.endRow;
                    r.highlights.push_back(HighlightRange{first ? h.firstColumn : std::uint16_t(0),
                                                          last ? h.lastColumn : std::uint16_t(cols - 1), flag});
                    r.dirty = marked = true;
                }
            }
        }
    };
    add(selected, 1);
    add(others, 0);
    // A full redraw already asked for stays full.
    if (marked && redraw == RedrawState::none) redraw = RedrawState::partial;
}

}  // namespace quorrel
