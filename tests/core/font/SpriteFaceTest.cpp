// The sprite face's dispatch, the special sprites (underlines, lines, cursors), the
// canvas operations they share and the trimming of a drawing into a glyph.

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "core/font/SpriteTestSupport.h"

using namespace sprite_test;
using quorrel::canvas::CanvasError;

namespace {

// Turns a named special sprite into the glyph number that render and getDrawFn take, so one table
// can mix these with plain code points.
constexpr std::uint32_t sp(SpriteIndex i) { return glyphNumber(i); }

// cell() gives all line thicknesses the same value; this adds the underline position, counted in
// rows down from the cell's top edge, so position 14 with thickness 1 inks row 14.
GridMetrics decorations(std::uint32_t w, std::uint32_t h, std::uint32_t position, std::uint32_t thickness) {
    GridMetrics m = cell(w, h, thickness);
    m.underlinePosition = position;
    return m;
}

}  // namespace

TEST(SpriteFace, DispatchCoversExactlyTheSpriteRanges) {
    struct Case {
        std::uint32_t glyph;
        bool covered;
    };
    // The entries mostly sit on both sides of a range edge, so a limit that is off by one shows
    // up: 0x25E1 is out and 0x25E2 is in. Single gaps count as well, such as 0xE0D3 between two
    // covered neighbours. 0x20000B, the first number after the special sprites, has no draw
    // function, and later tests rely on that to get a blank canvas.
    const Case cases[] = {
        {0x200000, true}, {0x20000A, true}, {0x20000B, false}, {0xFFFFFFFF, false}, {0x24FF, false}, {0x2500, true},
        {0x257F, true},   {0x2580, true},   {0x259F, true},    {0x25E1, false},     {0x25E2, true},  {0x25E5, true},
        {0x25E6, false},  {0x25F7, false},  {0x25F8, true},    {0x25FA, true},      {0x25FB, false}, {0x25FE, false},
        {0x25FF, true},   {0x2800, true},   {0x28FF, true},    {0x2900, false},     {0xE0AF, false}, {0xE0B0, true},
        {0xE0BF, true},   {0xE0C0, false},  {0xE0D1, false},   {0xE0D2, true},      {0xE0D3, false}, {0xE0D4, true},
        {0xF5CF, false},  {0xF5D0, true},   {0xF60D, true},    {0xF60E, false},     {'A', false},
    };
    for (const Case& c : cases) EXPECT_EQ(SpriteFace::getDrawFn(c.glyph) != nullptr, c.covered) << std::hex << c.glyph;
}

TEST(SpriteFace, FillFractionMeasuresStartEdgesFromTheFarSide) {
    struct Case {
        std::uint32_t width;
        double from, to;
        int x0, x1;
    };
    // x0 is inclusive and x1 exclusive. An end edge is the rounded fraction of the width, while a
    // start edge is the width minus the rounded rest. For width 7 and fraction 0.5, the end is
    // round(3.5) = 4 and the start is 7 − 4 = 3, so the two halves share column 3 and leave no
    // gap. Width 8 divides evenly and both edges land on 4. The last entry runs backwards, from 1
    // to 0, and still fills all seven columns.
    const Case cases[] = {
        {7, 0.5, 1, 3, 7},     {7, 0, 0.5, 0, 4},     {8, 0.5, 1, 4, 8},           {8, 0, 0.5, 0, 4},
        {8, 0, 3.0 / 8, 0, 3}, {8, 5.0 / 8, 1, 5, 8}, {9, 1.0 / 3, 2.0 / 3, 3, 6}, {7, 1, 0, 0, 7},
    };
    for (const Case& k : cases) {
        GridMetrics m = cell(k.width, 4);
        Drawn d(0x20000B, m);  // blank canvas of the right size
        d.c.fillFraction(k.width, 4, k.from, k.to, 0, 1);
        // only() also walks the padding, so a fill that leaks out of the cell fails here too.
        EXPECT_TRUE(d.only([&](int x, int y) { return x >= k.x0 && x < k.x1 && y >= 0 && y < 4; }))
            << k.width << " " << k.from << ".." << k.to << "\n"
            << d.art(1);
    }
}

