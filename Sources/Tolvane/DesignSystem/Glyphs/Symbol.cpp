/*
 * Turns a symbol name into an outline. The alias table is searched first and hands the real
 * rectangle to glyphPath; other names are drawn in a unit square and mapped onto the rectangle,
 * and an unknown name gives an empty path. The list of drawable names is joined from both tables
 * at compile time, so a new alias needs only a table row, while a new drawing needs its name in
 * ownSymbols and a branch in unitSymbol.
 */
#include "Tolvane/DesignSystem/Glyphs/Symbol.h"

#include <QTransform>
#include <array>

#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

namespace tolvane {

namespace {

struct SymbolAlias {
    std::string_view name;
    Glyph glyph;
};

// Names whose meaning a glyph already draws.
constexpr SymbolAlias symbolAliases[] = {
    {"ellipsis", Glyph::more},
    {"arrow.up", Glyph::arrowUp},
    {"arrow.down", Glyph::arrowDown},
    {"arrow.right", Glyph::arrowRight},
    {"chevron.down", Glyph::chevronDown},
    {"chevron.right", Glyph::chevronRight},
    {"chevron.left", Glyph::chevronLeft},
    {"xmark", Glyph::close},
    {"plus", Glyph::plus},
    {"minus", Glyph::minus},
    {"checkmark", Glyph::check},
    {"magnifyingglass", Glyph::search},
    {"info.circle", Glyph::info},
    {"arrow.clockwise", Glyph::refresh},
    {"folder", Glyph::folder},
    {"doc", Glyph::file},
    {"doc.text", Glyph::file},
    {"sidebar.right", Glyph::sidebar},
    {"arrow.up.right.square", Glyph::external},
    {"clock", Glyph::clock},
};

constexpr std::array<std::string_view, 4> ownSymbols = {"paperclip", "pencil", "chevron.up", "photo"};

// Holds the 4 own names followed by the 20 aliases. It has static storage, so the span that
// drawnSymbols returns stays valid.
constexpr auto allSymbolNames = [] {
    std::array<std::string_view, std::size(symbolAliases) + ownSymbols.size()> out{};
    size_t i = 0;
    for (const auto& name : ownSymbols) out[i++] = name;
    for (const auto& alias : symbolAliases) out[i++] = alias.name;
    return out;
}();

// Drawn in a unit square, then placed in the rectangle.
QPainterPath unitSymbol(std::string_view name) {
    QPainterPath path;
    if (name == "paperclip") {
        // An upright clip of three nested runs, then tilted as a clip lies on paper.
        path.moveTo(0.66, 0.30);
        path.lineTo(0.66, 0.70);
        // Angle 0 is the right-hand side and a negative sweep runs clockwise on screen, so this
        // goes under the bottom from (0.66, 0.70) to (0.34, 0.70). Each arc starts where the line
        // before it ends; otherwise arcTo would add a joining segment.
        path.arcTo(QRectF(0.34, 0.54, 0.32, 0.32), 0, -180);
        path.lineTo(0.34, 0.26);
        path.arcTo(QRectF(0.34, 0.14, 0.24, 0.24), 180, -180);
        path.lineTo(0.58, 0.66);
        path.arcTo(QRectF(0.42, 0.58, 0.16, 0.16), 0, -180);
        path.lineTo(0.42, 0.34);
        QTransform tilt;
        // The call written last acts on the points first: the centre moves to the origin, the path
        // turns, and the centre moves back.
        tilt.translate(0.5, 0.5).rotate(40).translate(-0.5, -0.5);
        return tilt.map(path);
    }
    if (name == "pencil") {
        // Drawn lying down with its point to the left, then turned so the point is at the
        // lower left.
        path.moveTo(0.86, 0.42);
        path.lineTo(0.32, 0.42);
        path.lineTo(0.14, 0.5);
        path.lineTo(0.32, 0.58);
        path.lineTo(0.86, 0.58);
        path.closeSubpath();
        // A new subpath, so this cross line is not joined to the closed outline.
        path.moveTo(0.74, 0.42);
        path.lineTo(0.74, 0.58);
        QTransform turn;
        // The point at (0.14, 0.5) lands near (0.25, 0.75), which is lower left because y grows
        // downwards.
        turn.translate(0.5, 0.5).rotate(-45).translate(-0.5, -0.5);
        return turn.map(path);
    }
    if (name == "chevron.up") {
        path.moveTo(0.25, 0.62);
        path.lineTo(0.5, 0.37);
        path.lineTo(0.75, 0.62);
        return path;
    }
    if (name == "photo") {
        path.addRoundedRect(QRectF(0.12, 0.2, 0.76, 0.6), 0.08, 0.08);
        path.moveTo(0.12, 0.72);
        path.lineTo(0.38, 0.46);
        path.lineTo(0.56, 0.64);
        path.lineTo(0.66, 0.54);
        path.lineTo(0.88, 0.76);
        path.addEllipse(QRectF(0.62, 0.28, 0.12, 0.12));
        return path;
    }
    return path;
}

}  // namespace

QPainterPath symbolPath(std::string_view name, const QRectF& rect) {
    for (const SymbolAlias& alias : symbolAliases) {
        if (alias.name == name) return glyphPath(alias.glyph, rect);
    }
    const QPainterPath unit = unitSymbol(name);
    if (unit.isEmpty()) return unit;
    QTransform place;
    // Scaling acts before the shift: in a 16 x 16 rectangle at (10, 20), the unit centre goes to
    // (18, 28). Only the path is scaled, so the caller's pen width is unaffected.
    place.translate(rect.left(), rect.top()).scale(rect.width(), rect.height());
    return place.map(unit);
}

std::span<const std::string_view> drawnSymbols() { return allSymbolNames; }

}  // namespace tolvane
