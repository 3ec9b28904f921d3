/*
 * Follows a font from an opened face to the whole-pixel cell of the grid. The Face tests cover
 * size, colour tables, copies and the SVG table parser. After that, getMetrics reads fractional
 * pixel values from a face, and GridMetrics::calc rounds them, fills in absent ones, applies
 * modifiers and clamps the result. Most GridMetrics tests need no font file: simpleFace supplies
 * plain numbers and with wraps a single modifier, so a changed result can be traced to one input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/font/FontTestSupport.h"
#include "font/Face.h"
#include "font/FaceMetrics.h"
#include "font/GridMetrics.h"

namespace quorrel::font {
namespace {

using testsupport::jetbrainsFace;

// Points become pixels as 12 × 144 / 72 = 24. The second size lowers only the horizontal dpi to 72
// and still gives 24.
TEST(Face, PixelSizeFollowsPointsAndVerticalDpiOnly) {
    EXPECT_DOUBLE_EQ((FontSize{12, 144, 144}).pixelSize(), 24.0);
    EXPECT_DOUBLE_EQ((FontSize{12, 72, 144}).pixelSize(), 24.0);
    Face face = jetbrainsFace({12, 144, 144});
    EXPECT_DOUBLE_EQ(face.pixelSize(), 24.0);
    EXPECT_EQ(face.name(), "JetBrains Mono");
    EXPECT_FALSE(face.color());
}

TEST(Face, EmojiFontIsAllColourThroughItsBitmapTable) {
    auto face =
        Face::initFromMemory(testsupport::fontFile("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"), {12, 96, 96});
    ASSERT_TRUE(face);
    ASSERT_TRUE(face->color());
    EXPECT_TRUE(face->color()->cbdt);
    EXPECT_FALSE(face->color()->svg);
    auto g = face->glyphIndex(0x1F600);
    ASSERT_TRUE(g);
    EXPECT_TRUE(face->isColorGlyph(*g));
    EXPECT_GT(face->bitmapStrikeSize(), 0);
}

TEST(Face, CopiesDropSyntheticBoldAndKeepTheSize) {
    Face face = jetbrainsFace({12, 96, 96});
    face.syntheticBold = 1.0;
    // Resizing clears the synthetic bold width, so code that wants a stroked face has to set it
    // again after setSize.
    ASSERT_TRUE(face.setSize({20, 96, 96}));
    EXPECT_FALSE(face.syntheticBold);
    EXPECT_NEAR(face.pixelSize(), 20 * 96 / 72.0, 1e-4);
    auto sheared = face.copyWithShear();
    ASSERT_TRUE(sheared);
    EXPECT_TRUE(sheared->italicShear);
    EXPECT_EQ(sheared->pixelSize(), face.pixelSize());
    EXPECT_TRUE(face.setVariations({}));  // nothing to apply
}

TEST(Face, SvgTableIsReadWithBoundsChecks) {
    // version 0, list at offset 10, two records: glyphs 5-9 and 20-20.
    const std::vector<std::uint8_t> good{0, 0, 0, 0, 0, 10, 0, 0,  0, 0,  0, 2, 0, 5, 0, 9, 0, 0,
                                         0, 0, 0, 0, 0, 0,  0, 20, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    auto range = parseSvgGlyphRange(good);
    ASSERT_TRUE(range && *range);
    EXPECT_EQ((*range)->count, 2);
    // The range runs from the first record's start to the last record's end, so glyphs 10 to 19
    // lie inside it although no record covers them.
    EXPECT_EQ((*range)->firstGlyph, 5);
    EXPECT_EQ((*range)->lastGlyph, 20);

    std::vector<std::uint8_t> version1 = good;
    version1[1] = 1;
    EXPECT_EQ(parseSvgGlyphRange(version1).error(), FontError::InvalidSVGTable);
    std::vector<std::uint8_t> offsetPast = good;
    // Byte 5 is the low byte of the big-endian list offset; 200 lies past the end of this 36-byte
    // table.
    offsetPast[5] = 200;
    EXPECT_EQ(parseSvgGlyphRange(offsetPast).error(), FontError::InvalidSVGTable);
    // An empty list, or records past the end: no range, not an error.
    std::vector<std::uint8_t> empty = good;
    empty[11] = 0;
    EXPECT_FALSE(*parseSvgGlyphRange(empty));
    // Twenty bytes keep the header, the count of 2 and only 8 of the first record's 12 bytes.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 20);
    EXPECT_FALSE(*parseSvgGlyphRange(truncated));
}

TEST(FaceMetrics, BuiltInFamilyAtSeveralSizes) {
    struct Case {
        float points;
        std::uint32_t cellWidth, cellHeight;
    };
    // JetBrains Mono: advance 600 and line height 1320 per 1000 units.
    for (Case c : {Case{12, 10, 21}, Case{13, 10, 23}, Case{18, 14, 32}, Case{24, 19, 42}}) {
        // At 13 points the em is 17.33 px: the advance of 10.4 rounds to 10 and the line height of
        // 22.88 to 23.
        Face face = jetbrainsFace({c.points, 96, 96});
        const FaceMetrics fm = getMetrics(face);
        const double px = c.points * 96 / 72.0;
        EXPECT_NEAR(fm.cellWidth, 0.6 * px, 1.0 / 64) << c.points;  // advances come in 26.6
        EXPECT_NEAR(fm.lineHeight(), 1.32 * px, 1e-6) << c.points;
        ASSERT_TRUE(fm.capHeight && fm.exHeight && fm.underlinePosition && fm.underlineThickness);
        EXPECT_FALSE(fm.icWidth) << "no U+6C34 in the font";
        const GridMetrics m = GridMetrics::calc(fm, {});
        EXPECT_EQ(m.cellWidth, c.cellWidth) << c.points;
        EXPECT_EQ(m.cellHeight, c.cellHeight) << c.points;
        EXPECT_GT(m.cellBaseline, 0u);
        EXPECT_LT(m.underlinePosition, m.cellHeight);
        EXPECT_LT(m.strikethroughPosition, m.underlinePosition);
    }
}

// Splits lineHeight 80 to 20 around the baseline, with descent negative because it lies below, so
// ascent minus descent gives lineHeight back. Underline values are not filled in, which sends calc
// to its fallbacks.
FaceMetrics simpleFace(double lineHeight) {
    FaceMetrics f;
    f.pxPerEm = 16;
    f.cellWidth = 9.6;
    f.ascent = lineHeight * 0.8;
    f.descent = -lineHeight * 0.2;
    f.capHeight = 11;
    f.exHeight = 8;
    return f;
}

MetricModifierSet with(MetricKey key, MetricModifier m) {
    MetricModifierSet s;
    s.put(key, m);
    return s;
}
// Turns a percentage change into a factor: 20 gives 1.2. At -100 or below the factor is 0, not a
// negative number.
MetricModifier percent(double p) { return {MetricModifier::Kind::percent, p <= -100 ? 0 : 1 + p / 100, 0}; }
MetricModifier pixels(std::int32_t n) { return {MetricModifier::Kind::absolute, 1, n}; }

TEST(GridMetrics, CellHeightRoundsHalfAwayFromZero) {
    EXPECT_EQ(GridMetrics::calc(simpleFace(17.4), {}).cellHeight, 17u);
    EXPECT_EQ(GridMetrics::calc(simpleFace(17.5), {}).cellHeight, 18u);
}

TEST(GridMetrics, MissingDecorationsFallBack) {
    FaceMetrics f = simpleFace(20);
    const GridMetrics m = GridMetrics::calc(f, {});
    // Thickness 0.15 × ex height, rounded up; the line's top one thickness below the baseline.
    EXPECT_EQ(m.underlineThickness, 2u);
    // cellBaseline counts up from the cell's bottom and underlinePosition down from its top, so
    // the difference is the baseline seen from the top.
    EXPECT_EQ(m.underlinePosition, m.cellHeight - m.cellBaseline + 1);
    f.underlinePosition = -1.6;  // a position without a thickness
    EXPECT_EQ(GridMetrics::calc(f, {}).underlineThickness, 2u);
}

TEST(GridMetrics, CellHeightModifierRecentresTheContent) {
    const GridMetrics base = GridMetrics::calc(simpleFace(20), {});
    ASSERT_EQ(base.cellHeight, 20u);
    // 20 × 1.2 = 24 leaves four extra rows, two above and two below the content. The baseline,
    // measured from the bottom, and the line positions, measured from the top, therefore both grow
    // by 2.
    const GridMetrics taller = GridMetrics::calc(simpleFace(20), with(MetricKey::cellHeight, percent(20)));
    EXPECT_EQ(taller.cellHeight, 24u);
    EXPECT_EQ(taller.cellBaseline, base.cellBaseline + 2);
    EXPECT_EQ(taller.underlinePosition, base.underlinePosition + 2);
    EXPECT_EQ(taller.strikethroughPosition, base.strikethroughPosition + 2);
    EXPECT_EQ(taller.cursorHeight, base.cursorHeight);
    EXPECT_DOUBLE_EQ(taller.faceY, base.faceY + 2);

    // One extra row: it goes to the top when the face sits above the centre.
    const GridMetrics odd = GridMetrics::calc(simpleFace(20), with(MetricKey::cellHeight, pixels(1)));
    // A centred face would have (20 - faceHeight) / 2 below it, so a larger faceY means it sits
    // high. A row added on top moves the top-based underline by 1; a row added below moves the
    // bottom-based baseline instead.
    const bool faceAbove = base.faceY > (20 - base.faceHeight) / 2;
    EXPECT_EQ(odd.underlinePosition - base.underlinePosition, faceAbove ? 1u : 0u);
    EXPECT_EQ(odd.cellBaseline - base.cellBaseline, faceAbove ? 0u : 1u);
}

TEST(GridMetrics, ModifiersAreClampedToTheCell) {
    struct Case {
        MetricKey key;
        MetricModifier mod;
        std::uint32_t GridMetrics::*field;
        std::uint32_t expected;
    };
    // Unmodified, this cell is 10 × 20. A change of -200% becomes factor 0 and is raised to 1;
    // thickness 2 - 5 = -3 also ends at 1. Cell sides stop at 1024, underline thickness and cursor
    // height at the cell's 20 rows, box thickness at its 10 columns. The largest int32 shift would
    // overflow if it were added in 32 bits.
    const Case cases[] = {
        {MetricKey::cellWidth, percent(-200), &GridMetrics::cellWidth, 1},
        {MetricKey::underlineThickness, pixels(-5), &GridMetrics::underlineThickness, 1},
        {MetricKey::cellWidth, pixels(std::numeric_limits<std::int32_t>::max()), &GridMetrics::cellWidth, 1024},
        {MetricKey::cellHeight, percent(1e300), &GridMetrics::cellHeight, 1024},
        {MetricKey::boxThickness, pixels(5000), &GridMetrics::boxThickness, 10},
        {MetricKey::underlineThickness, percent(1e9), &GridMetrics::underlineThickness, 20},
        {MetricKey::cursorHeight, pixels(std::numeric_limits<std::int32_t>::max()), &GridMetrics::cursorHeight, 20},
    };
    for (const Case& c : cases) {
        const GridMetrics m = GridMetrics::calc(simpleFace(20), with(c.key, c.mod));
        EXPECT_EQ(m.*c.field, c.expected) << int(c.key);
    }
    const GridMetrics m = GridMetrics::calc(
        simpleFace(20), with(MetricKey::overlinePosition, pixels(std::numeric_limits<std::int32_t>::min())));
    EXPECT_GE(m.overlinePosition, -16384);

    // Converting NaN or infinity to an integer is undefined in C++, so such values have to be
    // replaced or bounded before they become whole pixels.
    FaceMetrics broken = simpleFace(20);
    broken.ascent = std::numeric_limits<double>::quiet_NaN();
    broken.cellWidth = std::numeric_limits<double>::infinity();
    const GridMetrics b = GridMetrics::calc(broken, {});
    EXPECT_GE(b.cellWidth, 1u);
    EXPECT_LE(b.cellWidth, 1024u);
    EXPECT_GE(b.cellHeight, 1u);
}

TEST(GridMetrics, IconHeightModifierChangesBothIconHeights) {
    const GridMetrics base = GridMetrics::calc(simpleFace(20), {});
    const GridMetrics m = GridMetrics::calc(simpleFace(20), with(MetricKey::iconHeight, pixels(3)));
    EXPECT_DOUBLE_EQ(m.iconHeight, base.iconHeight + 3);
    EXPECT_DOUBLE_EQ(m.iconHeightSingle, base.iconHeightSingle + 3);
}

}  // namespace
}  // namespace quorrel::font
