#pragma once
// The process-wide owner of font grids: surfaces with equal font configuration
// and size share one SharedGrid, built on first demand and freed with the last
// reference.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "font/CodepointResolver.h"
#include "font/FontCollection.h"
#include "font/FontDescriptor.h"
#include "font/FontDiscovery.h"
#include "font/GridMetrics.h"
#include "font/SharedGrid.h"

namespace quorrel::config {
struct Config;
}

namespace quorrel::font {

// The font part of a surface's configuration.
struct FontDerivedConfig {
    struct StyleSetting {
        enum class Kind : std::uint8_t { default_, false_, name } kind = Kind::default_;
        std::string name;
    };
    std::array<std::vector<std::string>, 4> family;       // regular, bold, italic, bold_italic
    std::array<StyleSetting, 4> style;                    // font-style, -bold, -italic, -bold-italic
    std::array<std::vector<FontVariation>, 4> variation;  // font-variation ...
    std::vector<CodepointMapEntry> codepointMap;          // font-codepoint-map
    SyntheticStyles syntheticStyle;                       // font-synthetic-style
    MetricModifierSet metricModifiers;                    // the thirteen adjust-* keys
    std::uint8_t freetypeLoadFlags = 0b11001;             // freetype-load-flags bits

    // Reads the font keys of a finished configuration.
    static FontDerivedConfig from(const config::Config& config);
};

// What identifies a grid: every font-affecting setting and the size. Compared in full.
struct SharedGridSetKey {
    std::vector<OwnedDescriptor> descriptors;     // regular, bold, italic, bold_italic concatenated
    std::array<std::uint32_t, 4> styleOffsets{};  // cumulative ends of the four ranges
    std::vector<CodepointMapEntry> codepointMap;
    MetricModifierSet metricModifiers;
    FontSize fontSize;
    SyntheticStyles syntheticStyle;
    std::array<bool, 4> styleEnabled{true, true, true, true};  // false where a style key is false
    std::uint8_t freetypeLoadFlags = 0;

    static SharedGridSetKey make(const FontDerivedConfig& config, FontSize size);
    std::uint64_t hash() const noexcept;
    friend bool operator==(const SharedGridSetKey& a, const SharedGridSetKey& b) noexcept;
};

// Where the built-in fonts come from; tests point it at their own files.
struct BuiltinFonts {
    std::array<std::string, 4> jetbrainsMono;  // Regular, Bold, Italic, BoldItalic file paths
    std::string symbols;                       // the icon font (lock cursor, icons); empty when none is installed
    std::string emojiFamily = "Noto Color Emoji";
    static BuiltinFonts installed();
};

class SharedGridSet {
public:
    struct Ref {
        std::shared_ptr<const SharedGridSetKey> key;
        SharedGrid* grid = nullptr;
    };

    explicit SharedGridSet(BuiltinFonts builtin = BuiltinFonts::installed());
    ~SharedGridSet();
    SharedGridSet(const SharedGridSet&) = delete;
    SharedGridSet& operator=(const SharedGridSet&) = delete;

    FontResult<Ref> ref(const FontDerivedConfig& config, FontSize size);
    // Drops one reference; a key that is not in the set is ignored.
    void deref(const SharedGridSetKey& key);
    // Live grids (for tests and diagnostics).
    std::size_t count();

    FontResult<FontCollection> buildCollection(const SharedGridSetKey& key);

private:
    struct Entry {
        std::shared_ptr<const SharedGridSetKey> key;
        std::unique_ptr<SharedGrid> grid;
        std::uint32_t refs = 0;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::unique_ptr<FontDiscovery> discovery_;
    BuiltinFonts builtin_;
};

}  // namespace quorrel::font
