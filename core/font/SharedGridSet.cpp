/*
 * Turns a font configuration and a size into a shared grid, so that equal requests get the same
 * one back. FontDerivedConfig::from copies the settings, SharedGridSetKey::make flattens them with
 * the size into a key, and SharedGridSet::ref finds the entry with that key or builds one through
 * buildCollection. One mutex guards the entries and their reference counts. A successful ref is
 * paired with one deref of an equal key; the grid pointer lasts until the count reaches zero.
 */
#include "font/SharedGridSet.h"

#include <algorithm>
#include <cstring>

#include "config/Config.h"
#include "os/Log.h"
#include "terminal/page/Wyhash.h"

namespace quorrel::font {

namespace log = quorrel::log;

FontDerivedConfig FontDerivedConfig::from(const config::Config& c) {
    FontDerivedConfig d;
    auto names = [](const config::RepeatableString& r) {
        return std::vector<std::string>(r.list.begin(), r.list.end());
    };
    // Family, style and variation share the order regular, bold, italic, bold italic: make reads
    // all three with one index, and buildCollection casts that index to FontStyle.
    d.family = {names(c.font_family), names(c.font_family_bold), names(c.font_family_italic),
                names(c.font_family_bold_italic)};
    auto style = [](const config::FontStyleSetting& s) {
        StyleSetting out;
        out.kind = s.kind == config::FontStyleSetting::Kind::false_ ? StyleSetting::Kind::false_
                   : s.kind == config::FontStyleSetting::Kind::name ? StyleSetting::Kind::name
                                                                    : StyleSetting::Kind::default_;
        out.name = std::string(s.name);
        return out;
    };
    d.style = {style(c.font_style), style(c.font_style_bold), style(c.font_style_italic),
               style(c.font_style_bold_italic)};
    auto variations = [](const config::RepeatableFontVariation& v) {
        std::vector<FontVariation> out;
        for (const auto& fv : v.list) out.push_back({fv.axis, fv.value});
        return out;
    };
    d.variation = {variations(c.font_variation), variations(c.font_variation_bold), variations(c.font_variation_italic),
                   variations(c.font_variation_bold_italic)};
    for (const auto& e : c.font_codepoint_map.map.entries())
        d.codepointMap.push_back({e.first, e.last, OwnedDescriptor::from(e.descriptor)});
    d.syntheticStyle = {c.font_synthetic_style.has(0), c.font_synthetic_style.has(1), c.font_synthetic_style.has(2)};
    // The position in this array becomes the MetricKey further down, so the order must match that
    // enum. Two swapped lines would still compile, but each adjustment would land on the other's
    // metric.
    const std::optional<config::MetricModifier>* adjust[] = {&c.adjust_cell_width,
                                                             &c.adjust_cell_height,
                                                             &c.adjust_font_baseline,
                                                             &c.adjust_underline_position,
                                                             &c.adjust_underline_thickness,
                                                             &c.adjust_strikethrough_position,
                                                             &c.adjust_strikethrough_thickness,
                                                             &c.adjust_overline_position,
                                                             &c.adjust_overline_thickness,
                                                             &c.adjust_box_thickness,
                                                             &c.adjust_cursor_thickness,
                                                             &c.adjust_cursor_height,
                                                             &c.adjust_icon_height};
    for (std::size_t k = 0; k < std::size(adjust); ++k)
        if (*adjust[k]) {
            const auto& m = **adjust[k];
            d.metricModifiers.put(MetricKey(k), MetricModifier{m.kind == config::MetricModifier::Kind::percent
                                                                   ? MetricModifier::Kind::percent
                                                                   : MetricModifier::Kind::absolute,
                                                               m.factor, m.absolute});
        }
    d.freetypeLoadFlags = std::uint8_t(c.freetype_load_flags.bits);
    return d;
}

// Appends the descriptors of the four styles to one list and records where each style ends. With
// two regular families, no bold, one italic and no bold italic, the offsets are {2, 2, 3, 3}: bold
// is the empty range from 2 to 2, and italic is index 2. Family order is part of the key.
SharedGridSetKey SharedGridSetKey::make(const FontDerivedConfig& config, FontSize size) {
    SharedGridSetKey key;
    for (std::size_t s = 0; s < 4; ++s) {
        const auto& setting = config.style[s];
        const bool named = setting.kind == FontDerivedConfig::StyleSetting::Kind::name;
        for (const std::string& family : config.family[s]) {
            OwnedDescriptor d;
            d.family = family;
            if (named) d.style = setting.name;
            d.size = size.points;
            d.variations = config.variation[s];
            // A style given by name is searched by that name, with both flags off. Otherwise index
            // 1 asks for bold, 2 for italic and 3 for both.
            d.bold = (s == 1 || s == 3) && !named;
            d.italic = (s == 2 || s == 3) && !named;
            key.descriptors.push_back(std::move(d));
        }
        key.styleOffsets[s] = std::uint32_t(key.descriptors.size());
        // Regular stays enabled even when its setting is false_. A disabled style keeps its
        // descriptors; the flag goes to the CodepointResolver in ref.
        key.styleEnabled[s] = s == 0 || setting.kind != FontDerivedConfig::StyleSetting::Kind::false_;
    }
    key.codepointMap = config.codepointMap;
    key.metricModifiers = config.metricModifiers;
    key.fontSize = size;
    key.syntheticStyle = config.syntheticStyle;
    key.freetypeLoadFlags = config.freetypeLoadFlags;
    return key;
}

namespace {

// Hashes the raw bytes of v, so T must be a plain value without padding or pointers; otherwise
// equal values could hash differently.
template <class T>
void feed(Wyhash& h, const T& v) {
    h.update(&v, sizeof v);
}

// The length follows the text so that neighbouring strings do not run together: "ab", "c" and "a",
// "bc" feed different bytes. An empty string feeds nothing, so a lone family and a lone style with
// the same text hash alike; operator== tells them apart.
void feedText(Wyhash& h, const std::string& s) {
    if (s.empty()) return;
    h.update(s);
    feed(h, std::uint64_t(s.size()));
}

void feedDescriptor(Wyhash& h, const OwnedDescriptor& d) {
    feedText(h, d.family);
    feedText(h, d.style);
    feed(h, d.codepoint);
    feed(h, d.size);
    const std::uint8_t flags[] = {d.bold, d.italic, d.monospace};
    h.update(flags, 3);
    feed(h, std::uint64_t(d.variations.size()));
    for (const auto& v : d.variations) {
        feed(h, v.id);
        feed(h, v.value);  // the full value: 400.5 and 400.9 are different fonts
    }
}

}  // namespace

// Equal keys must hash alike, or ref would build a second grid for the same settings. The reverse
// is not required: styleOffsets is left out here, and a match on the hash is confirmed by
// operator==. A field added to the key therefore has to go into operator==, while feeding it here
// just reduces collisions.
std::uint64_t SharedGridSetKey::hash() const noexcept {
    Wyhash h(0);
    feed(h, fontSize.points);
    feed(h, fontSize.xdpi);
    feed(h, fontSize.ydpi);
    feed(h, std::uint64_t(descriptors.size()));
    for (const auto& d : descriptors) feedDescriptor(h, d);
    feed(h, std::uint64_t(codepointMap.size()));
    for (const auto& e : codepointMap) {
        // Three bytes per code point, lowest first, with the top one masked to five bits: 0x1F600
        // becomes 00 F6 01.
        const std::uint8_t range[6] = {
            std::uint8_t(e.first), std::uint8_t(e.first >> 8), std::uint8_t(e.first >> 16 & 0x1F),
            std::uint8_t(e.last),  std::uint8_t(e.last >> 8),  std::uint8_t(e.last >> 16 & 0x1F)};
        h.update(range, 6);
        feedDescriptor(h, e.descriptor);
    }
    feed(h, std::uint32_t(metricModifiers.count()));
    for (std::size_t k = 0; k < metricKeyCount; ++k)
        if (const auto& m = metricModifiers.byKey[k]) {
            // The metric's index and the kind go in with the value, so the same number set on two
            // metrics, or once as a percentage and once as an absolute, feeds different bytes.
            feed(h, std::uint8_t(k));
            feed(h, std::uint8_t(m->kind));
            if (m->kind == MetricModifier::Kind::absolute) feed(h, m->absolute);
            else feed(h, m->factor);
        }
    const std::uint8_t rest[] = {syntheticStyle.bold, syntheticStyle.italic, syntheticStyle.boldItalic, styleEnabled[1],
                                 styleEnabled[2],     styleEnabled[3],       freetypeLoadFlags};
    h.update(rest, sizeof rest);
    return h.final();
}

bool operator==(const SharedGridSetKey& a, const SharedGridSetKey& b) noexcept {
    return a.descriptors == b.descriptors && a.styleOffsets == b.styleOffsets && a.codepointMap == b.codepointMap &&
           a.metricModifiers == b.metricModifiers && a.fontSize == b.fontSize &&
           a.syntheticStyle.bold == b.syntheticStyle.bold && a.syntheticStyle.italic == b.syntheticStyle.italic &&
           a.syntheticStyle.boldItalic == b.syntheticStyle.boldItalic && a.styleEnabled == b.styleEnabled &&
           a.freetypeLoadFlags == b.freetypeLoadFlags;
}

BuiltinFonts BuiltinFonts::installed() {
    const std::string dir = "/usr/share/fonts/truetype/jetbrains-mono/";
    BuiltinFonts b;
    b.jetbrainsMono = {dir + "JetBrainsMono-Regular.ttf", dir + "JetBrainsMono-Bold.ttf",
                       dir + "JetBrainsMono-Italic.ttf", dir + "JetBrainsMono-BoldItalic.ttf"};
    b.symbols = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
    return b;
}

SharedGridSet::SharedGridSet(BuiltinFonts builtin) : builtin_(std::move(builtin)) {}

// Clears the grids explicitly because members are destroyed in reverse order of declaration:
// discovery_ would go before entries_, although the resolvers behind the grids were given a
// pointer to it.
SharedGridSet::~SharedGridSet() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t SharedGridSet::count() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// The key is built and hashed before locking, since neither step touches the set. The lock then
// covers the whole build, so a second caller with an equal key waits and finds the finished entry
// instead of building its own.
FontResult<SharedGridSet::Ref> SharedGridSet::ref(const FontDerivedConfig& config, FontSize size) {
    auto key = std::make_shared<SharedGridSetKey>(SharedGridSetKey::make(config, size));
    const std::uint64_t hash = key->hash();
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.key->hash() == hash && *e.key == *key) {
            ++e.refs;
            return Ref{e.key, e.grid.get()};
        }
    // A failure from here on returns before push_back, so no half-built entry stays behind and a
    // later call with the same key tries again.
    auto collection = buildCollection(*key);
    if (!collection) return std::unexpected(collection.error());
    CodepointResolver resolver(std::move(*collection), discovery_.get(), key->codepointMap, key->styleEnabled);
    auto grid = SharedGrid::create(std::move(resolver), key->metricModifiers);
    if (!grid) return std::unexpected(grid.error());
    // Taken before the unique_ptr moves into the entry. The grid keeps its heap address when
    // entries_ grows or erases, so pointers that callers hold stay valid.
    SharedGrid* raw = grid->get();
    entries_.push_back(Entry{key, std::move(*grid), 1});
    return Ref{std::move(key), raw};
}

