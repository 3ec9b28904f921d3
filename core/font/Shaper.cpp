/*
 * Cuts a row of terminal cells into runs with one face and a common style, and turns each run into
 * positioned glyphs with HarfBuzz. `RunIterator::next` clears the shaper's text buffers, fills
 * them through `addCodepoint` and returns the run with a hash of its content. `Shaper::shape` then
 * reads those same buffers, so a run has to be shaped before `next` is called again. The span it
 * returns points into the shaper and is overwritten by the following `shape`. Font features are
 * parsed once, in `init`, and applied to each run that goes through HarfBuzz.
 */
#include "font/Shaper.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "font/SharedGrid.h"
#include "os/Log.h"
#include "terminal/page/Wyhash.h"

namespace quorrel::font {

namespace log = quorrel::log;

namespace {

bool blank(char c) noexcept { return c == ' ' || c == '\t'; }
bool quote(char c) noexcept { return c == '"' || c == '\''; }

// Rounds halves away from zero, so -2.5 becomes -3, and clamps before the cast because converting
// an out-of-range double to an integer is undefined.
std::int16_t roundedOffset(double v) noexcept {
    return std::int16_t(std::clamp(v < 0 ? -std::round(-v) : std::round(v), -32768.0, 32767.0));
}

// A glyph's ink in pixels from its cluster's start and the baseline, y up.
struct InkBox {
    double left = 0, right = 0, bottom = 0, top = 0;
    // Whether this box and `o` share columns and more than half of this box's height.
    bool covers(const InkBox& o) const noexcept {
        // The test is not symmetric, as the overlap is measured against this box's own height: a
        // mark 4 high that overlaps a letter 20 high by 3 covers it, but the letter does not cover
        // the mark. Boxes that merely touch share no columns.
        return left < o.right && o.left < right &&
               std::min(top, o.top) - std::max(bottom, o.bottom) > (top - bottom) / 2;
    }
    void unite(const InkBox& o) noexcept {
        left = std::min(left, o.left), right = std::max(right, o.right);
        bottom = std::min(bottom, o.bottom), top = std::max(top, o.top);
    }
};

// `word` must be lower-case letters, since `| 0x20` folds just the text. This is a prefix test, so
// the caller has to check what follows the word.
bool startsWithNoCase(std::string_view s, std::string_view word) noexcept {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((s[i] | 0x20) != word[i]) return false;
    return true;
}

}  // namespace

// Takes one comma-separated item off the front of `text`, for example `+liga`, `'kern' off` or
// `ss01=2`. The item is removed on failure too, so a caller looping until `text` is empty comes to
// an end and one bad item does not spoil the rest.
std::optional<FontFeature> FontFeature::parse(std::string_view& text) {
    std::size_t i = 0;
    auto fail = [&]() -> std::optional<FontFeature> {
        // The search starts at `i`, which may itself be the comma, so the item after it is kept:
        // `cv1,liga` fails at the comma and leaves `liga`.
        const std::size_t comma = text.find(',', i);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        return std::nullopt;
    };
    auto done = [&](FontFeature f) -> std::optional<FontFeature> {
        // Must be called with `i` on a comma or at the end; anything else there would be dropped
        // unnoticed.
        text = i < text.size() ? text.substr(i + 1) : std::string_view();  // past the comma
        return f;
    };
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) {
        text = {};
        return std::nullopt;
    }
    FontFeature f;
    bool valueMayFollow = true;
    // A sign already decides the value, so `+liga=0` is refused further down.
    if (text[i] == '+' || text[i] == '-') {
        f.value = text[i] == '+' ? 1 : 0;
        valueMayFollow = false;
        ++i;
    } else if (quote(text[i])) {
        ++i;
    } else if (text[i] == ',') {
        return fail();
    }
    // A tag needs four characters besides quotes; a blank counts as one of them.
    for (int n = 0; n < 4;) {
        if (i >= text.size() || text[i] == ',') return fail();
        if (!quote(text[i])) f.tag[n++] = text[i];
        ++i;
    }
    bool equals = false;
    // Passes over blanks, quotes and at most one `=`. A second `=` ends the loop and then fails as
    // a value.
    while (i < text.size()) {
        const char c = text[i];
        if (blank(c) || quote(c)) ++i;
        else if (c == '=' && valueMayFollow && !equals) equals = true, ++i;
        else break;
    }
    if (i >= text.size() || text[i] == ',') return done(f);
    if (!valueMayFollow) return fail();
    if (text[i] >= '0' && text[i] <= '9') {
        std::uint64_t v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + std::uint64_t(text[i] - '0');
            // Checked after each digit, so `v` stays far below the 64-bit limit however long the
            // number is. 4294967295 is accepted and 4294967296 refused.
            if (v > 0xFFFFFFFFull) return fail();
            ++i;
        }
        if (i < text.size() && text[i] != ',') return fail();
        f.value = std::uint32_t(v);
        return done(f);
    }
    const std::string_view rest = text.substr(i);
    std::size_t word = startsWithNoCase(rest, "off") ? 3 : startsWithNoCase(rest, "on") ? 2 : 0;
    if (word == 0) return fail();
    f.value = word == 2 ? 1 : 0;
    i += word;
    while (i < text.size() && blank(text[i])) ++i;
    // Refuses a longer word that merely begins with one of the two, such as `onward`.
    if (i < text.size() && text[i] != ',') return fail();
    return done(f);
}

