/*
 * Tries the sources for a codepoint in order of priority and stops at the first hit. getIndex
 * drives this: codepoint map, sprites, loaded entries of the style, then font discovery, and last
 * an entry with the wrong presentation. Faces that discovery yields are added to collection_ under
 * the regular style, so a later lookup can find them as ordinary entries. descriptorCache_ and
 * missBlocks_ remember outcomes to spare repeated discovery, so a lookup can change state.
 */
#include "font/CodepointResolver.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "font/EmojiPresentation.h"
#include "font/SpriteFace.h"
#include "os/Log.h"

namespace quorrel::font {

namespace log = quorrel::log;

namespace {
// Eight hex digits and the terminator fill the buffer exactly; a failed snprintf gives an empty
// string.
std::string upperHex(std::uint32_t v) {
    char buf[9];
    const int n = std::snprintf(buf, sizeof buf, "%X", v);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
}
}  // namespace

// Returns the number of bytes written and adds no terminator. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, giving E2 82 AC.
std::size_t codepointToUtf8(std::uint32_t cp, char out[4]) noexcept {
    // The mask runs before the range test, so 0x200041 becomes U+0041, while 0x110000 keeps its
    // value and becomes U+FFFD.
    cp &= 0x1FFFFF;
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | cp >> 6), out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | cp >> 12), out[1] = char(0x80 | (cp >> 6 & 0x3F)), out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | cp >> 18), out[1] = char(0x80 | (cp >> 12 & 0x3F));
    out[2] = char(0x80 | (cp >> 6 & 0x3F)), out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// Scans in index order, so the entry added to a style first wins when several have the codepoint.
std::optional<FontIndex> CodepointResolver::firstEntryWith(FontStyle style, std::uint32_t codepoint,
                                                           PresentationMode mode) {
    const std::size_t n = collection_.count(style);
    for (std::size_t i = 0; i < n; ++i) {
        const FontIndex idx = FontIndex::make(style, std::uint16_t(i));
        const auto* entry = collection_.getEntry(idx);
        if (entry && entry->hasCodepoint(codepoint, mode)) return idx;
    }
    return std::nullopt;
}

std::optional<FontIndex> CodepointResolver::getIndex(std::uint32_t codepoint, FontStyle style,
                                                     std::optional<Presentation> presentation) {
    // A disabled style is looked up as regular. The recursion goes one level deep, since regular
    // skips this test.
    if (style != FontStyle::regular && !styleEnabled_[std::size_t(style)])
        return getIndex(codepoint, FontStyle::regular, presentation);

    // Overrides ignore both style and presentation. An error is only logged, and an empty result
    // means no override applies; both let the lookup go on.
    if (auto over = getIndexCodepointOverride(codepoint); !over) {
        log::emit(log::Scope::font_codepoint_resolver, log::Level::warning,
                  "codepoint override failed codepoint=", codepoint, " err=", log::ErrorValue(over.error()));
    } else if (*over) {
        return **over;
    }

    // Tested before the collection, so a loaded font cannot replace a sprite glyph.
    if (spriteEnabled_ && SpriteFace::getDrawFn(codepoint)) return FontIndex::sprite();

    const PresentationMode mode =
        presentation
            ? PresentationMode::explicitly(*presentation)
            : PresentationMode::byDefault(hasEmojiPresentation(codepoint) ? Presentation::emoji : Presentation::text);
    if (auto found = firstEntryWith(style, codepoint, mode)) return found;

    // Only the regular style searches for fallbacks. Other styles repeat the whole lookup as
    // regular, which keeps discovered faces in one list.
    if (style == FontStyle::regular) {
        if (auto found = fallbackSearch(codepoint, mode)) return found;
    } else if (auto found = getIndex(codepoint, FontStyle::regular, presentation)) {
        return found;
    }
    // A glyph in the wrong presentation beats none, but it is accepted only after discovery had
    // its chance to supply the right one.
    return firstEntryWith(FontStyle::regular, codepoint, PresentationMode::anyPresentation());
}

std::optional<FontIndex> CodepointResolver::fallbackSearch(std::uint32_t codepoint, PresentationMode mode) {
    if (!discovery_ || !collection_.loadOptions()) return std::nullopt;
    // A program printing unassigned or private-use codepoints must not pay a full search for each
    // one: after a few fruitless searches in a block, the rest of the block skips it.
    const std::uint32_t block = codepoint >> missBlockShift;
    // U+E000 to U+E07F all shift to block 448; after four misses there, a fifth lookup returns
    // here. A later success does not lower the count.
    if (auto it = missBlocks_.find(block); it != missBlocks_.end() && it->second >= missBlockLimit) return std::nullopt;

    FontDescriptor d;
    d.codepoint = codepoint;
    d.size = collection_.loadOptions()->size.points;
    auto it = discoverFallback(d);
    // A discovery error leaves before the miss count, so it does not use up the block's allowance.
    if (!it) return std::nullopt;
    std::optional<FontIndex> found;
    while (auto candidate = it->next()) {
        // The probe has the same adjustment and flag as the entry added below, so the candidate is
        // tested under the terms it will be stored with.
        FontCollection::Entry probe{std::move(*candidate), SizeAdjustment::icWidth, true};
        if (!probe.hasCodepoint(codepoint, mode)) continue;
        // The candidate was moved into the probe, so the face has to be taken back from there. Its
        // name is logged before the next move empties it.
        auto& face = std::get<DeferredFace>(probe.face);
        log::emit(log::Scope::font_codepoint_resolver, log::Level::info, "found codepoint 0x", upperHex(codepoint),
                  " in fallback face=", face.name());
        auto added = collection_.addDeferred(std::move(face), {FontStyle::regular, SizeAdjustment::icWidth, true});
        if (added) found = *added;
        // Only the first matching candidate is tried; if adding it failed, found stays empty and
        // this counts as a miss.
        break;
    }
    if (!found) {
        std::uint8_t& misses = missBlocks_[block];
        // Stopping at the limit also keeps the 8-bit counter from wrapping to zero, which would
        // reopen the search.
        if (misses < missBlockLimit) ++misses;
    }
    return found;
}

