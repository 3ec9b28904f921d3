// Box drawing: arm weights from the character names, where lines of each weight sit,
// how arms meet at the centre, dashes, rounded corners and diagonals.

#include <gtest/gtest.h>

#include "core/font/SpriteTestSupport.h"

using namespace sprite_test;

namespace {

// Columns (or rows) fully inked along one edge of the cell.
std::vector<int> edgeProfile(const Drawn& d, char edge, const GridMetrics& m) {
    // Partly covered pixels are left out, so antialiased ink does not count. For a light
    // horizontal line in a 10 by 20 cell with thickness 1, the left edge gives {9} and the upper
    // edge gives an empty list. An edge other than 'u', 'd' or 'l' is read as the right one.
    std::vector<int> out;
    const int w = int(m.cellWidth), h = int(m.cellHeight);
    if (edge == 'u' || edge == 'd')
        for (int x = 0; x < w; ++x) {
            if (d.at(x, edge == 'u' ? 0 : h - 1) == 255) out.push_back(x);
        }
    else
        for (int y = 0; y < h; ++y)
            if (d.at(edge == 'l' ? 0 : w - 1, y) == 255) out.push_back(y);
    return out;
}

}  // namespace

// Each arm takes two bits, from the lowest up: up, right, down, left. The values are 0 for no arm,
// 1 light, 2 heavy and 3 double. U+250C is 0x14, light right (0x04) plus light down (0x10); U+2540
// is 0x56, with 2 in the up bits and 1 in the other three.
TEST(BoxDrawing, ArmWeightsFollowTheCharacterNames) {
    const std::pair<std::uint32_t, BoxLines> rows[] = {
        {0x2500, 0x44}, {0x2501, 0x88}, {0x2502, 0x11}, {0x250C, 0x14}, {0x2510, 0x50}, {0x2514, 0x05}, {0x2518, 0x41},
        {0x251D, 0x19}, {0x2540, 0x56}, {0x2550, 0xCC}, {0x2552, 0x1C}, {0x2553, 0x34}, {0x2574, 0x40}, {0x2578, 0x80},
        {0x257C, 0x48}, {0x257F, 0x12}, {0x2503, 0x22}, {0x253C, 0x55}, {0x256C, 0xFF}, {0x254B, 0xAA},
    };
    for (auto [cp, lines] : rows) EXPECT_EQ(BoxSprites::linesOf(cp), lines) << std::hex << cp;
}

TEST(BoxDrawing, NeighbouringCellsJoinOnEveryEdge) {
    // Every arm meets its edge on exactly the rows or columns of the straight line of its
    // weight, so any two box characters placed side by side join without a step.
    for (auto [w, h, t] : {std::tuple{10u, 20u, 1u}, {10u, 20u, 2u}, {9u, 19u, 2u}, {7u, 15u, 1u}, {12u, 25u, 3u}}) {
        const GridMetrics m = cell(w, h, t);
        // Indexed by arm weight. Entry 0 only fills the place of "no arm" and is not drawn.
        const std::uint32_t horizontal[4] = {0, 0x2500, 0x2501, 0x2550};
        const std::uint32_t vertical[4] = {0, 0x2502, 0x2503, 0x2551};
        for (std::uint32_t cp = 0x2500; cp <= 0x257F; ++cp) {
            const BoxLines lines = BoxSprites::linesOf(cp);
            // Characters for which linesOf gives zero have no straight arms to compare.
            if (!lines) continue;
            Drawn d(cp, m);
            const unsigned up = lines & 3, right = (lines >> 2) & 3, down = (lines >> 4) & 3, left = lines >> 6;
            auto expect = [&](char edge, unsigned weight, std::uint32_t reference) {
                // Stays empty for an arm of weight 0, so the check also fails when a fully inked
                // pixel reaches an edge where the character has no arm.
                std::vector<int> want;
                if (weight) {
                    Drawn ref(reference, m);
                    want = edgeProfile(ref, edge, m);
                }
                EXPECT_EQ(edgeProfile(d, edge, m), want)
                    << std::hex << cp << std::dec << " edge " << edge << " in " << w << "x" << h << " t" << t << "\n"
                    << d.art();
            };
            // Upper and lower edges are read as columns, so they are compared with a vertical
            // line; the side edges are read as rows and need a horizontal one.
            expect('u', up, vertical[up]);
            expect('d', down, vertical[down]);
            expect('l', left, horizontal[left]);
            expect('r', right, horizontal[right]);
        }
    }
}