// Matches by value, so any equal key will do, not just the object from Ref. Dropping the last
// reference destroys the grid while the lock is held.
void SharedGridSet::deref(const SharedGridSetKey& key) {
    std::lock_guard lock(mutex_);
    const std::uint64_t hash = key.hash();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key->hash() == hash && *it->key == key) {
            if (--it->refs == 0) entries_.erase(it);
            return;
        }
}

// Takes no lock itself: ref calls it with mutex_ held, and it creates discovery_ on first use.
// Faces go in as configured families, completed styles, built-in family, icon font, then emoji. A
// font that is not found is skipped, while an error from discovery or from the collection ends the
// build.
FontResult<FontCollection> SharedGridSet::buildCollection(const SharedGridSetKey& key) {
    FontCollection collection(FontCollection::LoadOptions{key.fontSize, key.metricModifiers, key.freetypeLoadFlags});
    if (!discovery_) discovery_ = std::make_unique<FontDiscovery>();

    for (std::size_t s = 0; s < 4; ++s) {
        const FontStyle style = FontStyle(s);
        const std::size_t begin = s == 0 ? 0 : key.styleOffsets[s - 1];
        for (std::size_t i = begin; i < key.styleOffsets[s]; ++i) {
            const OwnedDescriptor& d = key.descriptors[i];
            auto it = discovery_->discover(d.view());
            if (!it) return std::unexpected(it.error());
            std::optional<DeferredFace> face = it->next();
            // A variable family may have no separate bold or italic face to match. The second
            // search drops those two flags and keeps the variations, which can shape the style by
            // themselves.
            if (!face && style != FontStyle::regular && !d.variations.empty()) {
                OwnedDescriptor plain = d;
                plain.bold = plain.italic = false;
                auto again = discovery_->discover(plain.view());
                if (!again) return std::unexpected(again.error());
                face = again->next();
            }
            if (!face) {
                log::emit(log::Scope::font_shared_grid_set, log::Level::warning, "font-family ", styleName(style),
                          " not found: ", d.family);
                continue;
            }
            log::emit(log::Scope::font_shared_grid_set, log::Level::info, "font ", styleName(style), ": ",
                      face->name());
            auto added = collection.addDeferred(std::move(*face), {style, SizeAdjustment::none, false});
            if (!added) return std::unexpected(added.error());
        }
    }

    // Counted before the built-in faces are added, because those come in all four styles and would
    // hide a gap left by the configured families.
    const bool someMissing = collection.count(FontStyle::bold) == 0 || collection.count(FontStyle::italic) == 0 ||
                             collection.count(FontStyle::bold_italic) == 0;
    if (collection.count(FontStyle::regular) > 0 && someMissing)
        if (auto r = collection.completeStyles(key.syntheticStyle); !r) return std::unexpected(r.error());

    // A built-in font from its file; one that is missing is logged and left out.
    const auto addBuiltin = [&](const std::string& path, FontCollection::Options options) -> FontResult<void> {
        // A read error is passed on as a Face error, so one check covers a file that cannot be
        // read and one that cannot be loaded as a font. Both end in a warning and a successful
        // return; failing to add a loaded face is an error.
        auto data = FontData::fromFile(path);
        auto face = data ? Face::initFromMemory(*data, key.fontSize) : FontResult<Face>(std::unexpected(data.error()));
        if (!face) {
            log::emit(log::Scope::font_shared_grid_set, log::Level::warning, "built-in font missing: ", path);
            return {};
        }
        if (auto added = collection.add(std::move(*face), options); !added) return std::unexpected(added.error());
        return {};
    };
    // The built-in family, one static file per style.
    for (std::size_t s = 0; s < 4; ++s)
        if (auto r = addBuiltin(builtin_.jetbrainsMono[s], {FontStyle(s), SizeAdjustment::icWidth, true}); !r)
            return std::unexpected(r.error());
    // The icon font holds the lock that a password prompt's cursor draws.
    if (!builtin_.symbols.empty())
        if (auto r = addBuiltin(builtin_.symbols, {FontStyle::regular, SizeAdjustment::none, true}); !r)
            return std::unexpected(r.error());

    FontDescriptor emoji;
    emoji.family = builtin_.emojiFamily;
    auto it = discovery_->discover(emoji);
    if (!it) return std::unexpected(it.error());
    // Having no emoji match is accepted without a log line.
    if (auto face = it->next()) {
        auto added = collection.addDeferred(std::move(*face), {FontStyle::regular, SizeAdjustment::none, true});
        if (!added) return std::unexpected(added.error());
    }
    return collection;
}

}  // namespace quorrel::font
