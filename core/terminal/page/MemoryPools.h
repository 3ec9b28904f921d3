#pragma once
// Memory of a screen's page list: a pool of list nodes, a pool of standard
// page blocks (recycled instead of unmapped) and a pool of tracked pins.
// Pooled blocks are handed back to the system with madvise(MADV_DONTNEED),
// which also leaves them zero-filled for the next page.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>

#include "os/Error.h"
#include "terminal/page/Page.h"

namespace quorrel {

// Anonymous mappings, 16 KiB aligned; lengths round up to whole pages.
class PageAllocator final : public std::pmr::memory_resource {
public:
    static PageAllocator* instance() noexcept;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// madvise errors by name, as the memory log lines show them.
std::string_view madviseErrorName(int err) noexcept;

namespace PageMemory {
// The block is about to be used again (nothing to undo on this platform).
void reuse(std::byte* block, std::size_t length) noexcept;
// Lets the system take the block's memory; its contents read as zero afterwards.
// False when the system refused (errno is kept).
bool discard(std::byte* block, std::size_t length) noexcept;
}  // namespace PageMemory

struct PageNode;
struct MemoryPools;

// A growable array of free items; its capacity always covers every item the
// pool created, so giving an item back never allocates.
class FreeList {
public:
    explicit FreeList(std::pmr::memory_resource* alloc = nullptr) noexcept : alloc_(alloc) {}
    bool reserve(std::size_t capacity) noexcept;
    void push(void* item) noexcept { items_[len_++] = item; }
    void* pop() noexcept { return len_ ? items_[--len_] : nullptr; }
    std::size_t size() const noexcept { return len_; }
    std::size_t capacity() const noexcept { return cap_; }
    void release() noexcept;
    void* at(std::size_t i) const noexcept { return items_[i]; }

private:
    std::pmr::memory_resource* alloc_;
    void** items_ = nullptr;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
};

// Oversized blocks kept for reuse by exact length. Pages of colourful or CJK output all grow to
// the same few sizes; a kept block costs a memset where a fresh mapping faults in page by page.
// Bounded in blocks and bytes; the oldest goes first when a new one does not fit.
class OversizedBlocks {
public:
    static constexpr std::size_t maxBlocks = 4;
    static constexpr std::size_t maxBytes = std::size_t{16} << 20;

    // A kept block of exactly `length` bytes, zeroed; null when none is kept.
    std::byte* take(std::size_t length) noexcept;
    // Keeps the block, giving the oldest ones back to `backing` to make room; a block larger than
    // the whole budget goes straight back.
    void keep(std::pmr::memory_resource* backing, std::byte* block, std::size_t length) noexcept;
    void release(std::pmr::memory_resource* backing) noexcept;
    std::size_t size() const noexcept { return count_; }
    std::size_t bytes() const noexcept { return bytes_; }

private:
    struct Kept {
        std::byte* block;
        std::size_t length;
    };
    void dropOldest(std::pmr::memory_resource* backing) noexcept;
    Kept kept_[maxBlocks]{};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

class PagePool {
public:
    std::pmr::memory_resource* backing = nullptr;  // the page allocator
    FreeList free;
    // Standard blocks given back still mapped and written: taking one again costs a memset where
    // a discarded block faults in anew. A reflow leaves here the old blocks its new pages did not
    // need, for the next one; the idle memory release discards them.
    FreeList dirty;
    std::size_t created = 0;
    OversizedBlocks oversized;

