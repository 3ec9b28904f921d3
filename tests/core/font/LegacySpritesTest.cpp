// Symbols for Legacy Computing: the rules behind each family and their rounding.

#include <gtest/gtest.h>

#include "core/font/SpriteTestSupport.h"

using namespace sprite_test;

namespace {

double inkSum(const Drawn& d, int x0, int y0, int x1, int y1) {
    double s = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) s += d.at(x, y) / 255.0;
    return s;
}
}  // namespace

TEST(LegacySprites, DispatchSkipsTheFontOnlyCodepoints) {
    for (std::uint32_t cp :
         {0x1FB00u, 0x1FB3Bu, 0x1FB67u, 0x1FB93u, 0x1FBAFu, 0x1FBBDu, 0x1FBBFu, 0x1FBCEu, 0x1FBCFu, 0x1FBD0u, 0x1FBEFu})
        EXPECT_NE(SpriteFace::getDrawFn(cp), nullptr) << std::hex << cp;
    for (std::uint32_t cp : {0x1FAFFu, 0x1FBB0u, 0x1FBBCu, 0x1FBC0u, 0x1FBCDu, 0x1FBF0u, 0x1FBFFu})
        EXPECT_EQ(SpriteFace::getDrawFn(cp), nullptr) << std::hex << cp;
}

TEST(LegacySprites, PixelFamilies) {
    struct Case {
        const char* name;
        std::uint32_t cp, w, h;
        bool (*ink)(int x, int y);
    };
    const Case cases[] = {
        // Sextants: pattern 1 is the top-left sixth; odd sizes overlap by a pixel.
        {"sextant 1", 0x1FB00, 9, 19, [](int x, int y) { return inRange(x, 0, 4) && inRange(y, 0, 5); }},
        {"sextant 2", 0x1FB01, 9, 19, [](int x, int y) { return inRange(x, 4, 8) && inRange(y, 0, 5); }},
        {"sextant 3", 0x1FB02, 9, 19, [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 0, 5); }},
        // Pattern 22 (after the left half, 21, is skipped): middle right, bottom left... bits 1, 2, 4.
        {"sextant 22", 0x1FB14, 8, 18,
         [](int x, int y) {
             return (inRange(x, 4, 7) && inRange(y, 0, 5)) || (inRange(x, 0, 3) && inRange(y, 6, 17));
         }},
        {"sextant 62", 0x1FB3B, 8, 18,
         [](int x, int y) { return inRange(x, 0, 7) && inRange(y, 0, 17) && !(x < 4 && y < 6); }},
        {"vertical eighth 2", 0x1FB70, 16, 16, [](int x, int y) { return inRange(x, 2, 3) && inRange(y, 0, 15); }},
        {"horizontal strip 7 of 8", 0x1FB7B, 16, 16,
         [](int x, int y) { return inRange(x, 0, 15) && inRange(y, 12, 13); }},
        {"left and lower frame", 0x1FB7C, 10, 20,
         [](int x, int y) { return inRange(x, 0, 9) && inRange(y, 0, 19) && (x == 0 || y >= 17); }},
        {"one, three, five and eight eighths", 0x1FB81, 8, 16,
         [](int x, int y) {
             return inRange(x, 0, 7) &&
                    (inRange(y, 0, 1) || inRange(y, 4, 5) || inRange(y, 8, 9) || inRange(y, 14, 15));
         }},
        {"upper five eighths", 0x1FB84, 8, 16, [](int x, int y) { return inRange(x, 0, 7) && inRange(y, 0, 9); }},
        {"right seven eighths", 0x1FB8B, 8, 16, [](int x, int y) { return inRange(x, 1, 7) && inRange(y, 0, 15); }},
        {"nothing", 0x1FB93, 8, 16, [](int, int) { return false; }},
        {"two thirds", 0x1FBCE, 10, 20, [](int x, int y) { return inRange(x, 0, 6) && inRange(y, 0, 19); }},
        {"one third of a one-pixel cell", 0x1FBCF, 1, 20, [](int, int) { return false; }},
        {"centre quarter, top", 0x1FBE4, 9, 19, [](int x, int y) { return inRange(x, 2, 6) && inRange(y, 0, 9); }},
        {"centre quarter, left", 0x1FBE6, 9, 19, [](int x, int y) { return inRange(x, 0, 4) && inRange(y, 4, 13); }},
        {"line with stroke", 0x1FBAF, 10, 20,
         [](int x, int y) {
             return (inRange(x, 3, 6) && inRange(y, 0, 19)) || (inRange(y, 9, 10) && inRange(x, 0, 9));
         }},
    };
    for (const Case& k : cases) {
        Drawn d(k.cp, cell(k.w, k.h, 2));
        ASSERT_TRUE(d.status) << k.name;
        EXPECT_TRUE(d.only(k.ink)) << k.name << "\n" << d.art(1);
    }
}

TEST(LegacySprites, HalfShadesAndCheckerboards) {
    const GridMetrics m = cell(10, 20);
    Drawn upperSolid(0x1FB91, m);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(upperSolid.at(3, y), y < 10 ? 255 : 128) << y;

    // m = 8 bands of 2, 3, 2, 3 ... rows; columns [0, 2), [2, 5), [5, 7), [7, 10).
    Drawn even(0x1FB95, m), odd(0x1FB96, m);
    const int rowStart[9] = {0, 2, 5, 7, 10, 12, 15, 17, 20}, colStart[5] = {0, 2, 5, 7, 10};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            for (int y = rowStart[i]; y < rowStart[i + 1]; ++y)
                for (int x = colStart[j]; x < colStart[j + 1]; ++x) {
                    EXPECT_EQ(even.at(x, y), (i + j) % 2 == 0 ? 255 : 0) << x << "," << y;
                    EXPECT_EQ(odd.at(x, y), 255 - even.at(x, y)) << x << "," << y;
                }

    Drawn wide(0x1FB97, m, 20, 20);  // the drawing box: two cells wide
    EXPECT_TRUE(wide.only([](int x, int y) { return inRange(x, 0, 19) && (inRange(y, 5, 9) || inRange(y, 15, 19)); }));
}