TEST(SpriteFace, FlipHorizontalMirrorsPaddingAndClipMargins) {
    // A 9 × 8 cell gets 9 / 4 = 2 padding columns on each side, so column −2 is the leftmost one
    // on the surface. The odd width gives the cell a centre column, which has to map onto itself.
    Drawn d(0x20000B, cell(9, 8));
    d.c.pixel(-2, 0, 10);
    d.c.pixel(3, 5, 200);
    d.c.clipLeft = 1;
    d.c.clipRight = 3;
    // A copy of the bytes, because the flip changes the surface that d.c refers to; a second flip
    // has to bring back exactly this content.
    std::vector<std::uint8_t> before(d.c.surface.buffer, d.c.surface.buffer + d.c.surface.len);
    ASSERT_TRUE(d.c.flipHorizontal());
    EXPECT_EQ(d.at(9 + 1, 0), 10);  // column −2 mirrors to W − 1 + 2
    // Inside the cell, column x goes to W − 1 − x: 8 − 3 = 5. Rows do not change.
    EXPECT_EQ(d.at(5, 5), 200);
    // The margins have to change sides together with the pixels, or a later trim would cut the
    // mirrored drawing on the wrong side.
    EXPECT_EQ(d.c.clipLeft, 3u);
    EXPECT_EQ(d.c.clipRight, 1u);
    ASSERT_TRUE(d.c.flipHorizontal());
    EXPECT_EQ(std::vector<std::uint8_t>(d.c.surface.buffer, d.c.surface.buffer + d.c.surface.len), before);
    EXPECT_EQ(d.c.clipLeft, 1u);
}

TEST(SpriteFace, PixelWritesOffTheSurfaceAreDropped) {
    Drawn d(0x20000B, cell(4, 4));  // padding 1 each side: surface 6 × 6
    // Column −2 is surface column −1. Without a bounds check on x, row 0 (surface row 1) would
    // give index 6 − 1 = 5, which is a valid byte at the end of the row above, so checking the
    // final index alone is not enough.
    d.c.pixel(-2, 0, 255);
    d.c.pixel(0, 5, 255);
    // The extreme values would overflow 32-bit arithmetic if the padding were added to them before
    // the range check.
    d.c.pixel(INT32_MAX, INT32_MAX, 255);
    d.c.pixel(INT32_MIN, 0, 255);
    // The top left corner of the padding is still on the surface, so this write has to land.
    d.c.pixel(-1, -1, 7);
    EXPECT_TRUE(d.only([](int, int) { return false; }) == false);
    EXPECT_EQ(d.at(-1, -1), 7);
    // at() answers 0 for anything off the surface, so the raw bytes are counted instead: one inked
    // byte means that none of the dropped writes wrapped round to another place.
    int inked = 0;
    for (std::size_t i = 0; i < d.c.surface.len; ++i) inked += d.c.surface.buffer[i] != 0;
    EXPECT_EQ(inked, 1);
}

TEST(SpriteFace, UnderlinesAndLines) {
    struct Case {
        const char* name;
        SpriteIndex sprite;
        std::uint32_t w, h, position, thickness;
        std::vector<int> rows;  // fully covered rows across columns [0, w); all else empty
    };
    // The two lines of a double underline start one thickness above and one thickness below the
    // position: 14 with thickness 1 gives rows 13 and 15. At position 0 with thickness 2 the upper
    // line stops at row 0 while the lower starts at row 2, so the gap closes. When clamped, the
    // whole group moves up and keeps its gap: 3 × 2 = 6 rows end at row 19, the last one of the
    // padding.
    const Case cases[] = {
        {"single", SpriteIndex::underline, 10, 16, 14, 1, {14}},
        // Below the padded canvas (16 + 4 rows): moved up so the last row is the canvas's last.
        {"single clamped", SpriteIndex::underline, 10, 16, 40, 2, {18, 19}},
        {"double", SpriteIndex::underlineDouble, 10, 16, 14, 1, {13, 15}},
        {"double clamped", SpriteIndex::underlineDouble, 10, 16, 30, 2, {14, 15, 18, 19}},
        {"double at the top", SpriteIndex::underlineDouble, 10, 16, 0, 2, {0, 1, 2, 3}},
        {"single zero thickness", SpriteIndex::underline, 10, 16, 14, 0, {}},
        {"double zero thickness", SpriteIndex::underlineDouble, 10, 16, 14, 0, {}},
        {"cursor underline", SpriteIndex::cursorUnderline, 10, 16, 40, 1, {19}},
    };
    for (const Case& k : cases) {
        GridMetrics m = decorations(k.w, k.h, k.position, k.thickness);
        // cell() leaves the cursor thickness alone, so the case's value has to be set here for the
        // cursor underline. That sprite still takes its row from the underline position.
        m.cursorThickness = k.thickness;
        Drawn d(sp(k.sprite), m);
        ASSERT_TRUE(d.status) << k.name;
        EXPECT_TRUE(d.only([&](int x, int y) {
            return x >= 0 && x < int(k.w) && std::find(k.rows.begin(), k.rows.end(), y) != k.rows.end();
        })) << k.name
            << "\n"
            << d.art(2);
    }
}

