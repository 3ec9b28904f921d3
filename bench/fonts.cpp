// Font costs: shaping a screen of mixed text, rasterising printable ASCII, and a cold grid
// filling its atlas.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "font/GlyphRasterizer.h"
#include "font/Shaper.h"
#include "font/SharedGridSet.h"

namespace {

using namespace quorrel;
using namespace quorrel::font;

// Built on the first call and kept until the process ends, so a grid referenced from it outlives
// any single benchmark.
SharedGridSet& gridSet() {
    static SharedGridSet set;
    return set;
}

// Takes one reference on the first call and keeps it for the whole run. The shaping and
// rasterising benchmarks therefore share one grid, and whichever runs first pays for building it,
// outside its timed loop.
SharedGrid& grid() {
    static SharedGrid* g = gridSet().ref(FontDerivedConfig{}, {13, 96, 96})->grid;
    return *g;
}

// 60 rows of 200 columns: ASCII words, CJK (two columns each), emoji and box drawing.
std::vector<std::vector<RunCell>> mixedScreen() {
    const std::u32string pieces[] = {U"int main(void) { return 0; } ", U"\u4E2D\u6587\u5B57 ", U"\U0001F600 ",
                                     U"\u2500\u2502\u250C ", U"office first "};
    std::vector<std::vector<RunCell>> rows(60);
    // Runs on across rows, so rows start with different pieces. The five pieces take 29, 7, 3, 4
    // and 13 columns, 56 together. Row 0 takes three rounds (168), then the first piece (197) and
    // one CJK character (199). The next wide characters don't fit, so a box-drawing one fills
    // column 200, and row 1 starts with "office first ".
    std::size_t k = 0;
    for (auto& row : rows) {
        while (row.size() < 200) {
            for (char32_t c : pieces[k++ % std::size(pieces)]) {
                if (row.size() >= 200) break;
                Cell cell = Cell::withCodepoint(std::uint32_t(c));
                // Enough for these pieces only: box drawing (0x2500 and up) falls below the bound,
                // CJK and the emoji above it.
                const bool wide = c >= 0x4E00;
                if (wide && row.size() + 1 >= 200) break;
                if (wide) cell.setWide(Wide::wide);
                row.push_back({cell, {}, nullptr});
                if (wide) {
                    // The second column of a wide character gets a cell of its own, so a row holds
                    // exactly 200 cells, one per column.
                    Cell spacer;
                    spacer.setWide(Wide::spacer_tail);
                    row.push_back({spacer, {}, nullptr});
                }
            }
        }
    }
    return rows;
}

void ShapeMixedScreen(benchmark::State& state) {
    SharedGrid& g = grid();
    const auto screen = mixedScreen();
    Shaper shaper = std::move(*Shaper::init({}));
    std::size_t glyphs = 0;
    auto shapeScreen = [&] {
        for (const auto& row : screen) {
            auto it = shaper.runIterator(g, row);
            while (auto run = it.next()) {
                // A failed run ends this row only; the next row starts with a new iterator.
                if (!*run) break;
                auto cells = shaper.shape(**run);
                if (cells) glyphs += cells->size();
            }
        }
    };
    shapeScreen();  // warm: faces found and loaded, codepoints cached
    for (auto _ : state) shapeScreen();
    benchmark::DoNotOptimize(glyphs);
    // Items are columns, 12,000 per pass with spacer tails counted, not glyphs.
    state.SetItemsProcessed(state.iterations() * 200 * 60);
}
BENCHMARK(ShapeMixedScreen)->Unit(benchmark::kMillisecond);

void RasterizePrintableAscii(benchmark::State& state) {
    SharedGrid& g = grid();
    FontCollection& collection = g.resolver().collection();
    const Face* face = *collection.getFace(FontIndex{0});
    std::vector<std::uint32_t> glyphs;
    // Looked up before timing starts, so the loop measures rendering alone. A code point the face
    // lacks becomes glyph 0 and is still rendered, which keeps the count at 94.
    for (std::uint32_t cp = 0x21; cp <= 0x7E; ++cp) glyphs.push_back(face->glyphIndex(cp).value_or(0));
    const RenderOptions options{g.metrics(), GlyphConstraint::plain(), {}, 1};
    for (auto _ : state) {
        // A new atlas per iteration gives each pass the same empty start; its creation is part of
        // the measured time.
        Atlas atlas = *Atlas::init(512, AtlasFormat::grayscale);
        for (std::uint32_t glyph : glyphs)
            benchmark::DoNotOptimize(GlyphRasterizer::render(collection, atlas, FontIndex{0}, glyph, options));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(glyphs.size()));
}
BENCHMARK(RasterizePrintableAscii)->Unit(benchmark::kMicrosecond);

void ColdCacheFillsAtlas(benchmark::State& state) {
    const std::uint32_t count = std::uint32_t(state.range(0));
    for (auto _ : state) {
        // A new set per iteration keeps the grid cold, so the time includes building the grid as
        // well as rendering.
        SharedGridSet set;
        auto ref = set.ref(FontDerivedConfig{}, {13, 96, 96});
        if (!ref) {
            state.SkipWithError("no grid");
            return;
        }
        const RenderOptions options{ref->grid->metrics(), GlyphConstraint::plain(), {}, 1};
        for (std::uint32_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(ref->grid->renderCodepoint(0x4E00 + i, FontStyle::regular, std::nullopt, options));
        // Must be read before the deref below gives the grid's reference back. Each iteration
        // overwrites it, so the last one is reported.
        state.counters["atlas"] = ref->grid->atlasGrayscale().size();
        set.deref(*ref->key);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ColdCacheFillsAtlas)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