FontResult<Shaper> Shaper::init(std::span<const std::string_view> configured) {
    Shaper s;
    // The default goes into `features_` alone and comes first. HarfBuzz lets a later entry with
    // the same tag win, so a configured `-liga` overrides it.
    s.features_.push_back(FontFeature{{'l', 'i', 'g', 'a'}, 1});
    for (std::string_view text : configured) {
        while (!text.empty()) {
            // Copied before `parse` moves `text` on, as the warning needs the item's own words.
            // Items that are empty or blank, as after a trailing comma, are passed over without a
            // warning.
            const std::string_view item = text.substr(0, text.find(','));
            if (auto f = FontFeature::parse(text)) {
                s.features_.push_back(*f);
                s.featuresNoDefault_.push_back(*f);
            } else if (item.find_first_not_of(" \t") != std::string_view::npos) {
                log::emit(log::Scope::font_shaper, log::Level::warning, "failed to parse font feature setting: \"",
                          item, "\"");
            }
        }
    }
    s.buffer_ = hb_buffer_create();
    // `hb_buffer_create` does not return null when memory runs out but an inert buffer, so success
    // has to be asked for.
    if (!hb_buffer_allocation_successful(s.buffer_)) return std::unexpected(FontError::OutOfMemory);
    return s;
}

// The assignment destroys a non-null `buffer_`, so this relies on `buffer_` starting out null.
Shaper::Shaper(Shaper&& o) noexcept { *this = std::move(o); }

Shaper& Shaper::operator=(Shaper&& o) noexcept {
    if (this == &o) return *this;
    if (buffer_) hb_buffer_destroy(buffer_);
    features_ = std::move(o.features_);
    featuresNoDefault_ = std::move(o.featuresNoDefault_);
    codepoints_ = std::move(o.codepoints_);
    unichars_ = std::move(o.unichars_);
    cells_ = std::move(o.cells_);
    candidates_ = std::move(o.candidates_);
    faces_ = o.faces_;
    // Leaves the source with null, so that its destructor does not destroy the buffer a second
    // time. `placed_` and `columns_` are not moved because they are scratch space, cleared before
    // each use.
    buffer_ = std::exchange(o.buffer_, nullptr);
    return *this;
}

Shaper::~Shaper() {
    if (buffer_) hb_buffer_destroy(buffer_);
}

