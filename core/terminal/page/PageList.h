#pragma once
// Every row of one screen: a doubly linked list of page nodes holding the
// scrollback and, at its end, the active area (the last `rows` rows).
// Positions held across operations are tracked pins, which every operation
// here keeps valid. Nothing here takes a lock: callers serialise.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

#include "os/Error.h"
#include "terminal/page/MemoryPools.h"
#include "terminal/page/Page.h"
#include "terminal/page/Pin.h"

namespace quorrel {

struct ReflowJob;
struct ReflowJobDelete {
    void operator()(ReflowJob* job) const noexcept;
};
struct WorkMeter;

enum class Direction : std::uint8_t { up = 0, down = 1 };

enum class PointTag : std::uint8_t { active = 0, viewport = 1, screen = 2, history = 3 };

struct Point {
    PointTag tag = PointTag::active;
    std::uint16_t x = 0;
    std::uint32_t y = 0;

    static constexpr Point active(std::uint16_t x, std::uint32_t y) noexcept { return {PointTag::active, x, y}; }
    static constexpr Point viewport(std::uint16_t x, std::uint32_t y) noexcept { return {PointTag::viewport, x, y}; }
    static constexpr Point screen(std::uint16_t x, std::uint32_t y) noexcept { return {PointTag::screen, x, y}; }
    static constexpr Point history(std::uint16_t x, std::uint32_t y) noexcept { return {PointTag::history, x, y}; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

enum class Viewport : std::uint8_t { active = 0, top = 1, pin = 2 };

struct PageChunk {
    PageNode* node = nullptr;
    std::uint16_t start = 0;
    std::uint16_t end = 0;
};

struct PageIterator {
    struct Limit {
        enum class Kind : std::uint8_t { none, count, row } kind = Kind::none;
        std::uint64_t count = 0;
        Pin row;
    };
    std::optional<Pin> row;
    Limit limit;
    Direction direction = Direction::down;

    std::optional<PageChunk> next() noexcept;
};

struct RowIterator {
    PageIterator page_it;
    std::optional<PageChunk> chunk;
    std::uint16_t offset = 0;

    explicit RowIterator(PageIterator it) noexcept;
    std::optional<Pin> next() noexcept;
};

struct CellIterator {
    RowIterator row_it;
    std::optional<Pin> cell;

    CellIterator(RowIterator it, std::uint16_t startX) noexcept;
    std::optional<Pin> next() noexcept;
};

// Walks prompt rows (rows marked `prompt` or `prompt_continuation`), yielding
// the first row of each prompt.
struct PromptIterator {
    std::optional<Pin> current;
    Direction direction = Direction::down;

    std::optional<Pin> next() noexcept;
};

// Pin moves computed before a scroll and applied after it.
struct PinMoveList {
    struct Entry {
        Pin* pin;
        std::uint32_t y;
        std::uint16_t x;
    };
    std::pmr::vector<Entry> entries;
    explicit PinMoveList(std::pmr::memory_resource* alloc) : entries(alloc) {}
};

// A request of `moveViewport`.
struct Scroll {
    enum class Tag : std::uint8_t {
        active = 0,
        top = 1,
        row = 2,
        delta = 3,
        prompt_delta = 4,
        pin = 5
    } tag = Tag::active;
    std::uint64_t row = 0;
    std::int64_t delta = 0;
    Pin pin;

    static Scroll toActive() noexcept { return {Tag::active}; }
    static Scroll toTop() noexcept { return {Tag::top}; }
    static Scroll toRow(std::uint64_t r) noexcept {
        Scroll s{Tag::row};
        s.row = r;
        return s;
    }
    static Scroll byDelta(std::int64_t d) noexcept {
        Scroll s{Tag::delta};
        s.delta = d;
        return s;
    }
    static Scroll byPrompts(std::int64_t d) noexcept {
        Scroll s{Tag::prompt_delta};
        s.delta = d;
        return s;
    }
    static Scroll toPin(Pin p) noexcept {
        Scroll s{Tag::pin};
        s.pin = p;
        return s;
    }
};

enum class CapacityDimension : std::uint8_t { styles = 0, grapheme_bytes = 1, hyperlink_bytes = 2, string_bytes = 3 };

// A page a reader may read without touching its node: the node's own page,
// or a private decompressed copy that `freeReadableCopy` gives back.
struct ReadablePage {
    Page page;
    std::pmr::memory_resource* allocator = nullptr;  // null: borrowed
    bool owned() const noexcept { return allocator != nullptr; }
};

// What `split` needs of the screen's cursor.
class CursorAnchor {
public:
    virtual Pin cursorPin() const noexcept = 0;
    // The cursor's pin moved to another page: re-register its style and
    // hyperlink there (`before` is where it was).
    virtual void cursorChangedPage(const Pin& before) noexcept = 0;

protected:
    ~CursorAnchor() = default;
};

// Insertion-ordered set of tracked pin addresses. Neither part copies or
// rehashes what it holds as it grows: an image placed a million times keeps a
// million pins, and a whole copy of them would be one long action.
class TrackedPins {
public:
    explicit TrackedPins(std::pmr::memory_resource* alloc = std::pmr::get_default_resource());
    bool insert(Pin* p) noexcept;
    void remove(Pin* p) noexcept;
    bool contains(Pin* p) const noexcept { return index_.contains(p); }
    std::size_t size() const noexcept { return pins_.size(); }
    // Counts every pin added or removed: the same count later says the same pins are tracked
    // without looking each up.
    std::uint64_t changes() const noexcept { return changes_; }
    auto begin() const noexcept { return pins_.begin(); }
    auto end() const noexcept { return pins_.end(); }
    void clear() noexcept {
        pins_.clear();
        index_.clear();
        ++changes_;
    }

private:
    std::pmr::deque<Pin*> pins_;
    std::pmr::map<Pin*, std::size_t> index_;
    std::uint64_t changes_ = 0;
};

class PageList {
public:
    static constexpr std::uint64_t generationMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint64_t noLimit = ~std::uint64_t{0};

    struct InitPages {
        PageNode* first;
        PageNode* last;
        std::uint64_t bytes;
    };

    PageList() = default;
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;
    ~PageList() { deinit(); }

    std::expected<void, Error> init(std::pmr::memory_resource* general, std::uint16_t cols, std::uint16_t rows,
                                    std::optional<std::uint64_t> byteLimit, std::optional<std::uint64_t> rowLimit,
                                    std::pmr::memory_resource* pageAllocator = PageAllocator::instance(),
                                    std::size_t preheat = 4) noexcept;
    // Gives every node, block and pin back and frees the pools.
    void deinit() noexcept;

    // The pages of an empty list of `rows` rows.
    static std::expected<InitPages, Error> initPages(MemoryPools& pools, std::uint64_t& serial, std::uint16_t cols,
                                                     std::uint16_t rows) noexcept;
    // The capacity of a new page for `cols` columns.
    static Capacity pageCapacity(std::uint16_t cols) noexcept;
    // The capacity of a new page below `above`: standard, with room for as many styles and
    // grapheme bytes as `above` uses (plus headroom) where that outgrew the standard.
    Capacity nextPageCapacity(const Page& above) const noexcept;

    // Points and pins.
    Pin activeTop() const noexcept;
    bool pinIsActive(const Pin& p) const noexcept;
    std::optional<Pin> pin(Point pt) const noexcept;
    std::optional<Point> pointFromPin(PointTag space, const Pin& p) const noexcept;
    Pin getTopLeft(PointTag space) const noexcept;
    std::optional<Pin> getBottomRight(PointTag space) const noexcept;
    std::expected<Pin*, Error> trackPin(const Pin& p) noexcept;
    void untrackPin(Pin* p) noexcept;
    void restorePinsFromPoints(PinMoveList&& moves) noexcept;

    // Iterators over a range: top-left to bottom-right (default: the end of
    // the top-left's space).
    PageIterator pageIterator(Direction dir, Point tl, std::optional<Point> br = std::nullopt) const noexcept;
    RowIterator rowIterator(Direction dir, Point tl, std::optional<Point> br = std::nullopt) const noexcept;
    CellIterator cellIterator(Direction dir, Point tl, std::optional<Point> br = std::nullopt) const noexcept;
    PromptIterator promptIterator(Direction dir, const Pin& from) const noexcept { return {from, dir}; }
    // Every row (or cell) of the list, first to last for `down`.
    RowIterator allRowsIterator(Direction dir) const noexcept;
    CellIterator allCellsIterator(Direction dir) const noexcept;

    // Growth and capacity.
    std::expected<PageNode*, Error> grow() noexcept;
    void trimScrollbackRows() noexcept;
    std::expected<PageNode*, Error> increaseCapacity(PageNode* node, std::optional<CapacityDimension> dim) noexcept;
    // What copying `old` into a larger page costs, in the units of `WorkMeter`.
    static std::uint64_t growthWork(const Page& old) noexcept;
    // The same for a page that the next few entries may make grow (a map or set of its
    // links, clusters or styles all but full), whole as it is done; 0 for one with room.
    static std::uint64_t growthWorkAhead(const Page& page) noexcept;
    // Copies `srcRow` of `src` (a page of another node) into row `dstY` of
    // `dst`'s page, growing that page as needed. Returns the node now holding
    // the row (the old one is gone when it had to grow).
    PageNode* cloneRowGrowing(PageNode* dst, std::size_t dstY, const Page& src, const Row* srcRow) noexcept;
    std::expected<void, Error> split(const Pin& p, CursorAnchor* cursor) noexcept;

    // Resizing. `Resize` describes one change of size; absent `cols` or
    // `rows` keep the current count.
    struct ResizeCursor {
        Pin* pin = nullptr;  // tracked; null: found from x and y
        std::uint16_t x = 0;
        std::uint16_t y = 0;
    };
    struct Resize {
        std::optional<ResizeCursor> cursor;
        std::optional<std::uint16_t> cols;
        std::optional<std::uint16_t> rows;
        bool reflow = true;
        bool cursor_anchored = true;
        // Charged the work of the resize as it is done.
        WorkMeter* work = nullptr;
        // The active area is erased right after (unless its last row holds a prompt,
        // which keeps it): only where its rows and pins end up counts.
        bool active_erased = false;
    };
    std::expected<void, Error> resize(const Resize& opts) noexcept;
    std::expected<void, Error> resizeWithoutReflow(const Resize& opts) noexcept;
    // Re-wraps every row at `newCols`; one begun beside the list for the
    // same change and fully copied takes its place instead.
    std::expected<void, Error> reflow(std::uint16_t newCols, const Resize& opts) noexcept;
    // A reflow built beside the list over several calls, the list staying as
    // it was (what every reader sees) until a `resize` to `newCols` with the
    // same cursor swaps it in. False when there is nothing to reflow.
    std::expected<bool, Error> beginReflow(std::uint16_t newCols, const Resize& opts) noexcept;
    // Whether a resize to `newCols` would only change the pages' width (every row a line of its
    // own that fits, as a reflow would leave it), the rows looked at charged to `work`; what
    // it finds of rows above the active area is kept with their pages, so a later look costs
    // the active area. Nothing when `work`'s pause came due before every page was looked at.
    std::optional<bool> keepsLayout(std::uint16_t newCols, const Resize& opts, WorkMeter* work,
                                    bool mayPause = false) noexcept;
    // Copies more of the rows, until `work`'s pause is due. True once every
    // row is copied; false when there is no job, or it was dropped because
    // something else changed the list since the last call.
    std::expected<bool, Error> stepReflow(WorkMeter& work) noexcept;
    bool reflowBegun() const noexcept { return reflow_job != nullptr; }
    // Whether the job begun is fully copied for this change and nothing else changed the list since.
    bool reflowFits(std::uint16_t newCols, const Resize& opts) const noexcept;
    void dropReflow() noexcept;
    // Gives every page back and lays out the pages of an empty list of the
    // current size; tracked pins go to its top-left, marked stale. The pools
    // keep only what those pages need.
    void resetPages() noexcept;
    // Gives the system the memory kept for reuse while output flows (the spare page, pooled
    // oversized blocks, the mapping new blocks are cut from), for when output has gone quiet. Returns the bytes given
    // back.
    std::size_t releaseIdleMemory() noexcept;
    // The scrollback floors for a list of `cols` x `rows`.
    void setScrollbackFloors(std::uint16_t cols, std::uint16_t rows) noexcept;

    // Erasing and the viewport.
    std::expected<void, Error> eraseRows(Point tl, std::optional<Point> br = std::nullopt) noexcept;
    void moveViewport(const Scroll& scroll) noexcept;

    // Compression.
    int compressIdlePages() noexcept;
    std::expected<ReadablePage, Error> readableCopy(PageNode* node,
                                                    std::pmr::memory_resource* allocator) const noexcept;
    static void freeReadableCopy(ReadablePage& copy) noexcept;

    std::uint64_t effectiveByteLimit() const noexcept { return byte_limit > byte_floor ? byte_limit : byte_floor; }
    std::uint64_t effectiveRowLimit() const noexcept { return row_limit > row_floor ? row_limit : row_floor; }

    // Fields, in order.
    MemoryPools pools;
    PageNode* first = nullptr;
    PageNode* last = nullptr;
    std::uint64_t next_serial = 0;
    std::uint64_t bytes_in_use = 0;
    std::uint64_t generation = 0;  // 48 bits, wraps
    // Changes whenever rows above the active area may come back into it or change in place
    // (erased, the screen made taller, a prompt cleared): what pages found of their rows
    // before no longer holds.
    std::uint64_t history_epoch = 0;
    // Idle-compression scan state.
    std::uint64_t compress_cursor_serial = 0;
    bool compress_cursor_valid = false;
    std::uint64_t compress_bound_serial = 0;
    std::uint8_t compress_pass_state = 0;
    PageNode* spare_node = nullptr;
    std::uint64_t byte_limit = noLimit;
    std::uint64_t byte_floor = 0;
    std::uint64_t row_limit = noLimit;
    std::uint64_t row_floor = 0;
    std::uint64_t total_rows = 0;
    TrackedPins tracked_pins;
    // Counts the tracked pins ever marked stale: while it stays the same,
    // nothing that keeps pins needs to look for stale ones.
    std::uint64_t stale_marks = 0;
    void markStale(Pin* p, Pin to) noexcept {
        to.stale = true;
        *p = to;
        ++stale_marks;
    }
    Pin* viewport_top = nullptr;
    std::optional<std::uint64_t> viewport_top_row;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    Viewport viewport = Viewport::active;
    std::unique_ptr<ReflowJob, ReflowJobDelete> reflow_job;

private:
    friend struct ReflowCursor;
    std::expected<void, Error> resizeWithoutReflowGrowCols(std::uint16_t newCols, WorkMeter* work) noexcept;
    // Where every row is a line of its own that fits the new width as it is, the pages only
    // change width, as a reflow would leave them; false (nothing changed) otherwise.
    bool rewidthInPlace(std::uint16_t newCols, const Resize& opts) noexcept;
    void removeBlankRowsAtBottom(std::uint64_t most) noexcept;

    void bumpGeneration() noexcept { generation = (generation + 1) & generationMask; }
    void resetCompressionScan() noexcept {
        compress_cursor_valid = false;
        compress_pass_state = 0;
    }
    // A node and block for a new page of `cap`, laid out; the spare node when
    // it fits. `bytes_in_use` grows for a newly taken block.
    std::expected<PageNode*, Error> createPage(const Capacity& cap) noexcept;
    void linkAfter(PageNode* at, PageNode* node) noexcept;
    void unlink(PageNode* node) noexcept;
    void adjustViewportAfterRemoval(std::uint64_t removed) noexcept;
    void viewportShow(const Pin& p) noexcept;
    void plainCopyRow(Page& dst, Row* dstRow, const Page& src, const Row* srcRow) noexcept;
    std::optional<Pin> viewportFirstRow() const noexcept;

    bool initialised_ = false;
};

}  // namespace quorrel
