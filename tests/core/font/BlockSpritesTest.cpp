// Blocks and shades, corner triangles, braille, powerline separators and branch symbols.

#include <gtest/gtest.h>

#include "core/font/SpriteTestSupport.h"

using namespace sprite_test;

// A block's size is its fraction of the cell rounded to whole pixels, counted from the edge it
// touches. In a cell 19 high an eighth is 2.375 rows, which gives the two rows 17 and 18, while
// half is 9.5 and gives ten. In an odd cell the two halves therefore share a row instead of
// leaving a gap.
TEST(BlockSprites, BlocksMeasureFromTheEdgeTheyTouch) {
    struct Case {
        const char* name;
        std::uint32_t cp, w, h;
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to spell out the numbers of their own cell size.
        bool (*ink)(int x, int y);
    };
    // Predicates that only compare halves, such as (x < 4) == (y < 8), also hold for points
    // outside the cell, for example (-1, -1). The inRange terms beside them keep such points out
    // of the expected ink.
    const Case cases[] = {
        // h = 19: the upper half and the lower half overlap by one row.
        {"upper half", 0x2580, 9, 19, [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 0, 9); }},
        {"lower half", 0x2584, 9, 19, [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 9, 18); }},
        {"lower eighth", 0x2581, 9, 19, [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 17, 18); }},
        {"lower seven eighths", 0x2587, 8, 16, [](int x, int y) { return inRange(x, 0, 7) && inRange(y, 2, 15); }},
        {"left seven eighths", 0x2589, 8, 16, [](int x, int y) { return inRange(x, 0, 6) && inRange(y, 0, 15); }},
        {"left eighth", 0x258F, 8, 16, [](int x, int y) { return x == 0 && inRange(y, 0, 15); }},
        {"right half, odd width", 0x2590, 9, 16, [](int x, int y) { return inRange(x, 4, 8) && inRange(y, 0, 15); }},
        {"upper eighth", 0x2594, 8, 16, [](int x, int y) { return inRange(x, 0, 7) && inRange(y, 0, 1); }},
        {"right eighth", 0x2595, 8, 16, [](int x, int y) { return x == 7 && inRange(y, 0, 15); }},
        {"full", 0x2588, 8, 16, [](int x, int y) { return inRange(x, 0, 7) && inRange(y, 0, 15); }},
        {"lower left quadrant, odd", 0x2596, 7, 15, [](int x, int y) { return inRange(x, 0, 3) && inRange(y, 7, 14); }},
        {"upper left and lower right", 0x259A, 8, 16,
         [](int x, int y) { return (x < 4) == (y < 8) && inRange(x, 0, 7) && inRange(y, 0, 15); }},
        {"all but upper right", 0x2599, 8, 16,
         [](int x, int y) { return !(x >= 4 && y < 8) && inRange(x, 0, 7) && inRange(y, 0, 15); }},
    };
    for (const Case& k : cases) {
        Drawn d(k.cp, cell(k.w, k.h));
        EXPECT_TRUE(d.only(k.ink)) << k.name << "\n" << d.art(1);
    }
}

// The shades are flat alpha values, 64, 128 and 192, and not dot patterns, so every pixel of the
// cell must hold the same number.
TEST(BlockSprites, ShadesAreUniformCoverage) {
    for (auto [cp, alpha] : {std::pair{0x2591u, 64}, {0x2592u, 128}, {0x2593u, 192}}) {
        Drawn d(cp, cell(7, 13));
        // Goes three rows and one column past the 7 by 13 cell on each side, to show that the fill
        // stops at the cell edge.
        for (int y = -3; y < 16; ++y)
            for (int x = -1; x < 8; ++x) {
                const bool inside = inRange(x, 0, 6) && inRange(y, 0, 12);
                // ASSERT ends the test at the first wrong pixel; a wrong alpha would otherwise be
                // reported for all 91 pixels of the cell.
                ASSERT_EQ(d.at(x, y), inside ? alpha : 0) << std::hex << cp << std::dec << " " << x << "," << y;
            }
    }
}