    std::expected<std::byte*, Error> create() noexcept;
    // A block for a page of `size` bytes: a pooled standard block when it fits one, else its
    // own allocation (and `nonstandard` is set). Null when memory is refused.
    std::byte* acquire(std::size_t size, bool& nonstandard) noexcept;
    void give(std::byte* block) noexcept { free.push(block); }
    // Keeps a standard block without discarding it (discards it when the list is full).
    void keepDirty(std::byte* block) noexcept;
    // Discards the dirty blocks onto the free list; returns their bytes.
    std::size_t releaseDirty() noexcept;
    // Unmaps the part of the mapping that new blocks are cut from that no block took yet; returns
    // its length.
    std::size_t releaseArena() noexcept;
    void deinit() noexcept;

private:
    // A block of `length` bytes cut from the shared mapping, backed at once with `populate`; null
    // when the pool should make a mapping for the block alone.
    std::byte* cut(std::size_t length, bool populate) noexcept;
    // A fresh block for an oversized page; null when memory is refused.
    std::byte* createOversized(std::size_t size) noexcept;
    // Whether the list has made enough blocks to be cut from the shared mapping.
    bool growing() const noexcept;
    std::byte* arenaNext_ = nullptr;
    std::byte* arenaEnd_ = nullptr;
    std::size_t oversizedMade_ = 0;
};

class NodePool {
public:
    std::pmr::memory_resource* backing = nullptr;  // the general allocator
    FreeList free;
    std::size_t created = 0;

    std::expected<PageNode*, Error> create() noexcept;
    void give(PageNode* node) noexcept { free.push(node); }
    void deinit() noexcept;
};

struct Pin;

// Tracked pins, carved from an arena over the general allocator; free pins
// are chained through their own memory.
class PinPool {
public:
    std::expected<Pin*, Error> create() noexcept;
    void give(Pin* pin) noexcept;
    void init(std::pmr::memory_resource* general) noexcept;
    void deinit() noexcept;

private:
    struct FreePin {
        FreePin* next;
    };
    std::pmr::memory_resource* general_ = nullptr;
    std::pmr::monotonic_buffer_resource* arena_ = nullptr;
    FreePin* free_ = nullptr;
};

struct MemoryPools {
    std::pmr::memory_resource* general = nullptr;
    NodePool nodes;
    PagePool pages;
    PinPool pins;

    std::expected<void, Error> init(std::pmr::memory_resource* generalAllocator,
                                    std::pmr::memory_resource* pageAllocator, std::size_t preheat) noexcept;
    void deinit() noexcept;
};

struct PageNode {
    PageNode* prev = nullptr;
    PageNode* next = nullptr;
    // The page header; its block must not be read while `compressed`.
    Page header;
    std::byte* compressed_bytes = nullptr;
    std::size_t compressed_len = 0;
    std::pmr::memory_resource* compressed_allocator = nullptr;
    bool compressed = false;
    std::uint64_t serial = 0;
    bool nonstandard = false;
    // What a change of width may leave as it is, found while the page lay wholly above the
    // active area (rows nothing writes): its rows' longest used length, or `layoutBroken`
    // where a row wraps or would lose a cell. Holds for the node's serial and row count and its
    // list's `history_epoch` it was found for.
    static constexpr std::uint16_t layoutBroken = 0xFFFF;
    std::uint16_t layout_len = layoutBroken;
    std::uint16_t layout_rows = 0;
    std::uint64_t layout_serial = 0;
    std::uint64_t layout_epoch = ~std::uint64_t{0};

    // The node's page, restored first when it is held compressed. Inline: the printer asks for
    // it at every run of text.
    Page& page() noexcept { return compressed ? restore() : header; }
    // Compresses an uncompressed page; true when it is now held compressed.
    bool compress(MemoryPools& pools) noexcept;
    // Drops the compressed form without restoring (for nodes about to go).
    Page& dropCompressed() noexcept;

private:
    Page& restore() noexcept;
};

// Gives a block back: a non-standard one is kept for reuse (or unmapped), a standard one is
// discarded (zero again) and goes on the free list.
void releasePageMemory(MemoryPools& pools, std::byte* block, std::size_t writtenLength, bool nonstandard) noexcept;
// Gives a node and its block back; lowers `bytesInUse` when given.
// With `keepMapped` a standard block stays mapped in the pool for the next page made.
void destroyNode(MemoryPools& pools, PageNode* node, std::uint64_t* bytesInUse, bool keepMapped = false) noexcept;
// Gives back a chain linked by `next` whose blocks leave the page pool for good.
void destroyNodeChain(MemoryPools& pools, PageNode* first) noexcept;

}  // namespace quorrel
