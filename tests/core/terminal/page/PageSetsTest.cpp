#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "PageFixture.h"

namespace quorrel {
namespace {

using testing::fgStyle;
using testing::TestPage;

TEST(BitmapAllocator, RunsHintAndLimits) {
    Capacity c = standardCapacity;
    c.grapheme_bytes = 16 * 64 * 6;  // six bitmap words
    TestPage t(c);
    Page& p = t.page;
    BitmapAllocator& a = p.grapheme_alloc;
    ASSERT_EQ(a.word_count, 6u);

    // 64 chunks fill a whole word; one more chunk goes to the next word.
    auto whole = a.alloc(p.memory, 64 * 16);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, a.chunks);
    EXPECT_EQ(a.hint, 1u);
    auto one = a.alloc(p.memory, 4);
    EXPECT_EQ(*one, a.chunks + 64 * 16);

    // A run longer than a word spans words.
    auto big = a.alloc(p.memory, 100 * 16);
    ASSERT_TRUE(big);
    EXPECT_EQ(a.usedChunks(p.memory), 64u + 1u + 100u);

    // Freeing below the hint lowers it.
    a.free(p.memory, *whole, 64 * 16);
    EXPECT_EQ(a.hint, 0u);
    EXPECT_FALSE(a.alloc(p.memory, 7 * 64 * 16)) << "longer than the bitmap";
}

// Single chunks (a combining mark each) always take the lowest free chunk, whatever holes frees
// left, and run out exactly when every chunk is taken.
TEST(BitmapAllocator, SingleChunksTakeTheLowestFreeChunk) {
    Capacity c = standardCapacity;
    c.grapheme_bytes = 16 * 64 * 3;
    TestPage t(c);
    Page& p = t.page;
    BitmapAllocator& a = p.grapheme_alloc;
    std::vector<bool> used(a.chunkCount(), false);
    auto lowestFree = [&] { return std::uint32_t(std::find(used.begin(), used.end(), false) - used.begin()); };
    auto takeOne = [&] {
        const auto got = a.alloc(p.memory, 16);
        ASSERT_TRUE(got);
        EXPECT_EQ((*got - a.chunks) / 16, lowestFree());
        used[(*got - a.chunks) / 16] = true;
    };
    for (int i = 0; i < 130; ++i) takeOne();
    for (std::uint32_t hole : {3u, 64u, 65u, 127u, 129u}) {
        a.free(p.memory, a.chunks + hole * 16, 16);
        used[hole] = false;
    }
    ASSERT_NO_FATAL_FAILURE(takeOne());
    ASSERT_NO_FATAL_FAILURE(takeOne());
    // A run of two skips the single holes left; then singles fill the holes and the rest.
    const auto pair = a.alloc(p.memory, 32);
    ASSERT_TRUE(pair);
    used[(*pair - a.chunks) / 16] = used[(*pair - a.chunks) / 16 + 1] = true;
    while (std::find(used.begin(), used.end(), false) != used.end()) ASSERT_NO_FATAL_FAILURE(takeOne());
    EXPECT_FALSE(a.alloc(p.memory, 16));
    EXPECT_EQ(a.usedChunks(p.memory), a.chunkCount());
}

TEST(BitmapAllocator, SingleWordBitmap) {
    Capacity c = standardCapacity;
    c.grapheme_bytes = 16;
    TestPage t(c);
    BitmapAllocator& a = t.page.grapheme_alloc;
    EXPECT_FALSE(a.alloc(t.page.memory, 65 * 16));
    EXPECT_TRUE(a.alloc(t.page.memory, 64 * 16));
    EXPECT_FALSE(a.alloc(t.page.memory, 16));
}

TEST(CellMaps, GraphemeMapOfOneSlot) {
    Capacity c = standardCapacity;
    c.grapheme_bytes = 16;
    TestPage t(c, 1);
    Page& p = t.page;
    Row* row = p.getRow(0);
    Cell* cells = p.getCells(row);
    cells[0] = Cell::withCodepoint('e');
    cells[1] = Cell::withCodepoint('a');
    ASSERT_TRUE(p.appendGrapheme(row, &cells[0], 0x301));
    EXPECT_EQ(p.appendGrapheme(row, &cells[1], 0x301).error(), PageError::OutOfMemory);
    EXPECT_EQ(p.grapheme_alloc.usedChunks(p.memory), 1u) << "the chunk taken for the failed append is free again";
    EXPECT_EQ(cells[1].content_tag(), ContentTag::codepoint);
}

// A grapheme map is full at 80 % of its slots (appends and setGraphemes then
// fail for the page to grow), well before its last slot makes every probe
// walk the whole map. Its lookups still walk longer runs the fuller it is: a
// work meter takes in the slots looked at, so a crowded map costs what it
// takes, not what a roomy one would.
TEST(CellMaps, GraphemeMapFillsToEightyPercentAndAMeterIsChargedTheSlotsLookupsWalk) {
    auto slotsWalked = [](std::uint32_t filled) {
        Capacity c = standardCapacity;
        c.grapheme_bytes = 16 * 1024;
        TestPage t(c, 16);
        Page& p = t.page;
        std::vector<Cell*> cells;
        for (std::uint32_t i = 0; i <= filled; ++i) {
            Row* row = p.getRow(i / p.size.cols);
            Cell* cell = p.getCells(row) + i % p.size.cols;
            *cell = Cell::withCodepoint('e');
            if (i == 1024 * 8 / 10) {
                EXPECT_EQ(p.appendGrapheme(row, cell, 0x301).error(), PageError::OutOfMemory);
                EXPECT_EQ(p.setGraphemes(row, cell, std::vector<std::uint32_t>{0x301, 0x302}).error(),
                          PageError::GraphemeMapOutOfMemory);
                EXPECT_EQ(p.grapheme_alloc.usedChunks(p.memory), i) << "the chunks of the failed calls are free";
            }
            if (i == filled) break;
            EXPECT_TRUE(p.appendGrapheme(row, cell, 0x301)) << i;
            cells.push_back(cell);
        }
        WorkMeter meter;
        meter.charge(0);
        meter.used = 0;
        for (int round = 0; round < 1024 / int(filled); ++round)
            for (Cell* cell : cells) EXPECT_TRUE(p.lookupGrapheme(cell));
        meter.charge(0);
        return meter.used / WorkMeter::mapProbe;
    };
    const std::uint64_t roomy = slotsWalked(256), full = slotsWalked(1024 * 8 / 10);
    EXPECT_GE(roomy, 1024u);
    EXPECT_LT(roomy, 2u * 1024);
    EXPECT_GT(full, roomy * 3 / 2) << "a full map walks longer runs";
}

TEST(CellMaps, HyperlinkMapFillsToEightyPercent) {
    TestPage t(standardCapacity, 1);
    Page& p = t.page;
    auto id = p.insertHyperlink({HyperlinkKind::implicit, 1, {}, "https://example.com"});
    ASSERT_TRUE(id);
    std::vector<Cell*> cells;
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 100; ++x) cells.push_back(p.getCell(x, y));
    t.page.size.rows = 2;
    for (int i = 0; i < 102; ++i) {
        p.hyperlink_set.use(p.memory, *id);
        ASSERT_TRUE(p.setHyperlink(p.getRow(i / 100), cells[i], *id)) << i;
    }
    p.hyperlink_set.use(p.memory, *id);
    EXPECT_EQ(p.setHyperlink(p.getRow(1), cells[102], *id).error(), PageError::HyperlinkMapOutOfMemory);
    p.hyperlink_set.release(p.memory, *id);
    // A cell already in the map can still be set.
    p.hyperlink_set.use(p.memory, *id);
    EXPECT_TRUE(p.setHyperlink(p.getRow(0), cells[5], *id));