TEST(BlockSprites, CornerTriangles) {
    const GridMetrics m = cell(10, 20, 2);
    struct Case {
        std::uint32_t cp;
        int fullX, fullY, emptyX, emptyY;
    };
    // Each triangle is probed at the corner it fills and at the one diagonally opposite. The
    // filled corner must be fully inked, so antialiasing may soften the long side but not the
    // right angle.
    for (const Case k :
         {Case{0x25E2, 9, 19, 0, 0}, Case{0x25E3, 0, 19, 9, 0}, Case{0x25E4, 0, 0, 9, 19}, Case{0x25E5, 9, 0, 0, 19}}) {
        Drawn d(k.cp, m);
        ASSERT_TRUE(d.status);
        EXPECT_EQ(d.at(k.fullX, k.fullY), 255) << std::hex << k.cp;
        EXPECT_EQ(d.at(k.emptyX, k.emptyY), 0) << std::hex << k.cp;
        // Alpha is not negative, so the sum is zero only when the rows above and below the cell
        // are both empty.
        for (int x = -2; x < 12; ++x) EXPECT_EQ(d.at(x, -1) + d.at(x, 20), 0);  // filled: nothing outside
    }
    // Outlines are stroked centred on the cell edges: half the stroke lies in the padding, the
    // middle of the triangle stays empty.
    Drawn outline(0x25F8, m);
    ASSERT_TRUE(outline.status);
    EXPECT_EQ(outline.at(-1, 5), 255);
    EXPECT_EQ(outline.at(0, 5), 255);
    EXPECT_EQ(outline.at(5, -1), 255);
    // The long side runs from (10, 0) to (0, 20) and passes row 4 near x 8, so this pixel lies
    // inside the triangle and clear of all three strokes.
    EXPECT_EQ(outline.at(2, 4), 0);
    auto g = SpriteFace::render(0x25F8, m);
    ASSERT_TRUE(g);
    // The stroke is 2 wide and centred on x 0, so the bitmap has to begin one column left of the
    // cell.
    EXPECT_EQ(g->glyph.offsetX, -1);
}

// All eight dots are drawn first in several cell sizes to fix the layout, then each bit alone to
// fix which dot it switches on. Dots in a row or column keep one spacing, even where that leaves
// an uneven margin: in the 8 by 17 cell the rows start at 1, 5, 9 and 13, and the last dot ends at
// 14 with two rows below it.
TEST(BlockSprites, BrailleDotLayout) {
    struct Case {
        std::uint32_t w, h;
        std::vector<int> cols, rows;  // dot columns and rows (first pixel) for each dot column and row
        int size;
    };
    const Case cases[] = {
        {10, 20, {1, 6}, {1, 6, 11, 16}, 2},
        {8, 17, {1, 5}, {1, 5, 9, 13}, 2},
        {5, 9, {1, 3}, {1, 3, 5, 7}, 1},
        {3, 7, {0, 2}, {1, 2, 3, 4}, 1},
    };
    for (const Case& k : cases) {
        Drawn d(0x28FF, cell(k.w, k.h), k.w, k.h);
        // True for a pixel inside any of the eight dots; a dot covers size pixels each way from
        // its first column and row.
        EXPECT_TRUE(d.only([&](int x, int y) {
            for (int c : k.cols)
                for (int r : k.rows)
                    if (inRange(x, c, c + k.size - 1) && inRange(y, r, r + k.size - 1)) return true;
            return false;
        })) << k.w
            << "x" << k.h << "\n"
            << d.art(1);
    }
    // Bit b of the low byte picks dot (column, row): 0 (0,0), 1 (0,1), 2 (0,2), 3 (1,0), 4 (1,1),
    // 5 (1,2), 6 (0,3), 7 (1,3).
    const int col[8] = {0, 0, 0, 1, 1, 1, 0, 1}, row[8] = {0, 1, 2, 0, 1, 2, 3, 3};
    for (int bit = 0; bit < 8; ++bit) {
        Drawn d(0x2800 + (1u << bit), cell(10, 20));
        // In this cell dots start at 1 and repeat every 5 pixels. Bit 5 is column 1, row 2, so its
        // dot starts at x 6, y 11.
        const int x = 1 + col[bit] * 5, y = 1 + row[bit] * 5;
        EXPECT_TRUE(d.only([&](int px, int py) { return inRange(px, x, x + 1) && inRange(py, y, y + 1); })) << bit;
    }
    auto blank = SpriteFace::render(0x2800, cell(10, 20));
    ASSERT_TRUE(blank);
    // The pattern without dots is still a successful render. The product is zero if either
    // dimension is, so the test does not fix which one.
    EXPECT_EQ(blank->glyph.width * blank->glyph.height, 0u);
}

