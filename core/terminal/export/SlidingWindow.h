#pragma once
// Finds every occurrence of a needle in terminal text that arrives one page
// at a time. Each page is formatted as plain text with a map from every byte
// to its cell; text goes into a circular byte buffer and page facts into a
// list, and both are dropped as soon as no later match can need them.
//
// A forward window takes pages top to bottom; a reverse window takes them
// bottom to top with each page's text (and the needle) reversed, so that the
// history can be searched going up. Letters A-Z match regardless of case;
// every other byte must be equal.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "os/Error.h"
#include "terminal/export/PageFormatter.h"
#include "terminal/page/PageList.h"

namespace quorrel {

struct HighlightChunk {
    PageNode* node = nullptr;
    std::uint64_t serial = 0;
    std::uint16_t start = 0;  // first row
    std::uint16_t end = 0;    // row after the last
    friend bool operator==(const HighlightChunk&, const HighlightChunk&) = default;
};

// One match as page chunks in reading order, from its first cell (top x in
// the first chunk's start row) to its last (bottom x in the row before the
// last chunk's end). Chunks between the first and the last cover their page.
struct FlattenedHighlight {
    std::vector<HighlightChunk> chunks;
    std::uint16_t top_x = 0;
    std::uint16_t bottom_x = 0;
    friend bool operator==(const FlattenedHighlight&, const FlattenedHighlight&) = default;
};

// A highlight borrowed from a window: valid until the window is used again.
struct HighlightView {
    std::span<const HighlightChunk> chunks;
    std::uint16_t top_x = 0;
    std::uint16_t bottom_x = 0;

    // An owned copy (chunk storage of length + length/2 + 16).
    std::expected<FlattenedHighlight, Error> copy() const noexcept;
};

// First occurrence of `needle` in `haystack` with ASCII letters folded.
std::optional<std::size_t> findFolded(std::string_view haystack, std::string_view needle) noexcept;
// Equal ignoring the case of ASCII letters.
bool equalFolded(std::string_view a, std::string_view b) noexcept;

class SlidingWindow {
public:
    enum class Direction : std::uint8_t { forward, reverse };

    struct Meta {
        PageNode* node = nullptr;
        std::uint64_t serial = 0;
        CoordinateList cell_map;
        std::uint16_t rows = 0;
    };

    struct Appended {
        std::uint64_t bytes = 0;
        bool last_row_wrapped = false;
    };

    SlidingWindow(const SlidingWindow&) = delete;
    SlidingWindow& operator=(const SlidingWindow&) = delete;
    SlidingWindow(SlidingWindow&&) noexcept = default;
    SlidingWindow& operator=(SlidingWindow&&) noexcept = default;
    ~SlidingWindow() = default;

    // An empty window over a copy of the needle (reversed for a reverse window).
    static std::expected<SlidingWindow, Error> init(std::pmr::memory_resource* alloc, std::string_view needle,
                                                    Direction direction) noexcept;

    std::expected<Appended, Error> appendPage(PageNode* node, const Page& page, bool lastRowWrapped) noexcept;
    // Appends the node's page only when its last row is soft-wrapped.
    std::expected<std::optional<Appended>, Error> appendContinued(const PageList& list, PageNode* node) noexcept;
    std::optional<HighlightView> next() noexcept;
    void clear() noexcept;

    Direction direction() const noexcept { return direction_; }
    std::string_view needle() const noexcept { return {needle_.data(), needle_.size()}; }
    std::uint64_t length() const noexcept;
    std::size_t pages() const noexcept { return meta_.size(); }
    std::size_t capacity() const noexcept { return data_.size(); }

private:
    explicit SlidingWindow(std::pmr::memory_resource* alloc) noexcept
        : alloc_(alloc), data_(alloc), meta_(alloc), chunks_(alloc), needle_(alloc), overlap_(alloc) {}

    char& at(std::uint64_t logical) noexcept { return data_[(read_ + logical) % data_.size()]; }
    void dropFront(std::uint64_t n) noexcept;
    void removeOldest(std::size_t count) noexcept;
    HighlightView highlight(std::uint64_t start) noexcept;

    std::pmr::memory_resource* alloc_;
    std::pmr::vector<char> data_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    bool full_ = true;
    std::pmr::deque<Meta> meta_;
    std::pmr::vector<HighlightChunk> chunks_;
    std::uint64_t data_offset_ = 0;
    std::pmr::vector<char> needle_;
    std::pmr::vector<char> overlap_;
    Direction direction_ = Direction::forward;
};

}  // namespace quorrel