TEST(SpriteFace, DashedUnderlineRunsIntoThePadding) {
    // Both widths have 2 padding columns on the right and the same dash length, so the canvas edge
    // alone decides where the second dash stops: column 9 + 1 = 10 or 10 + 1 = 11.
    for (std::uint32_t w : {9u, 10u}) {
        Drawn d(sp(SpriteIndex::underlineDashed), decorations(w, 16, 14, 1));
        // W = 9: dash 4, dashes 0-3 and 8-10 (11 is off the canvas); W = 10: 0-3 and 8-11.
        const int lastDash = w == 9 ? 10 : 11;
        EXPECT_TRUE(d.only([&](int x, int y) { return y == 14 && ((x >= 0 && x <= 3) || (x >= 8 && x <= lastDash)); }))
            << d.art(3);
    }
    Drawn none(sp(SpriteIndex::underlineDashed), decorations(10, 16, 14, 0));
    EXPECT_TRUE(none.only([](int, int) { return false; }));
}

TEST(SpriteFace, StrikethroughAndOverline) {
    GridMetrics m = cell(10, 16, 2);
    m.strikethroughPosition = 7;
    Drawn strike(sp(SpriteIndex::strikethrough), m);
    EXPECT_TRUE(strike.only([](int x, int y) { return x >= 0 && x < 10 && (y == 7 || y == 8); }));

    // Overline positions are signed, as the line may sit above the cell. The 16-row cell has 4
    // padding rows, so −2 is used as it is, while −6 is pulled down to −4, the first row of the
    // canvas.
    for (auto [position, top] : {std::pair{-2, -2}, {-6, -4}, {3, 3}}) {
        m.overlinePosition = position;
        Drawn over(sp(SpriteIndex::overline), m);
        EXPECT_TRUE(over.only([&](int x, int y) { return x >= 0 && x < 10 && (y == top || y == top + 1); }))
            << position << "\n"
            << over.art(4);
    }
}

TEST(SpriteFace, DottedUnderlineDotCountFollowsThickness) {
    // Thickness 1 gives four dots of radius 0.71, 2 two of radius 1.41, 3 one of radius 2.12:
    // the ink adds up to n·π·r² whole pixels.
    struct Case {
        std::uint32_t thickness;
        int dots;
    };
    for (const Case k : {Case{1, 4}, Case{2, 2}, Case{3, 1}}) {
        Drawn d(sp(SpriteIndex::underlineDotted), decorations(10, 16, 14, k.thickness));
        ASSERT_TRUE(d.status);
        double ink = 0;
        // The sum runs over the whole canvas, padding included, because the larger dots may reach
        // below the cell.
        for (int y = -4; y < 20; ++y)
            for (int x = -2; x < 12; ++x) ink += d.at(x, y) / 255.0;
        // The radius is the thickness times √½, which makes a dot's area π · t² / 2.
        const double r = k.thickness * 0.7071067811865476;
        // Antialiasing makes the sum inexact, hence the 15 % margin. For thickness 1 the target is
        // 4 · π · 0.5 = 6.28 pixels, give or take 0.94, which is less than one dot (1.57), so a
        // missing or extra dot still fails.
        EXPECT_NEAR(ink, k.dots * 3.141592653589793 * r * r, 0.15 * k.dots * 3.14159 * r * r) << k.thickness << "\n"
                                                                                              << d.art(2);
        // Dots are evenly spaced across the cell, so the drawing is its own mirror image.
        for (int y = -4; y < 20; ++y)
            for (int x = 0; x < 10; ++x) EXPECT_NEAR(d.at(x, y), d.at(9 - x, y), 2) << x << "," << y;
    }
    // Between the first two of four dots (centres 1.25 and 3.75) column 2 stays clear.
    Drawn four(sp(SpriteIndex::underlineDotted), decorations(10, 16, 14, 1));
    // The first dot ends at 1.25 + 0.71 = 1.96 and the second begins at 3.75 − 0.71 = 3.04, so
    // neither touches the span from 2 to 3. Column 7 is the mirror of column 2.
    EXPECT_EQ(four.at(2, 14), 0);
    EXPECT_EQ(four.at(7, 14), 0);
}

