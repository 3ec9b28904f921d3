// Emptying a page list for a full reset of its terminal, and giving back the
// memory it keeps for reuse once output has gone quiet.

#include <cstring>

#include "os/Log.h"
#include "terminal/page/PageList.h"

namespace quorrel {

void PageList::resetPages() noexcept {
    ++history_epoch;
    dropReflow();
    resetCompressionScan();
    if (spare_node) {
        destroyNode(pools, spare_node, &bytes_in_use);
        spare_node = nullptr;
    }
    // One old page stays aside until the new ones exist: should the system
    // refuse memory for them, it becomes the list's only page.
    PageNode* keep = first;
    for (PageNode* n = first->next; n;) {
        PageNode* next = n->next;
        destroyNode(pools, n, &bytes_in_use);
        n = next;
    }
    keep->prev = keep->next = nullptr;

    const Capacity cap = pageCapacity(cols);
    const std::uint64_t perPage = cap.rows ? cap.rows : 215;
    const std::uint64_t needed = rows == 0 ? 0 : (rows + perPage - 1) / perPage;

    auto pages = initPages(pools, next_serial, cols, rows);
    if (pages) {
        destroyNode(pools, keep, &bytes_in_use);
        first = pages->first;
        last = pages->last;
        bytes_in_use += pages->bytes;
        total_rows = rows;
    } else {
        log::emit(log::Scope::page_list, log::Level::error,
                  "reset could not lay out new pages err=", log::ErrorValue(pages.error()));
        Page& page = keep->dropCompressed();
        std::memset(page.memory, 0, keep->nonstandard ? page.memoryLen : standardBlockSize);
        page = Page::init(page.memory, page.memoryLen, cap);
        page.size.rows = std::uint16_t(std::min<std::uint64_t>(rows, cap.rows));
        keep->serial = next_serial++;
        first = last = keep;
        total_rows = page.size.rows;
    }
    pools.pages.oversized.release(pools.pages.backing);
    pools.pages.releaseArena();
    pools.pages.releaseDirty();
    while (pools.pages.created > needed) {
        void* block = pools.pages.free.pop();
        if (!block) break;
        pools.pages.backing->deallocate(block, standardBlockSize, blockAlignment);
        --pools.pages.created;
    }
    while (pools.nodes.created > needed) {
        void* node = pools.nodes.free.pop();
        if (!node) break;
        pools.nodes.backing->deallocate(node, sizeof(PageNode), alignof(PageNode));
        --pools.nodes.created;
    }

    for (Pin* p : tracked_pins) markStale(p, Pin{first, 0, 0});
    viewport_top->stale = false;
    viewport = Viewport::active;
    viewport_top_row.reset();
    // Rows that did not fit the single fallback page come back as blank rows.
    while (total_rows < rows)
        if (!grow()) break;
}

std::size_t PageList::releaseIdleMemory() noexcept {
    std::size_t released = pools.pages.oversized.bytes() + pools.pages.releaseDirty();
    pools.pages.oversized.release(pools.pages.backing);
    // Mostly address space no block has touched yet: not counted as memory given back.
    pools.pages.releaseArena();
    if (spare_node) {
        released += spare_node->nonstandard ? spare_node->header.memoryLen : standardBlockSize;
        destroyNode(pools, spare_node, &bytes_in_use);
        spare_node = nullptr;
    }
    return released;
}

}  // namespace quorrel
