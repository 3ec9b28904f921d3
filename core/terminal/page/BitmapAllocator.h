#pragma once
// A chunk allocator carved out of a page block: a bitmap of u64 words (bit set
// = chunk in use) followed by the chunks. Works on block offsets only.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/page/Capacity.h"

namespace quorrel {

class BitmapAllocator {
public:
    BitmapAllocator() = default;
    // `regionStart` is the block offset of the allocator's region.
    BitmapAllocator(std::uint64_t regionStart, const AllocatorLayout& l, std::uint32_t chunkSize) noexcept
        : word_count(l.chunks / 64),
          hint(0),
          bitmap(std::uint32_t(regionStart)),
          chunks(std::uint32_t(regionStart + l.chunksOffset)),
          chunkSize_(chunkSize) {}

    // Reserves ceil(nBytes / chunk size) consecutive chunks; the block offset of
    // the first, or none (nothing changes then). Zero bytes reserve nothing.
    std::optional<std::uint32_t> alloc(std::byte* base, std::uint64_t nBytes) noexcept;
    void free(std::byte* base, std::uint32_t offset, std::uint64_t nBytes) noexcept;

    std::uint32_t chunkSize() const noexcept { return chunkSize_; }
    std::uint64_t chunkCount() const noexcept { return word_count * 64; }
    // Number of chunks in use (set bits).
    std::uint64_t usedChunks(const std::byte* base) const noexcept;

    std::uint64_t word_count = 0;
    std::uint64_t hint = 0;
    std::uint32_t bitmap = 0;
    std::uint32_t chunks = 0;

private:
    // The single-chunk case of `alloc` (a combining mark's grapheme takes one chunk).
    std::optional<std::uint32_t> allocOne(std::uint64_t* w) noexcept;
    std::uint64_t* words(std::byte* base) const noexcept { return reinterpret_cast<std::uint64_t*>(base + bitmap); }
    std::uint32_t chunkSize_ = 16;
};

}  // namespace quorrel
