#pragma once
// The faces of one font grid: four ordered lists of entries, one per style. An
// entry is a deferred discovery result, a loaded face, or an alias of another
// entry; its position is its FontIndex. Fills missing styles synthetically.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "font/Face.h"
#include "font/FaceMetrics.h"
#include "font/FontDiscovery.h"
#include "font/FontError.h"
#include "font/GridMetrics.h"

namespace quorrel::font {

enum class FontStyle : std::uint8_t { regular = 0, bold = 1, italic = 2, bold_italic = 3 };
inline constexpr std::array<FontStyle, 4> fontStyles{FontStyle::regular, FontStyle::bold, FontStyle::italic,
                                                     FontStyle::bold_italic};
std::string_view styleName(FontStyle style) noexcept;

enum class Presentation : std::uint8_t { text = 0, emoji = 1 };

// How strictly a presence check looks at presentation.
struct PresentationMode {
    enum class Kind : std::uint8_t { explicit_, default_, any } kind = Kind::any;
    Presentation presentation = Presentation::text;
    static constexpr PresentationMode explicitly(Presentation p) noexcept { return {Kind::explicit_, p}; }
    static constexpr PresentationMode byDefault(Presentation p) noexcept { return {Kind::default_, p}; }
    static constexpr PresentationMode anyPresentation() noexcept { return {}; }
};

// Style in bits 0-2, position in the style's list above; 0xfff8 and up are special.
struct FontIndex {
    std::uint16_t raw = 0;

    static constexpr std::uint16_t maxPositions = 8190;
    static constexpr FontIndex sprite() noexcept { return FontIndex{0xfff8}; }
    static constexpr FontIndex make(FontStyle s, std::uint16_t position) noexcept {
        return FontIndex{std::uint16_t(std::uint16_t(s) | position << 3)};
    }
    constexpr FontStyle style() const noexcept { return FontStyle(raw & 7); }
    constexpr std::uint16_t position() const noexcept { return raw >> 3; }
    constexpr bool special() const noexcept { return raw >= 0xfff8; }
    friend constexpr bool operator==(FontIndex, FontIndex) = default;
};

enum class SizeAdjustment : std::uint8_t { none = 0, icWidth = 1, exHeight = 2, capHeight = 3, lineHeight = 4 };

// Which styles may be synthesised when the configured fonts lack them.
struct SyntheticStyles {
    bool bold = true;
    bool italic = true;
    bool boldItalic = true;
};

class FontCollection {
public:
    struct Options {
        FontStyle style = FontStyle::regular;
        SizeAdjustment sizeAdjustment = SizeAdjustment::none;
        bool fallback = false;
    };
    struct LoadOptions {
        FontSize size;
        MetricModifierSet metricModifiers;
        // `freetype-load-flags`: hinting 1, force-autohint 2, monochrome 4, autohint 8, light 16.
        std::uint8_t freetypeLoadFlags = 0b11001;
    };
    struct Alias {
        FontIndex target;
    };
    struct Entry {
        std::variant<DeferredFace, Face, Alias> face;
        std::variant<SizeAdjustment, double> sizeAdjustment = SizeAdjustment::none;
        bool fallback = false;

        bool isLoaded() const noexcept { return std::holds_alternative<Face>(face); }
        // The presence check of the resolver; reads only immutable data, safe under a shared lock.
        bool hasCodepoint(std::uint32_t codepoint, PresentationMode mode) const noexcept;
    };

    FontCollection() = default;
    explicit FontCollection(LoadOptions options) : loadOptions_(std::move(options)) {}

    FontResult<FontIndex> add(Face face, Options options);
    FontResult<FontIndex> addDeferred(DeferredFace face, Options options);
    // Loads the entry of `index` when needed (aliases followed) and returns its face.
    FontResult<Face*> getFace(FontIndex index);
    // The entry of `index` with aliases followed, without loading it; null when there is none.
    Entry* getEntry(FontIndex index) noexcept;
    const Entry* getEntry(FontIndex index) const noexcept;
    // The loaded face of `index`, or null; never loads (for readers under a shared lock).
    const Face* loadedFace(FontIndex index) const noexcept;
    FontResult<Face*> load(Entry& entry);

    double sizeAdjustmentFactor(const FaceMetrics& faceMetrics, SizeAdjustment kind);
    FontResult<Face> syntheticItalic(Entry& entry);
    FontResult<Face> syntheticBold(Entry& entry);
    FontResult<void> completeStyles(SyntheticStyles allowed);

    std::size_t count(FontStyle style) const noexcept { return faces_[std::size_t(style)].size(); }
    const std::optional<LoadOptions>& loadOptions() const noexcept { return loadOptions_; }
    // The primary face's metrics (regular, position 0), measured once.
    std::optional<FaceMetrics> primaryMetrics();

private:
    FontResult<FontIndex> append(FontStyle style, Entry entry);
    std::array<std::deque<Entry>, 4> faces_;
    std::optional<LoadOptions> loadOptions_;
    std::optional<FaceMetrics> primaryMetrics_;
};

}  // namespace quorrel::font
