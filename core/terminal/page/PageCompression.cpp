/*
 * Shrinks idle pages to LZ4 bytes and brings them back. Compressing goes through a scratch buffer
 * into an exact-size allocation, then discards the block's contents but keeps its address, so
 * restoring decompresses into the same place. The list walks from its first page towards the
 * active area in small steps, attempting at most one compression per call and remembering its
 * place between calls. Readers that must leave a node as it is take a decompressed copy and hand
 * it back afterwards.
 */
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "os/Log.h"
#include "os/LogSites.h"
#include "terminal/page/Lz4.h"
#include "terminal/page/PageList.h"

namespace quorrel {

namespace {
// Keeping a page compressed must save at least this much.
constexpr std::size_t minSaving = 33;
}  // namespace

// Call only on a compressed node: the flag is not checked here.
Page& PageNode::restore() noexcept {
    Page& p = header;
    PageMemory::reuse(p.memory, p.memoryLen);
    auto r = lz4::decompressBlock(std::span<const std::byte>(compressed_bytes, compressed_len),
                                  std::span<std::byte>(p.memory, p.memoryLen));
    if (compressed_len != 0) compressed_allocator->deallocate(compressed_bytes, compressed_len, 1);
    compressed_bytes = nullptr;
    compressed_len = 0;
    compressed = false;
    if (!r) {
        log::pageListRestoreCompressedFailed(r.error());
        // Never leave half-decoded bytes behind: the rows' offsets would be
        // followed. The page comes back blank at its capacity and size.
        const Capacity cap = p.capacity;
        // Saved first because init replaces the whole header and leaves `size.rows` at 0.
        const PageSize size = p.size;
        // init expects a zero-filled block, and a failed decode may have written part of it.
        std::memset(p.memory, 0, p.memoryLen);
        p = Page::init(p.memory, p.memoryLen, cap);
        p.size = size;
        p.dirty = true;
        for (std::size_t y = 0; y < size.rows; ++y) p.getRow(y)->setDirty(true);
    }
    return p;
}

// Returns true only if the node is now compressed; on false it stays uncompressed or already was
// compressed.
bool PageNode::compress(MemoryPools& pools) noexcept {
    if (compressed) return false;
    const std::size_t len = header.memoryLen;
    // The lower bound also keeps the unsigned subtraction below from wrapping.
    if (len < minSaving || len > lz4::maxInputSize) return false;
    // Offering the compressor 33 bytes less than the page makes a poor saving fail as lack of
    // room.
    const std::size_t capacity = len - minSaving;

    std::byte* scratch = nullptr;
    const bool pooled = capacity < standardBlockSize + 1;
    std::size_t scratchLen = 0;
    if (pooled) {
        auto b = pools.pages.create();
        if (!b) return false;
        scratch = *b;
        PageMemory::reuse(scratch, standardBlockSize);
    } else {
        scratchLen = alignUp(len, blockAlignment);
        try {
            scratch = static_cast<std::byte*>(pools.pages.backing->allocate(scratchLen, blockAlignment));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    auto giveScratch = [&](std::size_t written) {
        if (pooled) releasePageMemory(pools, scratch, written, false);
        else pools.pages.backing->deallocate(scratch, scratchLen, blockAlignment);
    };

    std::uint32_t table[lz4::hashEntries];
    auto n = lz4::compressBlock(std::span<const std::byte>(header.memory, len), std::span<std::byte>(scratch, capacity),
                                table);
    if (!n) {
        // How much a failed run wrote is unknown, so the full capacity is reported as written.
        giveScratch(capacity);
        return false;
    }
    std::byte* bytes = nullptr;
    try {
        bytes = static_cast<std::byte*>(pools.general->allocate(*n == 0 ? 1 : *n, 1));
    } catch (const std::bad_alloc&) {
        giveScratch(*n);
        return false;
    }
    std::memcpy(bytes, scratch, *n);
    giveScratch(*n);

    // Comes last because it gives up the page's contents: by now the compressed copy is complete
    // and no allocation remains that could fail.
    if (!PageMemory::discard(header.memory, len)) {
        log::emit(log::Scope::terminal_mem, log::Level::warning,
                  "madvise(FREE_REUSABLE) failed err=", log::ErrorValue(madviseErrorName(errno)));
        pools.general->deallocate(bytes, *n == 0 ? 1 : *n, 1);
        return false;
    }
    compressed = true;
    compressed_bytes = bytes;
    // Must equal the size allocated above, since restore deallocates with it.
    compressed_len = *n == 0 ? 1 : *n;
    compressed_allocator = pools.general;
    return true;
}

// Returns 0 when a reflow blocks the work, 1 when another call is needed, and 2 when a whole pass
// compressed nothing.
int PageList::compressIdlePages() noexcept {
    // A reflow being built beside the list reads every page: compressing
    // one now only has the reflow restore it.
    if (reflow_job) return 0;
    PageNode* const a = activeTop().node;
    const Pin v1 = *viewportFirstRow();
    PageNode* const vFirst = v1.node;
    PageNode* const vLast = v1.downOverflow(rows - 1u).pin.node;
    const bool skipViewport = vFirst != a;
    // Jumps from the viewport's first page to the one after its last. No jump is needed if the
    // viewport starts in the active area's top page, where the walk ends anyway.
    auto step = [&](PageNode* n) -> PageNode* {
        if (skipViewport && n == vFirst) return vLast->next;
        return n;
    };

    PageNode* start = first;
    if (compress_cursor_valid) {
        bool resumed = false;
        // The cursor is a serial, not a pointer, so a page removed since the last call is simply
        // not found and the pass restarts at the first page.
        for (PageNode* n = step(first); n; n = step(n->next)) {
            if (n == a || n->serial >= compress_bound_serial) break;
            if (n->serial == compress_cursor_serial) {
                start = n->next;
                resumed = true;
                break;
            }
        }
        if (!resumed) {
            compress_cursor_valid = false;
            start = first;
        }
    }
    compress_bound_serial = next_serial;

    PageNode* n = start ? step(start) : nullptr;
    // Already compressed pages use up visits too, which bounds a call to eight pages.
    for (int visited = 0; n && n != a && visited < 8; ++visited) {
        compress_cursor_serial = n->serial;
        compress_cursor_valid = true;
        if (n->compressed) {
            n = step(n->next);
            continue;
        }
        if (n->compress(pools)) compress_pass_state |= 1;
        n = step(n->next);
        break;
    }
    if (n && n != a) return 1;

    // Bit 1 records a compression, 2 that an earlier pass ended. From 0, a compression gives 1 and
    // the pass end sets 2; an idle second pass leaves 2 and finishes, while another compression
    // makes it 3 and forces one more pass.
    if (compress_pass_state == 2) {
        compress_cursor_valid = false;
        compress_pass_state = 0;
        return 2;
    }
    compress_pass_state = 2;
    compress_cursor_valid = false;
    return 1;
}

std::expected<ReadablePage, Error> PageList::readableCopy(PageNode* node,
                                                          std::pmr::memory_resource* allocator) const noexcept {
    // A null allocator marks a borrowed view that shares the node's own block.
    if (!node->compressed) return ReadablePage{node->header, nullptr};
    const std::size_t len = node->header.memoryLen;
    std::byte* block = nullptr;
    try {
        block = static_cast<std::byte*>(allocator->allocate(len, blockAlignment));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    auto r = lz4::decompressBlock(std::span<const std::byte>(node->compressed_bytes, node->compressed_len),
                                  std::span<std::byte>(block, len));
    if (!r) {
        allocator->deallocate(block, len, blockAlignment);
        log::pageListCloneCompressedFailed(r.error());
        return std::unexpected(Error::Unexpected);
    }
    ReadablePage out{node->header, allocator};
    // Redirecting this one pointer is enough, because the header names its regions by offset.
    out.page.memory = block;
    return out;
}

void PageList::freeReadableCopy(ReadablePage& copy) noexcept {
    if (copy.owned() && copy.page.memoryLen != 0)
        copy.allocator->deallocate(copy.page.memory, copy.page.memoryLen, blockAlignment);
    copy.allocator = nullptr;
    copy.page.memory = nullptr;
}

}  // namespace quorrel
