// The rows of a frame: built on the renderer's thread, and on a few helper threads when a
// frame changes many cells (each with a shaper of its own over the same shared grid, whose
// caches take concurrent readers). Every row writes its own records and backgrounds only;
// what touches the whole frame (damage, padding) is folded in afterwards in row order.

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "os/Log.h"
#include "renderer/CellBuilder.h"

namespace quorrel {

namespace {

// Rows are taken a few neighbours at a time: the records' lists of neighbouring rows share
// cache lines, which threads appending to them at once would pass back and forth.
constexpr std::size_t rowsPerTake = 8;

}  // namespace

void CellBuilder::forgetShaping() {
    shapeCache.clear();
    helpers_.clear();
}

std::size_t CellBuilder::helpersFor(std::size_t changed) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min({helperThreads, changed / std::max<std::size_t>(cellsPerHelper, 1), cores - 1});
    while (helpers_.size() < wanted) {
        auto g = grid->worker();
        if (!g) break;
        helpers_.emplace_back();
        helpers_.back().grid = std::move(g);
        helpers_.back().shaping.grid = helpers_.back().grid.get();
    }
    for (Helper& h : helpers_) h.shaping.shapeCache = &h.shapeCache;  // the vector may have moved them
    return std::min(wanted, helpers_.size());
}

void CellBuilder::buildRows(FrameSnapshot& snapshot, bool full, const std::optional<PreeditRange>& preedit,
                            const LinkCellSet& links) {
    shaping_.grid = grid;
    shaping_.shapeCache = &shapeCache;
    RowQueue queue;
    {
        std::vector<std::jthread> threads;
        const std::size_t helpers = helpersFor(todo_.size() * cells.cols);
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back([&, &shaping = helpers_[i].shaping] {
                    buildRowsFrom(queue, shaping, snapshot, full, preedit, links);
                });
            } catch (const std::system_error&) {
                break;  // the threads there are share the rows
            }
        }
        buildRowsFrom(queue, shaping_, snapshot, full, preedit, links);
    }  // joined
    abandoned = queue.stopped.load(std::memory_order_relaxed);
}

void CellBuilder::buildRowsFrom(RowQueue& queue, RowShaping& shaping, FrameSnapshot& snapshot, bool full,
                                const std::optional<PreeditRange>& preedit, const LinkCellSet& links) {
    for (;;) {
        const std::size_t first = queue.next.fetch_add(rowsPerTake, std::memory_order_relaxed);
        if (first >= todo_.size()) return;
        for (std::size_t i = first; i < std::min(first + rowsPerTake, todo_.size()); ++i)
            if (!buildRow(queue, todo_[i], shaping, snapshot, full, preedit, links)) return;
    }
}

bool CellBuilder::buildRow(RowQueue& queue, BuiltRow& b, RowShaping& shaping, FrameSnapshot& snapshot, bool full,
                           const std::optional<PreeditRange>& preedit, const LinkCellSet& links) {
    if (stop && stop->load(std::memory_order_relaxed)) {
        // The rows not taken stay dirty.
        queue.stopped.store(true, std::memory_order_relaxed);
        queue.next.store(todo_.size(), std::memory_order_relaxed);
        return false;
    }
    if (!full) {
        b.before = bounds(cells.row(b.y));
        cells.clearRow(b.y);
    }
    snapshot.rowList[b.y].dirty = false;
    b.built = true;
    std::expected<void, RenderError> r;
    try {
        r = rebuildRow(shaping, snapshot, b.y, preedit, links);
    } catch (const std::bad_alloc&) {
        r = std::unexpected(RenderError::OutOfMemory);  // not past a helper thread's end
    }
    if (!r) {
        log::emit(log::Scope::generic_renderer, log::Level::warning, "error building row y=", b.y,
                  " err=", log::ErrorValue(r.error()));
        cells.clearRow(b.y);
    }
    return true;
}

}  // namespace quorrel
