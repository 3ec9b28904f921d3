#pragma once
// Which face of the collection draws a codepoint in a style and presentation:
// a codepoint-map override, the sprite face, a loaded entry, or a fallback font
// found through discovery and added on first use. Used only under the owning
// grid's exclusive lock.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "font/FontCollection.h"
#include "font/FontDescriptor.h"
#include "font/FontDiscovery.h"

namespace quorrel::font {

class CodepointResolver {
public:
    // Blocks of this many codepoints share one count of fallback searches that found nothing.
    static constexpr std::uint32_t missBlockShift = 7;
    // After this many fruitless searches in one block, its other codepoints skip the search.
    static constexpr std::uint8_t missBlockLimit = 4;

    CodepointResolver() = default;
    CodepointResolver(FontCollection collection, FontDiscovery* discovery, std::vector<CodepointMapEntry> codepointMap,
                      std::array<bool, 4> styleEnabled, bool spriteEnabled = true)
        : collection_(std::move(collection)),
          discovery_(discovery),
          codepointMap_(std::move(codepointMap)),
          styleEnabled_(styleEnabled),
          spriteEnabled_(spriteEnabled) {
        styleEnabled_[0] = true;
    }

    // Never fails: errors inside are logged or count as finding nothing.
    std::optional<FontIndex> getIndex(std::uint32_t codepoint, FontStyle style,
                                      std::optional<Presentation> presentation);
    FontResult<std::optional<FontIndex>> getIndexCodepointOverride(std::uint32_t codepoint);
    FontResult<DiscoverIterator> discoverFallback(const FontDescriptor& descriptor);
    FontResult<std::optional<DeferredFace>> discoverCodepoint(const FontDescriptor& descriptor);

    FontCollection& collection() noexcept { return collection_; }
    const FontCollection& collection() const noexcept { return collection_; }

private:
    std::optional<FontIndex> fallbackSearch(std::uint32_t codepoint, PresentationMode mode);
    std::optional<FontIndex> firstEntryWith(FontStyle style, std::uint32_t codepoint, PresentationMode mode);

    FontCollection collection_;
    FontDiscovery* discovery_ = nullptr;
    std::vector<CodepointMapEntry> codepointMap_;
    // Per codepoint-map descriptor: the face discovery found, or that it found none.
    std::vector<std::pair<OwnedDescriptor, std::optional<FontIndex>>> descriptorCache_;
    std::unordered_map<std::uint32_t, std::uint8_t> missBlocks_;
    std::array<bool, 4> styleEnabled_{true, true, true, true};
    bool spriteEnabled_ = true;
};

// The UTF-8 form of a codepoint (low 21 bits); surrogates and values past U+10FFFF become U+FFFD.
std::size_t codepointToUtf8(std::uint32_t codepoint, char out[4]) noexcept;

}  // namespace quorrel::font
