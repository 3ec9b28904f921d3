/*
 * Each bucket is kept in order of use, so the front entry is the one to drop, and what `find` and
 * `insert` hand out holds only until the next call that touches the same bucket.
 */
#include "renderer/RunShapeCache.h"

#include <algorithm>

namespace quorrel {

const std::vector<ShapedCell>* RunShapeCache::find(const TextRun& run) {
    auto& bucket = buckets_[run.hash & 0xFF];
    for (std::size_t i = bucket.size(); i-- > 0;) {
        const Entry& e = bucket[i];
        if (e.hash != run.hash || e.fontIndex != run.fontIndex || e.codepoints != run.codepoints) continue;
        // A hit on A in A, B, C leaves B, C, A.
        std::rotate(bucket.begin() + std::ptrdiff_t(i), bucket.begin() + std::ptrdiff_t(i) + 1, bucket.end());
        return &bucket.back().cells;
    }
    return nullptr;
}

const std::vector<ShapedCell>& RunShapeCache::insert(const TextRun& run, std::vector<ShapedCell> cells) {
    auto& bucket = buckets_[run.hash & 0xFF];
    if (bucket.size() == bucketSize) bucket.erase(bucket.begin());
    bucket.push_back(Entry{run.hash, run.fontIndex, run.codepoints, std::move(cells)});
    return bucket.back().cells;
}

void RunShapeCache::clear() noexcept {
    for (auto& bucket : buckets_) bucket.clear();
}

}  // namespace quorrel
