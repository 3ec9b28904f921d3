/*
 * Supplies the memory behind a list of pages: blocks, list nodes and pins, each from a pool that
 * looks at what came back before it asks its allocator. A standard block leaves through
 * PagePool::create() and returns either discarded onto the free list or, still mapped, onto the
 * dirty list; an oversized one goes to a small store searched by exact length. List slots are
 * reserved before a block is made, so that giving it back needs no allocation. MemoryPools::init
 * must run before the pools are used, and deinit returns what the pools hold, not what pages still
 * use.
 */
#include "terminal/page/MemoryPools.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "os/HugePages.h"
#include "terminal/WorkMeter.h"
#include "terminal/page/Pin.h"

namespace quorrel {

namespace {
std::size_t systemPage() noexcept {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}
}  // namespace

// One shared object, because identity matters: do_is_equal compares addresses, and PagePool::cut
// compares its backing with this pointer.
PageAllocator* PageAllocator::instance() noexcept {
    static PageAllocator allocator;
    return &allocator;
}

void* PageAllocator::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t page = systemPage();
    if (alignment < page) alignment = page;
    // mmap refuses a length of zero, so an empty request takes one page. do_deallocate rounds the
    // same way and so unmaps exactly what was kept here.
    const std::size_t len = alignUp(bytes == 0 ? 1 : bytes, page);
    // Over-map by the alignment and trim both ends.
    const std::size_t mapLen = len + alignment;
    void* raw = mmap(nullptr, mapLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    // The gap in front is smaller than the alignment, so `len` bytes from here lie inside the
    // mapping. With 4 KiB pages, 5000 bytes at 16 KiB alignment map 8 + 16 = 24 KiB; if `raw` lies
    // 4 KiB past a boundary, 12 KiB go in front and 4 KiB behind.
    const std::uintptr_t aligned = alignUp(addr, alignment);
    if (aligned > addr) munmap(raw, aligned - addr);
    const std::uintptr_t tail = aligned + len;
    if (addr + mapLen > tail) munmap(reinterpret_cast<void*>(tail), addr + mapLen - tail);
    return reinterpret_cast<void*>(aligned);
}

// A plain munmap of the range, with no record of how it was mapped. That is what lets blocks cut
// from one large mapping go back one at a time.
void PageAllocator::do_deallocate(void* p, std::size_t bytes, std::size_t) {
    if (p) munmap(p, alignUp(bytes == 0 ? 1 : bytes, systemPage()));
}

std::string_view madviseErrorName(int err) noexcept {
    switch (err) {
    case EPERM: return "PermissionDenied";
    case EAGAIN: return "SystemResources";
    case EACCES: return "AccessDenied";
    case EINVAL: return "InvalidSyscall";
    case ENOMEM: return "OutOfMemory";
    case EIO: return "WouldExceedMaximumResidentSetSize";
    case ENOSYS: return "MadviseUnavailable";
    default: return "Unexpected";
    }
}

void PageMemory::reuse(std::byte*, std::size_t) noexcept {}

bool PageMemory::discard(std::byte* block, std::size_t length) noexcept {
    return madvise(block, length, MADV_DONTNEED) == 0;
}

// ---------------------------------------------------------------------------

bool FreeList::reserve(std::size_t capacity) noexcept {
    // Never shrinks. When the allocation fails the old array, length and capacity stay as they
    // were.
    if (capacity <= cap_) return true;
    void** fresh = nullptr;
    try {
        fresh = static_cast<void**>(alloc_->allocate(capacity * sizeof(void*), alignof(void*)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (len_) std::memcpy(fresh, items_, len_ * sizeof(void*));
    if (items_) alloc_->deallocate(items_, cap_ * sizeof(void*), alignof(void*));
    items_ = fresh;
    cap_ = capacity;
    return true;
}

void FreeList::release() noexcept {
    if (items_) alloc_->deallocate(items_, cap_ * sizeof(void*), alignof(void*));
    items_ = nullptr;
    len_ = cap_ = 0;
}

namespace {
// Leaves room for one block more than were made, so that all of them could lie in the list at
// once. With 16 made and 16 slots it asks for 17 + 8 + 16 = 41, which keeps regrowth rare.
bool growFor(FreeList& free, std::size_t created) {
    if (free.capacity() > created) return true;
    const std::size_t n = created + 1;
    return free.reserve(n + n / 2 + 16);
}

void discardOnto(PagePool& pool, std::byte* block) noexcept {
    // Discarded memory reads as zero; where the system refuses, zero it by hand.
    pageWork += WorkMeter::pageBlock;
    if (!PageMemory::discard(block, standardBlockSize)) std::memset(block, 0, standardBlockSize);
    // The push checks no bound; it relies on the slot reserved when the block was made.
    pool.give(block);
}
}  // namespace

std::byte* PagePool::acquire(std::size_t size, bool& nonstandard) noexcept {
    if (size <= standardBlockSize) {
        auto block = create();
        if (!block) return nullptr;
        PageMemory::reuse(*block, standardBlockSize);
        return *block;
    }
    // Written on this path alone, and even when null is returned afterwards, so the caller has to
    // pass it in as false.
    nonstandard = true;
    if (std::byte* kept = oversized.take(size)) return kept;
    return createOversized(size);
}

namespace {
using os::hugePageSize;
// Once a list keeps growing, its blocks are cut one after another from a large mapping that asks
// for huge pages, so that one fault backs several blocks where a block of its own would fault at
// every 4 KiB the printer touches. Blocks of every size share it and lie end to end, so nothing
// between them is wasted; only address space is reserved ahead.
constexpr std::size_t arenaBlocksAfter = 5;
constexpr std::size_t arenaSpan = std::size_t{32} << 20;
}  // namespace

// Oversized blocks count as well. create() raises its count after this test and createOversized
// before it, so with standard blocks alone the sixth is the first to be cut, and with oversized
// ones alone the fifth.
bool PagePool::growing() const noexcept { return created + oversizedMade_ >= arenaBlocksAfter; }

std::byte* PagePool::cut(std::size_t length, bool populate) noexcept {
    // Only the system allocator's mappings can be handed back a block at a time.
    if (backing != PageAllocator::instance()) return nullptr;
    // Both ends start as null, which counts as no room. A tail too short for this block is
    // unmapped before a new span is made. A block longer than the usual 32 MiB gets a span of its
    // own length, rounded up to whole huge pages.
    if (std::size_t(arenaEnd_ - arenaNext_) < length) {
        releaseArena();
        const std::size_t span = std::max(arenaSpan, std::size_t(alignUp(length, hugePageSize)));
        try {
            arenaNext_ = static_cast<std::byte*>(backing->allocate(span, hugePageSize));
        } catch (const std::bad_alloc&) {
            // releaseArena has left both ends null, so the failure leaves an empty arena behind
            // and the caller goes on to ask for a mapping of the block's own.
            return nullptr;
        }
        arenaEnd_ = arenaNext_ + span;
        os::adviseHugePages(arenaNext_, span);
    }
    std::byte* block = arenaNext_;
    arenaNext_ += length;
    // A standard block is backed at once: the printer is about to write it through. Best effort:
    // where the system refuses, it faults in page by page.
#ifdef MADV_POPULATE_WRITE
    if (populate) (void)madvise(block, length, MADV_POPULATE_WRITE);
#endif
    return block;
}

std::size_t PagePool::releaseArena() noexcept {
    const std::size_t rest = std::size_t(arenaEnd_ - arenaNext_);
    if (rest != 0) backing->deallocate(arenaNext_, rest, blockAlignment);
    arenaNext_ = arenaEnd_ = nullptr;
    return rest;
}

std::byte* PagePool::createOversized(std::size_t size) noexcept {
    ++oversizedMade_;
    if (growing())
        if (std::byte* block = cut(size, false)) return block;
    // Not backed up front: a grown page is made while its output waits (every style of a
    // full page copied at once), and megabytes faulted in there would be one long action.
    // The copy faults in what it writes, the rest comes as output reaches it.
    try {
        return static_cast<std::byte*>(backing->allocate(size, blockAlignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PagePool::keepDirty(std::byte* block) noexcept {
    // Capacity is reserved as blocks are made, so this fails only where that reserve did.
    if (dirty.size() < dirty.capacity()) dirty.push(block);
    else discardOnto(*this, block);
}

std::size_t PagePool::releaseDirty() noexcept {
    const std::size_t n = dirty.size();
    while (void* p = dirty.pop()) discardOnto(*this, static_cast<std::byte*>(p));
    return n * standardBlockSize;
}

std::expected<std::byte*, Error> PagePool::create() noexcept {
    // A dirty block still holds its last page's bytes and must be cleared here; one from the free
    // list was cleared on its way in. Neither changes `created`, which counts blocks made, not
    // blocks in use.
    if (void* p = dirty.pop()) {
        std::memset(p, 0, standardBlockSize);
        return static_cast<std::byte*>(p);
    }
    if (void* p = free.pop()) return static_cast<std::byte*>(p);
    // The slot comes before the block: a block made without one would be written past the end of
    // the list when it came back.
    if (!growFor(free, created)) return std::unexpected(Error::OutOfMemory);
    // Best effort: a block that finds no room here is discarded when it comes back.
    (void)growFor(dirty, created);
    if (growing())
        if (std::byte* block = cut(standardBlockSize, true)) {
            ++created;
            return block;
        }
    void* block = nullptr;
    try {
        block = backing->allocate(standardBlockSize, blockAlignment);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    ++created;
    return static_cast<std::byte*>(block);
}

// Searches from the newest and closes the gap, which keeps the array in order of age for
// dropOldest. The length has to match exactly because it is also the length the block is later
// unmapped by.
std::byte* OversizedBlocks::take(std::size_t length) noexcept {
    for (std::size_t i = count_; i-- > 0;) {
        if (kept_[i].length != length) continue;
        std::byte* block = kept_[i].block;
        std::copy(kept_ + i + 1, kept_ + count_, kept_ + i);
        --count_;
        bytes_ -= length;
        std::memset(block, 0, length);
        return block;
    }
    return nullptr;
}

void OversizedBlocks::keep(std::pmr::memory_resource* backing, std::byte* block, std::size_t length) noexcept {
    if (length > maxBytes) {
        backing->deallocate(block, length, blockAlignment);
        return;
    }
    while (count_ == maxBlocks || bytes_ + length > maxBytes) dropOldest(backing);
    // The loop above ends because `length` fits the budget, so an empty store has room. With 6, 6
    // and 3 MiB kept, a block of 5 would make 20, so the oldest goes and 14 MiB stay.
    kept_[count_++] = {block, length};
    bytes_ += length;
}

void OversizedBlocks::dropOldest(std::pmr::memory_resource* backing) noexcept {
    backing->deallocate(kept_[0].block, kept_[0].length, blockAlignment);
    bytes_ -= kept_[0].length;
    std::copy(kept_ + 1, kept_ + count_, kept_);
    --count_;
}

void OversizedBlocks::release(std::pmr::memory_resource* backing) noexcept {
    while (count_ != 0) dropOldest(backing);
}

// Blocks that pages still hold are on neither list and stay mapped; their nodes have to be
// destroyed separately.
void PagePool::deinit() noexcept {
    oversized.release(backing);
    releaseArena();
    for (const FreeList* list : {&free, &dirty})
        for (std::size_t i = 0; i < list->size(); ++i)
            backing->deallocate(list->at(i), standardBlockSize, blockAlignment);
    // The arrays go last, since the loop above reads the block addresses from them.
    free.release();
    dirty.release();
    created = 0;
}

std::expected<PageNode*, Error> NodePool::create() noexcept {
    // The node that lived here was destroyed before it was given back, so a new one is constructed
    // in its memory and starts from the defaults.
    if (void* p = free.pop()) return new (p) PageNode{};
    if (!growFor(free, created)) return std::unexpected(Error::OutOfMemory);
    void* mem = nullptr;
    try {
        mem = backing->allocate(sizeof(PageNode), alignof(PageNode));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    ++created;
    return new (mem) PageNode{};
}

void NodePool::deinit() noexcept {
    // Nodes on the list are already destroyed; only their memory is left to return.
    for (std::size_t i = 0; i < free.size(); ++i) backing->deallocate(free.at(i), sizeof(PageNode), alignof(PageNode));
    free.release();
    created = 0;
}

void PinPool::init(std::pmr::memory_resource* general) noexcept { general_ = general; }

std::expected<Pin*, Error> PinPool::create() noexcept {
    if (free_) {
        FreePin* f = free_;
        free_ = f->next;
        return new (f) Pin{};
    }
    try {
        if (!arena_) {
            void* mem = general_->allocate(sizeof(std::pmr::monotonic_buffer_resource),
                                           alignof(std::pmr::monotonic_buffer_resource));
            // Made at the first pin rather than in init. The resource object itself lives in
            // general memory too, so deinit has to destroy it by hand and then free it.
            arena_ = new (mem) std::pmr::monotonic_buffer_resource(general_);
        }
        return new (arena_->allocate(sizeof(Pin), alignof(Pin))) Pin{};
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

// The link overwrites the start of the pin, so nothing may read a pin once it is given back.
void PinPool::give(Pin* pin) noexcept {
    static_assert(sizeof(Pin) >= sizeof(FreePin));
    auto* f = reinterpret_cast<FreePin*>(pin);
    f->next = free_;
    free_ = f;
}

void PinPool::deinit() noexcept {
    if (arena_) {
        // Frees the memory of all pins at once, including those not given back; pointers to them
        // end here. The free chain runs through the same memory and is dropped with it.
        arena_->~monotonic_buffer_resource();
        general_->deallocate(arena_, sizeof(std::pmr::monotonic_buffer_resource),
                             alignof(std::pmr::monotonic_buffer_resource));
        arena_ = nullptr;
    }
    free_ = nullptr;
}

std::expected<void, Error> MemoryPools::init(std::pmr::memory_resource* generalAllocator,
                                             std::pmr::memory_resource* pageAllocator, std::size_t preheat) noexcept {
    // Assigning fresh node and page pools forgets what the old ones held without returning it, so
    // pools that were in use need deinit() first.
    general = generalAllocator;
    nodes = NodePool();
    nodes.backing = general;
    nodes.free = FreeList{general};
    pages = PagePool();
    pages.backing = pageAllocator;
    pages.free = FreeList{general};
    pages.dirty = FreeList{general};
    pins.init(general);

    auto fail = [this] {
        deinit();
        return std::unexpected(Error::OutOfMemory);
    };
    // One node, `preheat` blocks and two pins, made in advance.
    if (!nodes.free.reserve(1)) return fail();
    auto node = nodes.create();
    if (!node) return fail();
    nodes.give(*node);
    if (!pages.free.reserve(preheat)) return fail();
    // Best effort, as for blocks made later: a block that finds no room is discarded when it comes back.
    (void)pages.dirty.reserve(preheat);
    for (std::size_t i = 0; i < preheat; ++i) {
        void* block = nullptr;
        try {
            block = pages.backing->allocate(standardBlockSize, blockAlignment);
        } catch (const std::bad_alloc&) {
            return fail();
        }
        // Counted by hand because create() would pop the block just given and never make a second
        // one.
        ++pages.created;
        pages.give(static_cast<std::byte*>(block));
    }
    // Both pins are made before either is given back; otherwise the second call would get the
    // first pin again. Giving p1 back last makes it the next one handed out.
    auto p1 = pins.create();
    auto p2 = pins.create();
    if (!p1 || !p2) return fail();
    pins.give(*p2);
    pins.give(*p1);
    return {};
}

void MemoryPools::deinit() noexcept {
    nodes.deinit();
    pages.deinit();
    pins.deinit();
}

// ---------------------------------------------------------------------------

void releasePageMemory(MemoryPools& pools, std::byte* block, std::size_t writtenLength, bool nonstandard) noexcept {
    if (nonstandard) {
        if (writtenLength != 0) pools.pages.oversized.keep(pools.pages.backing, block, writtenLength);
        return;
    }
    discardOnto(pools.pages, block);
}

Page& PageNode::dropCompressed() noexcept {
    if (compressed) {
        // The block is not filled again, so afterwards the header's address and length can be used
        // but the page's contents cannot.
        PageMemory::reuse(header.memory, header.memoryLen);
        if (compressed_len != 0) compressed_allocator->deallocate(compressed_bytes, compressed_len, 1);
        compressed_bytes = nullptr;
        compressed_len = 0;
        compressed = false;
    }
    return header;
}

void destroyNode(MemoryPools& pools, PageNode* node, std::uint64_t* bytesInUse, bool keepMapped) noexcept {
    Page& page = node->dropCompressed();
    if (bytesInUse) *bytesInUse -= node->nonstandard ? page.memoryLen : standardBlockSize;
    if (keepMapped && !node->nonstandard) pools.pages.keepDirty(page.memory);
    else releasePageMemory(pools, page.memory, page.memoryLen, node->nonstandard);
    // `page` refers into the node, so the block is given back and the byte count lowered before
    // the node is destroyed.
    node->~PageNode();
    pools.nodes.give(node);
}

void destroyNodeChain(MemoryPools& pools, PageNode* first) noexcept {
    for (PageNode* n = first; n;) {
        PageNode* next = n->next;
        Page& page = n->dropCompressed();
        if (n->nonstandard) {
            pools.pages.backing->deallocate(page.memory, page.memoryLen, blockAlignment);
        } else {
            pools.pages.backing->deallocate(page.memory, standardBlockSize, blockAlignment);
            // The block will not come back to the lists, so it no longer needs a slot. Oversized
            // blocks were never part of this count.
            --pools.pages.created;
        }
        n->~PageNode();
        pools.nodes.give(n);
        n = next;
    }
}

}  // namespace quorrel