// A band of thickness n starts at (size - n) / 2, rounded down. In a cell 19 high with t 2, the
// light line starts at 17 / 2 = 8 and the heavy one, 4 thick, at 15 / 2 = 7. A double line is two
// light bands on either side of the place where a single light line would run.
TEST(BoxDrawing, LinesAndCrossings) {
    struct Case {
        const char* name;
        std::uint32_t cp, w, h, t;
        bool (*ink)(int x, int y);
    };
    const Case cases[] = {
        {"light horizontal, t 1", 0x2500, 10, 20, 1, [](int x, int y) { return inRange(x, 0, 9) && y == 9; }},
        {"light vertical, t 1", 0x2502, 10, 20, 1, [](int x, int y) { return x == 4 && inRange(y, 0, 19); }},
        {"heavy horizontal, odd cell", 0x2501, 9, 19, 2,
         [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 7, 10); }},
        {"light horizontal, odd cell", 0x2500, 9, 19, 2,
         [](int x, int y) { return inRange(x, 0, 8) && inRange(y, 8, 9); }},
        {"light cross", 0x253C, 10, 20, 2,
         [](int x, int y) {
             return (inRange(x, 4, 5) && inRange(y, 0, 19)) || (inRange(y, 9, 10) && inRange(x, 0, 9));
         }},
        {"up heavy, others light", 0x2540, 10, 20, 2,
         [](int x, int y) {
             // The heavy arm may not show below the horizontal band: columns 3 and 6 are inked
             // down to row 8, and from row 11 on only the light columns 4 and 5 are.
             return (inRange(x, 3, 6) && inRange(y, 0, 8)) || (inRange(x, 4, 5) && inRange(y, 11, 19)) ||
                    (inRange(y, 9, 10) && inRange(x, 0, 9));
         }},
        {"vertical light through horizontal double", 0x256A, 10, 20, 2,
         [](int x, int y) {
             // The light vertical fills the gap between the two horizontal bands, rows 9 and 10,
             // as well as crossing the bands themselves.
             return (inRange(x, 4, 5) && inRange(y, 0, 19)) ||
                    ((inRange(y, 7, 8) || inRange(y, 11, 12)) && inRange(x, 0, 9));
         }},
        {"double cross leaves the centre open", 0x256C, 10, 20, 1,
         [](int x, int y) {
             // The vertical lines break at row 9 and the horizontal ones at column 4, so that row
             // and that column stay empty from edge to edge.
             const bool vLines = (x == 3 || x == 5) && (y <= 8 || y >= 10);
             const bool hLines = (y == 8 || y == 10) && (x <= 3 || x >= 5);
             // The bounds are needed because terms such as x <= 3 also hold outside the cell, for
             // example at (-1, 8).
             return inRange(x, 0, 9) && inRange(y, 0, 19) && (vLines || hLines);
         }},
        {"light down and right", 0x250C, 10, 20, 1,
         [](int x, int y) { return (x == 4 && inRange(y, 9, 19)) || (y == 9 && inRange(x, 4, 9)); }},
        {"light left stub", 0x2574, 10, 20, 1, [](int x, int y) { return y == 9 && inRange(x, 0, 4); }},
    };
    for (const Case& k : cases) {
        Drawn d(k.cp, cell(k.w, k.h, k.t));
        // The predicate describes the whole image, so stray ink fails the case as well as missing
        // ink. The drawing is printed with the failure.
        EXPECT_TRUE(d.only(k.ink)) << k.name << "\n" << d.art();
    }
}