TEST(SpriteFace, CurlyUnderlineIsOneHumpPerCell) {
    Drawn d(sp(SpriteIndex::underlineCurly), decorations(10, 16, 14, 1));
    ASSERT_TRUE(d.status);
    // Finds the first row from the top with more than a quarter of full coverage, which skips
    // faint antialiased edges. A stroke of thickness 1 centred on 14 reaches up to 13.5 and half
    // covers row 13, about 127, so the crest is reported as row 13. The value 99 lies outside the
    // canvas and stands for a column without ink.
    auto topInk = [&](int x) {
        for (int y = -4; y < 20; ++y)
            if (d.at(x, y) > 64) return y;
        return 99;
    };
    // The crest is at yTop = 14 in the middle; both ends sit near yBottom = 17.18, so
    // neighbouring cells continue the wave at the same height.
    EXPECT_EQ(topInk(4), 13);
    EXPECT_GE(topInk(0), 16);
    EXPECT_EQ(topInk(0), topInk(9));
    // Compares a column on the left slope with its mirror, 9 − 2 = 7. The tolerance of 40 leaves
    // room for the curve being sampled differently on its two sides.
    for (int y = 10; y < 20; ++y) EXPECT_NEAR(d.at(2, y), d.at(7, y), 40) << y;
}

TEST(SpriteFace, Cursors) {
    GridMetrics m = cell(7, 16);
    m.cursorThickness = 3;
    // Two walls of 3 leave a hole of 7 − 6 = 1 column, x = 3, and 16 − 6 = 10 rows, 3 to 12. One
    // column less and the walls meet, which is the next case.
    Drawn hollow(sp(SpriteIndex::cursorHollowRect), m);
    EXPECT_TRUE(hollow.only([](int x, int y) {
        return x >= 0 && x < 7 && y >= 0 && y < 16 && !(x == 3 && y >= 3 && y <= 12);
    })) << hollow.art(1);

    m.cellWidth = 6;  // too narrow for a hole: stays filled
    Drawn filled(sp(SpriteIndex::cursorHollowRect), m);
    EXPECT_TRUE(filled.only([](int x, int y) { return x >= 0 && x < 6 && y >= 0 && y < 16; }));

    // The bar straddles the boundary between two cells, and an odd pixel goes to the left:
    // thickness 1 lies in column −1, thickness 2 in columns −1 and 0.
    for (auto [thickness, from, to] : {std::tuple{1, -1, -1}, {2, -1, 0}, {3, -2, 0}}) {
        m.cursorThickness = std::uint32_t(thickness);
        Drawn bar(sp(SpriteIndex::cursorBar), m);
        EXPECT_TRUE(bar.only([&](int x, int y) { return x >= from && x <= to && y >= 0 && y < 16; })) << thickness;
    }
}

