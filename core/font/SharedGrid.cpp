/*
 * Resolves codepoints to font faces and draws glyphs into one of two atlases, remembering both
 * results in maps guarded by one reader-writer lock. Lookups first search under the shared lock
 * and, on a miss, search again under the exclusive one before doing the work. renderCodepoint
 * chains the steps: getIndex picks and loads a face, the face gives a glyph id, and renderGlyph
 * draws it or returns the cached entry. A glyph entry is good only while its atlas keeps its
 * pixels, so emptying an atlas also drops the entries that point into it.
 */
#include "font/SharedGrid.h"

#include <mutex>
#include <new>
#include <shared_mutex>

#include "terminal/page/Wyhash.h"

namespace quorrel::font {

namespace {

// Each step can be undone (xor with a right shift, multiplication by an odd constant), so two
// different packed words never mix to the same value.
std::uint64_t mix(std::uint64_t x) noexcept {
    x ^= x >> 32;
    x *= 0xbea225f9eb34556dULL;
    x ^= x >> 29;
    x *= 0xbea225f9eb34556dULL;
    x ^= x >> 32;
    x *= 0xbea225f9eb34556dULL;
    x ^= x >> 29;
    return x;
}

// False both for a miss and for a special index, neither of which has a face to load.
bool isFaceIndex(const std::optional<FontIndex>& i) noexcept { return i && !i->special(); }

}  // namespace

// The fields sit side by side: index from bit 0, glyph from 16, cell width at 48, thicken at 50,
// its strength from 51, constraint width at 59. Index 1 with glyph 5 and all options zero packs to
// 0x50001. An unset cell width packs as 0. A new option that changes the pixels must enter the key
// too, or two different drawings would share one entry.
GlyphKey GlyphKey::make(FontIndex index, std::uint32_t glyph, const RenderOptions& o) noexcept {
    std::uint64_t p = index.raw;
    p |= std::uint64_t(glyph) << 16;
    p |= std::uint64_t(o.cellWidth.value_or(0) & 3) << 48;
    p |= std::uint64_t(o.thicken) << 50;
    p |= std::uint64_t(o.thickenStrength) << 51;
    p |= std::uint64_t(o.constraintWidth & 3) << 59;
    return GlyphKey{p, o.constraint};
}

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const noexcept { return mix(k.packed) ^ k.constraint.hash(); }

std::size_t CodepointKeyHash::operator()(const CodepointKey& k) const noexcept {
    std::uint8_t bytes[6] = {std::uint8_t(k.style),           std::uint8_t(k.codepoint),
                             std::uint8_t(k.codepoint >> 8),  std::uint8_t(k.codepoint >> 16),
                             std::uint8_t(k.codepoint >> 24), 0};
    // The presentation byte is hashed only when set, so the length tells an unset presentation (5
    // bytes) from one whose value is 0 (6 bytes).
    std::size_t n = 5;
    if (k.presentation) bytes[n++] = std::uint8_t(*k.presentation);
    return Wyhash::hash(0, bytes, n);
}

FontResult<std::unique_ptr<SharedGrid>> SharedGrid::create(CodepointResolver resolver,
                                                           const MetricModifierSet& modifiers) {
    // The constructor is private, which rules out std::make_unique. No lock is taken here, since
    // no other thread can see the grid yet.
    std::unique_ptr<SharedGrid> grid(new (std::nothrow) SharedGrid());
    if (!grid) return std::unexpected(FontError::OutOfMemory);
    grid->resolver_ = std::move(resolver);
    auto gray = Atlas::init(512, AtlasFormat::grayscale);
    auto color = Atlas::init(512, AtlasFormat::bgra);
    if (!gray || !color) return std::unexpected(FontError::OutOfMemory);
    grid->atlasGrayscale_ = std::move(*gray);
    grid->atlasColor_ = std::move(*color);
    grid->codepoints_.reserve(128);
    grid->glyphs_.reserve(128);
    FontCollection& c = grid->resolver_.collection();
    // The count is checked first so that index 0 is asked for only when the regular style has an
    // entry.
    if (c.count(FontStyle::regular) == 0 || !c.getFace(FontIndex::make(FontStyle::regular, 0)))
        return std::unexpected(FontError::CannotLoadPrimaryFont);
    auto primary = c.primaryMetrics();
    if (!primary) return std::unexpected(FontError::CannotLoadPrimaryFont);
    grid->metrics_ = GridMetrics::calc(*primary, modifiers);
    return grid;
}

FontResult<std::optional<FontIndex>> SharedGrid::getIndex(std::uint32_t codepoint, FontStyle style,
                                                          std::optional<Presentation> presentation) {
    const CodepointKey key{codepoint, style, presentation};
    {
        std::shared_lock read(lock_);
        if (auto it = codepoints_.find(key); it != codepoints_.end()) return it->second;
    }
    std::unique_lock write(lock_);
    // Another thread may have added the key between the release of the shared lock and this point.
    // A stored empty value is a remembered miss and is returned like a hit.
    if (auto it = codepoints_.find(key); it != codepoints_.end()) return it->second;
    const std::optional<FontIndex> found = resolver_.getIndex(codepoint, style, presentation);
    // A face that fails to load returns before anything is stored, so the next call for this
    // codepoint tries again.
    if (isFaceIndex(found)) {
        // Load now, so readers under the shared lock never have to.
        if (auto face = resolver_.collection().getFace(*found); !face) return std::unexpected(face.error());
    }
    // Misses are remembered one by one only up to a bound; past it the resolver's per-block
    // miss count keeps repeated lookups cheap.
    if (found || cachedMisses_ < maxCachedMisses) {
        try {
            codepoints_.emplace(key, found);
        } catch (const std::bad_alloc&) {
            return std::unexpected(FontError::OutOfMemory);
        }
        // Only misses count towards the bound: after 4096 of them a new miss is resolved anew on
        // each call, while found faces are still stored.
        if (!found) ++cachedMisses_;
    }
    return found;
}

bool SharedGrid::hasCodepoint(FontIndex index, std::uint32_t codepoint, std::optional<Presentation> presentation) {
    std::shared_lock read(lock_);
    const auto* entry = resolver_.collection().getEntry(index);
    if (!entry) return false;
    return entry->hasCodepoint(
        codepoint, presentation ? PresentationMode::explicitly(*presentation) : PresentationMode::anyPresentation());
}

const Face* SharedGrid::face(FontIndex index) {
    std::shared_lock read(lock_);
    return resolver_.collection().loadedFace(index);
}

void SharedGrid::setMaxAtlasSize(std::uint32_t size) noexcept {
    std::unique_lock write(lock_);
    // The floor equals the size the atlases are created with, so the limit is never below their
    // starting size.
    maxAtlasSize_ = std::max<std::uint32_t>(size, 512);
}

FontResult<CachedGlyph> SharedGrid::renderGlyph(FontIndex index, std::uint32_t glyph, const RenderOptions& options) {
    const GlyphKey key = GlyphKey::make(index, glyph, options);
    {
        std::shared_lock read(lock_);
        if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    }
    std::unique_lock write(lock_);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    auto rendered = renderLocked(index, glyph, options);
    if (!rendered) return rendered;
    try {
        // Stored only after renderLocked returns, because that call may erase entries from this
        // same map.
        glyphs_.emplace(key, *rendered);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FontError::OutOfMemory);
    }
    return rendered;
}

