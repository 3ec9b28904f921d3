/*
 * Packs rectangles into a square pixel buffer with a skyline: a left-to-right list of abutting
 * nodes, each giving the first free row over its span of columns. A caller reserves a region,
 * which raises the skyline, and then writes pixels into it. Pixel changes advance a modification
 * count and are either logged as a region or, when they touch the whole buffer, empty the log, so
 * a mirror can ask what it lacks. A one-pixel border is kept out of the skyline on all four sides.
 */
#include "font/Atlas.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace quorrel::font {

namespace {

// size × size × depth must stay below 2^32.
bool sizeFits(std::uint32_t size, AtlasFormat format) noexcept {
    // Widening the first factor makes the product 64-bit. A bgra atlas of 32768 comes to exactly
    // 2^32 bytes and is refused, while grayscale 65535 passes.
    return std::uint64_t(size) * size * depthOf(format) < (std::uint64_t{1} << 32);
}

}  // namespace

FontResult<Atlas> Atlas::init(std::uint32_t size, AtlasFormat format) {
    if (size < 3 || !sizeFits(size, format)) return std::unexpected(FontError::OutOfMemory);
    Atlas a;
    try {
        a.data_.assign(std::size_t(size) * size * depthOf(format), 0);
        // Room taken here lets the push_back after the try block run without allocating.
        a.nodes_.reserve(64);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FontError::OutOfMemory);
    }
    a.nodes_.push_back({1, 1, size - 2});
    a.size_ = size;
    a.format_ = format;
    a.logWhole();
    return a;
}

// Atomics can't be moved, so the counters are loaded and stored one by one; the move as a whole is
// not atomic.
Atlas::Atlas(Atlas&& o) noexcept { *this = std::move(o); }

Atlas& Atlas::operator=(Atlas&& o) noexcept {
    data_ = std::move(o.data_);
    nodes_ = std::move(o.nodes_);
    modified_.store(o.modified_.load());
    resized_.store(o.resized_.load());
    resets_.store(o.resets_.load());
    changes_ = std::move(o.changes_);
    logged_ = o.logged_;
    size_ = o.size_;
    format_ = o.format_;
    return *this;
}

// Tries each node as the left edge and keeps the place with the lowest bottom. At size 10 the
// skyline is {1,1,8}; reserving 3×4 gives (1,1) and leaves {1,5,3},{4,1,5}, so a following 3×2
// goes to (4,1), with bottom 3 instead of 7.
FontResult<AtlasRegion> Atlas::reserve(std::uint32_t width, std::uint32_t height) {
    if (width == 0 && height == 0) return AtlasRegion{};
    if (nodes_.empty() || size_ < 2) return std::unexpected(FontError::AtlasFull);
    // Exclusive end for both axes, which keeps the last column and row blank.
    const std::uint64_t limit = size_ - 1;

    std::size_t bestIndex = nodes_.size();
    std::uint64_t bestBottom = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t bestWidth = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t bestY = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (std::uint64_t(nodes_[i].x) + width > limit) continue;
        std::uint64_t y = nodes_[i].y;
        std::uint64_t left = width;
        bool fits = true;
        // The region rests on the largest y among the nodes it spans, so the walk goes right until
        // its width is used up.
        for (std::size_t j = i; left > 0; ++j) {
            if (j >= nodes_.size()) {
                fits = false;
                break;
            }
            y = std::max<std::uint64_t>(y, nodes_[j].y);
            if (y + height > limit) {
                fits = false;
                break;
            }
            left = left > nodes_[j].width ? left - nodes_[j].width : 0;
        }
        if (!fits) continue;
        const std::uint64_t bottom = y + height;
        // On equal bottoms the narrower node wins, saving wide spans for wide regions.
        if (bottom < bestBottom || (bottom == bestBottom && nodes_[i].width != 0 && nodes_[i].width < bestWidth)) {
            bestIndex = i;
            bestBottom = bottom;
            bestWidth = nodes_[i].width;
            bestY = std::uint32_t(y);
        }
    }
    if (bestIndex == nodes_.size()) return std::unexpected(FontError::AtlasFull);
    try {
        // Growing first means the insert can't fail halfway; an error leaves the skyline as it
        // was.
        nodes_.reserve(nodes_.size() + 1);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FontError::OutOfMemory);
    }
    const AtlasRegion region{nodes_[bestIndex].x, bestY, width, height};
    nodes_.insert(nodes_.begin() + std::ptrdiff_t(bestIndex), AtlasNode{region.x, bestY + height, width});

    // Shrink or drop the nodes the new one now covers.
    const std::uint64_t end = std::uint64_t(region.x) + width;
    for (std::size_t i = bestIndex + 1; i < nodes_.size();) {
        AtlasNode& n = nodes_[i];
        if (n.x >= end) break;
        const std::uint64_t overlap = end - n.x;
        if (overlap >= n.width) {
            // The next node moves into slot i, so i stays put.
            nodes_.erase(nodes_.begin() + std::ptrdiff_t(i));
            continue;
        }
        n.x = std::uint32_t(end);
        n.width -= std::uint32_t(overlap);
        break;
    }
    // Joins neighbours of equal height, staying on i after a merge so that a run of them collapses
    // into one.
    for (std::size_t i = 0; i + 1 < nodes_.size();) {
        if (nodes_[i].y == nodes_[i + 1].y) {
            nodes_[i].width += nodes_[i + 1].width;
            nodes_.erase(nodes_.begin() + std::ptrdiff_t(i + 1));
        } else {
            ++i;
        }
    }
    return region;
}

