/*
 * Tests how a SharedGrid caches glyphs and packs them into its two atlases. renderGlyph looks a
 * glyph up by face, index and options and draws it on a miss, while renderCodepoint first chooses
 * a face. Since a cached result carries its place in the atlas, the tests compare places to tell a
 * cache hit from a second drawing. The later tests fill an atlas until it grows and then resets,
 * and ask for one glyph from several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/font/FontTestSupport.h"
#include "font/SharedGridSet.h"

namespace quorrel::font {
namespace {

class Grid : public ::testing::Test {
protected:
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    SharedGridSet set{fonts.builtin};

    // The reference is not given back, so the grid lives as long as the fixture's set.
    SharedGrid& grid(float points = 12) { return *set.ref(FontDerivedConfig{}, {points, 96, 96})->grid; }
    static RenderOptions options(const SharedGrid& g) {
        return RenderOptions{g.metrics(), GlyphConstraint::plain(), {}, 1};
    }
};

TEST_F(Grid, GlyphCacheKeyIncludesTheConstraint) {
    SharedGrid& g = grid();
    const std::uint32_t glyph = *g.face(FontIndex{0})->glyphIndex('A');
    auto a = g.renderGlyph(FontIndex{0}, glyph, options(g));
    auto again = g.renderGlyph(FontIndex{0}, glyph, options(g));
    RenderOptions fitted = options(g);
    fitted.constraint = GlyphConstraint::symbolFit();
    // The padding is part of the constraint, and the constraint is part of the key, so this
    // request must not be answered with the plain glyph drawn above.
    fitted.constraint.padLeft = 0.3;
    auto other = g.renderGlyph(FontIndex{0}, glyph, fitted);
    ASSERT_TRUE(a && again && other);
    EXPECT_EQ(a->glyph, again->glyph) << "served from the cache";
    EXPECT_NE(a->glyph.atlasX, other->glyph.atlasX) << "a second constraint is a second glyph";
}

TEST_F(Grid, ChoosesTheAtlasByPresentation) {
    SharedGrid& g = grid();
    auto sprite = g.renderGlyph(FontIndex::sprite(), 0x2500, options(g));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->presentation, Presentation::text);
    EXPECT_GT(sprite->glyph.width, 0u);

    auto emoji = g.renderCodepoint(0x1F600, FontStyle::regular, std::nullopt, options(g));
    ASSERT_TRUE(emoji && *emoji);
    EXPECT_EQ((*emoji)->presentation, Presentation::emoji);
    EXPECT_GT(g.atlasColor().modified(), 1u);
    // The caller's constraint gives way to the colour-glyph one.
    RenderOptions odd = options(g);
    odd.constraint.size = ConstraintSize::stretch;
    auto same = g.renderCodepoint(0x1F600, FontStyle::regular, std::nullopt, odd);
    ASSERT_TRUE(same && *same);
    EXPECT_EQ((*same)->glyph.width, (*emoji)->glyph.width);
    // There is no face at index 40, and the question is answered with false instead of failing.
    EXPECT_FALSE(g.hasCodepoint(FontIndex::make(FontStyle::bold, 40), 'A', std::nullopt));
}

TEST_F(Grid, FullAtlasGrowsThenStartsAfreshAtTheTextureLimit) {
    // 48 points make an em of 64 pixels, so a 512 pixel atlas has room for roughly 8 by 8 such
    // glyphs and fills quickly.
    SharedGrid& g = grid(48);
    const Face* cjk = nullptr;
    auto idx = g.getIndex(0x4E00, FontStyle::regular, std::nullopt);
    ASSERT_TRUE(idx && *idx);
    cjk = g.face(**idx);
    ASSERT_TRUE(cjk);
    const RenderOptions o = options(g);
    auto first = g.renderGlyph(**idx, *cjk->glyphIndex(0x4E00), o);
    ASSERT_TRUE(first);
    // A new codepoint on each turn makes a new glyph, so the loops below keep taking space and do
    // not stall on cache hits.
    std::uint32_t cp = 0x4E01;
    while (g.atlasGrayscale().size() == 512) ASSERT_TRUE(g.renderGlyph(**idx, *cjk->glyphIndex(cp++), o));
    EXPECT_EQ(g.atlasGrayscale().size(), 1024u);
    // The whole result is compared, place included: growing must leave glyphs where they are,
    // because cached places are still in use.
    EXPECT_EQ(*g.renderGlyph(**idx, *cjk->glyphIndex(0x4E00), o), *first) << "kept its place";

    // The limit equals the present size, so the next time the atlas is full it cannot grow and has
    // to start again empty.
    g.setMaxAtlasSize(1024);
    while (g.atlasGrayscale().resets() == 0) ASSERT_TRUE(g.renderGlyph(**idx, *cjk->glyphIndex(cp++), o));
    EXPECT_EQ(g.atlasGrayscale().size(), 1024u) << "never past the limit";
    // The reset wiped this glyph's pixels, so its old cache entry may not be used any more.
    auto redrawn = g.renderGlyph(**idx, *cjk->glyphIndex(0x4E00), o);
    ASSERT_TRUE(redrawn) << "glyphs from before the reset are drawn again";
}

TEST_F(Grid, ConcurrentMissesRenderOnce) {
    SharedGrid& g = grid();
    const std::uint32_t glyph = *g.face(FontIndex{0})->glyphIndex('Q');
    FontResult<CachedGlyph> results[4];
    std::vector<std::thread> threads;
    // Each thread writes to its own element, and the results are read after the joins, so the
    // array needs no lock.
    for (auto& r : results) threads.emplace_back([&] { r = g.renderGlyph(FontIndex{0}, glyph, options(g)); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        // A glyph drawn twice would take a second place in the atlas, so equal results show that
        // one thread drew it and the others received the same entry.
        EXPECT_EQ(r->glyph, results[0]->glyph);
    }
}

}  // namespace
}  // namespace quorrel::font