// Keeps `codepoints_` and `unichars_` the same length, one entry per UTF-16 unit, because `shape`
// uses HarfBuzz's unit indices to look up `codepoints_`. U+1F600 becomes D83D DE00, and its second
// unit gets an entry with codepoint 0 as padding.
void Shaper::addCodepoint(std::uint32_t cp, std::uint32_t cluster) {
    if (cp > 0xFFFF) {
        const std::uint32_t v = cp - 0x10000;
        unichars_.push_back(std::uint16_t(0xD800 + (v >> 10)));
        unichars_.push_back(std::uint16_t(0xDC00 + (v & 0x3FF)));
        codepoints_.push_back({cp, cluster});
        codepoints_.push_back({0, cluster});
    } else {
        unichars_.push_back(std::uint16_t(cp));
        codepoints_.push_back({cp, cluster});
    }
}

FontResult<std::optional<FontIndex>> Shaper::faceFor(SharedGrid& grid, std::uint32_t codepoint, FontStyle style,
                                                     std::optional<Presentation> presentation) {
    // The lookup is told which grid it is for, while `keep` is not, so the lookup has to come
    // first. Just the faces found are kept; errors and misses are asked for again next time.
    if (auto kept = faces_.find(&grid, codepoint, style, presentation)) return kept;
    auto r = grid.getIndex(codepoint, style, presentation);
    if (r && *r) faces_.keep(codepoint, style, presentation, **r);
    return r;
}

bool Shaper::faceHas(SharedGrid& grid, FontIndex index, std::uint32_t codepoint,
                     std::optional<Presentation> presentation) {
    if (auto kept = faces_.has(&grid, index, codepoint, presentation)) return *kept;
    const bool has = grid.hasCodepoint(index, codepoint, presentation);
    // Unlike `faceFor`, this keeps the negative answers as well.
    faces_.keepHas(index, codepoint, presentation, has);
    return has;
}