TEST(PowerlineSprites, TrianglesSpanTheDrawingSize) {
    const GridMetrics m = cell(8, 20, 2);
    Drawn right(0xE0B0, m, 16, 20);  // two cells wide
    EXPECT_EQ(right.at(0, 10), 255);
    // Column 12 lies in the second cell, so the triangle is stretched over the drawing width of 16
    // and does not stop at the cell width of 8.
    EXPECT_EQ(right.at(12, 10), 255);
    EXPECT_EQ(right.at(15, 0), 0);
    EXPECT_EQ(right.at(15, 19), 0);
    // The upper side falls 10 rows over 16 columns, or 0.625 of a row in the first column. Row 1
    // is therefore fully covered there, and row 0 only in part.
    EXPECT_EQ(right.at(0, 1), 255);
    EXPECT_GT(right.at(0, 0), 0);
    Drawn left(0xE0B2, m, 16, 20);
    // Column x on one side matches column 15 - x on the other. The slanted edges are antialiased,
    // so a difference of 2 is allowed.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_NEAR(right.at(x, y), left.at(15 - x, y), 2) << x << "," << y;
}

// Stricter than the triangle comparison above: these pairs must match byte for byte.
TEST(PowerlineSprites, MirroredGlyphsAreExactMirrors) {
    const GridMetrics m = cell(10, 20, 2);
    for (auto [cp, mirror] :
         {std::pair{0xE0B1u, 0xE0B3u}, {0xE0B4u, 0xE0B6u}, {0xE0B5u, 0xE0B7u}, {0xE0D2u, 0xE0D4u}}) {
        Drawn a(cp, m), b(mirror, m);
        ASSERT_TRUE(a.status);
        ASSERT_TRUE(b.status);
        // The whole surface is compared and not only the cell, so ink that spills past the edges
        // must be mirrored too. The index takes the surface width as the row stride.
        const int sw = a.c.surface.width;
        for (int y = 0; y < a.c.surface.height; ++y)
            for (int x = 0; x < sw; ++x)
                ASSERT_EQ(a.c.surface.buffer[y * sw + x], b.c.surface.buffer[y * sw + (sw - 1 - x)])
                    << std::hex << cp << std::dec << " " << x << "," << y;
    }
}

TEST(PowerlineSprites, HalfDiscAndSlit) {
    const GridMetrics m = cell(16, 20, 2);
    Drawn disc(0xE0B4, m);
    // Radius min(W, H/2) = 10: a half disc on the left edge, reaching column 9 at the middle.
    EXPECT_EQ(disc.at(0, 10), 255);
    EXPECT_EQ(disc.at(8, 10), 255);
    EXPECT_EQ(disc.at(10, 10), 0);
    // The far corner of this pixel's column is well outside the circle: (9, 2) is about 12 from
    // the centre (0, 10), and the radius is 10.
    EXPECT_EQ(disc.at(9, 1), 0);
    Drawn narrow(0xE0B4, cell(4, 20, 2));  // radius W: two quarter circles joined by a straight edge
    // With radius 4 the quarter circles take rows 0 to 3 and 16 to 19. The rows between are
    // straight, and there the shape fills all four columns.
    for (int y = 5; y < 15; ++y) EXPECT_EQ(narrow.at(3, y), 255) << y;
    EXPECT_EQ(narrow.at(4, 10), 0);

    Drawn slit(0xE0D2, m);  // quadrilaterals end at rows 9 and 11: the slit is rows 9-10 at the left
    for (int y = 0; y < 20; ++y) EXPECT_EQ(slit.at(0, y), inRange(y, 9, 10) ? 0 : 255) << y;
    EXPECT_EQ(slit.at(12, 0), 255);
    EXPECT_EQ(slit.at(15, 10), 0);
}

