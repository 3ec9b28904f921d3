/*
 * Pins the geometry of the brand mark, the wordmark and the provider logos. Most checks read
 * vertices or the bounding boxes of built paths, so they need no rendering; only the last test
 * grabs widgets and compares pixels. The mark is designed in a 24-unit square and then fitted to a
 * rectangle, which is why the expected numbers are offsets within that square.
 */
#include <QPainter>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Brand/BrandMark.h"
#include "Tolvane/DesignSystem/Brand/ProviderLogo.h"

namespace tolvane {

using namespace tolvane::testing;
using BrandMark::Variant;

namespace {
class BrandTest : public ControlsTest {};
}  // namespace

TEST_F(BrandTest, ChevronsSitOnAnEquilateralTriangle) {
    const auto polys = BrandMark::polygons(Variant::small);
    EXPECT_EQ(polys[0].vertices[1], QPointF(12, 2.7));  // the top apex
    // 11.70666 is 2.7 plus 9.00666, the height of an equilateral triangle with side 10.4 (10.4 ×
    // √3 / 2).
    EXPECT_DOUBLE_EQ(polys[1].vertices[1].y(), 11.706664199358162);
    EXPECT_DOUBLE_EQ(polys[2].vertices[0].x(), 13.2);
    EXPECT_DOUBLE_EQ(polys[1].vertices[3].y() - polys[1].vertices[2].y(), 3.6);  // body length
    EXPECT_DOUBLE_EQ(polys[1].vertices[3].y() - polys[1].vertices[4].y(), 4);    // notch depth
    EXPECT_DOUBLE_EQ(BrandMark::visibleHeight(Variant::standard), 16.206664199358162);
    EXPECT_DOUBLE_EQ(BrandMark::visibleHeight(Variant::tiny), 16.806664199358162);
    EXPECT_DOUBLE_EQ(BrandMark::polygons(Variant::standard)[0].radii[3], 0.16);
}

TEST_F(BrandTest, MarkIsFittedAndCentred) {
    // 48 x 24: the design square runs from 12 to 36, the chevrons from 14.8 to 33.2.
    const QRectF box = BrandMark::path(QRectF(0, 0, 48, 24), Variant::standard).boundingRect();
    // The square is 24 wide and centred in 48, which adds 12 to the design's own left edge of 2.8.
    EXPECT_NEAR(box.left(), 14.8, 1e-6);
    EXPECT_NEAR(box.right(), 33.2, 1e-6);
    // Sharp corners reach the visible box exactly.
    const QRectF sharp = BrandMark::path(QRectF(0, 0, 24, 24), Variant::small).boundingRect();
    EXPECT_NEAR(sharp.top(), 2.7, 1e-6);
    EXPECT_NEAR(sharp.height(), BrandMark::visibleHeight(Variant::small), 1e-6);
    // Flipped, the mark mirrors about the square's middle.
    const QRectF flipped = BrandMark::path(QRectF(0, 0, 24, 24), Variant::small, true).boundingRect();
    EXPECT_NEAR(flipped.bottom(), 24 - 2.7, 1e-6);
}

TEST_F(BrandTest, ShapeChoosesItsVariantBySize) {
    const BrandMarkShape shape;
    // The switch lies just above 16: 16 still gives small, 17 gives standard. A variant named
    // outright ignores the size, even at 90.
    EXPECT_EQ(shape.chosenVariant(QRectF(0, 0, 16, 16)), Variant::small);
    EXPECT_EQ(shape.chosenVariant(QRectF(0, 0, 17, 40)), Variant::standard);
    EXPECT_EQ(BrandMarkShape{Variant::tiny}.chosenVariant(QRectF(0, 0, 90, 90)), Variant::tiny);
    // Rounded corners add curves; sharp ones are straight lines only.
    EXPECT_GT(shape.path(QRectF(0, 0, 17, 17)).elementCount(), shape.path(QRectF(0, 0, 16, 16)).elementCount());

    // Tight fitting drops the design square's margins. With them, the 18.4-unit mark would be only
    // about 76.7 wide in a box of 100.
    const QRectF tight = BrandMarkShape{std::nullopt, true}.path(QRectF(0, 0, 100, 100)).boundingRect();
    EXPECT_NEAR(tight.width(), 100, 1e-6);
    const QRectF sharp = BrandMarkShape{Variant::small, true}.path(QRectF(0, 0, 100, 100)).boundingRect();
    EXPECT_NEAR(sharp.width(), 100, 1e-6);
    // The height left over is split evenly above and below.
    EXPECT_NEAR(sharp.center().y(), 50, 1e-6);
}

TEST_F(BrandTest, WordmarkCommandsAndPlacement) {
    // A letter starts a command and also ends the number before it, as in "4.5Q1"; commas and
    // spaces both separate numbers.
    const auto cmds = BrandWordmark::parse("M1,2 L3 4.5Q1 1 2 2 C0 0 0 0 9 9 Z L 2.3.4 5");
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[0].letter, 'M');
    EXPECT_EQ(cmds[0].numbers, (std::vector<double>{1, 2}));
    EXPECT_EQ(cmds[1].numbers, (std::vector<double>{3, 4.5}));
    EXPECT_EQ(cmds[5].numbers, (std::vector<double>{5}));  // "2.3.4" does not convert
    // Points are scaled, then offset: M1,2 becomes (10 + 1 × 2, 0 + 2 × 2) = (12, 4).
    const QPainterPath built = BrandWordmark::build(cmds, 2, QPointF(10, 0));
    EXPECT_EQ(built.elementAt(0).x, 12);  // short commands are skipped, not read past
    EXPECT_EQ(built.elementAt(0).y, 4);

    // At scale 1 in a wider box the wordmark keeps to the top-left.
    const QRectF box = BrandWordmarkShape().path(QRectF(0, 0, 200, 18.3)).boundingRect();
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), BrandWordmark::designWidth + 1e-6);
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 18.3);
    // An empty path would satisfy the bounds above, so a minimum width is needed too.
    EXPECT_GT(box.width(), 50);
}

TEST_F(BrandTest, EachProviderHasItsOwnMark) {
    const QRectF square(0, 0, 14, 14);
    const auto openai = providerLogoPath("openai", square);
    const auto anthropic = providerLogoPath("anthropic", square);
    ASSERT_TRUE(openai && anthropic);
    EXPECT_NE(*openai, *anthropic);
    EXPECT_TRUE(square.contains(openai->boundingRect()));
    EXPECT_TRUE(square.contains(anthropic->boundingRect()));
    EXPECT_FALSE(providerLogoPath("gemini", square));
    EXPECT_FALSE(providerLogoPath("OpenAI", square));

    ProviderLogo none(std::nullopt), known(QString("openai"));
    EXPECT_EQ(none.sizeHint(), QSize(14, 14));
    // The expected sizes amount to a tenth of 14 per zoom step: 14 × 1.4 = 19.6 rounds to 20, and
    // 14 × 0.8 = 11.2 rounds to 11.
    ZoomState::shared().set(4);
    EXPECT_EQ(none.sizeHint(), QSize(20, 20));  // 19.6
    ZoomState::shared().set(-2);
    EXPECT_EQ(none.sizeHint(), QSize(11, 11));  // 11.2
    ZoomState::shared().set(0);
    none.resize(14, 14);
    known.resize(14, 14);
    EXPECT_NE(grabbed(none), grabbed(known));
}

}  // namespace tolvane
