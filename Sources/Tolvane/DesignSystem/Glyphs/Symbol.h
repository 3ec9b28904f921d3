// The drawings that stand for the symbol names controls are given ("paperclip", "ellipsis").
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <span>
#include <string_view>

namespace tolvane {

// The outline of a symbol name in a rectangle, to be stroked like a glyph: the app's own
// drawing, or the glyph that means the same ("ellipsis" is `more`). Empty for a name the app
// does not draw, so callers fall back to their glyph and never show a blank.
QPainterPath symbolPath(std::string_view name, const QRectF& rect);

// Every symbol name that draws.
std::span<const std::string_view> drawnSymbols();

}  // namespace tolvane