TEST(SpriteFace, RenderTrimsAndPlacesTheGlyph) {
    struct Case {
        const char* name;
        std::uint32_t glyph;
        GridMetrics m;
        std::uint32_t cells;
        // The values are width, height, offsetX, offsetY and the atlas position. offsetX is the
        // distance from the cell's left edge and may be negative; offsetY is how far the glyph's
        // top edge lies above the cell's bottom edge.
        RenderedGlyph expected;  // atlas position stays 0
    };
    GridMetrics box = cell(10, 20, 1);
    GridMetrics bar = cell(10, 20, 1);
    bar.cursorThickness = 2;
    bar.cursorHeight = 16;  // 4 rows short of the cell: centred with +2
    GridMetrics under = decorations(10, 20, 18, 1);
    // offsetY is the cell height minus the first inked row, so an underline in row 18 of 20 gives
    // 2. The bar cursor is 16 rows high and raised by 2, so its top is at 16 + 2 = 18. The number
    // of cells widens the powerline shape to 20 columns, while the box and block glyphs stay 10
    // wide.
    const Case cases[] = {
        // Row 9 of a 20-row cell: its top edge is 11 rows above the bottom.
        {"light horizontal", 0x2500, box, 1, {10, 1, 0, 11, 0, 0}},
        {"light vertical", 0x2502, box, 1, {1, 20, 4, 20, 0, 0}},
        {"box across two cells covers only the first", 0x2500, box, 2, {10, 1, 0, 11, 0, 0}},
        {"block across two cells covers only the first", 0x2588, box, 2, {10, 20, 0, 20, 0, 0}},
        {"powerline across two cells spans both", 0xE0B8, box, 2, {20, 20, 0, 20, 0, 0}},
        {"bar cursor straddles the left edge", sp(SpriteIndex::cursorBar), bar, 1, {2, 16, -1, 18, 0, 0}},
        {"block cursor centred", sp(SpriteIndex::cursorRect), bar, 1, {10, 16, 0, 18, 0, 0}},
        {"underline below the cell", sp(SpriteIndex::underline), under, 1, {10, 1, 0, 2, 0, 0}},
    };
    for (const Case& k : cases) {
        auto g = SpriteFace::render(k.glyph, k.m, k.cells);
        ASSERT_TRUE(g) << k.name;
        EXPECT_EQ(g->glyph, k.expected) << k.name << ": " << g->glyph.width << "x" << g->glyph.height << " at "
                                        << g->glyph.offsetX << "," << g->glyph.offsetY;
        // The pixels are packed without row padding, one byte each, so the row stride equals the
        // trimmed width.
        ASSERT_EQ(g->pixels.size(), std::size_t(g->glyph.width) * g->glyph.height);
        // The other shapes are solid rectangles on whole pixels, so after trimming no empty or
        // partly covered pixel may remain. The powerline shape is left out of this check.
        if (k.glyph != 0xE0B8) {
            for (std::uint8_t p : g->pixels) EXPECT_EQ(p, 255) << k.name;
        }
    }
}

TEST(SpriteFace, RenderOfBlankOrUncoveredGlyphIsEmpty) {
    // Three ways to end up without ink: 0x2800 has a draw function but is the braille pattern
    // without dots, 0x20000B and 'A' have no draw function, and the underline gets thickness 0
    // below. All of them have to succeed with a 0 × 0 glyph and not report an error.
    for (std::uint32_t glyph : {0x2800u, 0x20000Bu, std::uint32_t('A'), sp(SpriteIndex::underline)}) {
        GridMetrics m = cell(10, 20, 1);
        m.underlineThickness = 0;
        auto g = SpriteFace::render(glyph, m);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->glyph.width, 0u);
        EXPECT_EQ(g->glyph.height, 0u);
        EXPECT_TRUE(g->pixels.empty());
    }
}

TEST(SpriteFace, TrimStartsFromTheClipMargins) {
    // Ink over the whole padded canvas: confined to the cell, the glyph is the cell exactly.
    Drawn d(0x20000B, cell(8, 12));
    // The arguments are two corners with the second one exclusive: columns −2 to 9 and rows −3 to
    // 14, the full 12 × 18 canvas of an 8 × 12 cell with padding 2 and 3.
    d.c.rect(-2, -3, 10, 15);
    // An empty pixel in the middle, which trimming must keep; it later shows that the rows were
    // copied from the right origin.
    d.c.pixel(4, 5, 0);
    auto whole = SpriteFace::trim(d.c);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->glyph, (RenderedGlyph{12, 18, -2, 15, 0, 0}));
    d.c.clipToCell();
    // The second argument raises the glyph: offsetY becomes 12 + 2 = 14. The ink in the padding is
    // still in the buffer, and the clip margins alone keep it out of the result.
    auto confined = SpriteFace::trim(d.c, 2);
    ASSERT_TRUE(confined);
    EXPECT_EQ(confined->glyph, (RenderedGlyph{8, 12, 0, 14, 0, 0}));
    // Row 5, column 4 with the new stride of 8. Had the copy begun at the canvas corner, the hole
    // would be at another index.
    EXPECT_EQ(confined->pixels[5 * 8 + 4], 0);
    EXPECT_EQ(confined->pixels[5 * 8 + 3], 255);
}

