#pragma once
// A square glyph texture with a skyline allocator. The renderer mirrors it on the
// GPU: it uploads when `modified` moved, re-creates its texture when `size` grew,
// and rebuilds every glyph cell when `resets` moved (the atlas was emptied).

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "font/FontError.h"

namespace quorrel::font {

enum class AtlasFormat : std::uint8_t { grayscale = 0, rgb = 1, bgra = 2 };
constexpr std::uint32_t depthOf(AtlasFormat f) noexcept {
    return f == AtlasFormat::grayscale ? 1 : f == AtlasFormat::rgb ? 3 : 4;
}

struct AtlasNode {
    std::uint32_t x = 0, y = 0, width = 0;
    friend bool operator==(const AtlasNode&, const AtlasNode&) = default;
};

struct AtlasRegion {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const AtlasRegion&, const AtlasRegion&) = default;
};

// A region written and the modification count that write made.
struct AtlasChange {
    std::uint64_t modified = 0;
    AtlasRegion region;
};

class Atlas {
public:
    static FontResult<Atlas> init(std::uint32_t size, AtlasFormat format);
    Atlas() = default;
    Atlas(Atlas&& o) noexcept;
    Atlas& operator=(Atlas&& o) noexcept;

    FontResult<AtlasRegion> reserve(std::uint32_t width, std::uint32_t height);
    // Copies region.height rows of region.width × depth bytes, top row first.
    void writeRegion(const AtlasRegion& region, std::span<const std::uint8_t> pixels) noexcept;
    // Enlarges keeping every placed glyph where it is. Sizes whose byte count would not fit
    // in 32 bits are refused with OutOfMemory.
    FontResult<void> grow(std::uint32_t newSize);
    // Empties the atlas at its current size: every region handed out is forgotten.
    void reset() noexcept;

    std::span<const std::uint8_t> data() const noexcept { return data_; }
    const std::vector<AtlasNode>& nodes() const noexcept { return nodes_; }
    std::uint32_t size() const noexcept { return size_; }
    AtlasFormat format() const noexcept { return format_; }
    std::uint32_t depth() const noexcept { return depthOf(format_); }
    std::uint64_t modified() const noexcept { return modified_.load(std::memory_order_acquire); }
    std::uint64_t resized() const noexcept { return resized_.load(std::memory_order_acquire); }
    std::uint64_t resets() const noexcept { return resets_.load(std::memory_order_acquire); }
    // The regions written since modification `since`, oldest first, so that a copy of the
    // atlas made then takes only those; none when the copy must be made whole (the atlas grew
    // or was emptied since, or more was written than the log keeps). Read under the same lock
    // as the pixels.
    std::optional<std::span<const AtlasChange>> changesSince(std::uint64_t since) const noexcept;
    static constexpr std::size_t kChangeLog = 256;

private:
    void markModified() noexcept { modified_.fetch_add(1, std::memory_order_acq_rel); }
    // Every modification after `logged_` is in `changes_`: one that touched the whole atlas
    // empties the log.
    void logWhole() noexcept;

    std::vector<std::uint8_t> data_;
    std::vector<AtlasNode> nodes_;
    std::atomic<std::uint64_t> modified_{1};
    std::atomic<std::uint64_t> resized_{0};
    std::atomic<std::uint64_t> resets_{0};
    std::vector<AtlasChange> changes_;
    std::uint64_t logged_ = 1;
    std::uint32_t size_ = 0;
    AtlasFormat format_ = AtlasFormat::grayscale;
};

}  // namespace quorrel::font
