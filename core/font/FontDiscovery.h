#pragma once
// Finds installed fonts through fontconfig and ranks them for a request; hands the
// matches out one at a time as deferred faces that the collection loads on first use.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "font/Face.h"
#include "font/FontDescriptor.h"
#include "font/FontError.h"

struct _FcCharSet;

namespace quorrel::font {

// A matched font not yet opened: where it is, what it is called and what it covers.
class DeferredFace {
public:
    std::string path;
    std::uint32_t index = 0;  // face index within the file
    std::string family;
    std::string fullName;
    std::string style;
    bool color = false;  // the font declares colour glyphs
    std::vector<FontVariation> variations;

    DeferredFace() = default;
    DeferredFace(const DeferredFace&);
    DeferredFace& operator=(const DeferredFace&);
    DeferredFace(DeferredFace&&) noexcept;
    DeferredFace& operator=(DeferredFace&&) noexcept;
    ~DeferredFace();

    // "unknown" when the font has no family name.
    std::string familyName() const { return family.empty() ? std::string("unknown") : family; }
    // The display name, or the family name when the font has none.
    std::string name() const { return fullName.empty() ? familyName() : fullName; }
    // Whether the font's character set covers `codepoint`. Safe from any thread.
    bool hasCodepoint(std::uint32_t codepoint) const noexcept;
    // Opens the font at `size` and applies `variations`.
    FontResult<Face> load(FontSize size) const;

    _FcCharSet* charset = nullptr;  // owned reference
};

class DiscoverIterator {
public:
    DiscoverIterator() = default;
    explicit DiscoverIterator(std::vector<DeferredFace> candidates) : candidates_(std::move(candidates)) {}
    // The next candidate, or nothing after the last.
    std::optional<DeferredFace> next();
    std::size_t count() const noexcept { return candidates_.size(); }

private:
    std::vector<DeferredFace> candidates_;
    std::size_t next_ = 0;
};

// The ranking fields of one candidate, most significant first (a 29-bit number).
struct CandidateTraits {
    bool hasCodepoint = false;
    bool monospace = false;
    std::string style;
    bool bold = false;
    bool italic = false;
    std::uint32_t glyphCount = 0;
};

class FontDiscovery {
public:
    FontDiscovery();
    ~FontDiscovery();
    FontDiscovery(const FontDiscovery&) = delete;
    FontDiscovery& operator=(const FontDiscovery&) = delete;

    // Every installed font that matches the request, best first.
    FontResult<DiscoverIterator> discover(const FontDescriptor& descriptor);
    // The font the system would draw `codepoint` with next to the family `nearFamily`, or nothing.
    FontResult<std::optional<DeferredFace>> fontForCodepoint(std::uint32_t codepoint, std::string_view nearFamily);

    static std::uint32_t score(const FontDescriptor& request, const CandidateTraits& candidate);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorrel::font