    // Removing entries from the middle of probe runs keeps the rest reachable.
    for (int i = 0; i < 102; i += 3) p.clearHyperlink(cells[i]);
    for (int i = 0; i < 102; ++i) EXPECT_EQ(p.lookupHyperlink(cells[i]).has_value(), i % 3 != 0) << i;
    EXPECT_EQ(p.hyperlink_set.refCount(p.memory, *id), 1 + 102 - 34);
}

TEST(Graphemes, AppendGrowsRunsAndKeepsTheNewest64) {
    TestPage t(standardCapacity, 1);
    Page& p = t.page;
    Row* row = p.getRow(0);
    Cell* cell = p.getCell(0, 0);
    *cell = Cell::withCodepoint('x');
    std::vector<std::uint32_t> expect;
    for (std::uint32_t i = 0; i < 64; ++i) {
        const std::uint64_t usedBefore = p.grapheme_alloc.usedChunks(p.memory);
        ASSERT_TRUE(p.appendGrapheme(row, cell, 0x300 + i));
        expect.push_back(0x300 + i);
        EXPECT_EQ(p.grapheme_alloc.usedChunks(p.memory), (i + 1 + 3) / 4) << i;
        (void)usedBefore;
    }
    ASSERT_TRUE(p.appendGrapheme(row, cell, 0xFFFF)) << "the 65th takes the oldest one's place";
    expect.erase(expect.begin());
    expect.push_back(0xFFFF);
    auto cps = p.lookupGrapheme(cell);
    ASSERT_TRUE(cps);
    EXPECT_EQ(std::vector<std::uint32_t>(cps->begin(), cps->end()), expect);
    EXPECT_EQ(p.grapheme_alloc.usedChunks(p.memory), 16u) << "in the same run";
    EXPECT_TRUE(row->grapheme());
    p.clearGrapheme(cell);
    EXPECT_EQ(p.grapheme_alloc.usedChunks(p.memory), 0u);
    EXPECT_EQ(cell->content_tag(), ContentTag::codepoint);
    EXPECT_EQ(cell->codepoint(), U'x');
}