void Atlas::writeRegion(const AtlasRegion& region, std::span<const std::uint8_t> pixels) noexcept {
    const std::size_t depth = this->depth();
    const std::size_t rowBytes = std::size_t(region.width) * depth;
    if (region.width == 0 || region.height == 0) return;
    if (std::uint64_t(region.x) + region.width > size_ || std::uint64_t(region.y) + region.height > size_) return;
    if (pixels.size() < rowBytes * region.height) return;
    for (std::uint32_t r = 0; r < region.height; ++r)
        std::memcpy(data_.data() + ((std::size_t(region.y) + r) * size_ + region.x) * depth,
                    pixels.data() + r * rowBytes, rowBytes);
    markModified();
    if (changes_.size() == kChangeLog) {
        // The older half goes: a copy from before it is made whole.
        const auto half = changes_.begin() + std::ptrdiff_t(kChangeLog / 2);
        // The 128th entry is the newest one dropped, so its count becomes the oldest point the log
        // can still answer for.
        logged_ = std::prev(half)->modified;
        changes_.erase(changes_.begin(), half);
    }
    try {
        changes_.push_back({modified(), region});
    } catch (const std::bad_alloc&) {
        // The region could not be logged, so readers are sent to a whole copy instead of missing
        // it.
        logWhole();
    }
}

void Atlas::logWhole() noexcept {
    changes_.clear();
    // Must follow markModified: a reader already at this count then gets an empty list, and older
    // ones get nullopt.
    logged_ = modified();
}

std::optional<std::span<const AtlasChange>> Atlas::changesSince(std::uint64_t since) const noexcept {
    if (since < logged_) return std::nullopt;
    // Entries are in rising order of count. With 5, 6, 7 logged, since 5 yields 6 and 7. The span
    // views the log itself, so a later write can invalidate it.
    const auto first = std::upper_bound(changes_.begin(), changes_.end(), since,
                                        [](std::uint64_t m, const AtlasChange& c) { return m < c.modified; });
    return std::span<const AtlasChange>(first, changes_.end());
}

FontResult<void> Atlas::grow(std::uint32_t newSize) {
    if (newSize == size_) return {};
    if (newSize < size_ || !sizeFits(newSize, format_)) return std::unexpected(FontError::OutOfMemory);
    const std::size_t depth = this->depth();
    std::vector<std::uint8_t> bigger;
    try {
        // Secures the slot for the new node before the pixels are replaced.
        nodes_.reserve(nodes_.size() + 1);
        bigger.assign(std::size_t(newSize) * newSize * depth, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FontError::OutOfMemory);
    }
    const std::uint32_t oldSize = size_;
    for (std::uint32_t r = 1; r + 1 < oldSize; ++r)
        std::memcpy(bigger.data() + std::size_t(r) * newSize * depth, data_.data() + std::size_t(r) * oldSize * depth,
                    std::size_t(oldSize) * depth);
    data_ = std::move(bigger);
    size_ = newSize;
    markModified();
    // Opens the added columns, starting at the old right border. Growing 10 to 16 adds {9,1,6},
    // ending before column 15; the added rows need no node, as reserve takes its limit from size_.
    nodes_.push_back({oldSize - 1, 1, newSize - oldSize});
    markModified();
    logWhole();
    resized_.fetch_add(1, std::memory_order_acq_rel);
    return {};
}

void Atlas::reset() noexcept {
    std::fill(data_.begin(), data_.end(), std::uint8_t(0));
    nodes_.clear();
    // clear keeps the capacity, so this does not allocate inside a noexcept function.
    nodes_.push_back({1, 1, size_ - 2});
    resets_.fetch_add(1, std::memory_order_acq_rel);
    markModified();
    logWhole();
}

}  // namespace quorrel::font