// The cell is divided among the dashes, and each share ends in a gap, so dashes stay apart across
// neighbouring cells. Ten columns for three dashes make shares of 4, 3 and 3, with dashes of 3, 2
// and 2. When a cell is too small the line becomes solid: four dashes with four gaps need at least
// 8 columns, and the cell has 7.
TEST(BoxDrawing, Dashes) {
    struct Case {
        const char* name;
        std::uint32_t cp, w, h, t;
        bool (*ink)(int x, int y);
    };
    // The heavy dashes with t 1 are 2 thick and begin one column into their share, at 1 and 6,
    // unlike the light ones at 0 and 5. In the narrow cell the heavy line is one row thick, the
    // same as the light one.
    const Case cases[] = {
        {"triple dash, gap cut to the cell", 0x2504, 10, 20, 2,
         [](int x, int y) { return inRange(y, 9, 10) && (inRange(x, 0, 2) || inRange(x, 4, 5) || inRange(x, 7, 8)); }},
        {"double dash vertical, gap 2t", 0x254E, 10, 20, 2,
         [](int x, int y) { return inRange(x, 4, 5) && (inRange(y, 0, 5) || inRange(y, 10, 15)); }},
        {"double dash, t 1", 0x254C, 10, 20, 1,
         [](int x, int y) { return y == 9 && (inRange(x, 0, 3) || inRange(x, 5, 8)); }},
        {"double dash vertical, t 1", 0x254E, 10, 20, 1,
         [](int x, int y) { return x == 4 && (inRange(y, 0, 7) || inRange(y, 10, 17)); }},
        {"heavy double dash", 0x254D, 10, 20, 1,
         [](int x, int y) { return inRange(y, 9, 10) && (inRange(x, 1, 3) || inRange(x, 6, 8)); }},
        {"quadruple dash in a narrow cell is solid", 0x2508, 7, 20, 1,
         [](int x, int y) { return y == 9 && inRange(x, 0, 6); }},
        {"heavy quadruple dash, narrow, stays light", 0x2509, 7, 20, 1,
         [](int x, int y) { return y == 9 && inRange(x, 0, 6); }},
        {"triple dash vertical in a short cell is solid", 0x2506, 10, 5, 1,
         [](int x, int y) { return x == 4 && inRange(y, 0, 4); }},
    };
    for (const Case& k : cases) {
        Drawn d(k.cp, cell(k.w, k.h, k.t));
        EXPECT_TRUE(d.only(k.ink)) << k.name << "\n" << d.art();
    }
}

// The legs must leave the cell on the light bands, columns 4 and 5 and rows 9 and 10, so that a
// rounded corner continues into a straight light line without a step.
TEST(BoxDrawing, RoundedCornersMeetTheLightBands) {
    const GridMetrics m = cell(10, 20, 2);
    struct Case {
        std::uint32_t cp;
        int vEdgeRow;        // row where the vertical leg leaves the cell
        int hEdgeCol;        // column where the horizontal leg leaves
        int emptyX, emptyY;  // a far corner the arc never reaches
    };
    for (const Case k :
         {Case{0x256D, 19, 9, 0, 0}, Case{0x256E, 19, 0, 9, 0}, Case{0x256F, 0, 0, 9, 19}, Case{0x2570, 0, 9, 0, 19}}) {
        Drawn d(k.cp, m);
        ASSERT_TRUE(d.status);
        EXPECT_EQ(d.at(4, k.vEdgeRow), 255) << std::hex << k.cp << "\n" << d.art(1);
        EXPECT_EQ(d.at(5, k.vEdgeRow), 255);
        // The pixel beside the band must be fully empty, so the leg may not be shifted or blurred
        // where it meets the next cell. Row 8 is checked for the horizontal leg in the same way.
        EXPECT_EQ(d.at(3, k.vEdgeRow), 0);
        EXPECT_EQ(d.at(k.hEdgeCol, 9), 255);
        EXPECT_EQ(d.at(k.hEdgeCol, 10), 255);
        EXPECT_EQ(d.at(k.hEdgeCol, 8), 0);
        EXPECT_EQ(d.at(k.emptyX, k.emptyY), 0);
        // Nothing outside the cell: the legs end at its edges with butt caps.
        for (int y = -5; y < 25; ++y)
            for (int x = -2; x < 12; ++x)
                if (x < 0 || x >= 10 || y < 0 || y >= 20) {
                    EXPECT_EQ(d.at(x, y), 0) << x << "," << y;
                }
    }
    // The four corners are mirror images of each other.
    Drawn dr(0x256D, m), dl(0x256E, m);
    // Curves are antialiased, so mirrored pixels may differ by up to 2.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(dr.at(x, y), dl.at(9 - x, y), 2) << x << "," << y;
}

TEST(BoxDrawing, DiagonalsCoverTheCornerPixels) {
    const GridMetrics m = cell(10, 20, 1);
    Drawn falling(0x2572, m), rising(0x2571, m), cross(0x2573, m);
    // More than half coverage in the corner pixels shows that the stroke runs right into the
    // corners, where the diagonal of the next cell carries on.
    EXPECT_GT(falling.at(0, 0), 128);
    EXPECT_GT(falling.at(9, 19), 128);
    EXPECT_EQ(falling.at(9, 0), 0);
    EXPECT_GT(rising.at(9, 0), 128);
    EXPECT_GT(rising.at(0, 19), 128);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_NEAR(falling.at(x, y), rising.at(9 - x, y), 2) << x << "," << y;
            // Where the two strokes cross, the result may be darker than either one, so only a
            // lower limit is checked, with the same tolerance of 2.
            EXPECT_GE(cross.at(x, y), std::max(falling.at(x, y), rising.at(x, y)) - 2);
        }
}