TEST(StyleSet, IdsReferenceCountsAndLimits) {
    TestPage t(standardCapacity);
    Page& p = t.page;
    StyleSet& s = p.styles;

    auto a = s.add(p.memory, {}, fgStyle(1));
    auto again = s.add(p.memory, {}, fgStyle(1));
    ASSERT_TRUE(a && again);
    EXPECT_EQ(*a, 1);
    EXPECT_EQ(*again, 1);
    EXPECT_EQ(s.refCount(p.memory, 1), 2);
    s.release(p.memory, 1);
    s.release(p.memory, 1);
    EXPECT_EQ(s.count(), 0u);
    // A dead value is not found again: it is reclaimed at the top of the range.
    EXPECT_EQ(*s.add(p.memory, {}, fgStyle(1)), 1);
    s.release(p.memory, 1);

    std::vector<std::uint16_t> ids;
    for (int i = 0; i < 103; ++i) {
        auto id = s.add(p.memory, {}, fgStyle(std::uint8_t(i), 1));
        ASSERT_TRUE(id) << i;
        ids.push_back(*id);
    }
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 103);
    EXPECT_EQ(s.add(p.memory, {}, fgStyle(1, 2, 3)).error(), PageError::OutOfMemory);

    // With the range used up, dead ids in the middle are taken in turn, and
    // a value that was dead is not found again.
    for (int i = 10; i < 30; ++i) s.release(p.memory, ids[i]);
    EXPECT_EQ(*s.add(p.memory, {}, fgStyle(1, 2, 3)), ids[10]);
    EXPECT_EQ(*s.add(p.memory, {}, fgStyle(std::uint8_t(11), 1)), ids[11]);
    for (int i = 12; i < 30; ++i) ASSERT_EQ(*s.add(p.memory, {}, fgStyle(std::uint8_t(i), 2)), ids[i]);
    EXPECT_EQ(s.count(), 103u);
    EXPECT_EQ(s.add(p.memory, {}, fgStyle(9, 9, 9)).error(), PageError::OutOfMemory);
    // A dead id at the top of the range is reclaimed first.
    s.release(p.memory, ids[50]);
    s.release(p.memory, ids.back());
    EXPECT_EQ(*s.add(p.memory, {}, fgStyle(9, 9, 9)), 103);
}

