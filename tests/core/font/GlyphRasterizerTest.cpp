/*
 * Renders real glyphs into atlases and checks their size, offsets and coverage. The fixture sets
 * up a 12 pt grid whose collection supplies the faces, with two atlases of its own as targets.
 * render returns a RenderedGlyph that says where the pixels went, and cut uses it to lift them out
 * for comparison with stored reference files or for summing ink. Other tests cover blank glyphs,
 * thickening, refused requests and synthetic styles.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/font/FontTestSupport.h"
#include "font/GlyphRasterizer.h"
#include "font/SharedGridSet.h"

namespace quorrel::font {
namespace {

// A rendered glyph as its block of coverage bytes with its offsets.
struct Bitmap {
    RenderedGlyph glyph;
    std::vector<std::uint8_t> pixels;
};

// Copies the glyph's rectangle row by row out of an atlas that is atlas.size() pixels wide. It
// counts one byte per pixel, so it fits the grayscale format and not bgra: a glyph at (1, 1) in a
// 512 atlas starts at byte 513.
Bitmap cut(const Atlas& atlas, const RenderedGlyph& g) {
    Bitmap b{g, {}};
    for (std::uint32_t r = 0; r < g.height; ++r)
        for (std::uint32_t c = 0; c < g.width; ++c)
            b.pixels.push_back(atlas.data()[(std::size_t(g.atlasY) + r) * atlas.size() + g.atlasX + c]);
    return b;
}

// References are plain-text PGM files with the offsets in a comment line.
std::string referencePath(const std::string& name) {
    return std::string(TOLVANE_TEST_FIXTURES) + "/fonts/" + name + ".pgm";
}

void writeReference(const std::string& name, const Bitmap& b) {
    std::ofstream out(referencePath(name));
    out << "P2\n# offset " << b.glyph.offsetX << " " << b.glyph.offsetY << "\n"
        << b.glyph.width << " " << b.glyph.height << "\n255\n";
    for (std::uint32_t r = 0; r < b.glyph.height; ++r) {
        // The int conversion makes the stream print a number; a uint8_t would be written as a
        // character.
        for (std::uint32_t c = 0; c < b.glyph.width; ++c) out << int(b.pixels[r * b.glyph.width + c]) << ' ';
        out << '\n';
    }
}

std::optional<Bitmap> readReference(const std::string& name) {
    std::ifstream in(referencePath(name));
    std::string magic, hash, word;
    Bitmap b;
    int maxval = 0;
    // hash and word take up the '#' and 'offset' tokens that writeReference puts before the
    // offsets, so both functions must keep the same token order. A missing file fails the first
    // read and gives nullopt.
    if (!(in >> magic >> hash >> word >> b.glyph.offsetX >> b.glyph.offsetY >> b.glyph.width >> b.glyph.height >>
          maxval))
        return std::nullopt;
    for (std::uint32_t i = 0; i < b.glyph.width * b.glyph.height; ++i) {
        int v = 0;
        in >> v;
        b.pixels.push_back(std::uint8_t(v));
    }
    return b;
}

class Rasterizer : public ::testing::Test {
protected:
    // Members are initialised in this order: the private fontconfig has to exist before set is
    // built, and grid and collection are reached through set.
    const testsupport::PrivateFonts& fonts = testsupport::privateFonts();
    SharedGridSet set{fonts.builtin};
    SharedGrid* grid = set.ref(FontDerivedConfig{}, {12, 96, 96})->grid;
    FontCollection& collection = grid->resolver().collection();
    Atlas gray = *Atlas::init(512, AtlasFormat::grayscale);
    Atlas color = *Atlas::init(512, AtlasFormat::bgra);

    RenderOptions options() const { return RenderOptions{grid->metrics(), GlyphConstraint::plain(), {}, 1}; }
    std::uint32_t glyphOf(std::uint32_t cp) { return *(*collection.getFace(FontIndex{0}))->glyphIndex(cp); }
};

TEST_F(Rasterizer, MatchesReferenceBitmaps) {
    const bool update = std::getenv("TOLVANE_UPDATE_FONT_REFERENCES") != nullptr;
    for (const char* name : {"A", "g", "at"}) {
        const std::uint32_t cp = name == std::string("at") ? '@' : std::uint32_t(name[0]);
        auto g = GlyphRasterizer::render(collection, gray, FontIndex{0}, glyphOf(cp), options());
        ASSERT_TRUE(g) << name;
        const Bitmap got = cut(gray, *g);
        // An update run overwrites the reference and then reads it back, so the checks below
        // compare the new rendering with itself.
        if (update) writeReference(std::string("jetbrains-12pt-") + name, got);
        auto want = readReference(std::string("jetbrains-12pt-") + name);
        ASSERT_TRUE(want) << name;
        ASSERT_EQ(got.glyph.width, want->glyph.width) << name;
        ASSERT_EQ(got.glyph.height, want->glyph.height) << name;
        EXPECT_EQ(got.glyph.offsetX, want->glyph.offsetX) << name;
        EXPECT_EQ(got.glyph.offsetY, want->glyph.offsetY) << name;
        // Sizes and offsets must match exactly, while a pixel's coverage may differ by up to 24 of
        // 255. The size checks stop the test on a mismatch because this loop indexes both images
        // with one counter.
        int worst = 0;
        for (std::size_t i = 0; i < got.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(got.pixels[i]) - int(want->pixels[i])));
        EXPECT_LE(worst, 24) << name << ": coverage differs from the reference";
    }
}

TEST_F(Rasterizer, EmptyOutlinesTakeNoSpace) {
    const std::uint64_t before = gray.modified();
    auto g = GlyphRasterizer::render(collection, gray, FontIndex{0}, glyphOf(' '), options());
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, RenderedGlyph{});
    EXPECT_EQ(gray.modified(), before);
    // With the sprite index, the glyph argument is a code point and not a glyph number.
    auto sprite = GlyphRasterizer::render(collection, gray, FontIndex::sprite(), 'A', options());
    ASSERT_TRUE(sprite);
    EXPECT_EQ(*sprite, RenderedGlyph{}) << "a codepoint the sprite face does not draw";
}

TEST_F(Rasterizer, ThickeningPadsEverySide) {
    RenderOptions thick = options();
    thick.thicken = true;
    auto plain = GlyphRasterizer::render(collection, gray, FontIndex{0}, glyphOf('l'), options());
    auto padded = GlyphRasterizer::render(collection, gray, FontIndex{0}, glyphOf('l'), thick);
    ASSERT_TRUE(plain && padded);
    EXPECT_EQ(padded->width, plain->width + 2);
    EXPECT_EQ(padded->height, plain->height + 2);
    // One pixel is added on each side, so the box starts one further left and, as offsetY is
    // measured upwards to the top edge, one higher.
    EXPECT_EQ(padded->offsetX, plain->offsetX - 1);
    EXPECT_EQ(padded->offsetY, plain->offsetY + 1);
}

TEST_F(Rasterizer, ErrorsLeaveTheAtlasAlone) {
    auto emoji = grid->getIndex(0x1F600, FontStyle::regular, std::nullopt);
    ASSERT_TRUE(emoji && *emoji);
    const std::uint32_t glyph = *grid->face(**emoji)->glyphIndex(0x1F600);
    EXPECT_EQ(GlyphRasterizer::render(collection, gray, **emoji, glyph, options()).error(),
              FontError::InvalidAtlasFormat);
    // A single span of 510 from x = 1 is the untouched state: 512 less a one-pixel border on
    // either side.
    EXPECT_EQ(gray.nodes(), (std::vector<AtlasNode>{{1, 1, 510}}));
    EXPECT_EQ(GlyphRasterizer::render(collection, gray, FontIndex::make(FontStyle::bold, 5), 1, options()).error(),
              FontError::IndexOutOfBounds);

    RenderOptions o = options();
    o.constraint = GlyphConstraint::colorGlyph();
    o.constraintWidth = 2;
    auto g = GlyphRasterizer::render(collection, color, **emoji, glyph, o);
    ASSERT_TRUE(g);
    EXPECT_GT(g->width, grid->metrics().cellWidth) << "spans two cells";
    EXPECT_LE(g->width, 2 * grid->metrics().cellWidth);
    EXPECT_LE(g->height, grid->metrics().cellHeight);
    std::uint32_t opaque = 0;
    // Each bgra pixel has four bytes with alpha last, hence the × 4 + 3 in the index.
    for (std::uint32_t r = 0; r < g->height; ++r)
        for (std::uint32_t c = 0; c < g->width; ++c)
            opaque += color.data()[((std::size_t(g->atlasY) + r) * color.size() + g->atlasX + c) * 4 + 3] > 200;
    EXPECT_GT(opaque, g->width * g->height / 3);
}

TEST_F(Rasterizer, SyntheticStylesChangeTheOutline) {
    // A collection given only the regular face forces bold and italic to be synthesised. They come
    // from the same font, so one glyph number serves all three.
    FontCollection c({FontSize{12, 96, 96}, {}, 0b11001});
    ASSERT_TRUE(c.add(testsupport::jetbrainsFace({12, 96, 96}), {}));
    ASSERT_TRUE(c.completeStyles({true, true, true}));
    const std::uint32_t l = *(*c.getFace(FontIndex{0}))->glyphIndex('H');
    auto regular = GlyphRasterizer::render(c, gray, FontIndex::make(FontStyle::regular, 0), l, options());
    auto bold = GlyphRasterizer::render(c, gray, FontIndex::make(FontStyle::bold, 0), l, options());
    auto italic = GlyphRasterizer::render(c, gray, FontIndex::make(FontStyle::italic, 0), l, options());
    ASSERT_TRUE(regular && bold && italic);
    auto ink = [&](const RenderedGlyph& g) {
        std::uint64_t sum = 0;
        for (std::uint8_t v : cut(gray, g).pixels) sum += v;
        return sum;
    };
    // Multiplying before dividing keeps the 10% margin in integer arithmetic.
    EXPECT_GT(ink(*bold), ink(*regular) * 11 / 10) << "stroked";
    EXPECT_GT(italic->width, regular->width) << "sheared";
}

}  // namespace
}  // namespace quorrel::font