FontResult<std::span<const ShapedCell>> Shaper::shape(const TextRun& run) {
    cells_.clear();
    // Special faces bypass HarfBuzz: the codepoint itself serves as the glyph, and the zero
    // entries of surrogate pairs are left out.
    if (run.fontIndex.special()) {
        for (const auto& e : codepoints_)
            if (e.codepoint != 0) cells_.push_back({e.codepoint, std::uint16_t(e.cluster), 0, 0});
        return std::span<const ShapedCell>(cells_);
    }
    const Face* face = run.grid ? run.grid->face(run.fontIndex) : nullptr;
    if (!face || !face->hbFont()) return std::unexpected(FontError::IndexOutOfBounds);
    if (!buffer_) return std::unexpected(FontError::OutOfMemory);

    hb_buffer_clear_contents(buffer_);
    // HarfBuzz numbers the clusters by UTF-16 unit here, so `info[g].cluster` below is an index
    // into `codepoints_`, not a column.
    hb_buffer_add_utf16(buffer_, unichars_.data(), int(unichars_.size()), 0, int(unichars_.size()));
    // Fills in script and language from the text; the direction it picks, right to left for
    // Hebrew, is replaced just after.
    hb_buffer_guess_segment_properties(buffer_);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);  // the terminal lays out cells; runs are left to right
    const auto& list = face->disableDefaultFeatures ? featuresNoDefault_ : features_;
    std::vector<hb_feature_t> features;
    features.reserve(list.size());
    for (const FontFeature& f : list)
        features.push_back(
            {HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]), f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    hb_shape(face->hbFont(), buffer_, features.data(), unsigned(features.size()));
    // `hb_shape` returns nothing, so a failed allocation can be seen only on the buffer.
    if (!hb_buffer_allocation_successful(buffer_)) return std::unexpected(FontError::OutOfMemory);

    unsigned count = 0;
    placed_.clear();
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    cells_.reserve(count);
    std::uint32_t current = 0, largest = 0;
    double clusterStartX = 0, runningX = 0;
    bool reordered = false;
    std::uint32_t lastIndex = 0;
    for (unsigned g = 0; g < count; ++g) {
        const std::uint32_t index = std::min<std::uint32_t>(info[g].cluster, std::uint32_t(codepoints_.size() - 1));
        // Marks and some scripts can make glyphs come out of text order, which would leave
        // `cells_` unsorted by column.
        if (g > 0 && index < lastIndex) reordered = true;
        lastIndex = index;
        const std::uint32_t cluster = codepoints_[index].cluster;
        if (cluster != current) {
            std::optional<std::uint32_t> previous;
            // Finds the cell of the real codepoint before this one, stepping over surrogate
            // padding. If it is the same cell, the glyph comes from the middle of a cell's text,
            // such as a mark whose base was joined into an earlier ligature.
            for (std::uint32_t k = index; k-- > 0;)
                if (codepoints_[k].codepoint != 0) {
                    previous = codepoints_[k].cluster;
                    break;
                }
            // A new cell starts just at the first codepoint of a cell further right than any seen
            // so far. Other glyphs stay with the current cell and are offset from its start.
            if (cluster > largest && (!previous || *previous != cluster)) {
                current = cluster;
                clusterStartX = runningX;
            }
        }
        // Positions are in 64ths of a pixel, so an offset of 32 is half a pixel.
        const double x = runningX + pos[g].x_offset / 64.0;
        // Offsets count from the cell's own start, which keeps advances from adding up: with cells
        // 10 wide and advances of 9.6, the third glyph starts at 19.2 but gets offset 0 in column
        // 2.
        const double xOffset = x - clusterStartX, yOffset = pos[g].y_offset / 64.0;
        const bool continues = g > 0 && cells_.back().x == current;
        cells_.push_back({info[g].codepoint, std::uint16_t(current), roundedOffset(xOffset), roundedOffset(yOffset)});
        // `placed_` runs parallel to `cells_` and keeps the offset before rounding.
        placed_.push_back({xOffset, continues});
        runningX += pos[g].x_advance / 64.0;
        largest = std::max(largest, cluster);
    }
    // Has to run before the sort, because it pairs `cells_[g]` with `placed_[g]` by position.
    keepInkOnClusterCells(face->hbFont(), run.cells, run.grid->metrics());
    // A stable sort, so glyphs of one column keep their drawing order.
    if (reordered)
        std::stable_sort(cells_.begin(), cells_.end(),
                         [](const ShapedCell& a, const ShapedCell& b) { return a.x < b.x; });
    return std::span<const ShapedCell>(cells_);
}

