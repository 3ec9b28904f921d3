#include <gtest/gtest.h>

#include "font/GlyphConstraint.h"

namespace quorrel::font {
namespace {

GridMetrics constraintCell(std::uint32_t w = 10, std::uint32_t h = 20) {
    GridMetrics m;
    m.cellWidth = w, m.cellHeight = h;
    m.faceWidth = w, m.faceHeight = h, m.faceY = 0;
    m.iconHeight = h, m.iconHeightSingle = h;
    return m;
}

TEST(GlyphConstraint, TableAndDefaults) {
    EXPECT_EQ(GlyphConstraint::forCodepoint('A'), GlyphConstraint::plain());
    EXPECT_EQ(GlyphConstraint::forCodepoint(0x2603), GlyphConstraint::symbolFit());
    EXPECT_EQ(GlyphConstraint::forCodepoint(0xE0C9), GlyphConstraint::symbolFit()) << "no row of its own";
    EXPECT_EQ(GlyphConstraint::forCodepoint(0xF001).size, ConstraintSize::fitCover1);
    EXPECT_EQ(GlyphConstraint::forCodepoint(0xF001).heightBasis, ConstraintHeight::icon);
    const GlyphConstraint arrow = GlyphConstraint::forCodepoint(0xE0B0);
    EXPECT_EQ(arrow.size, ConstraintSize::stretch);
    EXPECT_EQ(arrow.alignHorizontal, ConstraintAlign::start);
    EXPECT_DOUBLE_EQ(arrow.maxXyRatio.value_or(0), 0.7);
    EXPECT_DOUBLE_EQ(GlyphConstraint::forCodepoint(0xE300).relativeHeight, 0.898438);
    EXPECT_EQ(GlyphConstraint::forCodepoint(0x1F600), GlyphConstraint::symbolFit()) << "beyond the BMP: symbol fit";
}

TEST(GlyphConstraint, PlainLeavesTheRectangle) {
    const GlyphConstraint::Rect r{5, 8, 2, 3};
    const auto out = GlyphConstraint::plain().apply(r, constraintCell(), 1);
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 8);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 3);
}

TEST(GlyphConstraint, FitNeverEnlargesAndFitCover1StopsAtOneCell) {
    // Symbol fit: a glyph wider than its cell shrinks; a small one keeps its size.
    const auto wide = GlyphConstraint::symbolFit().apply({20, 10, 0, 0}, constraintCell(), 1);
    EXPECT_DOUBLE_EQ(wide.width, 10);
    const auto small = GlyphConstraint::symbolFit().apply({4, 4, 0, 0}, constraintCell(), 1);
    EXPECT_DOUBLE_EQ(small.width, 4);

    // fitCover1 over two cells: fit scale 1.8 for two cells and 0.9 for one gives 1.
    GlyphConstraint c = GlyphConstraint::icon();
    c.heightBasis = ConstraintHeight::face;
    const auto one = c.apply({10.0 / 0.9, 10, 0, 0}, constraintCell(10, 40), 2);
    EXPECT_NEAR(one.width, 10.0 / 0.9, 1e-9);
    // ... and a fit scale of 0.8 for two cells is used as it is.
    const auto shrunk = c.apply({25, 10, 0, 0}, constraintCell(10, 40), 2);
    EXPECT_NEAR(shrunk.width, 20, 1e-9);
}

TEST(GlyphConstraint, PowerlineArrowStretchesWithinItsAspectLimit) {
    GlyphConstraint c = GlyphConstraint::forCodepoint(0xE0B0);
    c.padTop = c.padLeft = c.padRight = c.padBottom = 0;  // as the rasteriser applies it
    const auto out = c.apply({6, 12, 1, 2}, constraintCell(10, 20), 1);
    EXPECT_DOUBLE_EQ(out.height, 20);
    EXPECT_LE(out.width, 0.7 * out.height + 1e-9);
    EXPECT_DOUBLE_EQ(out.x, 0);
    EXPECT_DOUBLE_EQ(out.y, 0);
    // A cell wider than 0.9 × its height uses one cell even when two are free.
    const auto squat = c.apply({6, 12, 0, 0}, constraintCell(30, 20), 2);
    EXPECT_LE(squat.width, 30);
}

TEST(GlyphConstraint, ColourGlyphsCoverAndCentre) {
    const auto out = GlyphConstraint::colorGlyph().apply({100, 100, 0, 0}, constraintCell(10, 20), 2);
    EXPECT_NEAR(out.width, 19.5, 1e-9);  // two cells less 2.5% padding each side
    EXPECT_NEAR(out.y, (20 - 19.5) / 2, 1e-9);
}

}  // namespace
}  // namespace quorrel::font
