#pragma once
// Shaped runs by run hash: 256 buckets (the hash's low byte) of up to 8
// entries, least recently used first. An entry matches only when the hash,
// the font and the codepoints are all equal, so a hash collision never
// draws another run's glyphs.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "renderer/GlyphGrid.h"

namespace quorrel {

class RunShapeCache {
public:
    static constexpr std::size_t bucketCount = 256;
    static constexpr std::size_t bucketSize = 8;

    // The cached cells of `run`, moved to the newest place; null on a miss.
    const std::vector<ShapedCell>* find(const TextRun& run);
    // Caches a copy of `cells` for `run`, dropping the bucket's oldest entry when full.
    const std::vector<ShapedCell>& insert(const TextRun& run, std::vector<ShapedCell> cells);
    void clear() noexcept;
    std::size_t bucketLen(std::uint64_t hash) const noexcept { return buckets_[hash & 0xFF].size(); }

private:
    struct Entry {
        std::uint64_t hash = 0;
        std::uint16_t fontIndex = 0;
        std::vector<std::uint32_t> codepoints;
        std::vector<ShapedCell> cells;
    };
    std::array<std::vector<Entry>, bucketCount> buckets_;
};

}  // namespace quorrel