TEST(StyleSet, AddWithIdKeepsForeignIds) {
    TestPage t(standardCapacity);
    Page& p = t.page;
    StyleSet& s = p.styles;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.add(p.memory, {}, fgStyle(std::uint8_t(i + 1))));
    // Id 3 is dead: the value takes it.
    s.release(p.memory, 3);
    auto r = s.addWithId(p.memory, {}, fgStyle(77), 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 3);
    EXPECT_TRUE(Style::eql(s.get(p.memory, 3), fgStyle(77)));
    // Id 2 is live with an equal value: one more reference, same id.
    r = s.addWithId(p.memory, {}, fgStyle(2), 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2);
    EXPECT_EQ(s.refCount(p.memory, 2), 2);
    // Id 4 holds another value: a new id.
    r = s.addWithId(p.memory, {}, fgStyle(99), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 6);
}

TEST(StyleSet, CollidingValuesNeverPassTheCountedProbeLengths) {
    Capacity c = standardCapacity;
    c.styles = 256;  // 256 slots, 208 items
    TestPage t(c);
    Page& p = t.page;
    const std::uint16_t mask = p.styles.layout.mask;
    std::vector<Style> colliding;
    for (std::uint32_t v = 0; colliding.size() < 40; ++v) {
        Style s = fgStyle(std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16));
        if ((Style::hash(s) & mask) == 7) colliding.push_back(s);
    }
    std::size_t added = 0;
    for (const Style& s : colliding) {
        auto id = p.styles.add(p.memory, {}, s);
        if (!id) {
            EXPECT_EQ(id.error(), PageError::OutOfMemory);
            break;
        }
        ++added;
    }
    EXPECT_EQ(added, 32u) << "probe lengths 0 to 31 are counted, no more";
    EXPECT_EQ(p.styles.max_psl, 31);
    for (const Style& s : colliding) {
        if (added-- == 0) break;
        EXPECT_TRUE(p.styles.lookup(p.memory, {}, s));
    }
}

TEST(StyleSet, ADeadSlotIsTakenOnlyWhereTheNewValueBelongs) {
    Capacity c = standardCapacity;
    c.styles = 64;
    TestPage t(c);
    Page& p = t.page;
    auto withHome = [](std::uint32_t home, std::uint32_t from) {
        for (std::uint32_t v = from;; ++v) {
            Style s = fgStyle(std::uint8_t(v), std::uint8_t(v >> 8), 2);
            if ((Style::hash(s) & 63) == home) return std::pair(s, v + 1);
        }
    };
    auto [a, n1] = withHome(5, 0);
    auto [b, n2] = withHome(5, n1);
    auto [following, n3] = withHome(5, n2);
    auto [later, n4] = withHome(6, 0);
    (void)n3;
    (void)n4;
    // a, b and `following` sit in slots 5, 6 and 7; b dies in slot 6.
    ASSERT_EQ(*p.styles.add(p.memory, {}, a), 1);
    ASSERT_EQ(*p.styles.add(p.memory, {}, b), 2);
    ASSERT_EQ(*p.styles.add(p.memory, {}, following), 3);
    p.styles.release(p.memory, 2);
    // A value at home in slot 6 must not take slot 6 ahead of `following`.
    ASSERT_TRUE(p.styles.add(p.memory, {}, later));
    EXPECT_EQ(p.styles.lookup(p.memory, {}, following), std::optional<std::uint16_t>(3));
    EXPECT_TRUE(p.styles.lookup(p.memory, {}, later));
    EXPECT_EQ(p.styles.lookup(p.memory, {}, a), std::optional<std::uint16_t>(1));

    // In a fresh set: `a` (id 1) dies in slot 5 with `b` behind it, and a
    // longer run elsewhere lets searches probe further. A value at home in
    // slot 5 takes the dead slot there, and its id.
    TestPage fresh(c);
    Page& q = fresh.page;
    ASSERT_EQ(*q.styles.add(q.memory, {}, a), 1);
    ASSERT_EQ(*q.styles.add(q.memory, {}, b), 2);
    std::uint32_t from = 0;
    for (int i = 0; i < 3; ++i) {
        auto [s, next] = withHome(20, from);
        ASSERT_TRUE(q.styles.add(q.memory, {}, s));
        from = next;
    }
    q.styles.release(q.memory, 1);
    EXPECT_EQ(q.styles.add(q.memory, {}, following).value_or(0), 1);
    EXPECT_EQ(q.styles.lookup(q.memory, {}, following), std::optional<std::uint16_t>(1));
    EXPECT_EQ(q.styles.lookup(q.memory, {}, b), std::optional<std::uint16_t>(2));
}

