/*
 * Turns one face's raw font tables and glyph boxes into pixel measurements. getMetrics first
 * settles how many pixels one design unit takes, and the table values below it are multiplied by
 * that scale. It then picks one source for the vertical metrics, takes the line decorations from
 * their tables, and measures glyphs for what the tables do not give. A table that is missing, too
 * short or of an unsupported version leaves its optional empty, and the later steps branch on
 * that. The accessors ending in Or run afterwards and estimate from other fields whatever is still
 * absent or not above 0.
 */
#include "font/FaceMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <limits>

#include "font/Face.h"
#include "font/SfntReader.h"
#include "os/Log.h"

namespace quorrel::font {

namespace log = quorrel::log;

namespace {

// Zero counts as absent: a face without an H gets a capHeight that is present but 0, and this test
// is what sends it to the estimate.
bool usable(const std::optional<double>& v) { return v && *v > 0; }

struct Os2 {
    std::uint16_t fsSelection = 0;
    std::int16_t strikeoutSize = 0, strikeoutPosition = 0;
    std::int16_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
    std::uint16_t winAscent = 0, winDescent = 0;
    std::optional<std::int16_t> xHeight, capHeight;
};

// The size check against need is what makes the unchecked dereferences below valid: version 0
// needs 78 bytes and its last field read ends at byte 78. An unreadable or unsupported version
// leaves need at 0 and fails in the same branch.
std::optional<Os2> readOs2(const std::vector<std::uint8_t>& t) {
    if (t.empty()) return std::nullopt;
    SfntReader r(t);
    const auto version = r.u16(0);
    std::size_t need = 0;
    std::string_view error = "EndOfStream";
    if (version) switch (*version) {
        case 0: need = 78; break;
        case 1: need = 86; break;
        case 2:
        case 3:
        case 4: need = 96; break;
        case 5: need = 100; break;
        default: error = "OS2VersionNotSupported";
        }
    if (need == 0 || t.size() < need) {
        log::emit(log::Scope::font_face, log::Level::warning, "error parsing OS/2 table: ", error);
        return std::nullopt;
    }
    Os2 o;
    o.strikeoutSize = *r.i16(26);
    o.strikeoutPosition = *r.i16(28);
    o.fsSelection = *r.u16(62);
    o.typoAscender = *r.i16(68);
    o.typoDescender = *r.i16(70);
    o.typoLineGap = *r.i16(72);
    o.winAscent = *r.u16(74);
    o.winDescent = *r.u16(76);
    // The two heights exist only from version 2 on; for older tables they stay empty and
    // getMetrics measures glyphs instead.
    if (*version >= 2) {
        o.xHeight = *r.i16(86);
        o.capHeight = *r.i16(88);
    }
    return o;
}

// Falls back to bhed, the header that bitmap-only fonts carry in place of head. The result can be
// 0, which the caller must catch before dividing by it.
std::optional<std::uint16_t> readUnitsPerEm(const Face& face) {
    auto head = face.table(tableTag("head"));
    if (head.empty()) head = face.table(tableTag("bhed"));
    if (head.empty()) return std::nullopt;
    if (head.size() < 54) {
        log::emit(log::Scope::font_face, log::Level::warning, "error parsing head table: ", "EndOfStream");
        return std::nullopt;
    }
    return SfntReader(head).u16(18);
}

}  // namespace

// The estimates build on each other down to the ascent. With an ascent of 16, a cell width of 8
// and nothing usable, the cap height is 12, the x-height 9, the ASCII height 18 and the ideograph
// width min(18, 16) = 16.
double FaceMetrics::capHeightOr() const noexcept { return usable(capHeight) ? *capHeight : 0.75 * ascent; }
double FaceMetrics::exHeightOr() const noexcept { return usable(exHeight) ? *exHeight : 0.75 * capHeightOr(); }
double FaceMetrics::asciiHeightOr() const noexcept { return usable(asciiHeight) ? *asciiHeight : 1.5 * capHeightOr(); }
double FaceMetrics::icWidthOr() const noexcept {
    return usable(icWidth) ? *icWidth : std::min(asciiHeightOr(), 2 * cellWidth);
}

FaceMetrics getMetrics(const Face& face) {
    FaceMetrics m;
    FT_Face ft = face.ftFace();
    m.pxPerEm = face.pixelSize();
    std::uint16_t upem = readUnitsPerEm(face).value_or(0);
    // Keeps the divisor below from being 0: first FreeType's value, then 1000. At 16 pixels per em
    // and 1000 units the scale is 0.016, so an ascender of 800 becomes 12.8 pixels.
    if (upem == 0) upem = ft && ft->units_per_EM ? ft->units_per_EM : 1000;
    const double px = m.pxPerEm / upem;

    std::optional<std::pair<std::int16_t, std::int16_t>> post;  // position, thickness
    if (auto t = face.table(tableTag("post")); !t.empty()) {
        if (t.size() < 32)
            log::emit(log::Scope::font_face, log::Level::warning, "error parsing post table: ", "EndOfStream");
        else post = std::pair{*SfntReader(t).i16(8), *SfntReader(t).i16(10)};
    }
    const std::optional<Os2> os2 = readOs2(face.table(tableTag("OS/2")));
    struct Hhea {
        std::int16_t ascender, descender, lineGap;
    };
    std::optional<Hhea> hhea;
    if (auto t = face.table(tableTag("hhea")); !t.empty()) {
        if (t.size() < 36)
            log::emit(log::Scope::font_face, log::Level::warning, "error parsing hhea table: ", "EndOfStream");
        else {
            SfntReader r(t);
            hhea = Hhea{*r.i16(4), *r.i16(6), *r.i16(8)};
        }
    }

    if (!hhea) {
        // FreeType's size metrics are in 64ths of a pixel. 960, -256 and 1280 give an ascent of
        // 15, a descent of -4 and a height of 20, leaving a line gap of 1. Without a size, 0.8 and
        // 0.2 of the em are used and the gap is 0.
        const double a = ft && ft->size ? ft->size->metrics.ascender / 64.0 : m.pxPerEm * 0.8;
        const double d = ft && ft->size ? ft->size->metrics.descender / 64.0 : -m.pxPerEm * 0.2;
        const double h = ft && ft->size ? ft->size->metrics.height / 64.0 : a - d;
        m.ascent = a;
        m.descent = d;
        m.lineGap = std::max(0.0, h - (a - d));
    } else if (!os2) {
        m.ascent = hhea->ascender * px, m.descent = hhea->descender * px, m.lineGap = hhea->lineGap * px;
    } else if (os2->fsSelection & (1u << 7)) {
        // Bit 7 is the font's own request to use its typographic metrics, so it outranks hhea.
        m.ascent = os2->typoAscender * px, m.descent = os2->typoDescender * px, m.lineGap = os2->typoLineGap * px;
    } else if (hhea->ascender != 0 || hhea->descender != 0) {
        m.ascent = hhea->ascender * px, m.descent = hhea->descender * px, m.lineGap = hhea->lineGap * px;
    } else if (os2->typoAscender != 0 || os2->typoDescender != 0) {
        m.ascent = os2->typoAscender * px, m.descent = os2->typoDescender * px, m.lineGap = os2->typoLineGap * px;
    } else {
        // The Windows descent counts downwards as a positive number, so it is negated to match the
        // sign of the other sources. It comes without a line gap.
        m.ascent = os2->winAscent * px, m.descent = -double(os2->winDescent) * px, m.lineGap = 0;
    }

    // Position and thickness both 0 mean the font left them unset. A thickness of 0 beside a real
    // position keeps the position and leaves only the thickness empty.
    if (post && (post->first != 0 || post->second != 0)) {
        m.underlinePosition = post->first * px;
        if (post->second != 0) m.underlineThickness = post->second * px;
    }
    if (os2 && (os2->strikeoutPosition != 0 || os2->strikeoutSize != 0)) {
        m.strikethroughPosition = os2->strikeoutPosition * px;
        if (os2->strikeoutSize != 0) m.strikethroughThickness = os2->strikeoutSize * px;
    }

    // The top edge of the glyph's box above the baseline, or 0 when the face lacks the glyph or
    // its box.
    auto boxHeightOf = [&](std::uint32_t cp) -> double {
        auto g = face.glyphIndex(cp);
        if (!g) return 0;
        auto e = face.extents(*g);
        return e ? e->y + e->height : 0;
    };
    m.capHeight = os2 && os2->capHeight ? *os2->capHeight * px : boxHeightOf('H');
    m.exHeight = os2 && os2->xHeight ? *os2->xHeight * px : boxHeightOf('x');

    // Starting from the infinities lets the first real box set both edges; if no glyph has one,
    // top stays below bottom and the height becomes 0.
    double top = -std::numeric_limits<double>::infinity(), bottom = std::numeric_limits<double>::infinity();
    for (std::uint32_t cp = 0x20; cp <= 0x7E; ++cp) {
        // A missing character is measured as glyph 0, so that glyph's advance and box take part
        // too. The widest advance becomes the cell width.
        const std::uint32_t g = face.glyphIndex(cp).value_or(0);
        m.cellWidth = std::max(m.cellWidth, face.advance(g));
        if (auto e = face.extents(g); e && (e->width > 0 || e->height > 0)) {
            top = std::max(top, e->y + e->height);
            bottom = std::min(bottom, e->y);
        }
    }
    m.asciiHeight = top > bottom ? top - bottom : 0.0;

    if (auto g = face.glyphIndex(0x6C34)) {
        const double adv = face.advance(*g);
        const double width = face.extents(*g).value_or(Face::Box{}).width;
        // A glyph that spills over its advance says little about the ideograph width, so the field
        // stays empty and icWidthOr estimates it.
        if (width > adv) {
            std::string name = face.name();
            log::emit(log::Scope::font_face, log::Level::warning, "(getMetrics) Width of glyph '水' for font \"",
                      name.empty() ? std::string_view("<Error getting font name>") : std::string_view(name),
                      "\" is greater than its advance (", std::int64_t(width), " > ", std::int64_t(adv),
                      "), discarding ic_width metric.");
        } else {
            m.icWidth = adv;
        }
    }
    return m;
}

}  // namespace quorrel::font