TEST(LegacySprites, SmoothMosaicsAndCentreTriangles) {
    Drawn wedge(0x1FB3C, cell(9, 19));  // (0, 12.67), (0, 19), (4.5, 19)
    EXPECT_EQ(wedge.at(0, 18), 255);
    EXPECT_EQ(wedge.at(0, 11), 0);
    EXPECT_EQ(wedge.at(5, 18), 0);
    EXPECT_NEAR(inkSum(wedge, 0, 0, 9, 19), 0.5 * 4.5 * (19 - 12.6667), 0.5);

    // Every mosaic is one polygon of whole-cell points, so mirrored pairs match.
    const GridMetrics m = cell(10, 20);
    Drawn lowerLeft(0x1FB3D, m), lowerRight(0x1FB48, m);  // (0,13.3)-(0,20)-(10,20) and its mirror
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(lowerLeft.at(x, y), lowerRight.at(9 - x, y), 2) << x << "," << y;

    Drawn apex(0x1FB6C, cell(9, 19));  // left triangle, apex rounded to (5, 10)
    EXPECT_GT(apex.at(4, 9), 0);
    EXPECT_EQ(apex.at(5, 9), 0);
    EXPECT_EQ(apex.at(0, 9), 255);

    // The negative triangles invert everything and confine the glyph to the cell.
    Drawn neg(0x1FB68, m), pos(0x1FB6C, m);
    EXPECT_EQ(neg.c.clipLeft, neg.c.padX);
    EXPECT_EQ(neg.c.clipBottom, neg.c.padY);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(neg.at(x, y), 255 - pos.at(x, y));
    auto g = SpriteFace::render(0x1FB68, m);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->glyph, (RenderedGlyph{10, 20, 0, 20, 0, 0}));

    Drawn shade(0x1FB9C, m);  // half-coverage upper-left triangle
    EXPECT_EQ(shade.at(0, 0), 128);
    EXPECT_EQ(shade.at(9, 19), 0);
}

TEST(LegacySprites, Strokes) {
    const GridMetrics m = cell(10, 20, 2);
    // Hatch: k = 2, s = 5: five parallel lines cut at the cell.
    Drawn hatch(0x1FB98, m);
    EXPECT_EQ(hatch.c.clipTop, hatch.c.padY);
    auto g = SpriteFace::render(0x1FB98, m);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->glyph, (RenderedGlyph{10, 20, 0, 20, 0, 0}));
    EXPECT_GT(hatch.at(0, 0), 100);
    EXPECT_GT(hatch.at(5, 0), 100);
    EXPECT_EQ(hatch.at(3, 0), 0);
    auto none = SpriteFace::render(0x1FB98, cell(9, 19, 5));  // narrower than 2t: empty
    ASSERT_TRUE(none);
    EXPECT_EQ(none->glyph.width, 0u);
    auto zero = SpriteFace::render(0x1FB99, cell(9, 19, 0));  // a zero line width spaces no lines
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->glyph.width, 0u);

    // Diamond segment A at 9 × 19: (5, 0) to (0, 10), centres rounded up.
    Drawn a(0x1FBA0, cell(9, 19, 1));
    EXPECT_GT(a.at(4, 1), 0);
    EXPECT_GT(a.at(0, 9), 0);
    EXPECT_EQ(a.at(8, 18), 0);
    // U+1FBBF is the exact inverse of the full diamond U+1FBAE, confined to the cell.
    Drawn full(0x1FBAE, m), negative(0x1FBBF, m);
    EXPECT_EQ(negative.c.clipRight, negative.c.padX);
    for (int y = -5; y < 25; ++y)
        for (int x = -2; x < 12; ++x) EXPECT_EQ(negative.at(x, y), 255 - full.at(x, y)) << x << "," << y;

    // Diagonal segments run to exact halves: U+1FBD4 from (0, 0) to (5, 20), mirrored by U+1FBD6.
    Drawn d4(0x1FBD4, m), d6(0x1FBD6, m);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(d4.at(x, y), d6.at(9 - x, y), 2) << x << "," << y;
    EXPECT_EQ(d4.at(9, 10), 0);
}

TEST(LegacySprites, CirclesAreCutAtTheCell) {
    const GridMetrics m = cell(10, 20, 2);
    Drawn ring(0x1FBE0, m);  // centre (5, 0), radius 4, width 2: outer edge 5 from the centre
    EXPECT_GT(ring.at(0, 0), 100);
    EXPECT_GT(ring.at(5, 4), 100);
    EXPECT_EQ(ring.at(5, 1), 0);
    EXPECT_EQ(ring.at(5, 6), 0);
    auto g = SpriteFace::render(0x1FBE0, m);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->glyph.offsetX, 0);
    EXPECT_EQ(g->glyph.offsetY, 20);  // the top half of the circle is cut away

    Drawn disc(0x1FBE8, m);  // disc centre (5, 0), radius 5
    EXPECT_EQ(disc.at(5, 3), 255);
    EXPECT_EQ(disc.at(5, 6), 0);
    EXPECT_NEAR(inkSum(disc, 0, 0, 10, 20), 3.14159 * 25 / 2, 1.0);
    Drawn quarter(0x1FBEF, m);  // centre (0, 0): a quarter disc
    EXPECT_NEAR(inkSum(quarter, 0, 0, 10, 20), 3.14159 * 25 / 4, 1.0);
}
