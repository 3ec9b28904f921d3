/*
 * Searches the installed fonts through fontconfig and returns them as deferred faces, which can
 * answer coverage questions before their file is opened. discover lists the fonts matching a
 * request, drops those lacking a required trait, and ranks the rest by score. fontForCodepoint
 * instead walks fontconfig's own order of preference to the first font that has the character.
 * Both build results with deferredOf, which copies what it needs out of the patterns, because the
 * font set owning them is released before returning. DeferredFace::load later opens the file at a
 * given size.
 */
#include "font/FontDiscovery.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace quorrel::font {

// FcCharSetCopy adds a reference to the shared set, so each object holds one of its own and its
// destructor gives back exactly that one.
DeferredFace::DeferredFace(const DeferredFace& o)
    : path(o.path),
      index(o.index),
      family(o.family),
      fullName(o.fullName),
      style(o.style),
      color(o.color),
      variations(o.variations),
      charset(o.charset ? FcCharSetCopy(o.charset) : nullptr) {}

DeferredFace& DeferredFace::operator=(const DeferredFace& o) {
    // The copy is completed before this object changes, so a failed allocation leaves it as it
    // was; the move assignment then releases the old character set.
    if (this != &o) *this = DeferredFace(o);
    return *this;
}

// Taking the pointer and leaving null behind keeps the two destructors from releasing the same
// reference.
DeferredFace::DeferredFace(DeferredFace&& o) noexcept
    : path(std::move(o.path)),
      index(o.index),
      family(std::move(o.family)),
      fullName(std::move(o.fullName)),
      style(std::move(o.style)),
      color(o.color),
      variations(std::move(o.variations)),
      charset(std::exchange(o.charset, nullptr)) {}

DeferredFace& DeferredFace::operator=(DeferredFace&& o) noexcept {
    if (this == &o) return *this;
    // The reference held so far has to go before the pointer is overwritten, or it would leak. The
    // self-assignment check above keeps this from releasing the set about to be taken over.
    if (charset) FcCharSetDestroy(charset);
    path = std::move(o.path);
    index = o.index;
    family = std::move(o.family);
    fullName = std::move(o.fullName);
    style = std::move(o.style);
    color = o.color;
    variations = std::move(o.variations);
    charset = std::exchange(o.charset, nullptr);
    return *this;
}

DeferredFace::~DeferredFace() {
    if (charset) FcCharSetDestroy(charset);
}

// Answers from the coverage fontconfig recorded. A face without a character set reports that it
// holds nothing.
bool DeferredFace::hasCodepoint(std::uint32_t codepoint) const noexcept {
    return charset && FcCharSetHasChar(charset, codepoint);
}

// Changes nothing in the description, so it can be called again. The index picks the face within a
// file that holds several.
FontResult<Face> DeferredFace::load(FontSize size) const {
    auto data = FontData::fromFile(path);
    if (!data) return std::unexpected(data.error());
    auto face = Face::initFromMemory(*data, size, index);
    if (!face) return face;
    // A failure here fails the whole load, so the caller does not receive the face without the
    // requested variations.
    if (auto r = face->setVariations(variations); !r) return std::unexpected(r.error());
    return face;
}

std::optional<DeferredFace> DiscoverIterator::next() {
    if (next_ >= candidates_.size()) return std::nullopt;
    // Moves the candidate out, so each is handed over once and the iterator cannot be rewound.
    return std::move(candidates_[next_++]);
}

struct FontDiscovery::State {
    FcConfig* config = nullptr;
};

FontDiscovery::FontDiscovery() : state_(std::make_unique<State>()) {
    // Reads FONTCONFIG_FILE like every fontconfig client, so tests can confine it.
    state_->config = FcInitLoadConfigAndFonts();
}

// The configuration is null when fontconfig could not load one; searches then return empty results
// instead of errors.
FontDiscovery::~FontDiscovery() {
    if (state_->config) FcConfigDestroy(state_->config);
}

