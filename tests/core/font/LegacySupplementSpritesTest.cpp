// Symbols for Legacy Computing Supplement: octants, separated mosaics, sixteenths,
// bars and the arcs of figures spanning several cells.

#include <gtest/gtest.h>

#include "core/font/SpriteTestSupport.h"

using namespace sprite_test;

// Checks this block's sprites at three levels: which codepoints have a draw function, the exact
// ink of figures made of rectangles, and the coverage of curved strokes. The rectangle cases sit
// in a table whose predicates name the pixels that must be inked, and Drawn renders a codepoint
// into a cell of the given size to compare with them. Curves have soft edges, so the later tests
// look for the darkest pixel near an expected place or compare one cell with the mirror of
// another. The closing test also goes through SpriteFace::render to check where a glyph is placed.
TEST(LegacySupplementSprites, DispatchCoversOnlyTheDrawnRanges) {
    for (std::uint32_t cp : {0x1CC1Bu, 0x1CC1Eu, 0x1CC21u, 0x1CC3Fu, 0x1CD00u, 0x1CDE5u, 0x1CE00u, 0x1CE01u, 0x1CE0Bu,
                             0x1CE0Cu, 0x1CE16u, 0x1CE19u, 0x1CE51u, 0x1CE8Fu, 0x1CE90u, 0x1CEAFu})
        EXPECT_NE(SpriteFace::getDrawFn(cp), nullptr) << std::hex << cp;
    // These sit just outside the drawn ranges: 0x1CC1A comes right before 0x1CC1B, and 0x1CE02 and
    // 0x1CE0A are the two ends of the gap between 0x1CE01 and 0x1CE0B. A range widened by one
    // codepoint fails here.
    for (std::uint32_t cp :
         {0x1CC1Au, 0x1CC1Fu, 0x1CC20u, 0x1CC40u, 0x1CDE6u, 0x1CE02u, 0x1CE0Au, 0x1CE15u, 0x1CE1Au, 0x1CE50u, 0x1CEB0u})
        EXPECT_EQ(SpriteFace::getDrawFn(cp), nullptr) << std::hex << cp;
}

TEST(LegacySupplementSprites, PixelFamilies) {
    struct Case {
        const char* name;
        std::uint32_t cp, w, h;
        // A plain function pointer, so the lambdas cannot capture anything and must spell out the
        // coordinates for their own w and h. Rows count downwards from the top.
        bool (*ink)(int x, int y);
    };
    // An octant pattern is a bit mask over two columns and four rows, counted left to right and
    // then down from bit 0. Pattern 6 is 2 + 4, the upper right block and the left block of the
    // second row; 254 lacks just bit 0, the upper left. In a 10 by 20 cell a block is 5 by 5. The
    // codepoints skip pattern 5, so 0x1CD01 is already 6.
    const Case cases[] = {
        {"first octant is pattern 4", 0x1CD00, 10, 20,
         [](int x, int y) { return inRange(x, 0, 4) && inRange(y, 5, 9); }},
        {"pattern 6", 0x1CD01, 10, 20,
         [](int x, int y) { return (inRange(x, 5, 9) && inRange(y, 0, 4)) || (inRange(x, 0, 4) && inRange(y, 5, 9)); }},
        {"pattern 8", 0x1CD03, 10, 20, [](int x, int y) { return inRange(x, 5, 9) && inRange(y, 5, 9); }},
        {"last octant is pattern 254", 0x1CDE5, 10, 20,
         [](int x, int y) { return inRange(x, 0, 9) && inRange(y, 0, 19) && !(x < 5 && y < 5); }},
        {"separated quadrants", 0x1CC2F, 10, 20,
         [](int x, int y) {
             // Each half keeps a one pixel margin on both sides: of columns 0 to 4, 1 to 3 are
             // inked, and two margins meet in the middle at 4 and 5.
             return (inRange(x, 1, 3) || inRange(x, 6, 8)) && (inRange(y, 1, 8) || inRange(y, 11, 18));
         }},
        {"separated quadrants, odd", 0x1CC2F, 9, 19,
         [](int x, int y) {
             // An odd size widens the middle gap and leaves the blocks equal: 1 + 2 + 3 + 2 + 1 =
             // 9 columns and 1 + 7 + 3 + 7 + 1 = 19 rows.
             return (inRange(x, 1, 2) || inRange(x, 6, 7)) && (inRange(y, 1, 7) || inRange(y, 11, 17));
         }},
        // Block width −1: the blocks fill the pixel before their start.
        {"separated quadrants, tiny", 0x1CC2F, 3, 6,
         [](int x, int y) { return (x == 0 || x == 2) && (y == 1 || y == 4); }},
        {"separated upper left", 0x1CC21, 10, 20, [](int x, int y) { return inRange(x, 1, 3) && inRange(y, 1, 8); }},
        {"separated sextants", 0x1CE8F, 10, 20,
         [](int x, int y) {
             // Three blocks of 4 rows with gaps of 3 between them: 1 + 4 + 3 + 4 + 3 + 4 + 1 = 20.
             return (inRange(x, 1, 3) || inRange(x, 6, 8)) &&
                    (inRange(y, 1, 4) || inRange(y, 8, 11) || inRange(y, 15, 18));
         }},
        {"separated sextants, odd", 0x1CE8F, 9, 19,
         [](int x, int y) {
             // Unlike the quadrants, the middle block takes the spare row: 1 + 4 + 2 + 5 + 2 + 4 +
             // 1 = 19.
             return (inRange(x, 1, 2) || inRange(x, 6, 7)) &&
                    (inRange(y, 1, 4) || inRange(y, 7, 11) || inRange(y, 14, 17));
         }},
        {"separated sextants, no room", 0x1CE8F, 4, 8, [](int, int) { return false; }},
        {"separated sextants, no rows", 0x1CE8F, 3, 6, [](int, int) { return false; }},
        {"separated middle right", 0x1CE58, 10, 20, [](int x, int y) { return inRange(x, 6, 8) && inRange(y, 8, 11); }},
        {"sixteenth 6", 0x1CE96, 8, 16, [](int x, int y) { return inRange(x, 4, 5) && inRange(y, 4, 7); }},
        {"lower right strip", 0x1CEA0, 10, 20, [](int x, int y) { return inRange(x, 5, 9) && inRange(y, 15, 19); }},
        {"right three quarters strip", 0x1CEAD, 8, 16,
         [](int x, int y) { return inRange(x, 6, 7) && inRange(y, 0, 11); }},
        {"line with upper right bar", 0x1CE16, 10, 20,
         [](int x, int y) {
             // The bar starts at column 5, inside the two pixel line, so the two strokes join
             // without a gap.
             return (inRange(x, 4, 5) && inRange(y, 0, 19)) || (inRange(y, 0, 1) && inRange(x, 5, 9));
         }},
        {"line with lower left bar", 0x1CE19, 10, 20,
         [](int x, int y) {
             return (inRange(x, 4, 5) && inRange(y, 0, 19)) || (inRange(y, 18, 19) && inRange(x, 0, 4));
         }},
        {"upper frame corner", 0x1CC1D, 10, 20,
         [](int x, int y) { return (inRange(y, 0, 1) && inRange(x, 0, 9)) || (inRange(x, 0, 1) && inRange(y, 0, 9)); }},
        {"line with right bar below", 0x1CC1C, 10, 20,
         [](int x, int y) {
             return (inRange(y, 9, 10) && inRange(x, 0, 9)) || (inRange(x, 8, 9) && inRange(y, 10, 19));
         }},
    };
    // A failed draw ends the test at once, while a wrong picture is printed and the remaining
    // cases still run.
    for (const Case& k : cases) {
        Drawn d(k.cp, cell(k.w, k.h, 2));
        ASSERT_TRUE(d.status) << k.name;
        EXPECT_TRUE(d.only(k.ink)) << k.name << "\n" << d.art(1);
    }
}