// Moves later glyphs of a cluster whose ink landed beyond the cluster's cells back over them. A
// cluster's first glyph with ink is left where the font put it.
void Shaper::keepInkOnClusterCells(hb_font_t* font, std::uint16_t runCells, const GridMetrics& m) {
    // Returns early when no cluster has a second glyph; a zero cell width would otherwise end up
    // as a divisor below.
    if (m.cellWidth == 0 || std::ranges::none_of(placed_, &Placed::continues)) return;
    columns_.clear();
    // Collects the distinct start columns in order, so that the start of the next cluster can be
    // found by binary search.
    for (const ShapedCell& c : cells_) columns_.push_back(c.x);
    std::ranges::sort(columns_);
    const auto [end, last] = std::ranges::unique(columns_);
    columns_.erase(end, last);
    const double gap = std::max(1.0, std::round(m.cellHeight / 16.0));
    // Edges measured from the baseline with y up: height 20 and baseline 5 give 15 and -5.
    const double cellTop = double(m.cellHeight) - m.cellBaseline, cellBottom = -double(m.cellBaseline);
    InkBox base, cluster;  // the ink of the cluster's first glyph and of its glyphs so far
    bool inked = false;
    for (std::size_t g = 0; g < cells_.size(); ++g) {
        ShapedCell& c = cells_[g];
        hb_glyph_extents_t e;
        if (!hb_font_get_glyph_extents(font, c.glyph, &e) || e.width == 0 || e.height == 0) {
            // A first glyph without ink must not leave the previous cluster's boxes in use; the
            // next glyph with ink becomes the base instead.
            if (!placed_[g].continues) inked = false;
            continue;
        }
        auto box = [&] {
            // With y up HarfBuzz gives a negative height, so adding it to the top yields the
            // bottom. The lambda reads `c` anew at each call and so sees offsets changed in
            // between.
            const double left = c.xOffset + e.x_bearing / 64.0, top = c.yOffset + e.y_bearing / 64.0;
            return InkBox{left, left + e.width / 64.0, top + e.height / 64.0, top};
        };
        if (!placed_[g].continues || !inked) {
            base = cluster = box();
            inked = true;
            continue;
        }
        const auto next = std::ranges::upper_bound(columns_, c.x);
        // The cluster reaches to the next start column, or to the end of the run: starts at 0 and
        // 2 in a run of 5 cells give spans of 2 and 3.
        const int span = (next == columns_.end() ? int(runCells) : int(*next)) - int(c.x);
        const double width = double(std::max(span, 1)) * m.cellWidth;
        // The middle of the ink decides, so a glyph that just overhangs an edge is left alone.
        const double middle = placed_[g].xOffset + (e.x_bearing + e.width / 2.0) / 64.0;
        if (middle < 0 || middle >= width) {
            // Laid back over the cluster's cells, its ink inside them: glyphs a little narrower
            // or wider than the cells (people in a long ZWJ chain the font does not join)
            // would otherwise drift by the difference at each wrap.
            double x = placed_[g].xOffset - std::floor(middle / width) * width;
            // With width 20, offset 22 and ink 20 wide from its origin, the middle is 32, one
            // width too far. That gives x 2 and ink from 2 to 22, which the shift below pulls back
            // by 2 to fit.
            const double left = x + e.x_bearing / 64.0, inkWidth = e.width / 64.0;
            if (inkWidth > width) x -= left;  // drawn fitted to the cells, as the cluster's first glyph
            else x += left < 0 ? -left : std::min(0.0, width - (left + inkWidth));
            c.xOffset = roundedOffset(x);
            // Laid where the font attaches it to nothing, a mark over the top (or under the
            // foot) of its base that lands on the ink before it is stacked clear of it, within
            // the cell; one across the base (a stroke) stays.
            const InkBox moved = box();
            // Only marks in the outer quarter of the base or beyond are moved up or down. With a
            // base from 0 to 12, a mark from 10 to 14 and gap 1, clearing the ink needs a rise of
            // 3, but a cell top of 15 allows just 1.
            const double quarter = (base.top - base.bottom) / 4;
            double dy = 0;
            if (!moved.covers(cluster)) dy = 0;
            else if (moved.bottom >= base.top - quarter)
                dy = std::max(0.0, std::min(cluster.top + gap - moved.bottom, cellTop - moved.top));
            else if (moved.top <= base.bottom + quarter)
                dy = std::min(0.0, std::max(cluster.bottom - gap - moved.top, cellBottom - moved.bottom));
            c.yOffset = roundedOffset(c.yOffset + dy);
        }
        // Joined after the move, so that the next mark is stacked clear of this one too.
        cluster.unite(box());
    }
}

// Keeps pointers and a span, so shaper, grid and row must outlive the iterator.
RunIterator::RunIterator(Shaper& shaper, SharedGrid& grid, std::span<const RunCell> row,
                         std::optional<std::uint16_t> cursor, std::optional<RunSelection> selection)
    : shaper_(&shaper), grid_(&grid), row_(row), cursor_(cursor), selection_(selection) {}

