#pragma once
// A page: one block of memory holding a rectangle of rows and cells with the
// styles, graphemes and hyperlinks they refer to. The `Page` header lives
// outside the block and names every region by offset, so a block can be
// copied, compressed and restored as plain bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/page/BitmapAllocator.h"
#include "terminal/page/Capacity.h"
#include "terminal/page/Cell.h"
#include "terminal/page/CellMap.h"
#include "terminal/page/PageError.h"
#include "terminal/page/RefCountedSet.h"

namespace quorrel {

struct Page;

// A string in a page's string allocator.
struct StringRef {
    std::uint64_t len = 0;
    std::uint32_t offset = 0;
    std::uint32_t pad_ = 0;
};

enum class HyperlinkKind : std::uint8_t { implicit = 0, explicit_ = 1 };

// A hyperlink entry as stored in the hyperlink set (40 bytes).
struct Hyperlink {
    union Id {
        StringRef explicit_;     // bytes of an explicit id
        std::uint32_t implicit;  // number of an implicit id
    } id{StringRef{}};
    HyperlinkKind kind = HyperlinkKind::implicit;
    StringRef uri;

    // The entry with its strings copied into `to` (same page: unchanged).
    static std::expected<Hyperlink, PageError> dupe(const Hyperlink& h, const Page& from, Page& to) noexcept;
    // Frees the entry's strings in `page`.
    static void free(const Hyperlink& h, Page& page) noexcept;
    static bool eql(const Hyperlink& a, const Page& aPage, const Hyperlink& b, const Page& bPage) noexcept;
    static std::uint64_t hash(const Hyperlink& h, const Page& page) noexcept;
};
static_assert(sizeof(Hyperlink) == 40);

// A hyperlink given as bytes from outside any page.
struct HyperlinkInput {
    HyperlinkKind kind = HyperlinkKind::implicit;
    std::uint32_t implicitId = 0;
    std::string_view explicitId;
    std::string_view uri;
};

struct StyleSetTraits {
    using Value = Style;
    struct Context {};
    static constexpr std::size_t itemSize = styleItemStride;
    static constexpr bool slotMeta = true;
    static constexpr bool windowScan = true;
    static std::uint64_t hash(const Context&, const Style& s) noexcept { return Style::hash(s); }
    static bool eql(const Context&, const Style& a, const Style& b) noexcept { return Style::eql(a, b); }
    static void release(const Context&, Style&) noexcept {}
};
using StyleSet = RefCountedSet<StyleSetTraits>;

struct HyperlinkSetTraits {
    using Value = Hyperlink;
    // `self` holds the set; `src` holds searched values (self when null).
    struct Context {
        Page* self;
        const Page* src = nullptr;
    };
    static constexpr std::size_t itemSize = hyperlinkItemSize;
    static constexpr bool slotMeta = false;
    static constexpr bool windowScan = false;
    static std::uint64_t hash(const Context& c, const Hyperlink& h) noexcept;
    static bool eql(const Context& c, const Hyperlink& stored, const Hyperlink& searched) noexcept;
    static void release(const Context& c, Hyperlink& h) noexcept;
};
using HyperlinkSet = RefCountedSet<HyperlinkSetTraits>;

struct PageSize {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};

struct Page {
    // The page block.
    std::byte* memory = nullptr;
    std::size_t memoryLen = 0;
    BitmapAllocator string_alloc;
    BitmapAllocator grapheme_alloc;
    StyleSet styles;
    HyperlinkSet hyperlink_set;
    std::uint32_t rows = 0;   // offset of the rows array
    std::uint32_t cells = 0;  // offset of the first cell
    GraphemeMap grapheme_map;
    HyperlinkMap hyperlink_map;
    Capacity capacity;
    PageSize size;
    bool dirty = false;

    // Lays out a zero-filled block for `cap`. `size.rows` is left 0.
    static Page init(std::byte* block, std::size_t blockLen, const Capacity& cap) noexcept;

    Row* getRow(std::size_t y) const noexcept { return reinterpret_cast<Row*>(memory + rows) + y; }
    Cell* getCells(const Row* row) const noexcept { return reinterpret_cast<Cell*>(memory + row->cells()); }
    Cell* getCell(std::size_t x, std::size_t y) const noexcept { return getCells(getRow(y)) + x; }
    std::uint32_t offsetOf(const void* p) const noexcept {
        return std::uint32_t(static_cast<const std::byte*>(p) - memory);
    }

    // Graphemes.
    std::optional<std::span<const std::uint32_t>> lookupGrapheme(const Cell* cell) const noexcept;
    std::expected<void, PageError> appendGrapheme(Row* row, Cell* cell, std::uint32_t cp) noexcept;
    std::expected<void, PageError> setGraphemes(Row* row, Cell* cell, std::span<const std::uint32_t> cps) noexcept;
    void clearGrapheme(Cell* cell) noexcept;

    // Hyperlinks of cells.
    std::optional<std::uint16_t> lookupHyperlink(const Cell* cell) const noexcept;
    std::expected<void, PageError> setHyperlink(Row* row, Cell* cell, std::uint16_t id) noexcept;
    void clearHyperlink(Cell* cell) noexcept;
    // Gives `n` cells of `row` from `first` on the link `id` in one step:
    // cells that had none (their map has no entry for them) and whose words
    // already carry the link bit, in a map with room for `n` more
    // (`hyperlink_map.room`).
    void linkFreshCells(Row* row, const Cell* first, std::size_t n, std::uint16_t id) noexcept;
    std::expected<std::uint16_t, PageError> insertHyperlink(const HyperlinkInput& link) noexcept;
    std::string_view hyperlinkUri(std::uint16_t id) const noexcept;

    // Row operations.
    std::expected<void, PageError> cloneRowFrom(const Page& src, Row* dstRow, const Row* srcRow, std::size_t xStart,
                                                std::size_t xEnd) noexcept;
    // Exchanges two cells, of one row or of two; their grapheme and link
    // entries travel with them. Returns the entries that changed cells.
    std::size_t swapCells(Row* rowA, Cell* a, Row* rowB, Cell* b) noexcept;
    // Swaps each cell of `row` in [from, end), rightmost first, with the cell
    // `k` to its right, as swapCells one by one would; an entry found for one
    // swap serves the next swap of the same cell.
    void shiftCellsRight(Row* row, std::size_t from, std::size_t end, std::size_t k) noexcept;
    // Sets a row's grapheme, link, style and placeholder marks from its cells.
    void markRowFromCells(Row* row) const noexcept;
    // Returns the grapheme and link entries it moved from cell to cell.
    std::size_t moveCells(Row* srcRow, std::size_t srcX, Row* dstRow, std::size_t dstX, std::size_t len) noexcept;
    // Blanks `len` cells from `first` of `row`, writing `blank` (see blankCell).
    void clearCells(Row* row, Cell* first, std::size_t len, Cell blank = Cell{}) noexcept;

    // The smallest capacity that holds rows [start, end) and what they refer to.
    Capacity exactRowCapacity(std::size_t start, std::size_t end) const noexcept;

    std::string_view string(const StringRef& s) const noexcept {
        return std::string_view(reinterpret_cast<const char*>(memory + s.offset), s.len);
    }
    HyperlinkSetTraits::Context linkContext(const Page* src = nullptr) noexcept { return {this, src}; }

private:
    void clearManaged(Row* row, Cell* first, std::size_t len) noexcept;
    std::optional<StringRef> copyString(std::string_view bytes) noexcept;
};

}  // namespace quorrel