// Walks the map backwards, so of two overlapping ranges the later one wins; both ends are
// inclusive. If the winner's font lacks the codepoint, earlier ranges are not tried.
FontResult<std::optional<FontIndex>> CodepointResolver::getIndexCodepointOverride(std::uint32_t codepoint) {
    const CodepointMapEntry* entry = nullptr;
    for (auto it = codepointMap_.rbegin(); it != codepointMap_.rend(); ++it)
        if (codepoint >= it->first && codepoint <= it->last) {
            entry = &*it;
            break;
        }
    if (!entry) return std::optional<FontIndex>{};

    std::optional<FontIndex> index;
    // The key is the descriptor, not the codepoint, so ranges naming the same font share one added
    // face.
    auto cached = std::find_if(descriptorCache_.begin(), descriptorCache_.end(),
                               [&](const auto& p) { return p.first == entry->descriptor; });
    if (cached != descriptorCache_.end()) {
        if (!cached->second) return std::optional<FontIndex>{};
        index = cached->second;
    } else {
        if (!discovery_) return std::optional<FontIndex>{};
        auto it = discovery_->discover(entry->descriptor.view());
        if (!it) return std::unexpected(it.error());
        auto face = it->next();
        if (!face) {
            log::emit(log::Scope::font_codepoint_resolver, log::Level::warning,
                      "font lookup for codepoint map failed codepoint=", codepoint, " err=FontNotFound");
            // Only a completed search that found no font is cached as a miss. Errors and an absent
            // discovery_ return without an entry, so those cases are tried again.
            descriptorCache_.emplace_back(entry->descriptor, std::nullopt);
            return std::optional<FontIndex>{};
        }
        auto added = collection_.addDeferred(std::move(*face), {FontStyle::regular, SizeAdjustment::icWidth, false});
        if (!added) return std::unexpected(added.error());
        descriptorCache_.emplace_back(entry->descriptor, *added);
        index = *added;
    }
    const auto* e = collection_.getEntry(*index);
    // The face was chosen by descriptor and may not cover this codepoint, so each lookup checks,
    // cached or not.
    if (e && e->hasCodepoint(codepoint, PresentationMode::anyPresentation())) return index;
    return std::optional<FontIndex>{};
}

FontResult<DiscoverIterator> CodepointResolver::discoverFallback(const FontDescriptor& descriptor) {
    if (!discovery_) return DiscoverIterator{};
    auto single = [](DeferredFace face) {
        std::vector<DeferredFace> one;
        one.push_back(std::move(face));
        return DiscoverIterator(std::move(one));
    };
    // For CJK unified ideographs the query by codepoint goes first, because it also passes the
    // base face's name; the general search follows if it finds nothing.
    if (descriptor.codepoint >= 0x4E00 && descriptor.codepoint <= 0x9FFF) {
        auto found = discoverCodepoint(descriptor);
        if (!found) return std::unexpected(found.error());
        if (*found) return single(std::move(**found));
    }
    auto it = discovery_->discover(descriptor);
    if (!it) return it;
    if (descriptor.codepoint == 0 || it->count() > 0) return it;
    auto found = discoverCodepoint(descriptor);
    if (!found) return std::unexpected(found.error());
    if (*found) return single(std::move(**found));
    // Both ways came up empty, so the caller gets an iterator without candidates, not an error.
    return it;
}

// Picks a loaded base face whose name goes along with the query. Bold italic without such an entry
// falls back to bold, then italic, then regular; an empty regular list is an error.
FontResult<std::optional<DeferredFace>> CodepointResolver::discoverCodepoint(const FontDescriptor& descriptor) {
    FontStyle style = FontStyle::regular;
    if (descriptor.bold && descriptor.italic && collection_.count(FontStyle::bold_italic) > 0)
        style = FontStyle::bold_italic;
    else if (descriptor.bold && collection_.count(FontStyle::bold) > 0) style = FontStyle::bold;
    else if (descriptor.italic && collection_.count(FontStyle::italic) > 0) style = FontStyle::italic;
    if (collection_.count(style) == 0) return std::unexpected(FontError::IndexOutOfBounds);
    auto base = collection_.getFace(FontIndex::make(style, 0));
    if (!base) return std::unexpected(base.error());
    if (descriptor.codepoint > 0x10FFFF) return std::unexpected(FontError::CodepointTooLarge);
    if (descriptor.codepoint >= 0xD800 && descriptor.codepoint <= 0xDFFF)
        return std::unexpected(FontError::Utf8CannotEncodeSurrogateHalf);
    if (!discovery_) return std::optional<DeferredFace>{};
    return discovery_->fontForCodepoint(descriptor.codepoint, (*base)->name());
}

}  // namespace quorrel::font