namespace {

const Style defaultStyle{};

const Style& styleOf(const RunCell& c) noexcept { return c.style ? *c.style : defaultStyle; }

// Used to trim the end of a row. Cells holding just a background colour have another tag and are
// not trimmed.
bool isEmpty(const Cell& c) noexcept {
    const ContentTag t = c.content_tag();
    return (t == ContentTag::codepoint || t == ContentTag::codepoint_grapheme) && c.codepoint() == 0 &&
           c.wide() == Wide::narrow;
}

bool bgOnly(const Cell& c) noexcept {
    return c.content_tag() == ContentTag::bg_color_palette || c.content_tag() == ContentTag::bg_color_rgb;
}

bool plainCodepoint(const Cell& c) noexcept { return c.content_tag() == ContentTag::codepoint; }

FontStyle textStyle(const Style& s) noexcept {
    const bool b = s.flags & Style::bold, i = s.flags & Style::italic;
    return b && i ? FontStyle::bold_italic : b ? FontStyle::bold : i ? FontStyle::italic : FontStyle::regular;
}

// Compares flags, foreground and underline colour; a change in any other part of the style does
// not end a run.
bool sameRunStyle(const Style& a, const Style& b) noexcept {
    return a.flags == b.flags && a.fg_color == b.fg_color && a.underline_color == b.underline_color;
}

// Putting these pairs in separate runs stops the font from joining them: `ffi` is split between
// the second `f` and the `i`.
bool ligatureBreak(std::uint32_t prev, std::uint32_t cur) noexcept {
    return (prev == 'f' && (cur == 'i' || cur == 'l')) || (prev == 's' && cur == 't');
}

}  // namespace