namespace {

// Refuses every allocation of exactly `size` bytes after the first one.
struct RefuseSecondOfSize : std::pmr::memory_resource {
    std::size_t size;
    int seen = 0;
    explicit RefuseSecondOfSize(std::size_t s) : size(s) {}
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        // The size is compared first, so allocations of other sizes leave the counter alone. The
        // first match sees 0 and passes; from the second on the request throws.
        if (bytes == size && seen++ > 0) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    // Memory has to go back to the resource it was forwarded to above, with the same size and
    // alignment.
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

}  // namespace

TEST(SpriteFace, MirroredSpriteReportsOutOfMemoryForItsCopy) {
    const GridMetrics m = cell(10, 20, 1);
    // The surface is 14 × 30 bytes; the mirror's copy is the second allocation of that size.
    RefuseSecondOfSize refuse(14 * 30);
    // The number of cells is passed just to reach the memory resource parameter after it. The
    // throw inside the resource has to come back as an error value and must not escape from
    // render.
    auto g = SpriteFace::render(0xE0B3, m, 1, &refuse);
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), CanvasError::OutOfMemory);
    // The same glyph through the same kind of resource, set to a size that neither the surface nor
    // its copy has. It succeeds, so the failure above comes from the refused copy.
    RefuseSecondOfSize fine(1);
    EXPECT_TRUE(SpriteFace::render(0xE0B3, m, 1, &fine));
}

TEST(SpriteFace, EveryGlyphDrawsAtTinyAndThickMetrics) {
    // Small cells, zero and oversized thicknesses: every drawing finishes, stays on its
    // canvas and reports its block consistently (the sanitizers watch the arithmetic).
    struct Size {
        std::uint32_t w, h, t;
    };
    std::vector<std::uint32_t> glyphs;
    for (std::uint32_t g = 0x200000; g <= 0x20000A; ++g) glyphs.push_back(g);
    // These ranges contain gaps, for example 0xE0C0, so getDrawFn decides which numbers are kept.
    // The special sprites above are added without asking.
    for (auto [lo, hi] : {std::pair{0x2500u, 0x28FFu},
                          {0xE0B0u, 0xE0D4u},
                          {0xF5D0u, 0xF60Du},
                          {0x1CC1Bu, 0x1CEAFu},
                          {0x1FB00u, 0x1FBEFu}})
        for (std::uint32_t g = lo; g <= hi; ++g)
            if (SpriteFace::getDrawFn(g)) glyphs.push_back(g);
    // In a 1 × 1 cell the padding is 1 / 4 = 0 and the canvas is a single pixel. 2 × 3 comes with
    // thickness 0, and 3 × 7 with lines of 5, thicker than the cell is wide.
    for (const Size s : {Size{1, 1, 1}, Size{2, 3, 0}, Size{3, 7, 5}, Size{5, 9, 1}}) {
        GridMetrics m = cell(s.w, s.h, s.t);
        m.cursorThickness = s.t;
        // The first row below the cell. Cells under 4 rows have no padding there, so the underline
        // has to be moved up to stay on the canvas.
        m.underlinePosition = s.h;
        m.strikethroughPosition = s.h / 2;
        for (std::uint32_t g : glyphs) {
            auto r = SpriteFace::render(g, m);
            ASSERT_TRUE(r) << std::hex << g << std::dec << " at " << s.w << "x" << s.h << " t" << s.t;
            EXPECT_EQ(r->pixels.size(), std::size_t(r->glyph.width) * r->glyph.height);
            // The limit is the padded canvas. The division comes first and rounds down: a 5-wide
            // cell allows 5 + 2 · 1 = 7 columns.
            EXPECT_LE(r->glyph.width, s.w + 2 * (s.w / 4));
            EXPECT_LE(r->glyph.height, s.h + 2 * (s.h / 4));
        }
    }
}

TEST(SpriteFace, HugeCellsEndInAnErrorAtOnce) {
    for (std::uint32_t glyph : {0x2571u, 0x25E2u, sp(SpriteIndex::underlineCurly)}) {
        // The cell alone has 200000 × 400000 = 80 billion pixels, more than a 32-bit count can
        // hold. The error has to come before any work that grows with the size, or the test would
        // not finish in reasonable time.
        const auto r = SpriteFace::render(glyph, cell(200000, 400000, 3), 3);
        ASSERT_FALSE(r) << glyph;
        EXPECT_EQ(r.error(), CanvasError::OutOfMemory);
    }
    // A cell that is large but within reach, 1500 × 3000 pixels with padding, still renders, so
    // the limit does not reject big fonts.
    EXPECT_TRUE(SpriteFace::render(0x2571, cell(1000, 2000, 3)));
}