TEST(BranchSprites, FadesStepByCellSize) {
    const GridMetrics m = cell(10, 20, 2);
    // Halves round away from zero both ways: fading out from 255 gives 230 (229.5), 204, 179 ...
    const int fadeIn[10] = {0, 26, 51, 77, 102, 128, 153, 179, 204, 230};
    // Both ramps divide by the cell width of 10 and not by 9, so fading in ends at 230 without
    // reaching 255, and fading out ends at 26 without reaching 0.
    const int fadeOut[10] = {255, 230, 204, 179, 153, 128, 102, 77, 51, 26};
    Drawn in(0xF5D3, m), out(0xF5D2, m);
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 20; ++y) {
            EXPECT_EQ(in.at(x, y), inRange(y, 9, 10) ? fadeIn[x] : 0) << x << "," << y;
            EXPECT_EQ(out.at(x, y), inRange(y, 9, 10) ? fadeOut[x] : 0) << x << "," << y;
        }
    }
    Drawn down(0xF5D5, m);
    EXPECT_EQ(down.at(4, 0), 0);
    // The vertical fade steps by the cell height, 255 / 20 = 12.75 a row, so row 10 is 127.5 and
    // rounds up to 128.
    EXPECT_EQ(down.at(5, 10), 128);
    EXPECT_EQ(down.at(4, 19), 242);  // 19 × 12.75 = 242.25
}

TEST(BranchSprites, NodesAndArms) {
    const GridMetrics m = cell(10, 20, 2);
    Drawn filled(0xF5EE, m);  // disc of radius 5 at (5, 10) touching both side edges
    EXPECT_EQ(filled.at(5, 10), 255);
    EXPECT_GT(filled.at(0, 10), 128);
    EXPECT_GT(filled.at(9, 10), 128);
    // The disc starts at 10 - 5 = 5, so row 4 is the first empty row above it.
    EXPECT_EQ(filled.at(5, 4), 0);
    EXPECT_EQ(filled.at(-1, 10), 0);
    Drawn hollow(0xF5EF, m);  // ring of centre radius 4
    EXPECT_EQ(hollow.at(5, 10), 0);
    // The stroke is 2 wide around radius 4, so ink lies between 3 and 5 from the centre. Column 1
    // falls inside that band, while the centre stays open.
    EXPECT_GT(hollow.at(1, 10), 128);

    Drawn all(0xF60D, m);  // hollow, four arms
    // Lists the pixels that the arms alone must ink. The ring is as wide as the cell, so a side
    // arm has only the edge column to itself, while the upper and lower arms have six rows each.
    auto armsOnly = [](int x, int y) {
        return (inRange(x, 4, 5) && (inRange(y, 0, 5) || inRange(y, 14, 19))) ||
               (inRange(y, 9, 10) && (x == 0 || x == 9));
    };
    for (auto [x, y] : {std::pair{4, 0}, {5, 5}, {4, 14}, {5, 19}, {9, 9}, {0, 10}}) {
        EXPECT_EQ(all.at(x, y), 255) << x << "," << y;
        // Tests the probe list and not the image: it fails if a point is added that no arm covers.
        EXPECT_TRUE(armsOnly(x, y));
    }
    EXPECT_EQ(all.at(3, 2), 0);
    EXPECT_EQ(all.at(6, 17), 0);
    Drawn none(0xF5EF, m);
    // The same ring without arms starts at row 5, so ink in rows 0 and 19 of the glyph above can
    // only come from its arms.
    EXPECT_EQ(none.at(4, 0) + none.at(4, 19), 0);
}

TEST(BranchSprites, LinesAndArcsCombine) {
    const GridMetrics m = cell(10, 20, 2);
    Drawn arc(0xF5D6, m), box(0x256D, m), combo(0xF5DB, m);  // U+F5DB: vertical line and arc U+256D
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(arc.at(x, y), box.at(x, y)) << x << "," << y;
            // The line covers columns 4 and 5 from top to bottom and hides the arc there.
            // Elsewhere the arc must keep its exact alpha, so drawing the line must not clear or
            // darken its surroundings.
            EXPECT_EQ(combo.at(x, y), inRange(x, 4, 5) ? 255 : box.at(x, y)) << x << "," << y;
        }
}