namespace {

// Takes the first value only. The text belongs to the pattern, so it is copied out; a missing
// value becomes an empty string.
std::string stringOf(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    return FcPatternGetString(p, object, 0, &s) == FcResultMatch && s ? std::string(reinterpret_cast<char*>(s))
                                                                      : std::string();
}
// The fallback also applies when the property exists but is not a plain number.
int intOf(FcPattern* p, const char* object, int fallback) {
    int v = fallback;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// The character set fetched here is borrowed from the pattern and must not be destroyed. Codepoint
// 0 stands for no particular character and never counts as covered.
CandidateTraits traitsOf(FcPattern* p, std::uint32_t codepoint) {
    CandidateTraits t;
    FcCharSet* cs = nullptr;
    const bool hasSet = FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs;
    t.hasCodepoint = codepoint != 0 && hasSet && FcCharSetHasChar(cs, codepoint);
    t.monospace = intOf(p, FC_SPACING, FC_PROPORTIONAL) == FC_MONO;
    t.style = stringOf(p, FC_STYLE);
    // A font without a weight reads as regular, and semibold stays below the threshold. For the
    // slant, oblique counts as italic.
    t.bold = intOf(p, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_BOLD;
    t.italic = intOf(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    t.glyphCount = hasSet ? FcCharSetCount(cs) : 0;
    return t;
}

DeferredFace deferredOf(FcPattern* p, std::span<const FontVariation> variations) {
    DeferredFace d;
    d.path = stringOf(p, FC_FILE);
    d.index = std::uint32_t(intOf(p, FC_INDEX, 0));
    d.family = stringOf(p, FC_FAMILY);
    d.fullName = stringOf(p, FC_FULLNAME);
    d.style = stringOf(p, FC_STYLE);
    FcBool color = FcFalse;
    d.color = FcPatternGetBool(p, FC_COLOR, 0, &color) == FcResultMatch && color;
    FcCharSet* cs = nullptr;
    // The extra reference keeps the set alive after the pattern is gone; the DeferredFace
    // destructor gives it back.
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs) d.charset = FcCharSetCopy(cs);
    d.variations.assign(variations.begin(), variations.end());
    return d;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Comparing sizes first keeps std::equal from running past the end of b. The casts matter
    // because tolower is undefined for negative char values, which bytes above 127 can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Packs the criteria into one number so that a higher one outweighs all lower ones together. From
// the top: bit 28 for the codepoint, 27 monospace, 26 the exact style name, 25 italic, 24 bold,
// then 8 bits for how closely the style name fits and 16 for the glyph count. A monospace font
// thus beats a proportional one with the exact style name, unless only the latter has the
// codepoint.
std::uint32_t FontDiscovery::score(const FontDescriptor& request, const CandidateTraits& c) {
    static constexpr std::string_view plain[] = {"regular", "upright"};
    static constexpr std::string_view italic[] = {"italic", "regular", "oblique"};
    static constexpr std::string_view bold[] = {"bold", "upright"};
    static constexpr std::string_view boldItalic[] = {"bold italic", "bold", "italic", "oblique"};
    std::span<const std::string_view> expected;
    std::string_view requested[] = {request.style};
    // An explicit style name replaces the names derived from the bold and italic flags.
    if (!request.style.empty()) expected = requested;
    else if (request.bold && request.italic) expected = boldItalic;
    else if (request.bold) expected = bold;
    else if (request.italic) expected = italic;
    else expected = plain;

    const std::string_view style = std::string_view(c.style).substr(0, 127);
    // Counts the characters of the style name not explained by the expected names. For a plain
    // request, "light regular" has 13 characters, minus 7 for "regular" leaves 6, which scores 249
    // of 255.
    std::size_t leftover = style.size();
    for (std::string_view name : expected)
        if (style.find(name) != std::string_view::npos) leftover = leftover > name.size() ? leftover - name.size() : 0;

    // The cap keeps a large font from spilling into the style bits: 70000 glyphs count as 65535.
    std::uint32_t s = std::min<std::uint32_t>(c.glyphCount, 65535);
    s |= std::uint32_t(255 - std::min<std::size_t>(leftover, 255)) << 16;
    s |= std::uint32_t(c.bold == request.bold) << 24;
    s |= std::uint32_t(c.italic == request.italic) << 25;
    s |= std::uint32_t(equalsIgnoringAsciiCase(style, expected.front())) << 26;
    s |= std::uint32_t(c.monospace) << 27;
    s |= std::uint32_t(request.codepoint != 0 && c.hasCodepoint) << 28;
    return s;
}

FontResult<DiscoverIterator> FontDiscovery::discover(const FontDescriptor& d) {
    if (!state_->config) return DiscoverIterator{};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::unexpected(FontError::OutOfMemory);
    // The views need not end in a zero byte, which the C interface requires, hence the owned
    // copies.
    const std::string family(d.family), style(d.style);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!style.empty()) FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    if (d.codepoint != 0) {
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, d.codepoint);
        FcPatternAddCharSet(pattern, FC_CHARSET, cs);
        // The pattern holds its own reference after the add, so this one is released at once.
        FcCharSetDestroy(cs);
    }
    // The listed fonts carry only the properties named here. A property newly read in traitsOf or
    // deferredOf has to be added, or it will look missing.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_CHARSET, FC_WEIGHT,
                                            FC_SLANT, FC_SPACING, FC_COLOR, FC_VARIABLE, nullptr);
    FcFontSet* set = FcFontList(state_->config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return DiscoverIterator{};

    struct Scored {
        std::uint32_t score;
        FcPattern* pattern;
    };
    std::vector<Scored> scored;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        const CandidateTraits t = traitsOf(p, d.codepoint);
        // The requested traits filter like a symbolic-trait match; unrequested ones only rank.
        if ((d.bold && !t.bold) || (d.italic && !t.italic) || (d.monospace && !t.monospace)) continue;
        // A font without a file could not be loaded later.
        if (stringOf(p, FC_FILE).empty()) continue;
        scored.push_back({score(d, t) & 0x1FFFFFFF, p});
    }
    // Being stable, the sort keeps fontconfig's order among equal scores.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<DeferredFace> candidates;
    candidates.reserve(scored.size());
    for (const Scored& s : scored) candidates.push_back(deferredOf(s.pattern, d.variations));
    // The scored list points into this set, so it can only go once every candidate has been built.
    FcFontSetDestroy(set);
    return DiscoverIterator(std::move(candidates));
}

FontResult<std::optional<DeferredFace>> FontDiscovery::fontForCodepoint(std::uint32_t codepoint,
                                                                        std::string_view nearFamily) {
    if (!state_->config) return std::optional<DeferredFace>{};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::unexpected(FontError::OutOfMemory);
    const std::string family(nearFamily);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, cs);
    FcCharSetDestroy(cs);
    // Both substitutions have to come before the sort: the first applies the user's configuration
    // rules, the second fills in the properties still unset.
    FcConfigSubstitute(state_->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);  // adds the locale's language
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts adding no new coverage stay in the list.
    FcFontSet* set = FcFontSort(state_->config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::optional<DeferredFace> found;
    if (set) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcPattern* p = set->fonts[i];
            FcCharSet* fontSet = nullptr;
            // The order reflects overall closeness to the pattern, not a promise of coverage, so
            // each font is tested for the character itself.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &fontSet) == FcResultMatch && fontSet &&
                FcCharSetHasChar(fontSet, codepoint) && !stringOf(p, FC_FILE).empty())
                found = deferredOf(p, {});
        }
        FcFontSetDestroy(set);
    }
    // An empty optional is a successful search that found nothing, distinct from the error
    // returned when no pattern could be created.
    return found;
}

}  // namespace quorrel::font
