#pragma once
// Everything that turns codepoints of one font configuration and size into
// pixels: the resolver with its collection, the grayscale and colour atlases,
// the cell metrics, and the codepoint and glyph caches. Shared by the renderer
// threads of every surface with that configuration: cache hits take the lock
// shared; misses take it exclusively and do the work.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "font/Atlas.h"
#include "font/CodepointResolver.h"
#include "font/FontError.h"
#include "font/GlyphConstraint.h"
#include "font/GlyphRasterizer.h"
#include "font/GridMetrics.h"
#include "font/RenderedGlyph.h"
#include "font/RwLock.h"

namespace quorrel::font {

struct CodepointKey {
    std::uint32_t codepoint = 0;
    FontStyle style = FontStyle::regular;
    std::optional<Presentation> presentation;
    friend bool operator==(const CodepointKey&, const CodepointKey&) = default;
};

// A glyph of a face under some render options. The packed word holds the index,
// the glyph id and the small options; the constraint is compared in full, so one
// glyph reached with two constraints is rasterised twice.
struct GlyphKey {
    std::uint64_t packed = 0;
    GlyphConstraint constraint;

    static GlyphKey make(FontIndex index, std::uint32_t glyph, const RenderOptions& options) noexcept;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct CachedGlyph {
    RenderedGlyph glyph;
    Presentation presentation = Presentation::text;  // emoji: drawn in colour, in the colour atlas
    friend bool operator==(const CachedGlyph&, const CachedGlyph&) = default;
};

struct CodepointKeyHash {
    std::size_t operator()(const CodepointKey& k) const noexcept;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept;
};

class SharedGrid {
public:
    // Atlases never grow past this unless the renderer says otherwise (its largest texture).
    static constexpr std::uint32_t defaultMaxAtlasSize = 8192;
    // Codepoints that resolve to nothing are remembered one by one up to this many.
    static constexpr std::size_t maxCachedMisses = 4096;

    // Builds the atlases (512 × 512) and the caches and computes the metrics from the primary
    // face with `modifiers`. CannotLoadPrimaryFont when the regular style has no usable entry.
    static FontResult<std::unique_ptr<SharedGrid>> create(CodepointResolver resolver,
                                                          const MetricModifierSet& modifiers);

    FontResult<std::optional<FontIndex>> getIndex(std::uint32_t codepoint, FontStyle style,
                                                  std::optional<Presentation> presentation);
    bool hasCodepoint(FontIndex index, std::uint32_t codepoint, std::optional<Presentation> presentation);
    FontResult<CachedGlyph> renderGlyph(FontIndex index, std::uint32_t glyph, const RenderOptions& options);
    // getIndex, the face's glyph for the codepoint, then renderGlyph; nothing when no face has it.
    FontResult<std::optional<CachedGlyph>> renderCodepoint(std::uint32_t codepoint, FontStyle style,
                                                           std::optional<Presentation> presentation,
                                                           const RenderOptions& options);
    // The loaded face of an index from getIndex, for shaping (its HarfBuzz font is thread-safe).
    const Face* face(FontIndex index);

    const GridMetrics& metrics() const noexcept { return metrics_; }
    // Readers of the atlas pixels hold this shared (std::shared_lock) while they copy.
    RwLock& lock() noexcept { return lock_; }
    const Atlas& atlasGrayscale() const noexcept { return atlasGrayscale_; }
    const Atlas& atlasColor() const noexcept { return atlasColor_; }
    // The renderer's largest texture; an atlas that would outgrow it is emptied instead.
    void setMaxAtlasSize(std::uint32_t size) noexcept;

    CodepointResolver& resolver() noexcept { return resolver_; }

private:
    SharedGrid() = default;
    FontResult<CachedGlyph> renderLocked(FontIndex index, std::uint32_t glyph, const RenderOptions& options);
    void forgetGlyphsIn(Presentation presentation);

    RwLock lock_;
    CodepointResolver resolver_;
    Atlas atlasGrayscale_;
    Atlas atlasColor_;
    GridMetrics metrics_;
    std::unordered_map<CodepointKey, std::optional<FontIndex>, CodepointKeyHash> codepoints_;
    std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> glyphs_;
    std::size_t cachedMisses_ = 0;
    std::uint32_t maxAtlasSize_ = defaultMaxAtlasSize;
};

}  // namespace quorrel::font