TEST(LegacySupplementSprites, ArcsOfLargeCircles) {
    const GridMetrics m = cell(10, 20, 2);
    // U+1CC30: the upper-left cell of a circle four cells across; the curve runs from (20, 1)
    // to (1, 40), so in this cell it enters at the right edge near y = 6.4 and leaves the
    // bottom edge near x = 3.5.
    Drawn corner(0x1CC30, m);
    ASSERT_TRUE(corner.status);
    EXPECT_EQ(corner.c.clipTop, corner.c.padY);
    // Finds the darkest row of a column. The strict comparison keeps the topmost row on a tie, and
    // a column without ink gives -1, which is too far from the expected row to pass.
    auto inkRow = [&](int x) {
        int best = -1, bestA = 0;
        for (int y = 0; y < 20; ++y)
            if (corner.at(x, y) > bestA) bestA = corner.at(x, y), best = y;
        return best;
    };
    EXPECT_NEAR(inkRow(9), 6, 1);
    // The same search along the bottom row, for the column where the curve leaves the cell.
    int bottomX = -1, bottomA = 0;
    for (int x = 0; x < 10; ++x)
        if (corner.at(x, 19) > bottomA) bottomA = corner.at(x, 19), bottomX = x;
    EXPECT_NEAR(bottomX, 3, 1);
    // One corner lies outside the circle and the other inside it. Both must be blank, so the
    // figure is a stroke and not a filled disc.
    EXPECT_EQ(corner.at(0, 0), 0);
    EXPECT_EQ(corner.at(9, 19), 0);

    // The two halves of an ellipse in neighbouring cells join into one outline touching the box.
    Drawn left(0x1CE0B, m), right(0x1CE0C, m);
    // Column x of the left half is compared with column 9 - x of the right one. A difference of 2
    // leaves room for rounding in the soft edges.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(left.at(x, y), right.at(9 - x, y), 2) << x << "," << y;
    // The left half touches the box in the middle of its left side and reaches the top and bottom
    // of its right side, where the other half carries on.
    EXPECT_GT(left.at(0, 10), 128);
    EXPECT_GT(left.at(9, 0), 128);
    EXPECT_GT(left.at(9, 19), 128);
    // This pixel is at the centre of the joined ellipse, far from the stroke.
    EXPECT_EQ(left.at(9, 10), 0);

    // A circle two cells across: the four quarters are mirrors of each other.
    Drawn ul(0x1CC35, m), ur(0x1CC36, m), ll(0x1CC39, m);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_NEAR(ul.at(x, y), ur.at(9 - x, y), 2) << x << "," << y;
            EXPECT_NEAR(ul.at(x, y), ll.at(x, 19 - y), 2) << x << "," << y;
        }
}

TEST(LegacySupplementSprites, HalfCirclePairs) {
    const GridMetrics m = cell(10, 20, 2);
    Drawn sides(0x1CE00, m), left(0x1FBE3, m), right(0x1FBE1, m);
    // The combined glyph must be at least as dark as either half drawn alone, so where the two
    // arcs come close neither may erase the other.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_GE(sides.at(x, y), std::max(left.at(x, y), right.at(x, y)));
    auto g = SpriteFace::render(0x1CE01, m);
    ASSERT_TRUE(g);
    // The offset equals the cell height of 20, and a width of at most 10 means the arcs add no
    // overhang at the sides.
    EXPECT_EQ(g->glyph.offsetY, 20);
    EXPECT_LE(g->glyph.width, 10u);
}
