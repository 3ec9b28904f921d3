/*
 * Stands in for a font grid with predictable output: text is split into runs, each run is shaped
 * to one glyph per visible cell, and glyphs are rendered as solid boxes or real sprites into one
 * grayscale atlas. A code point doubles as its glyph id all the way through, so shape can pass it
 * on and renderGlyph can look it up as a sprite. Sets and flags on the object force failures,
 * missing glyphs, tall glyphs and hash collisions, while renderedOptions and shapeCalls record
 * what was asked for.
 */
#include "core/renderer/FakeGrid.h"

namespace renderer_test {

// The line positions follow from the cell height. A height of 16 gives a baseline of 4, an
// underline at 16 - 4 + 1 = 13 and a strikethrough at 8.
FakeGrid::FakeGrid(std::uint32_t cellWidth, std::uint32_t cellHeight) : atlas_(atlasSize * atlasSize, 0) {
    metrics_.cellWidth = cellWidth;
    metrics_.cellHeight = cellHeight;
    metrics_.cellBaseline = cellHeight / 4;
    metrics_.underlinePosition = cellHeight - cellHeight / 4 + 1;
    metrics_.underlineThickness = 1;
    metrics_.strikethroughPosition = cellHeight / 2;
    metrics_.strikethroughThickness = 1;
    metrics_.overlinePosition = 0;
    metrics_.overlineThickness = 1;
    metrics_.boxThickness = 1;
    metrics_.cursorThickness = 2;
    metrics_.cursorHeight = cellHeight;
    metrics_.faceWidth = cellWidth;
    metrics_.faceHeight = cellHeight;
}

std::expected<GlyphRender, RenderError> FakeGrid::pack(std::uint32_t width, std::uint32_t height, std::int32_t offsetX,
                                                       std::int32_t offsetY, const std::vector<std::uint8_t>& pixels) {
    // Glyphs fill a shelf from left to right, and one that does not fit starts a new shelf below
    // the tallest glyph so far. The extra 1 keeps an empty pixel between neighbours: a glyph 6
    // wide at x 1 moves the pen to 8.
    if (penX_ + width + 1 > atlasSize) {
        penX_ = 1;
        penY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (penY_ + height + 1 > atlasSize) return std::unexpected(RenderError::AtlasFull);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) atlas_[(penY_ + y) * atlasSize + penX_ + x] = pixels[y * width + x];
    GlyphRender r;
    r.glyph = font::RenderedGlyph{width, height, offsetX, offsetY, penX_, penY_};
    penX_ += width + 1;
    shelfHeight_ = std::max(shelfHeight_, height);
    // The count goes out with the atlas in withAtlases, so a reader can tell that the pixels
    // changed.
    ++modified_;
    return r;
}

std::expected<GlyphRender, RenderError> FakeGrid::renderGlyph(std::uint16_t fontIndex, std::uint32_t glyph,
                                                              const RenderOptions& options) {
    // Recorded before the failure and cache checks, so failed and repeated requests are listed
    // too.
    renderedOptions.push_back(options);
    if (failingGlyphs.contains(glyph)) return std::unexpected(RenderError::GlyphNotFound);
    // A width of 0 means one cell, so requests for 0 and 1 share a cache entry.
    const std::uint8_t cells = options.cellWidth == 0 ? 1 : options.cellWidth;
    const auto key = std::tuple(fontIndex, glyph, cells);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::expected<GlyphRender, RenderError> r;
    if (fontIndex == spriteFontIndex || font::SpriteFace::getDrawFn(glyph) != nullptr) {
        auto sprite = font::SpriteFace::render(glyph, metrics_, cells);
        if (!sprite) return std::unexpected(RenderError::OutOfMemory);
        // An empty sprite succeeds with a blank render and takes no atlas space.
        if (sprite->glyph.width == 0 || sprite->glyph.height == 0) return GlyphRender{};
        r = pack(sprite->glyph.width, sprite->glyph.height, sprite->glyph.offsetX, sprite->glyph.offsetY,
                 sprite->pixels);
    } else if (tallGlyphs.contains(glyph)) {
        // For one 8 by 16 cell this box is 6 by 28 with a vertical offset of 30, against 6 by 12
        // and 14 for an ordinary glyph, so it reaches beyond a single row.
        const std::uint32_t w = cells * metrics_.cellWidth - 2, h = 2 * metrics_.cellHeight - 4;
        r = pack(w, h, 1, std::int32_t(2 * metrics_.cellHeight) - 2, std::vector<std::uint8_t>(w * h, 255));
    } else {
        const std::uint32_t w = cells * metrics_.cellWidth - 2, h = metrics_.cellHeight - 4;
        r = pack(w, h, 1, std::int32_t(metrics_.cellHeight) - 2, std::vector<std::uint8_t>(w * h, 255));
    }
    // Failures are not cached, so a glyph that met a full atlas is tried again on the next call.
    if (r) cache_.emplace(key, *r);
    return r;
}

std::expected<std::optional<GlyphRender>, RenderError> FakeGrid::renderCodepoint(std::uint32_t codepoint,
                                                                                 const RenderOptions& options) {
    // A missing code point is an empty optional, not an error, and leaves no entry in
    // renderedOptions.
    if (missingCodepoints.contains(codepoint)) return std::optional<GlyphRender>{};
    auto r = renderGlyph(0, codepoint, options);
    if (!r) return std::unexpected(r.error());
    return std::optional<GlyphRender>(*r);
}

// Existing entries of out are overwritten and the vector is never shrunk, so only the first count
// entries, the returned number, belong to this row.
std::expected<std::size_t, RenderError> FakeGrid::runs(const RunRowInput& row, std::vector<TextRun>& out) {
    const std::size_t n = row.cells.size();
    std::size_t x = 0, count = 0;
    while (x < n) {
        TextRun run;
        run.offset = std::uint16_t(x);
        run.fontIndex = (row.styles.size() > x && (row.styles[x].flags & Style::bold)) ? 1 : 0;
        std::uint64_t hash = 1469598103934665603ull;
        std::size_t end = x;
        while (end < n) {
            const bool bold = row.styles.size() > end && (row.styles[end].flags & Style::bold);
            if (end > x && bold != (run.fontIndex == 1)) break;
            // The cursor's cell gets a run of its own: with the cursor at column 3 of 8, the runs
            // cover 0 to 2, 3, and 4 to 7. The end > x test lets each run take at least one cell,
            // so the outer loop advances.
            if (end > x && row.cursorColumn && (end == *row.cursorColumn || end == *row.cursorColumn + 1u)) break;
            if (end > x && row.selection && (end == row.selection->first || end == row.selection->second + 1u)) break;
            // A cell without text still adds a 0, which keeps one code point per cell; shape uses
            // the index as the cell's position in the run.
            std::uint32_t cp = row.cells[end].hasText() ? row.cells[end].codepoint() : 0;
            if (cp == 0x10EEEE) cp = ' ';  // image placeholders shape as spaces
            run.codepoints.push_back(cp);
            hash = (hash ^ cp) * 1099511628211ull;
            ++end;
        }
        run.cells = std::uint16_t(end - x);
        // The run's offset is not hashed, so the same text in the same font hashes alike in any
        // column.
        run.hash = forceEqualHashes ? 42 : hash ^ run.fontIndex;
        if (count < out.size()) out[count] = std::move(run);
        else out.push_back(std::move(run));
        ++count;
        x = end;
    }
    return count;
}

std::expected<std::vector<ShapedCell>, RenderError> FakeGrid::shape(const TextRun& run) {
    ++shapeCalls;
    std::vector<ShapedCell> cells;
    for (std::uint16_t i = 0; i < run.codepoints.size(); ++i)
        if (run.codepoints[i] != 0 && run.codepoints[i] != ' ') cells.push_back(ShapedCell{i, 0, 0, run.codepoints[i]});
    return cells;
}

void FakeGrid::withAtlases(const std::function<void(const AtlasView&, const AtlasView&)>& read) {
    read(AtlasView{atlas_.data(), atlasSize, modified_, AtlasFormat::grayscale}, AtlasView{});
}

}  // namespace renderer_test