// The style set with its probe lengths kept in the items, as the hyperlink
// set keeps them: the slot words of the style set must not change an answer.
struct StyleSetTraitsWithoutSlotWords : StyleSetTraits {
    static constexpr std::size_t itemSize = styleItemSize;
    static constexpr bool slotMeta = false;
};

// The style set reading its slots one at a time: the window must leave the
// same bytes.
struct StyleSetTraitsSlotBySlot : StyleSetTraits {
    static constexpr bool windowScan = false;
};

TEST(StyleSet, SlotWordsAgreeWithItemProbingAndAPlainModelThroughChurn) {
    Capacity c = standardCapacity;
    c.styles = 64;  // 64 slots, 52 items
    TestPage t(c);
    Page& p = t.page;
    // The same table and item capacity, with 16-bit slots and whole items.
    const SetLayout plainLayout = pageLayout(c).styleSet;
    std::vector<std::uint64_t> plainBlock((plainLayout.itemsOffset + styleItemSize * plainLayout.itemCapacity) / 8 + 1);
    auto* plainBase = reinterpret_cast<std::byte*>(plainBlock.data());
    RefCountedSet<StyleSetTraitsWithoutSlotWords> plain(0, plainLayout);
    const SetLayout wordLayout = p.styles.layout;
    std::vector<std::uint64_t> slowBlock(wordLayout.size / 8 + 1);
    auto* slowBase = reinterpret_cast<std::byte*>(slowBlock.data());
    RefCountedSet<StyleSetTraitsSlotBySlot> slow(0, wordLayout);
    const std::byte* region = p.memory + p.styles.table;

    // Values of which a third share one home slot, so that inserts displace
    // and deletes shift back.
    std::vector<Style> values;
    for (std::uint32_t v = 0; values.size() < 90; ++v) {
        Style s = fgStyle(std::uint8_t(v), std::uint8_t(v >> 8), 1);
        if (values.size() % 3 != 0 || (Style::hash(s) & 63) == 5) values.push_back(s);
    }
    std::map<std::uint16_t, std::pair<std::size_t, std::uint16_t>> live;  // id: value index, refs
    std::mt19937 rng(11);
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 5) {
            // Some values come with the id they had in another page.
            const std::size_t vi = rng() % values.size();
            const auto foreignId = std::uint16_t(rng() % 64);
            const bool withId = op == 4;
            auto a = withId ? p.styles.addWithId(p.memory, {}, values[vi], foreignId)
                            : p.styles.add(p.memory, {}, values[vi]);
            auto b =
                withId ? plain.addWithId(plainBase, {}, values[vi], foreignId) : plain.add(plainBase, {}, values[vi]);
            auto c = withId ? slow.addWithId(slowBase, {}, values[vi], foreignId) : slow.add(slowBase, {}, values[vi]);
            ASSERT_EQ(a, c) << step;
            ASSERT_EQ(a.has_value(), b.has_value()) << step;
            if (!a) {
                ASSERT_EQ(a.error(), b.error()) << step;
                continue;
            }
            ASSERT_EQ(*a, *b) << step;
            auto& entry = live[*a];
            if (entry.second != 0) {
                ASSERT_EQ(entry.first, vi) << "a live id changed value, step " << step;
            }
            entry = {vi, std::uint16_t(entry.second + 1)};
        } else if (op < 9 && !live.empty()) {
            auto it = std::next(live.begin(), std::ptrdiff_t(rng() % live.size()));
            p.styles.release(p.memory, it->first);
            plain.release(plainBase, it->first);
            slow.release(slowBase, it->first);
            if (op == 8 && it->second.second == 1) {
                // Dead for a moment, then used again: the value is found again.
                p.styles.use(p.memory, it->first);
                plain.use(plainBase, it->first);
                slow.use(slowBase, it->first);
            } else if (--it->second.second == 0) {
                live.erase(it);
            }
        } else if (op == 9 && step % 7 == 0) {
            p.styles.reclaimDead(p.memory, {});
            plain.reclaimDead(plainBase, {});
            slow.reclaimDead(slowBase, {});
        }
        ASSERT_EQ(p.styles.count(), live.size()) << step;
        ASSERT_EQ(std::memcmp(region, slowBase, wordLayout.size), 0) << "table or items differ, step " << step;
        ASSERT_EQ(p.styles.max_psl, slow.max_psl) << step;
        ASSERT_TRUE(std::equal(std::begin(p.styles.psl_stats), std::end(p.styles.psl_stats), slow.psl_stats)) << step;
        if (step % 50 != 0) continue;
        for (std::size_t vi = 0; vi < values.size(); ++vi) {
            auto found = p.styles.lookup(p.memory, {}, values[vi]);
            ASSERT_EQ(found, plain.lookup(plainBase, {}, values[vi])) << step;
            auto held = std::find_if(live.begin(), live.end(), [&](const auto& e) { return e.second.first == vi; });
            if (held == live.end()) {
                ASSERT_FALSE(found) << "a dead value was found, step " << step;
                continue;
            }
            ASSERT_EQ(found, std::optional(held->first)) << step;
            ASSERT_EQ(p.styles.refCount(p.memory, held->first), held->second.second) << step;
        }
    }
}

