/*
 * Packs and unpacks LZ4 blocks both ways against liblz4, then follows pages through compression in
 * a page list and blocks through the memory pool. The page tests grow a list from ListFixture and
 * work on its first page. Calling page() on a compressed node restores it in place, so tests of
 * the compressed state read the node's own fields first. readableCopy reads the same bytes without
 * changing the node.
 */
#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <memory_resource>
#include <random>
#include <vector>

#include "core/terminal/page/ListFixture.h"
#include "support/core/LogCapture.h"
#include "terminal/page/Lz4.h"
#include "terminal/page/PageList.h"

namespace quorrel {
namespace {

// Repeated words give the matcher something to find, and a random byte now and then breaks the
// runs. The seed fixes the sequence, so a failure repeats.
std::vector<std::byte> sampleText(std::size_t n, unsigned seed) {
    static const char* words[] = {"page ", "list ", "row ", "cell ", "\x1b[1m", "scroll ", "0123456789 ", "\n"};
    std::mt19937 rng(seed);
    std::vector<std::byte> out;
    while (out.size() < n) {
        const char* w = words[rng() % 8];
        for (const char* c = w; *c && out.size() < n; ++c) out.push_back(std::byte(*c));
        if (rng() % 5 == 0) out.push_back(std::byte(rng()));
    }
    return out;
}

// The buffer has LZ4's worst-case size, as data that will not pack gains a length byte per 255
// literals: 70,000 bytes of noise get 70,000 + 274 + 16 = 70,290.
std::vector<std::byte> compress(const std::vector<std::byte>& in) {
    std::vector<std::byte> out(in.size() + in.size() / 255 + 16);
    std::uint32_t table[lz4::hashEntries];
    auto n = lz4::compressBlock(in, out, table);
    EXPECT_TRUE(n);
    out.resize(n ? *n : 0);
    return out;
}

TEST(Lz4Block, RoundTripsAndCrossChecksWithLiblz4) {
    std::vector<std::vector<std::byte>> inputs;
    // Empty input still makes a block, a single zero token, which is what liblz4 accepts for an
    // output of zero bytes. Its own encoder also writes one byte, so n > 0 holds below.
    inputs.push_back({});
    inputs.push_back(sampleText(11, 1));                // literals only
    inputs.push_back(std::vector<std::byte>(100'000));  // long runs, overlapping matches
    inputs.push_back(sampleText(200'000, 2));           // positions beyond 64 KiB
    std::vector<std::byte> noise(70'000);
    std::mt19937 rng(3);
    for (auto& b : noise) b = std::byte(rng());
    inputs.push_back(noise);

    for (const auto& in : inputs) {
        SCOPED_TRACE(in.size());
        const auto packed = compress(in);
        std::vector<std::byte> back(in.size());
        ASSERT_TRUE(lz4::decompressBlock(packed, back));
        EXPECT_EQ(back, in);

        // liblz4 reads what we write ...
        std::vector<char> theirs(in.size() + 1);
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), theirs.data(),
                                            int(packed.size()), int(in.size()));
        ASSERT_EQ(got, int(in.size()));
        if (!in.empty()) {
            EXPECT_EQ(std::memcmp(theirs.data(), in.data(), in.size()), 0);
        }

        // ... and we read what liblz4 writes.
        std::vector<char> packedByThem(std::size_t(LZ4_compressBound(int(in.size()))));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), packedByThem.data(),
                                           int(in.size()), int(packedByThem.size()));
        ASSERT_GT(n, 0);
        std::vector<std::byte> ours(in.size());
        ASSERT_TRUE(lz4::decompressBlock(std::as_bytes(std::span(packedByThem.data(), std::size_t(n))), ours));
        EXPECT_EQ(ours, in);
    }
}

TEST(Lz4Block, Errors) {
    std::uint32_t table[lz4::hashEntries];
    std::vector<std::byte> small(8);
    const auto text = sampleText(1000, 4);
    EXPECT_EQ(lz4::compressBlock(text, small, table).error(), lz4::Error::OutputTooSmall);

    const auto packed = compress(text);
    std::vector<std::byte> out(text.size());
    std::vector<std::byte> wrongSize(text.size() + 1);
    EXPECT_EQ(lz4::decompressBlock(packed, wrongSize).error(), lz4::Error::OutputSizeMismatch);
    std::vector<std::byte> tooSmall(text.size() - 1);
    EXPECT_EQ(lz4::decompressBlock(packed, tooSmall).error(), lz4::Error::OutputTooSmall);
    // Token 0x10 means one literal and a match of the minimum 4 bytes. The match offset takes two
    // bytes and the input ends after the first.
    const std::byte cutOffset[] = {std::byte(0x10), std::byte('a'), std::byte(1)};
    EXPECT_EQ(lz4::decompressBlock(cutOffset, out).error(), lz4::Error::TruncatedInput);
    const std::byte cutLiterals[] = {std::byte(0x50), std::byte('a')};
    EXPECT_EQ(lz4::decompressBlock(cutLiterals, out).error(), lz4::Error::TruncatedInput);
    // Literal 'a', then a match reaching before the output's start.
    const std::byte badOffset[] = {std::byte(0x10), std::byte('a'), std::byte(5), std::byte(0)};
    // One literal plus a 4-byte match fill exactly five bytes, so the size is right and the offset
    // alone is at fault: 5 back with 1 byte written.
    std::vector<std::byte> five(5);
    EXPECT_EQ(lz4::decompressBlock(badOffset, five).error(), lz4::Error::InvalidOffset);
    const std::byte zeroOffset[] = {std::byte(0x10), std::byte('a'), std::byte(0), std::byte(0)};
    EXPECT_EQ(lz4::decompressBlock(zeroOffset, five).error(), lz4::Error::InvalidOffset);
    // A literal count of 15 goes on in further bytes, and 255 says yet another follows, but the
    // input stops there.
    const std::byte longLiteral[] = {std::byte(0xF0), std::byte(255)};
    EXPECT_EQ(lz4::decompressBlock(longLiteral, five).error(), lz4::Error::TruncatedInput);
}

using testing::ListFixture;

TEST(PageCompression, PageRestoresByteIdentical) {
    ListFixture f(80, 24);
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(f.list.grow());
    PageNode* node = f.list.first;
    Page& p = node->page();
    // Puts text and links in the page so that more than its cells is filled. The standard
    // hyperlink set has fewer than forty items, so inserts may fail and their result is dropped.
    for (std::uint16_t y = 0; y < 40; ++y) {
        *p.getCell(y % 80, y) = Cell::withCodepoint('a' + y % 26);
        (void)p.insertHyperlink({HyperlinkKind::implicit, y, {}, "https://x"});
    }
    const std::vector<std::byte> before(p.memory, p.memory + p.memoryLen);

    ASSERT_TRUE(node->compress(f.list.pools));
    EXPECT_TRUE(node->compressed);
    EXPECT_LT(node->compressed_len, 8192u) << "a mostly blank page compresses to little";
    // Looks at header.memory directly, as page() would restore the block and hide that it was
    // emptied.
    ASSERT_TRUE(std::all_of(node->header.memory, node->header.memory + 4096, [](std::byte b) {
        return b == std::byte{0};
    })) << "the block's memory went back to the system";
    EXPECT_FALSE(node->compress(f.list.pools)) << "already compressed";

    // A reader gets a private copy and leaves the node compressed.
    auto copy = f.list.readableCopy(node, std::pmr::new_delete_resource());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->owned());
    EXPECT_TRUE(node->compressed);
    EXPECT_EQ(std::memcmp(copy->page.memory, before.data(), before.size()), 0);
    PageList::freeReadableCopy(*copy);

    Page& restored = node->page();
    EXPECT_FALSE(node->compressed);
    EXPECT_EQ(std::memcmp(restored.memory, before.data(), before.size()), 0);

    // With the page restored, readableCopy lends the page's own memory, so there is nothing to
    // free, unlike the owned copy above.
    auto borrowed = f.list.readableCopy(node, std::pmr::new_delete_resource());
    ASSERT_TRUE(borrowed);
    EXPECT_FALSE(borrowed->owned());
}

TEST(PageCompression, IncompressiblePageStaysAsItIs) {
    ListFixture f(80, 24);
    PageNode* node = f.list.first;
    Page& p = node->page();
    std::mt19937_64 rng(9);
    // Noise over the whole block: nothing to gain.
    for (std::size_t i = 0; i + 8 <= p.memoryLen; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(p.memory + i, &v, 8);
    }
    // The noise has overwritten row words and managed regions too, so from here the page is
    // compared as raw bytes and not read through its accessors.
    const std::vector<std::byte> before(p.memory, p.memory + p.memoryLen);
    EXPECT_FALSE(node->compress(f.list.pools));
    EXPECT_FALSE(node->compressed);
    EXPECT_EQ(std::memcmp(p.memory, before.data(), before.size()), 0);
}

TEST(PageCompression, TickCompressesIdleScrollbackThenStops) {
    ListFixture f(80, 24);
    // 24 rows plus 600 make 624. A page of 80 columns holds 591, so 33 land on the second page and
    // the 24 active rows are all there, which leaves the first page idle.
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(f.list.grow());
    ASSERT_NE(f.list.first, f.list.last);
    ASSERT_EQ(f.list.activeTop().node, f.list.last);
    // The result is not a count of pages: 1 comes back here with a page compressed, and again
    // below where the viewport keeps it restored. 2 follows once nothing is left to do.
    EXPECT_EQ(f.list.compressIdlePages(), 1);
    EXPECT_TRUE(f.list.first->compressed);
    EXPECT_EQ(f.list.compressIdlePages(), 2);
    EXPECT_FALSE(f.list.last->compressed);

    // A viewport moved onto the page restores it, and the tick leaves it be.
    f.list.moveViewport(Scroll::toTop());
    auto p = f.list.pin(Point::viewport(0, 0));
    ASSERT_TRUE(p);
    (void)p->cellPtr();
    EXPECT_FALSE(f.list.first->compressed);
    EXPECT_EQ(f.list.compressIdlePages(), 1);
    EXPECT_EQ(f.list.compressIdlePages(), 2);
    EXPECT_FALSE(f.list.first->compressed);
}

TEST(PageCompression, CorruptBytesRestoreBlankAndCopiesFail) {
    testsupport::LogCapture logs;
    ListFixture f(80, 24);
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(f.list.grow());
    PageNode* node = f.list.first;
    *node->page().getCell(0, 3) = Cell::withCodepoint('q');
    const PageSize size = node->header.size;
    ASSERT_TRUE(node->compress(f.list.pools));
    // Damage the compressed form.
    std::memset(node->compressed_bytes, 0xF7, node->compressed_len);

    auto copy = f.list.readableCopy(node, std::pmr::new_delete_resource());
    // A copy can report failure and leaves the node as it was. page() returns a reference and
    // cannot, so below it falls back to a blank page of the same size, marked dirty.
    ASSERT_FALSE(copy);
    EXPECT_TRUE(node->compressed);

    Page& p = node->page();
    EXPECT_FALSE(node->compressed);
    EXPECT_EQ(p.size.rows, size.rows);
    EXPECT_EQ(p.size.cols, size.cols);
    EXPECT_TRUE(p.dirty);
    EXPECT_EQ(*p.getCell(0, 3), Cell{}) << "blank, not garbage";
    // Plain zeroed memory would leave these offsets at 0. With 80 columns, row 3 must start 3 * 80
    // * 8 = 1920 bytes after p.cells.
    for (std::size_t y = 0; y < p.capacity.rows; ++y)
        ASSERT_EQ(p.getRow(y)->cells(), p.cells + y * p.capacity.cols * 8) << "row words point at their cells";

    const auto lines = logs.stderrLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error(page_list): failed to clone compressed page err=error.", 0), 0u);
    EXPECT_EQ(lines[1].rfind("error(page_list): failed to restore compressed page err=error.", 0), 0u);
}

TEST(MemoryPools, RecycleBlocksAndGrowFreeList) {
    MemoryPools pools;
    ASSERT_TRUE(pools.init(std::pmr::new_delete_resource(), PageAllocator::instance(), 4));
    EXPECT_EQ(pools.pages.created, 4u);
    EXPECT_EQ(pools.pages.free.size(), 4u);

    std::vector<std::byte*> blocks;
    // Past five blocks the pool cuts them one by one from a shared mapping.
    for (int i = 0; i < 10; ++i) blocks.push_back(*pools.pages.create());
    EXPECT_EQ(pools.pages.created, 10u);
    EXPECT_EQ(blocks[9], blocks[8] + standardBlockSize);
    // All ten blocks are out, so the free list holds just these three and the next three creates
    // hand them back without raising created. The one after has to be new, the eleventh.
    for (int i = 0; i < 3; ++i) pools.pages.give(blocks[std::size_t(i)]);
    for (int i = 0; i < 3; ++i) (void)*pools.pages.create();
    std::byte* eleventh = *pools.pages.create();
    EXPECT_EQ(pools.pages.created, 11u);
    EXPECT_GE(pools.pages.free.capacity(), 11u);

    // A released block comes back zeroed, and is the next one handed out.
    std::memset(eleventh, 0xAB, 1000);
    releasePageMemory(pools, eleventh, 1000, false);
    std::byte* again = *pools.pages.create();
    EXPECT_EQ(again, eleventh);
    EXPECT_TRUE(std::all_of(again, again + standardBlockSize, [](std::byte b) { return b == std::byte{0}; }));

    for (std::byte* b : blocks) pools.pages.give(b);
    pools.pages.give(again);
    pools.deinit();
}

}  // namespace
}  // namespace quorrel
