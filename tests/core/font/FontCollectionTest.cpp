/*
 * Exercises how a collection stores faces by style and position, hands them out or refuses them by
 * index, and fills in missing styles. Most tests put one or two real fonts into a collection made
 * from at12 and read them back through a FontIndex. completeStyles works from the faces already
 * present, so adding comes before it. The last two tests cover emoji versus text lookups and the
 * scale that fits a fallback face to the primary one.
 */
#include <gtest/gtest.h>

#include "core/font/FontTestSupport.h"
#include "font/FontCollection.h"

namespace quorrel::font {
namespace {

using testsupport::jetbrainsFace;

FontCollection::LoadOptions at12() { return {FontSize{12, 96, 96}, {}, 0b11001}; }

TEST(FontCollection, IndexErrors) {
    FontCollection c(at12());
    // Only the bold list gets a face, so 0x0001 is bold at position 0 and 0x0009, 8 higher, is
    // position 1. 0xfff8 is reported as special rather than out of bounds, so that check has to
    // win.
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {FontStyle::bold}));
    EXPECT_EQ(c.getFace(FontIndex{0xfff8}).error(), FontError::SpecialHasNoFace);
    EXPECT_EQ(c.getFace(FontIndex{0x0009}).error(), FontError::IndexOutOfBounds);  // bold, position 1
    EXPECT_TRUE(c.getFace(FontIndex{0x0001}));
}

TEST(FontCollection, RefusesEntriesPastTheLimitAndDeferredWithoutLoadOptions) {
    FontCollection c(at12());
    // These descriptions are empty and still accepted, so adding one must not try to load it.
    for (int i = 0; i < FontIndex::maxPositions; ++i) ASSERT_TRUE(c.addDeferred(DeferredFace{}, {}));
    EXPECT_EQ(c.addDeferred(DeferredFace{}, {}).error(), FontError::CollectionFull);

    FontCollection noOptions;
    EXPECT_EQ(noOptions.addDeferred(DeferredFace{}, {}).error(), FontError::DeferredLoadingUnavailable);
    // Without load options there is no target size: the face stays at 30 × 96 / 72 = 40 px and the
    // requested ideograph adjustment has no effect.
    auto idx = noOptions.add(jetbrainsFace({30, 96, 96}), {FontStyle::regular, SizeAdjustment::icWidth});
    ASSERT_TRUE(idx);
    EXPECT_DOUBLE_EQ((*noOptions.getFace(*idx))->pixelSize(), 40.0) << "kept its size";
}

TEST(FontCollection, CompletesMissingStylesSynthetically) {
    FontCollection c(at12());
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {}));
    ASSERT_TRUE(c.completeStyles({true, true, true}));
    const Face* italic = c.loadedFace(FontIndex::make(FontStyle::italic, 0));
    const Face* bold = c.loadedFace(FontIndex::make(FontStyle::bold, 0));
    const Face* boldItalic = c.loadedFace(FontIndex::make(FontStyle::bold_italic, 0));
    ASSERT_TRUE(italic && bold && boldItalic);
    EXPECT_TRUE(italic->italicShear);
    EXPECT_FALSE(italic->syntheticBold);
    EXPECT_FALSE(bold->italicShear);
    EXPECT_DOUBLE_EQ(bold->syntheticBold.value_or(0), 1.0);  // max(12 / 14, 1)
    // Made from the synthetic bold entry: slanted, but a new face, so not stroked.
    EXPECT_TRUE(boldItalic->italicShear);
    EXPECT_FALSE(boldItalic->syntheticBold);
}

TEST(FontCollection, DisabledSyntheticStylesBecomeAliasesOfTheBase) {
    FontCollection c(at12());
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {}));
    ASSERT_TRUE(c.completeStyles({false, false, false}));
    const Face* regular = c.loadedFace(FontIndex::make(FontStyle::regular, 0));
    // Pointers are compared, so the other styles must share the regular Face object itself and not
    // a copy.
    for (FontStyle s : {FontStyle::bold, FontStyle::italic, FontStyle::bold_italic})
        EXPECT_EQ(c.loadedFace(FontIndex::make(s, 0)), regular) << int(s);
    FontCollection empty(at12());
    EXPECT_TRUE(empty.completeStyles({}));  // nothing to complete without a regular face
}

