// The placement table kept in parts: it answers as one map does through
// inserts and erases, its buckets numbered across the parts hold every entry
// once, and growing it rehashes one part at a time, never the whole table.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {
namespace {

using Key = ImagePlacementKey;

Key keyOf(std::uint32_t n) { return {n % 7 + 1, n % 3 ? PlacementIdKind::internal : PlacementIdKind::external, n}; }

std::map<Key, std::int32_t> byBuckets(const ImageStore::Placements& table) {
    std::map<Key, std::int32_t> out;
    for (std::size_t b = 0; b < table.bucket_count(); ++b)
        for (auto it = table.begin(b); it != table.end(b); ++it)
            EXPECT_TRUE(out.emplace(it->first, it->second.z).second);
    return out;
}

TEST(PlacementTable, AnswersAsOneMapThroughInsertsAndErases) {
    ImageStore::Placements table;
    std::map<Key, std::int32_t> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        const Key k = keyOf(rng() % 3000);
        if (rng() % 3 == 0) {
            if (auto it = table.find(k); it != table.end()) table.erase(it);
            model.erase(k);
        } else {
            ImagePlacement p;
            p.z = std::int32_t(step);
            const bool added = table.emplace(k, p).second;
            EXPECT_EQ(added, model.emplace(k, step).second);
        }
    }
    ASSERT_EQ(table.size(), model.size());
    std::map<Key, std::int32_t> walked;
    for (const auto& [k, p] : table) EXPECT_TRUE(walked.emplace(k, p.z).second);
    EXPECT_EQ(walked, model);
    EXPECT_EQ(byBuckets(table), model);
    for (const auto& [k, z] : model) {
        EXPECT_TRUE(table.contains(k));
        EXPECT_EQ(table.at(k).z, z);
    }

    // Erasing while walking, as the store prunes.
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.z % 2) it = table.erase(it);
        else ++it;
    }
    std::erase_if(model, [](const auto& e) { return e.second % 2; });
    EXPECT_EQ(byBuckets(table), model);
    EXPECT_EQ(table.size(), model.size());

    ImageStore::Placements moved = std::move(table);
    EXPECT_EQ(byBuckets(moved), model);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(byBuckets(table).size(), 0u);
}

TEST(PlacementTable, GrowsAPartAtATime) {
    ImageStore::Placements table;
    std::size_t grownMost = 0, before = table.bucket_count();
    for (std::uint32_t n = 0; n < 200'000; ++n) {
        table.emplace(keyOf(n), ImagePlacement{});
        const std::size_t now = table.bucket_count();
        if (now != before) grownMost = std::max(grownMost, now - before);
        before = now;
    }
    // One table rehashed whole would at least double its buckets at once.
    EXPECT_LT(grownMost, before / 8) << "buckets " << before;
}

}  // namespace
}  // namespace quorrel::kitty
