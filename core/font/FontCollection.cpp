/*
 * Opens faces on first use and scales them so that a chosen measurement matches that of the
 * primary face, the regular entry at position 0. getFace finds an entry through getEntry, which
 * follows aliases, and load then replaces the deferred description in place with the opened face.
 * The scale comes from sizeAdjustmentFactor, which may itself load the primary through
 * primaryMetrics. A face passed to add before any primary exists is therefore left unscaled.
 * completeStyles belongs after the configured faces are added, since it fills only style lists
 * that are still empty.
 */
#include "font/FontCollection.h"

#include <cmath>
#include <utility>

#include "os/Log.h"

namespace quorrel::font {

namespace log = quorrel::log;

std::string_view styleName(FontStyle style) noexcept {
    switch (style) {
    case FontStyle::regular: return "regular";
    case FontStyle::bold: return "bold";
    case FontStyle::italic: return "italic";
    case FontStyle::bold_italic: return "bold_italic";
    }
    // Reached for values outside the enumeration, which FontIndex::style can yield because it
    // reads three bits.
    return "regular";
}

// Presentation counts when it was asked for explicitly, or by default on a fallback entry. A face
// that is not a fallback thus serves a default request in either look, while a fallback has to
// match it.
bool FontCollection::Entry::hasCodepoint(std::uint32_t codepoint, PresentationMode mode) const noexcept {
    const bool matters =
        mode.kind == PresentationMode::Kind::explicit_ || (mode.kind == PresentationMode::Kind::default_ && fallback);
    if (const auto* d = std::get_if<DeferredFace>(&face)) {
        // Nothing is opened yet, so the font-wide color flag stands in for the per-glyph test used
        // on loaded faces below.
        if (matters && (mode.presentation == Presentation::emoji) != d->color) return false;
        return d->hasCodepoint(codepoint);
    }
    const auto* f = std::get_if<Face>(&face);
    // An alias answers no here; its target is not consulted.
    if (!f) return false;
    const auto glyph = f->glyphIndex(codepoint);
    if (!glyph) return false;
    if (!matters) return true;
    if (mode.presentation == Presentation::emoji) return f->isColorGlyph(*glyph);
    // For text, a face without color data qualifies at once and an all-color one never does; a
    // mixed face is decided by the glyph itself.
    if (!f->color()) return true;
    if (f->color()->allColor()) return false;
    return !f->isColorGlyph(*glyph);
}

// The new position is the list's last one, and entries are never removed, so an index stays valid.
// The lists are deques, so adding at the end does not move entries that callers hold pointers to.
// The last position, 8189, with style 3 gives 65515, still below the special range that starts at
// 65528.
FontResult<FontIndex> FontCollection::append(FontStyle style, Entry entry) {
    auto& list = faces_[std::size_t(style)];
    if (list.size() >= FontIndex::maxPositions) return std::unexpected(FontError::CollectionFull);
    list.push_back(std::move(entry));
    return FontIndex::make(style, std::uint16_t(list.size() - 1));
}

FontResult<FontIndex> FontCollection::add(Face face, Options options) {
    // Checked before measuring and resizing, so a full list fails early.
    if (faces_[std::size_t(options.style)].size() >= FontIndex::maxPositions)
        return std::unexpected(FontError::CollectionFull);
    const double factor = sizeAdjustmentFactor(getMetrics(face), options.sizeAdjustment);
    // Without load options there is no size to scale, so the face keeps its own. With 12 points
    // and a factor of 1.1 it is set to 13.2.
    if (loadOptions_ && factor != 1.0) {
        FontSize size = loadOptions_->size;
        size.points = float(double(size.points) * factor);
        if (!face.setSize(size)) return std::unexpected(FontError::SetSizeFailed);
    }
    return append(options.style, Entry{std::move(face), factor, options.fallback});
}

// Stores the kind of adjustment instead of a factor, because a face can only be measured once
// opened; load resolves it. Load options are demanded here because load cannot choose a size
// without them.
FontResult<FontIndex> FontCollection::addDeferred(DeferredFace face, Options options) {
    if (!loadOptions_) return std::unexpected(FontError::DeferredLoadingUnavailable);
    return append(options.style, Entry{std::move(face), options.sizeAdjustment, options.fallback});
}

FontCollection::Entry* FontCollection::getEntry(FontIndex index) noexcept {
    return const_cast<Entry*>(std::as_const(*this).getEntry(index));
}

const FontCollection::Entry* FontCollection::getEntry(FontIndex index) const noexcept {
    // The hop limit ends a cycle of aliases with null. An alias whose target is a special index
    // ends the same way.
    for (int hops = 0; hops < 4 && !index.special(); ++hops) {
        // The mask keeps the array access in range before the style is checked on the next line:
        // style 5 reads list 1 and is then rejected.
        const auto& list = faces_[std::size_t(index.style()) & 3];
        if (std::size_t(index.style()) > 3 || index.position() >= list.size()) return nullptr;
        const Entry& e = list[index.position()];
        if (const auto* alias = std::get_if<Alias>(&e.face)) {
            index = alias->target;
            continue;
        }
        return &e;
    }
    return nullptr;
}

const Face* FontCollection::loadedFace(FontIndex index) const noexcept {
    const Entry* e = getEntry(index);
    return e ? std::get_if<Face>(&e->face) : nullptr;
}

FontResult<Face*> FontCollection::getFace(FontIndex index) {
    if (index.special()) return std::unexpected(FontError::SpecialHasNoFace);
    Entry* e = getEntry(index);
    if (!e) return std::unexpected(FontError::IndexOutOfBounds);
    return load(*e);
}

// Works on the entry itself, so an alias has to be resolved first, as getFace does. Any failure
// returns before the entry is changed, leaving it deferred so that a later call can try again.
FontResult<Face*> FontCollection::load(Entry& entry) {
    if (auto* f = std::get_if<Face>(&entry.face)) return f;
    auto* deferred = std::get_if<DeferredFace>(&entry.face);
    if (!deferred) return std::unexpected(FontError::IndexOutOfBounds);
    if (!loadOptions_) return std::unexpected(FontError::DeferredLoadingUnavailable);
    auto face = deferred->load(loadOptions_->size);
    if (!face) return std::unexpected(face.error());
    double factor = 1.0;
    // A stored number is used as it is; a kind is turned into a factor by measuring the face just
    // opened at the unadjusted size.
    if (const double* cached = std::get_if<double>(&entry.sizeAdjustment)) factor = *cached;
    else factor = sizeAdjustmentFactor(getMetrics(*face), std::get<SizeAdjustment>(entry.sizeAdjustment));
    if (factor != 1.0) {
        FontSize size = loadOptions_->size;
        size.points = float(double(size.points) * factor);
        if (auto r = face->setSize(size); !r) return std::unexpected(r.error());
    }
    entry.sizeAdjustment = factor;
    // This destroys the deferred description that the pointer above refers to, so it has to follow
    // its last use.
    entry.face = std::move(*face);
    return &std::get<Face>(entry.face);
}

std::optional<FaceMetrics> FontCollection::primaryMetrics() {
    if (primaryMetrics_) return primaryMetrics_;
    if (faces_[0].empty()) return std::nullopt;
    auto face = getFace(FontIndex::make(FontStyle::regular, 0));
    // A failure is not remembered, so the next call tries to load the primary again.
    if (!face) return std::nullopt;
    primaryMetrics_ = getMetrics(**face);
    return primaryMetrics_;
}

double FontCollection::sizeAdjustmentFactor(const FaceMetrics& m, SizeAdjustment kind) {
    // Returning before the primary is asked for lets a deferred primary with kind none load: its
    // own load passes through here.
    if (kind == SizeAdjustment::none) return 1.0;
    const std::optional<FaceMetrics> primary = primaryMetrics();
    if (!primary) return 1.0;
    auto ok = [](const std::optional<double>& v) { return v && *v > 0; };
    double faceValue = 0, primaryValue = 0;
    // Each kind falls through to the next when the face lacks that measurement, ending at the line
    // height. The face needs a real value of its own, while the primary may supply an estimate.
    switch (kind) {
    case SizeAdjustment::icWidth:
        if (ok(m.icWidth)) {
            faceValue = *m.icWidth, primaryValue = primary->icWidthOr();
            break;
        }
        [[fallthrough]];
    case SizeAdjustment::exHeight:
        if (ok(m.exHeight)) {
            faceValue = *m.exHeight, primaryValue = primary->exHeightOr();
            break;
        }
        [[fallthrough]];
    case SizeAdjustment::capHeight:
        if (ok(m.capHeight)) {
            faceValue = *m.capHeight, primaryValue = primary->capHeightOr();
            break;
        }
        [[fallthrough]];
    default: faceValue = m.lineHeight(), primaryValue = primary->lineHeight();
    }
    // Dividing by the em size makes faces measured at different sizes comparable. A primary
    // x-height of 8 and a face x-height of 6, both at 16 pixels per em, give 0.5 / 0.375, about
    // 1.33, so 12 points become 16. Zero measurements that yield 0, infinity or no number end as
    // 1.0.
    const double factor = (primaryValue / primary->pxPerEm) / (faceValue / m.pxPerEm);
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

// Loads the base entry in place if needed, and it stays loaded even when the sheared copy fails.
FontResult<Face> FontCollection::syntheticItalic(Entry& entry) {
    if (!loadOptions_) return std::unexpected(FontError::DeferredLoadingUnavailable);
    auto base = load(entry);
    if (!base) return std::unexpected(base.error());
    auto face = (*base)->copyWithShear();
    if (!face) return face;
    if (std::string name = face->name(); !name.empty())
        log::emit(log::Scope::font_collection, log::Level::info, "font synthetic italic created family=", name);
    return face;
}

FontResult<Face> FontCollection::syntheticBold(Entry& entry) {
    if (!loadOptions_) return std::unexpected(FontError::DeferredLoadingUnavailable);
    auto base = load(entry);
    if (!base) return std::unexpected(base.error());
    auto face = (*base)->copy();
    if (!face) return face;
    // The emboldening grows with the configured size and never drops below 1: 7 and 14 points give
    // 1, 28 points give 2.
    face->syntheticBold = std::max(double(loadOptions_->size.points) / 14.0, 1.0);
    if (std::string name = face->name(); !name.empty())
        log::emit(log::Scope::font_collection, log::Level::info, "font synthetic bold created family=", name);
    return face;
}

FontResult<void> FontCollection::completeStyles(SyntheticStyles allowed) {
    auto& regular = faces_[0];
    // A collection without regular faces counts as success and gets no styles.
    if (regular.empty() || (!faces_[1].empty() && !faces_[2].empty() && !faces_[3].empty())) return {};

    std::optional<FontIndex> baseIndex;
    // The base is the first regular entry that loads and is not a color font lacking the letter A,
    // which keeps an emoji font from standing in for text. Entries that fail to load are logged
    // and passed over.
    for (std::size_t i = 0; i < regular.size() && !baseIndex; ++i) {
        const FontIndex idx = FontIndex::make(FontStyle::regular, std::uint16_t(i));
        auto face = getFace(idx);
        if (!face) {
            log::emit(log::Scope::font_collection, log::Level::warning, "error loading regular entry=", i,
                      " err=", log::ErrorValue(face.error()));
            continue;
        }
        if ((*face)->color() && !(*face)->glyphIndex('A')) continue;
        baseIndex = idx;
    }
    if (!baseIndex) return std::unexpected(FontError::DefaultUnavailable);
    auto alias = [](FontIndex target) { return Entry{Alias{target}, 1.0, false}; };
    auto loaded = [](Face f) { return Entry{std::move(f), 1.0, false}; };

    // One missing style: a synthetic face when allowed and possible, else an alias of the base.
    auto completeOne = [&](FontStyle style, bool allowed, std::string_view name,
                           FontResult<Face> (FontCollection::*make)(Entry&)) -> FontResult<void> {
        if (!faces_[std::size_t(style)].empty()) return {};
        std::optional<Entry> made;
        if (!allowed) {
            log::emit(log::Scope::font_collection, log::Level::info, name, " style not available and synthetic ", name,
                      " disabled");
        } else if (auto f = (this->*make)(*getEntry(*baseIndex))) {
            made = loaded(std::move(*f));
            log::emit(log::Scope::font_collection, log::Level::info, "synthetic ", name, " face created");
        } else {
            log::emit(log::Scope::font_collection, log::Level::warning, "failed to create synthetic ", name, ", ", name,
                      " style will not be available err=", log::ErrorValue(f.error()));
        }
        if (auto r = append(style, made ? std::move(*made) : alias(*baseIndex)); !r) return std::unexpected(r.error());
        return {};
    };
    // Italic and bold come first because the bold italic step builds on position 0 of both lists,
    // which are filled by then with a real, synthetic or alias entry. That is why its getEntry
    // results are dereferenced unchecked.
    if (auto r = completeOne(FontStyle::italic, allowed.italic, "italic", &FontCollection::syntheticItalic); !r)
        return r;
    if (auto r = completeOne(FontStyle::bold, allowed.bold, "bold", &FontCollection::syntheticBold); !r) return r;
    if (faces_[3].empty()) {
        if (!allowed.boldItalic) {
            log::emit(log::Scope::font_collection, log::Level::info,
                      "bold italic style not available and synthetic bold italic disabled");
            if (auto r = append(FontStyle::bold_italic, alias(*baseIndex)); !r) return std::unexpected(r.error());
            return {};
        }
        const FontIndex firstBold = FontIndex::make(FontStyle::bold, 0);
        const FontIndex firstItalic = FontIndex::make(FontStyle::italic, 0);
        // Slanting the bold face is tried first, then emboldening the italic one.
        if (auto f = syntheticItalic(*getEntry(firstBold))) {
            log::emit(log::Scope::font_collection, log::Level::info, "synthetic bold italic face created from bold");
            if (auto r = append(FontStyle::bold_italic, loaded(std::move(*f))); !r) return std::unexpected(r.error());
        } else if (auto g = syntheticBold(*getEntry(firstItalic))) {
            log::emit(log::Scope::font_collection, log::Level::info, "synthetic bold italic face created from italic");
            if (auto r = append(FontStyle::bold_italic, loaded(std::move(*g))); !r) return std::unexpected(r.error());
        } else {
            log::emit(log::Scope::font_collection, log::Level::warning,
                      "bold italic style not available, using italic font");
            // The italic entry may itself be an alias of the base. That makes two hops, within the
            // limit of getEntry.
            if (auto r = append(FontStyle::bold_italic, alias(firstItalic)); !r) return std::unexpected(r.error());
        }
    }
    return {};
}

}  // namespace quorrel::font