TEST(FontCollection, ColourFaceWithoutLatinIsNotTheSyntheticBase) {
    FontCollection c(at12());
    auto emoji =
        Face::initFromMemory(testsupport::fontFile("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"), {12, 96, 96});
    ASSERT_TRUE(emoji);
    ASSERT_TRUE(c.add(std::move(*emoji), {}));
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {}));
    ASSERT_TRUE(c.completeStyles({false, false, false}));
    // The emoji face holds regular position 0 and is passed over; bold must alias position 1.
    EXPECT_EQ(c.loadedFace(FontIndex::make(FontStyle::bold, 0)), c.loadedFace(FontIndex::make(FontStyle::regular, 1)));
}

TEST(FontCollection, PresenceChecksHonourPresentation) {
    FontCollection c(at12());
    auto emoji =
        Face::initFromMemory(testsupport::fontFile("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"), {12, 96, 96});
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {}));
    auto idx = c.add(std::move(*emoji), {FontStyle::regular, SizeAdjustment::none, true});
    ASSERT_TRUE(idx);
    // The true passed with the emoji face marks it as a fallback. A default presentation is
    // enforced on fallbacks but not on ordinary entries, an explicit one on ordinary entries too,
    // and anyPresentation asks just whether the glyph exists, as it does for '#' in the emoji
    // font.
    const auto* text = c.getEntry(FontIndex::make(FontStyle::regular, 0));
    const auto* color = c.getEntry(*idx);
    using PM = PresentationMode;
    EXPECT_TRUE(color->hasCodepoint(0x1F600, PM::byDefault(Presentation::emoji)));
    EXPECT_FALSE(color->hasCodepoint('#', PM::byDefault(Presentation::text))) << "fallback: presentation matters";
    EXPECT_TRUE(color->hasCodepoint('#', PM::anyPresentation()));
    EXPECT_TRUE(text->hasCodepoint('A', PM::byDefault(Presentation::emoji))) << "not a fallback: ignored";
    EXPECT_FALSE(text->hasCodepoint('A', PM::explicitly(Presentation::emoji)));
}

TEST(FontCollection, FallbackFacesAreScaledToThePrimary) {
    FontCollection c(at12());
    ASSERT_TRUE(c.add(jetbrainsFace({12, 96, 96}), {}));
    const FaceMetrics primary = *c.primaryMetrics();
    auto cjk =
        Face::initFromMemory(testsupport::fontFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"), {12, 96, 96});
    ASSERT_TRUE(cjk);
    const FaceMetrics m = getMetrics(*cjk);
    ASSERT_TRUE(m.icWidth) << "has U+6C34";
    // The primary has no U+6C34: its derived ideograph width stands in.
    const double expected = (primary.icWidthOr() / primary.pxPerEm) / (*m.icWidth / m.pxPerEm);
    // The factor is the primary's width per em over the fallback's, so 0.55 em against 0.5 em
    // would enlarge the fallback by 1.1. Dividing by pxPerEm takes the opening size out of the
    // comparison.
    EXPECT_NEAR(c.sizeAdjustmentFactor(m, SizeAdjustment::icWidth), expected, 1e-9);
    EXPECT_EQ(c.sizeAdjustmentFactor(m, SizeAdjustment::none), 1.0);
    // With no ideograph to measure, the icWidth adjustment moves on to comparing ex heights.
    FaceMetrics noIdeograph = m;
    noIdeograph.icWidth.reset();
    const double exFactor = (primary.exHeightOr() / primary.pxPerEm) / (*m.exHeight / m.pxPerEm);
    EXPECT_NEAR(c.sizeAdjustmentFactor(noIdeograph, SizeAdjustment::icWidth), exFactor, 1e-9);
}

}  // namespace
}  // namespace quorrel::font
