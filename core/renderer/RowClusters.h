#pragma once
// The extra code points of the clusters in rows copied for a frame, taken from their page
// once a band of rows is copied: by a lookup per cell when few cells ask, by one pass over
// the page's grapheme map when many do. A map fills to its last slot before its page grows,
// and a lookup in a nearly full map walks a long run of slots: a screen of clusters looked
// up cell by cell held the terminal mutex for over 100 ms.

#include <cstdint>
#include <vector>

#include "renderer/FrameSnapshot.h"

namespace quorrel {

struct Page;
struct Row;

class RowClusters {
public:
    // `out` was copied from `row` of `page`; `cells` of its cells are clusters.
    void add(Page& page, const Row& row, SnapshotRow& out, std::uint32_t cells);
    // Gives every row added its clusters, page by page. The pages are as they were at `add`.
    void take(std::uint16_t cols);
    // Forgets rows added and not taken (a copy that ended early).
    void clear() noexcept { rows_.clear(); }

private:
    struct Pending {
        Page* page;
        const Row* row;
        SnapshotRow* out;
        std::uint32_t cells;
    };
    static void lookUp(const Pending& p, std::uint16_t cols);
    // One pass over `page`'s map for the rows in `rows_` from `first` on that came from it.
    void pass(Page& page, std::size_t first, std::uint16_t cols);

    std::vector<Pending> rows_;
    std::vector<std::int32_t> rowOfBlock_;  // a page's cell blocks to the row in `rows_` copied from each
};

}  // namespace quorrel