// The caller holds the lock exclusively. The codepoint map stays, as a face choice does not depend
// on atlas contents.
void SharedGrid::forgetGlyphsIn(Presentation presentation) {
    std::erase_if(glyphs_, [&](const auto& kv) { return kv.second.presentation == presentation; });
}

// Needs the lock held exclusively, as it may load a face, write pixels, and grow or empty an
// atlas. The atlas follows the glyph itself, not the presentation asked for; special indexes have
// no face and go to the grayscale one.
FontResult<CachedGlyph> SharedGrid::renderLocked(FontIndex index, std::uint32_t glyph, const RenderOptions& options) {
    Presentation presentation = Presentation::text;
    FontCollection& collection = resolver_.collection();
    if (!index.special()) {
        auto face = collection.getFace(index);
        if (!face) return std::unexpected(face.error());
        if ((*face)->isColorGlyph(glyph)) presentation = Presentation::emoji;
    }
    Atlas& atlas = presentation == Presentation::emoji ? atlasColor_ : atlasGrayscale_;
    RenderOptions o = options;
    // Replaces the constraint for drawing only; the cache key was made from the caller's options.
    if (presentation == Presentation::emoji) o.constraint = GlyphConstraint::colorGlyph();

    auto r = GlyphRasterizer::render(collection, atlas, index, glyph, o);
    if (!r && r.error() == FontError::AtlasFull) {
        if (atlas.size() < maxAtlasSize_) {
            // Doubles up to the limit: 512 becomes 1024, and with a limit of 6000 an atlas of 4096
            // becomes 6000. The product is taken in 64 bits so it cannot wrap before the minimum
            // is applied.
            if (auto g = atlas.grow(std::min<std::uint64_t>(std::uint64_t(atlas.size()) * 2, maxAtlasSize_)); !g)
                return std::unexpected(g.error());
        } else {
            // Full at the largest texture the renderer can hold: start the atlas afresh and let
            // the glyphs in use be drawn again, rather than failing every frame from now on.
            atlas.reset();
            forgetGlyphsIn(presentation);
        }
        // One retry only; if this fails as well, the error goes to the caller and nothing is
        // cached.
        r = GlyphRasterizer::render(collection, atlas, index, glyph, o);
    }
    if (!r) return std::unexpected(r.error());
    return CachedGlyph{*r, presentation};
}

// Each step takes and releases the lock by itself, so the caller must not hold it. An error means
// a step failed, while an empty result means no face or no glyph was found.
FontResult<std::optional<CachedGlyph>> SharedGrid::renderCodepoint(std::uint32_t codepoint, FontStyle style,
                                                                   std::optional<Presentation> presentation,
                                                                   const RenderOptions& options) {
    auto index = getIndex(codepoint, style, presentation);
    if (!index) return std::unexpected(index.error());
    if (!*index) return std::optional<CachedGlyph>{};
    // For a special index the codepoint itself serves as the glyph id; otherwise the face's own id
    // replaces it below.
    std::uint32_t glyph = codepoint;
    if (!(*index)->special()) {
        const Face* f = face(**index);
        auto g = f ? f->glyphIndex(codepoint) : std::nullopt;
        if (!g) return std::optional<CachedGlyph>{};
        glyph = *g;
    }
    auto r = renderGlyph(**index, glyph, options);
    if (!r) return std::unexpected(r.error());
    return std::optional<CachedGlyph>{*r};
}

}  // namespace quorrel::font