TEST(HyperlinkSet, CapacityDuplicatesAndStrings) {
    TestPage t(standardCapacity);
    Page& p = t.page;
    auto a = p.insertHyperlink({HyperlinkKind::explicit_, 0, "id-a", "https://a.example"});
    ASSERT_TRUE(a);
    const std::uint64_t strings = p.string_alloc.usedChunks(p.memory);
    EXPECT_EQ(strings, 2u);
    auto same = p.insertHyperlink({HyperlinkKind::explicit_, 0, "id-a", "https://a.example"});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, *a);
    EXPECT_EQ(p.string_alloc.usedChunks(p.memory), strings) << "a duplicate leaves no new strings";
    EXPECT_EQ(p.hyperlinkUri(*a), "https://a.example");

    auto b = p.insertHyperlink({HyperlinkKind::implicit, 7, {}, "https://b.example"});
    ASSERT_TRUE(b);
    // Item capacity 3 holds two distinct hyperlinks.
    auto c = p.insertHyperlink({HyperlinkKind::implicit, 8, {}, "https://c.example"});
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), PageError::SetOutOfMemory);
    EXPECT_EQ(p.string_alloc.usedChunks(p.memory), strings + 1) << "the refused link's strings are freed";

    // Strings run out before the set does.
    Capacity small = standardCapacity;
    small.string_bytes = 64 * 32;
    TestPage t2(small);
    std::string longUri(64 * 32 + 1, 'u');
    EXPECT_EQ(t2.page.insertHyperlink({HyperlinkKind::implicit, 1, {}, longUri}).error(),
              PageError::StringsOutOfMemory);
}

}  // namespace
}  // namespace quorrel