// Extends a run from `nextColumn_` until a cell must not join it. The breaks come before the
// cell's text is added, so the buffers hold exactly the run. None can fire on the first column, so
// each run returned covers at least one and the iterator advances.
FontResult<std::optional<TextRun>> RunIterator::next() {
    std::size_t length = row_.size();
    while (length > 0 && isEmpty(row_[length - 1].cell)) --length;
    std::size_t i = nextColumn_;
    while (i < length && (styleOf(row_[i]).flags & Style::invisible)) ++i;
    if (i >= length) {
        // Leaves the iterator at the end, so further calls also return an empty result.
        nextColumn_ = row_.size();
        return std::optional<TextRun>{};
    }

    Shaper& s = *shaper_;
    s.clearRun();
    Wyhash hash(0);
    const Style& first = styleOf(row_[i]);
    const FontStyle style = textStyle(first);
    FontIndex runFace{0};
    bool haveFace = false;
    std::size_t j = i;
    for (; j < length; ++j) {
        const RunCell& rc = row_[j];
        const Cell cell = rc.cell;
        // A run lies wholly inside or outside the selection: with columns 3 to 5 selected, breaks
        // fall before 3 and before 6.
        if (selection_ && j > i) {
            if ((j == selection_->first && selection_->first != 0) ||
                (j == std::size_t(selection_->last) + 1 && selection_->last != 0))
                break;
        }
        // Spacers add no text but still count as columns of the run.
        if (cell.wide() == Wide::spacer_tail || cell.wide() == Wide::spacer_head) continue;
        if (j > i) {
            const Cell prev = row_[j - 1].cell;
            if (plainCodepoint(prev) && plainCodepoint(cell) && ligatureBreak(prev.codepoint(), cell.codepoint()))
                break;
            // Equal ids skip the comparison. Otherwise the cell is compared with the run's first
            // cell, not its neighbour.
            if (cell.style_id() != prev.style_id() && !sameRunStyle(styleOf(rc), first)) break;
        }
        std::optional<Presentation> presentation;
        if (cell.hasGrapheme() && !rc.grapheme.empty()) {
            if (rc.grapheme[0] == 0xFE0E) presentation = Presentation::text;
            else if (rc.grapheme[0] == 0xFE0F) presentation = Presentation::emoji;
        } else if (cursor_) {
            // Gives the cursor's cell a run of its own, so a ligature comes apart under it: with
            // the cursor at 4, a run from 0 stops before 4 and the next covers just 4. Cells with
            // further codepoints skip this test.
            const std::size_t c = *cursor_;
            if ((i == c && j == i + 1) || (i < c && j == c)) break;
        }

        const bool asSpace = bgOnly(cell) || cell.codepoint() == 0 || cell.isPlaceholder();
        std::optional<FontIndex> face;
        std::optional<std::uint32_t> replacement;
        if (asSpace) {
            auto r = s.faceFor(*grid_, ' ', style, presentation);
            if (!r) return std::unexpected(r.error());
            face = *r;
        } else {
            auto r = s.faceFor(*grid_, cell.codepoint(), style, presentation);
            if (!r) return std::unexpected(r.error());
            face = *r;
            if (face && cell.hasGrapheme()) {
                // Variation selectors and the zero-width joiner steer shaping and are not required
                // of a face.
                auto extra = [](std::uint32_t cp) { return cp != 0xFE0E && cp != 0xFE0F && cp != 0x200D; };
                std::vector<std::optional<FontIndex>>& candidates = s.candidates_;
                // Tries the base's face, then those found for the other codepoints, and takes the
                // first that has them all, so that a cluster is not divided between fonts.
                candidates.assign(1, face);
                for (std::uint32_t cp : rc.grapheme)
                    if (extra(cp)) {
                        auto c = s.faceFor(*grid_, cp, style, std::nullopt);
                        if (!c) return std::unexpected(c.error());
                        candidates.push_back(*c);
                    }
                face.reset();
                for (const auto& cand : candidates) {
                    // A codepoint without any face means that no candidate can hold the whole
                    // cluster, so the search ends.
                    if (!cand) break;
                    bool ok = s.faceHas(*grid_, *cand, cell.codepoint(), presentation);
                    for (std::uint32_t cp : rc.grapheme)
                        if (ok && extra(cp)) ok = s.faceHas(*grid_, *cand, cp, std::nullopt);
                    if (ok) {
                        face = cand;
                        break;
                    }
                }
            }
        }
        if (!face) {
            // Tries U+FFFD, then a space. The replacement stands for the whole cell, including its
            // combining codepoints.
            for (std::uint32_t cp : {0xFFFDu, std::uint32_t(' ')}) {
                auto r = s.faceFor(*grid_, cp, style, presentation);
                if (!r) return std::unexpected(r.error());
                if (*r) {
                    face = *r;
                    replacement = cp;
                    break;
                }
            }
            if (!face) face = FontIndex{0}, replacement = ' ';
        }
        // The first cell with text sets the face, and a cell needing another one starts the next
        // run.
        if (!haveFace) runFace = *face, haveFace = true;
        else if (*face != runFace) break;

        // Counted from the run's start, so the same text elsewhere in the row hashes alike.
        const std::uint32_t cluster = std::uint32_t(j - i);
        auto add = [&](std::uint32_t cp) {
            hash.update(&cp, 4);
            hash.update(&cluster, 4);
            s.addCodepoint(cp, cluster);
        };
        if (replacement) add(*replacement);
        else if (asSpace) add(' ');
        else {
            add(cell.codepoint());
            // The joiner is passed on, since HarfBuzz needs it to form joined emoji; variation
            // selectors have done their work in choosing the face.
            for (std::uint32_t cp : rc.grapheme)
                if (cp != 0xFE0E && cp != 0xFE0F) add(cp);
        }
    }
    const std::uint64_t columns = j - i;
    // Columns are hashed separately because spacers leave no trace in the text.
    hash.update(&columns, 8);
    hash.update(&runFace.raw, 2);
    nextColumn_ = j;
    return std::optional<TextRun>{TextRun{hash.final(), grid_, std::uint16_t(i), std::uint16_t(columns), runFace}};
}

}  // namespace quorrel::font
