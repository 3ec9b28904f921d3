/*
 * Turns the renderer's requests into calls on a shared font grid and on a shaper that belongs to
 * one adapter, and turns the answers and errors back into renderer types. A row first goes through
 * `runs`, which copies out the codepoints of each run; `shape` later feeds them to the shaper
 * again, so the caller can skip it for runs it has already shaped. Glyphs are looked up in a memo
 * before the grid is asked, and the memo depends on the atlases' reset count.
 */
#include "renderer/SharedGlyphGrid.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "font/GlyphConstraint.h"
#include "os/Log.h"

namespace quorrel {

namespace {

// Three font errors keep their meaning; the rest become `otherwise`, which lets each caller say
// which step failed.
RenderError renderErrorOf(font::FontError e, RenderError otherwise) noexcept {
    switch (e) {
    case font::FontError::OutOfMemory: return RenderError::OutOfMemory;
    case font::FontError::AtlasFull: return RenderError::AtlasFull;
    case font::FontError::CodepointTooLarge: return RenderError::CodepointTooLarge;
    default: break;
    }
    return otherwise;
}

// Zero stands for "not set" in two fields: a zero `constraintCodepoint` gives the plain
// constraint, and a zero `cellWidth` leaves the font options' own default in place.
font::RenderOptions fontOptions(const RenderOptions& o) noexcept {
    font::RenderOptions f;
    f.gridMetrics = o.gridMetrics;
    f.constraint = o.constraintCodepoint == 0 ? font::GlyphConstraint::plain()
                                              : font::GlyphConstraint::forCodepoint(o.constraintCodepoint);
    if (o.cellWidth != 0) f.cellWidth = o.cellWidth;
    f.constraintWidth = o.constraintWidth;
    f.thicken = o.thicken;
    f.thickenStrength = o.thickenStrength;
    return f;
}

GlyphRender glyphRender(const font::CachedGlyph& g) noexcept {
    return GlyphRender{g.glyph, g.presentation == font::Presentation::emoji};
}

// The view borrows the atlas's pixels and the atlas itself, so it is good only while the grid's
// lock is held, as in `withAtlases`.
AtlasView viewOf(const font::Atlas& a) noexcept {
    return AtlasView{a.data().data(), a.size(), a.modified(),
                     a.format() == font::AtlasFormat::bgra ? AtlasFormat::bgra : AtlasFormat::grayscale, &a};
}

// The views point into the strings of `features`, which must stay unchanged until `init` returns.
std::expected<font::Shaper, font::FontError> shaperFor(const std::vector<std::string>& features) {
    std::vector<std::string_view> views(features.begin(), features.end());
    return font::Shaper::init(views);
}

}  // namespace

SharedGlyphGrid::SharedGlyphGrid(font::SharedGrid& grid, font::Shaper shaper, std::function<void()> release)
    : grid_(&grid), shaper_(std::move(shaper)), release_(std::move(release)) {}

SharedGlyphGrid::~SharedGlyphGrid() {
    // An adapter from `make` has no callback and gives nothing back; `fromSet` adds one.
    if (release_) release_();
}

std::expected<std::shared_ptr<SharedGlyphGrid>, font::FontError> SharedGlyphGrid::make(
    font::SharedGrid& grid, const std::vector<std::string>& features) {
    auto shaper = shaperFor(features);
    if (!shaper) return std::unexpected(shaper.error());
    auto adapter = std::make_shared<SharedGlyphGrid>(grid, std::move(*shaper));
    // Kept for `worker`, which builds its shaper from the same list, and for `setFontFeatures`,
    // which compares against it.
    adapter->features_ = features;
    return adapter;
}

std::expected<std::shared_ptr<SharedGlyphGrid>, font::FontError> SharedGlyphGrid::fromSet(
    font::SharedGridSet& set, const font::FontDerivedConfig& config, font::FontSize size,
    const std::vector<std::string>& features) {
    auto ref = set.ref(config, size);
    if (!ref) return std::unexpected(ref.error());
    auto adapter = make(*ref->grid, features);
    if (!adapter) {
        // No adapter exists to give the reference back, so it is done here; on success the release
        // callback does it instead, once per `ref`.
        set.deref(*ref->key);
        return adapter;
    }
    (*adapter)->release_ = [&set, key = ref->key] { set.deref(*key); };
    return adapter;
}

std::expected<GlyphRender, RenderError> SharedGlyphGrid::renderGlyph(std::uint16_t fontIndex, std::uint32_t glyph,
                                                                     const RenderOptions& options) {
    // The count is read first: a glyph placed after it is never kept past an emptying.
    if (auto kept = glyphs_.find(fontIndex, glyph, options, atlasResets())) return *kept;
    auto r = grid_->renderGlyph(font::FontIndex{fontIndex}, glyph, fontOptions(options));
    // A failure is not kept, so the next request for this glyph asks the grid again.
    if (!r) return std::unexpected(renderErrorOf(r.error(), RenderError::GlyphNotFound));
    glyphs_.keep(fontIndex, glyph, options, glyphRender(*r));
    return glyphRender(*r);
}

std::expected<std::optional<GlyphRender>, RenderError> SharedGlyphGrid::renderCodepoint(std::uint32_t codepoint,
                                                                                        const RenderOptions& options) {
    auto r =
        grid_->renderCodepoint(codepoint, font::FontStyle::regular, font::Presentation::text, fontOptions(options));
    if (!r) return std::unexpected(renderErrorOf(r.error(), RenderError::GlyphNotFound));
    // A codepoint for which the grid has no glyph is an empty result, not an error.
    if (!*r) return std::optional<GlyphRender>{};
    return std::optional<GlyphRender>(glyphRender(**r));
}

// Fills `out` from the front and returns how many entries are valid. Entries past that count are
// left from earlier rows: if `out` holds 5 and this row has 3 runs, the last 2 are stale. They
// stay so that their vectors' room is used again. After an error the entries already written mean
// nothing as a row.
std::expected<std::size_t, RenderError> SharedGlyphGrid::runs(const RunRowInput& row, std::vector<TextRun>& out) {
    rowCells_.clear();
    rowCells_.reserve(row.cells.size());
    for (std::size_t x = 0; x < row.cells.size(); ++x) {
        font::RunCell c;
        c.cell = row.cells[x];
        if (x < row.graphemes.size()) c.grapheme = row.graphemes[x];
        // This points into the caller's row, so `rowCells_` must not be read once that row is
        // gone; the next call clears it first.
        if (x < row.styles.size()) c.style = &row.styles[x];
        rowCells_.push_back(c);
    }
    std::optional<font::RunSelection> selection;
    if (row.selection) selection = font::RunSelection{row.selection->first, row.selection->second};
    font::RunIterator it = shaper_.runIterator(*grid_, rowCells_, row.cursorColumn, selection);
    for (std::size_t count = 0;; ++count) {
        auto next = it.next();
        if (!next) return std::unexpected(renderErrorOf(next.error(), RenderError::ShapeFailed));
        if (!*next) return count;
        if (count == out.size()) out.emplace_back();
        TextRun& run = out[count];
        // The entry may hold an earlier row's run, so both lists are emptied before the codepoints
        // are appended; they stay the same length, index for index.
        run.codepoints.clear();
        run.clusters.clear();
        run.hash = (*next)->hash;
        run.offset = (*next)->offset;
        run.cells = (*next)->cells;
        run.fontIndex = (*next)->fontIndex.raw;
        // The shaper's run state is gone by the time the run is shaped: keep
        // its codepoints (the filler after a surrogate pair comes back by itself).
        for (const auto& e : shaper_.codepoints()) {
            if (e.codepoint == 0) continue;
            run.codepoints.push_back(e.codepoint);
            run.clusters.push_back(e.cluster);
        }
    }
}

// Works from the run alone: the shaper's state is cleared and filled again from the stored
// codepoints, so runs can be shaped in any order after `runs` has gone through the row. A
// codepoint without a stored cluster gets cluster 0.
std::expected<std::vector<ShapedCell>, RenderError> SharedGlyphGrid::shape(const TextRun& run) {
    shaper_.clearRun();
    for (std::size_t i = 0; i < run.codepoints.size(); ++i)
        shaper_.addCodepoint(run.codepoints[i], i < run.clusters.size() ? run.clusters[i] : 0);
    const font::TextRun fontRun{run.hash, grid_, run.offset, run.cells, font::FontIndex{run.fontIndex}};
    auto shaped = shaper_.shape(fontRun);
    if (!shaped) return std::unexpected(renderErrorOf(shaped.error(), RenderError::ShapeFailed));
    std::vector<ShapedCell> cells;
    cells.reserve(shaped->size());
    for (const font::ShapedCell& c : *shaped) cells.push_back(ShapedCell{c.x, c.xOffset, c.yOffset, c.glyph});
    return cells;
}

// The shared lock is held for the whole of `read`, so the two views match each other. `read` must
// copy what it needs and must not ask for anything that takes this lock exclusively, which would
// wait for itself.
void SharedGlyphGrid::withAtlases(const std::function<void(const AtlasView&, const AtlasView&)>& read) {
    std::shared_lock lock(grid_->lock());
    read(viewOf(grid_->atlasGrayscale()), viewOf(grid_->atlasColor()));
}

// One number covers both atlases: counts of 2 and 3 give 5, and emptying either one gives 6, which
// `renderGlyph` passes to the memo.
std::uint64_t SharedGlyphGrid::atlasResets() const {
    return grid_->atlasGrayscale().resets() + grid_->atlasColor().resets();
}

// The worker has a shaper, row buffer and memo of its own and shares only the grid. It has no
// release callback and so holds no reference to the grid, which must be kept alive for it
// elsewhere. Null means that its shaper could not be built.
std::shared_ptr<GlyphGrid> SharedGlyphGrid::worker() {
    auto adapter = make(*grid_, features_);
    if (!adapter) return nullptr;
    return *adapter;
}

void SharedGlyphGrid::setFontFeatures(const std::vector<std::string>& features) {
    if (features == features_) return;
    auto shaper = shaperFor(features);
    // The new shaper is complete before the old one is replaced. On failure `features_` stays as
    // it was too, so the same list is tried again on the next call.
    if (!shaper) {
        log::emit(log::Scope::generic_renderer, log::Level::warning,
                  "error building the font shaper, keeping the old one err=", log::ErrorValue(shaper.error()));
        return;
    }
    shaper_ = std::move(*shaper);
    features_ = features;
}

}  // namespace quorrel
