/*
 * Pins the byte layout of a page and the bit layout of its words as literal numbers, so a change
 * to an offset, a capacity rule or a bit position fails here. The layout tests go from a Capacity
 * through pageLayout and blockSize to Page::init, and adjust trades rows for columns within one
 * block. The cell, row and style tests set fields and check raw words, hashes or equality. The
 * last two feed Wyhash the same bytes in different ways.
 */
#include <gtest/gtest.h>

#include "terminal/page/Capacity.h"
#include "terminal/page/Cell.h"
#include "terminal/page/Page.h"
#include "terminal/page/Wyhash.h"

namespace quorrel {
namespace {

TEST(PageLayout, StandardCapacityOffsets) {
    // Region starts in the layout count from the end of the cells. The 215 row words take 1720
    // bytes, rounded up to 1792. The regions then follow back to back: the style set's 371,592 +
    // 4000 is the grapheme allocator's 375,592.
    const PageLayout l = pageLayout(standardCapacity);
    const std::uint64_t cells = cellsOffset(standardCapacity.rows);
    EXPECT_EQ(cells, 1792u);
    const std::uint64_t managed = cells + 215u * 215u * 8u;
    EXPECT_EQ(managed, 371'592u);

    EXPECT_EQ(managed + l.styleSet.start, 371'592u);
    EXPECT_EQ(l.styleSet.size, 4000u);
    EXPECT_EQ(l.styleSet.tableCapacity, 128u);
    EXPECT_EQ(l.styleSet.itemCapacity, 104u);
    EXPECT_EQ(l.styleSet.itemsOffset, 512u);  // after 128 32-bit slot words

    EXPECT_EQ(managed + l.graphemeAlloc.start, 375'592u);
    // 8192 bytes in 512 chunks of 16, plus one bit per chunk: 512 / 8 = 64.
    EXPECT_EQ(l.graphemeAlloc.size, 8256u);
    EXPECT_EQ(l.graphemeAlloc.chunks, 512u);

    EXPECT_EQ(managed + l.graphemeMap.start, 383'848u);
    EXPECT_EQ(l.graphemeMap.size, 10'760u);
    EXPECT_EQ(l.graphemeMap.capacity, 512u);
    // Four bytes and then one per slot come before the keys: 4 + 512 = 516. Keys of 4 bytes end at
    // 2564, and the values start at the next multiple of 8.
    EXPECT_EQ(l.graphemeMap.keysOffset, 516u);
    EXPECT_EQ(l.graphemeMap.valuesOffset, 2568u);

    EXPECT_EQ(managed + l.stringAlloc.start, 394'608u);
    EXPECT_EQ(l.stringAlloc.size, 2056u);
    EXPECT_EQ(l.stringAlloc.chunks, 64u);

    EXPECT_EQ(managed + l.hyperlinkSet.start, 396'664u);
    EXPECT_EQ(l.hyperlinkSet.size, 152u);
    EXPECT_EQ(l.hyperlinkSet.tableCapacity, 4u);
    EXPECT_EQ(l.hyperlinkSet.itemCapacity, 3u);
    // Slots here take two bytes, 4 * 2 = 8, against four in the style set.
    EXPECT_EQ(l.hyperlinkSet.itemsOffset, 8u);

    EXPECT_EQ(managed + l.hyperlinkMap.start, 396'816u);
    EXPECT_EQ(l.hyperlinkMap.size, 900u);
    EXPECT_EQ(l.hyperlinkMap.capacity, 128u);
    EXPECT_EQ(l.hyperlinkMap.keysOffset, 132u);
    EXPECT_EQ(l.hyperlinkMap.valuesOffset, 644u);

    EXPECT_EQ(managed + l.total, 397'716u);
    // 397,716 rounded up to a multiple of 16,384 is 25 * 16,384.
    EXPECT_EQ(blockSize(standardCapacity), 409'600u);
}

TEST(PageLayout, EmptyAndSmallRegions) {
    Capacity c = standardCapacity;
    c.styles = 0;
    // One byte short of a 48-byte item, so the set gets none.
    c.hyperlink_bytes = 47;
    c.grapheme_bytes = 0;
    c.string_bytes = 0;
    PageLayout l = pageLayout(c);
    EXPECT_EQ(l.styleSet.size, 0u);
    EXPECT_EQ(l.hyperlinkSet.size, 0u);
    EXPECT_EQ(l.hyperlinkMap.size, 4u);
    EXPECT_EQ(l.graphemeAlloc.chunks, 0u);
    EXPECT_EQ(l.graphemeMap.size, 8u);
    EXPECT_EQ(l.stringAlloc.chunks, 0u);

    // One 16-byte chunk is asked for, but chunks come 64 to a bitmap word, while the map keeps to
    // one entry.
    c.grapheme_bytes = 16;
    l = pageLayout(c);
    EXPECT_EQ(l.graphemeAlloc.chunks, 64u);
    EXPECT_EQ(l.graphemeMap.capacity, 1u);
}

TEST(PageLayout, InitPointsRowsAtTheirCells) {
    Capacity c = standardCapacity;
    c.cols = 10;
    c.rows = 20;
    std::vector<std::byte> block(std::size_t(blockSize(c)));
    Page p = Page::init(block.data(), block.size(), c);
    EXPECT_EQ(p.cells, 256u);  // 160 rounded up to 128
    for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(p.getRow(y)->cells(), 256u + y * 10 * 8);
    EXPECT_EQ(p.size.cols, 10);
    // Id 0 is what an unstyled cell holds, so ids handed out start at 1.
    EXPECT_EQ(p.styles.next_id, 1);
}

TEST(PageLayout, AdjustTable) {
    const struct {
        std::uint16_t cols;
        std::uint16_t rows;
    } cases[] = {{80, 591}, {100, 474}, {215, 221}, {300, 159}, {1000, 47}, {10000, 4}};
    // The managed regions keep their 26,124 bytes, leaving 383,476 of the 409,600 for rows. At 80
    // columns a row costs 8 + 640 = 648 bytes, so 591 fit.
    for (const auto& c : cases) {
        auto adjusted = standardCapacity.adjust(c.cols);
        ASSERT_TRUE(adjusted) << c.cols;
        EXPECT_EQ(adjusted->rows, c.rows) << c.cols;
        EXPECT_EQ(adjusted->cols, c.cols);
        EXPECT_EQ(adjusted->styles, standardCapacity.styles);
        EXPECT_LE(blockSize(*adjusted), standardBlockSize);
    }
    // One row of 50,000 columns needs more than the block minus its managed regions.
    EXPECT_EQ(standardCapacity.adjust(50'000).error(), PageError::OutOfMemory);
}

TEST(PageLayout, FormatsCapacity) {
    EXPECT_EQ(standardCapacity.formatted(),
              ".{ .cols = 215, .rows = 215, .styles = 128, .hyperlink_bytes = 192, .grapheme_bytes = 8192, "
              ".string_bytes = 2048 }");
}

TEST(CellWords, EncodingsAndPredicates) {
    const Cell blank;
    EXPECT_EQ(blank.content_tag(), ContentTag::codepoint);
    EXPECT_FALSE(blank.hasText());
    EXPECT_EQ(blank.wide(), Wide::narrow);
    EXPECT_EQ(blank.style_id(), 0);
    EXPECT_FALSE(blank.isProtected());
    EXPECT_FALSE(blank.hyperlink());
    EXPECT_EQ(blank.semantic_content(), SemanticContent::output);

    // The tag 3 fills the low two bits, which is why the colour is multiplied by 4; red is its
    // lowest byte.
    EXPECT_EQ(Cell::withRgb({1, 2, 3}).word, 3u + (1u + 2u * 256u + 3u * 65536u) * 4u);
    EXPECT_EQ(Cell::withRgb({1, 2, 3}).rgb(), (RGB{1, 2, 3}));
    EXPECT_EQ(Cell::withPalette(200).paletteIndex(), 200);

    Cell c = Cell::withCodepoint('A');
    c.setStyleId(0xBEEF);
    c.setWide(Wide::spacer_head);
    c.setProtected(true);
    c.setHyperlink(true);
    c.setSemanticContent(SemanticContent::prompt);
    EXPECT_EQ(c.codepoint(), U'A');
    EXPECT_EQ(c.style_id(), 0xBEEF);
    EXPECT_EQ(c.word >> 26 & 0xFFFF, 0xBEEFu);
    EXPECT_EQ(c.wide(), Wide::spacer_head);
    EXPECT_EQ(c.word >> 46, 2u | 0u);
    EXPECT_EQ(c.word >> 48, 0u);

    Cell placeholder = Cell::withCodepoint(kittyPlaceholder);
    EXPECT_TRUE(placeholder.isPlaceholder());
    placeholder.setContentTag(ContentTag::codepoint_grapheme);
    EXPECT_TRUE(placeholder.isPlaceholder());
    // The same bits now count as a colour, so the tag matters as well as the value.
    placeholder.setContentTag(ContentTag::bg_color_palette);
    EXPECT_FALSE(placeholder.isPlaceholder());
}

TEST(CellWords, RowBits) {
    Row r;
    r.setCells(0x12345678);
    r.setWrap(true);
    r.setSemanticPrompt(SemanticPrompt::prompt_continuation);
    r.setDirty(true);
    EXPECT_EQ(r.word, 0x12345678ull | (1ull << 32) | (2ull << 37) | (1ull << 40));
    EXPECT_FALSE(r.managedMemory());
    r.setHyperlink(true);
    EXPECT_TRUE(r.managedMemory());
}

TEST(StyleValues, EqualityAndHash) {
    EXPECT_EQ(Style::hash(Style{}), 0u);
    EXPECT_TRUE(Style{}.isDefault());

    Style a, b;
    a.fg_color = Color::rgb(1, 2, 3);
    b.fg_color = Color::rgb(1, 2, 3);
    b.fg_color.value[3] = 99;  // not part of an rgb value
    EXPECT_TRUE(Style::eql(a, b));
    EXPECT_EQ(Style::hash(a), Style::hash(b));

    a.bg_color = Color::palette(7);
    b.bg_color = Color::palette(7);
    // A palette colour uses the first value byte. Leftovers in the others must not count, or equal
    // styles would hash apart.
    b.bg_color.value[1] = 42;
    EXPECT_TRUE(Style::eql(a, b));
    EXPECT_EQ(Style::hash(a), Style::hash(b));

    Style u;
    u.underline_color = Color::palette(1);
    EXPECT_FALSE(u.isDefault());
    EXPECT_NE(Style::hash(u), 0u);

    Style f;
    f.flags = Style::bold;
    EXPECT_FALSE(Style::eql(f, Style{}));
}

TEST(WyhashStream, MatchesOneShotOverAnySplit) {
    std::string data;
    for (int i = 0; i < 200; ++i) data.push_back(char(i * 7 + 3));
    // Lengths sit on both sides of the 16-byte short form and the 48-byte round, where the hash
    // changes path. Cut 0 makes the first update empty.
    for (std::size_t len : {0u, 1u, 3u, 4u, 8u, 16u, 17u, 48u, 49u, 96u, 97u, 200u}) {
        const std::uint64_t whole = Wyhash::hash(0, data.data(), len);
        for (std::size_t cut = 0; cut <= len; cut += 5) {
            Wyhash h(0);
            h.update(data.data(), cut);
            h.update(data.data() + cut, len - cut);
            EXPECT_EQ(h.final(), whole) << len << " " << cut;
        }
    }
    EXPECT_NE(Wyhash::hash(0, "a", 1), Wyhash::hash(0, "b", 1));
}

// The maps' short form for a key gives what the byte form gives for its four bytes.
TEST(WyhashStream, KeyFormMatchesTheBytes) {
    for (std::uint32_t key : {0u, 1u, 8u, 0x1234u, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu})
        for (std::uint64_t seed : {0ull, 42ull}) {
            // Bytes go lowest first whatever the machine's own order: 0x1234 becomes 34 12 00 00.
            const std::uint8_t b[4] = {std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16),
                                       std::uint8_t(key >> 24)};
            EXPECT_EQ(Wyhash::hash32(seed, key), Wyhash::hash(seed, b, 4)) << key << " " << seed;
        }
}

}  // namespace
}  // namespace quorrel
