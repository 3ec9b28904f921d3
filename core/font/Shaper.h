#pragma once
// Turns a row of terminal cells into positioned glyphs: a run iterator cuts the
// row into runs of one face and style (breaking at the cursor, the selection,
// style changes and a few ligature pairs), and HarfBuzz shapes each run with the
// configured OpenType features, left to right. One per renderer thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "font/FaceMemo.h"
#include "font/FontCollection.h"
#include "font/FontError.h"
#include "font/GridMetrics.h"
#include "terminal/page/Cell.h"

struct hb_buffer_t;
struct hb_font_t;

namespace quorrel::font {

class SharedGrid;

struct FontFeature {
    char tag[4] = {0, 0, 0, 0};
    std::uint32_t value = 1;
    friend bool operator==(const FontFeature&, const FontFeature&) = default;

    // Reads one comma-separated item from `text` (advancing it past the comma); nothing when
    // the item is not a feature.
    static std::optional<FontFeature> parse(std::string_view& text);
};

struct TextRun {
    std::uint64_t hash = 0;
    SharedGrid* grid = nullptr;
    std::uint16_t offset = 0;  // first column
    std::uint16_t cells = 0;   // columns covered
    FontIndex fontIndex;
};

struct ShapedCell {
    std::uint32_t glyph = 0;  // glyph id; the codepoint itself for sprite runs
    std::uint16_t x = 0;      // cluster column from the run's first column
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;  // upward, pixels
    friend bool operator==(const ShapedCell&, const ShapedCell&) = default;
};

// One column of a row as the run iterator reads it.
struct RunCell {
    Cell cell;
    std::span<const std::uint32_t> grapheme;  // the extra codepoints after the cell's own
    const Style* style = nullptr;             // null: the default style
};

struct RunSelection {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

class Shaper;

class RunIterator {
public:
    RunIterator(Shaper& shaper, SharedGrid& grid, std::span<const RunCell> row, std::optional<std::uint16_t> cursor,
                std::optional<RunSelection> selection);
    // The next run, nothing at the end of the row. Leaves its codepoints in the shaper.
    FontResult<std::optional<TextRun>> next();

private:
    Shaper* shaper_;
    SharedGrid* grid_;
    std::span<const RunCell> row_;
    std::optional<std::uint16_t> cursor_;
    std::optional<RunSelection> selection_;
    std::size_t nextColumn_ = 0;
};

class Shaper {
public:
    struct CodepointEntry {
        std::uint32_t codepoint = 0;
        std::uint32_t cluster = 0;
    };

    // Unparsable features are logged and skipped.
    static FontResult<Shaper> init(std::span<const std::string_view> features);
    Shaper() = default;
    Shaper(Shaper&&) noexcept;
    Shaper& operator=(Shaper&&) noexcept;
    ~Shaper();

    RunIterator runIterator(SharedGrid& grid, std::span<const RunCell> row, std::optional<std::uint16_t> cursor = {},
                            std::optional<RunSelection> selection = {}) {
        return RunIterator(*this, grid, row, cursor, selection);
    }
    // The run's glyphs, valid until the next call.
    FontResult<std::span<const ShapedCell>> shape(const TextRun& run);
    // Nothing to release at the end of a frame with HarfBuzz; kept for the renderer's loop.
    void endFrame() noexcept {}

    // liga=1 followed by the configured features.
    const std::vector<FontFeature>& features() const noexcept { return features_; }
    const std::vector<FontFeature>& featuresWithoutDefaults() const noexcept { return featuresNoDefault_; }

    // Run state, filled by RunIterator.
    void clearRun() noexcept {
        codepoints_.clear();
        unichars_.clear();
    }
    void addCodepoint(std::uint32_t codepoint, std::uint32_t cluster);
    const std::vector<CodepointEntry>& codepoints() const noexcept { return codepoints_; }
    const std::vector<std::uint16_t>& unichars() const noexcept { return unichars_; }

    // The grid's face for a codepoint, remembered once found.
    FontResult<std::optional<FontIndex>> faceFor(SharedGrid& grid, std::uint32_t codepoint, FontStyle style,
                                                 std::optional<Presentation> presentation);
    // Whether a face faceFor gave holds a codepoint, remembered.
    bool faceHas(SharedGrid& grid, FontIndex index, std::uint32_t codepoint, std::optional<Presentation> presentation);

private:
    friend class RunIterator;
    // Where shaping placed a glyph before rounding, and whether it follows another of its cluster.
    struct Placed {
        double xOffset = 0;
        bool continues = false;
    };
    // A mark the font attaches to nothing (no anchor on that base, or a monospace font whose
    // marks are drawn where their base begins, for overstriking) is laid after its base and
    // would be drawn over the next cell: every glyph after the first of a cluster is moved back
    // by whole cells until the middle of its ink lies over the cluster's own cells, and a mark
    // so moved that lands on the ink before it is stacked clear of it.
    void keepInkOnClusterCells(hb_font_t* font, std::uint16_t runCells, const GridMetrics& metrics);

    std::vector<FontFeature> features_;
    std::vector<FontFeature> featuresNoDefault_;
    std::vector<CodepointEntry> codepoints_;
    std::vector<std::uint16_t> unichars_;
    std::vector<ShapedCell> cells_;
    std::vector<Placed> placed_;                        // per entry of cells_, while shaping
    std::vector<std::uint16_t> columns_;                // the run's cluster columns, sorted
    std::vector<std::optional<FontIndex>> candidates_;  // a cluster's faces, the run iterator's scratch
    FaceMemo faces_;
    hb_buffer_t* buffer_ = nullptr;
};

}  // namespace quorrel::font
