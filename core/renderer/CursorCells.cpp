// The cursor and the input method's preedit, added after the rows.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "font/SpriteFace.h"
#include "os/Log.h"
#include "renderer/CellBuilder.h"

namespace quorrel {

namespace {

constexpr std::uint32_t lockSymbol = 0xF023;

std::uint32_t cursorSprite(RendererCursorStyle style) noexcept {
    switch (style) {
    case RendererCursorStyle::block_hollow: return font::glyphNumber(font::SpriteIndex::cursorHollowRect);
    case RendererCursorStyle::bar: return font::glyphNumber(font::SpriteIndex::cursorBar);
    case RendererCursorStyle::underline: return font::glyphNumber(font::SpriteIndex::cursorUnderline);
    default: break;
    }
    return font::glyphNumber(font::SpriteIndex::cursorRect);
}

// Upper-case hexadecimal without prefix.
struct UpperHex {
    std::uint32_t value;
};
// to_chars writes lower-case digits, hence the loop. A 32-bit value needs at most 8 of them, so
// the buffer cannot run out and ec needs no check.
void logFormat(log::Writer& w, UpperHex h) noexcept {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, h.value, 16);
    for (char* p = buf; p != end; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    w.write(std::string_view(buf, std::size_t(end - buf)));
}

}  // namespace

// Walks back from the newest entry so that the end of a long preedit stays visible, then shifts
// the range left to end at the last column. With 80 columns, the cursor at 78 and five narrow
// entries, room is 2; the third entry from the end brings the total to 3, so startIndex is 2. The
// end would be column 80, one too far, which gives first 77 and last 79.
std::optional<PreeditRange> CellBuilder::preeditRange(const std::vector<PreeditCell>& preedit, std::uint16_t cursorX,
                                                      std::uint16_t cursorRow, std::uint16_t cols) noexcept {
    // A cursor at or past the right edge leaves no room, and then only the last entry is kept.
    const std::uint32_t room = cols > cursorX ? std::uint32_t(cols - cursorX) : 0;
    std::uint32_t total = 0;
    std::size_t start = 0;
    for (std::size_t i = preedit.size(); i-- > 0;) {
        total += preedit[i].wide ? 2 : 1;
        if (total > room) {
            start = i;
            break;
        }
    }
    // The last column is inclusive, hence the minus one; an empty preedit yields just the cursor's
    // column.
    const std::uint32_t end = cursorX + (total > 0 ? total - 1 : 0);
    const std::uint32_t lastCol = cols > 0 ? cols - 1u : 0u;
    const std::uint32_t overflow = end >= lastCol ? end - lastCol : 0;
    PreeditRange r;
    r.startIndex = start;
    r.row = cursorRow;
    r.first = std::uint16_t(overflow > cursorX ? 0 : cursorX - overflow);
    r.last = std::uint16_t(overflow > end ? 0 : end - overflow);
    return r;
}

// Adds the cursor's record and, for a block, also sets the uniforms that recolour the text beneath
// it.
void CellBuilder::addCursor(const FrameSnapshot& snapshot, RendererCursorStyle style) {
    const SnapshotCursor& cursor = snapshot.cursor;
    std::uint16_t x = cursor.viewportX;
    bool wide = cursor.cell.wide() == Wide::wide;
    // On the second half of a wide character the cursor steps back one column and covers both
    // cells.
    if (cursor.onSpacerTail && x > 0) {
        --x;
        wide = true;
    }
    const EffectiveColors eff = effectiveColors(cursor.cell, cursor.style, colorContext(snapshot));
    RGB color = snapshot.foreground;
    // The snapshot's cursor colour wins over the configured one, and the default foreground serves
    // when neither is set.
    if (snapshot.cursorColor) color = *snapshot.cursorColor;
    else if (config->cursorColor) color = resolveChoice(*config->cursorColor, eff);
    const double opacity = std::clamp(config->cursorOpacity, 0.0, 1.0);
    // The configured opacity applies only with focus, rounded up: 0.5 gives 127.5 and so 128.
    // Without focus the cursor is opaque.
    const std::uint8_t alpha = focused ? std::uint8_t(std::ceil(opacity * 255)) : 255;

    const RenderOptions options = spriteOptions(wide ? 2 : 1);
    std::optional<GlyphRender> glyph;
    if (style == RendererCursorStyle::lock) {
        // Unlike the sprites below, this symbol is looked up by codepoint and may be missing, so
        // success can still come without a glyph. The cursor then gets no record.
        auto r = grid->renderCodepoint(lockSymbol, options);
        if (!r)
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "error rendering cursor glyph err=", log::ErrorValue(r.error()));
        else if (!*r)
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "failed to find lock symbol for cursor codepoint=0xF023");
        else glyph = **r;
    } else {
        auto r = grid->renderGlyph(spriteFontIndex, cursorSprite(style), options);
        if (!r)
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "error rendering cursor glyph err=", log::ErrorValue(r.error()));
        else glyph = *r;
    }
    if (glyph && cells.rows > 0) {
        TextCell t = textCell(*glyph, x, cursor.viewportY, color, alpha);
        t.bools = textIsCursor;
        (style == RendererCursorStyle::block ? cells.underText() : cells.overText()).push_back(t);
    }
    // The other shapes leave the text under them readable, so they return before the cursor
    // uniforms are written.
    if (style != RendererCursorStyle::block) return;
    uniforms->cursor_pos = {x, cursor.viewportY};
    uniforms->cursor_wide = wide;
    // Without a configured text colour the glyph under the block takes the frame's default
    // background, not the cell's own.
    const RGB text = config->cursorText ? resolveChoice(*config->cursorText, eff) : snapshot.background;
    uniforms->cursor_color = {text.r, text.g, text.b, 255};
}

// Draws the entries from range.startIndex on, so the range must have been computed from this same
// list. The records are appended to the cursor row's list, which has to be built already, since
// clearing that row afterwards would drop them. An entry that fails is logged and the rest still
// follow.
void CellBuilder::addPreedit(const FrameSnapshot& snapshot, const std::vector<PreeditCell>& preedit,
                             const PreeditRange& range) {
    RenderOptions options;
    options.gridMetrics = metrics;
    options.constraintWidth = 1;
    options.thicken = config->fontThicken;
    options.thickenStrength = config->fontThickenStrength;
    const RGB fg = snapshot.foreground;
    const std::uint16_t y = range.row;
    // Wider than a column number, so a very long preedit counts on past 65535 instead of wrapping
    // to the row's start; entries out there are skipped.
    std::uint32_t x = range.first;
    for (std::size_t i = range.startIndex; i < preedit.size(); ++i) {
        const PreeditCell& entry = preedit[i];
        auto r = grid->renderCodepoint(entry.codepoint, options);
        if (!r) {
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "error rendering preedit glyph err=", log::ErrorValue(r.error()));
        } else if (!*r) {
            log::emit(log::Scope::generic_renderer, log::Level::warning,
                      "failed to find font for preedit codepoint=", UpperHex{entry.codepoint});
        } else if (x <= 0xFFFF) {
            cells.row(y).push_back(textCell(**r, std::uint16_t(x), y, fg, 255));
            const auto underline = font::glyphNumber(font::SpriteIndex::underline);
            auto u = addSpriteCell(std::uint16_t(x), y, underline, fg, 255);
            // The underline sprite spans one cell, so a wide entry needs a second one, left out
            // when its right half would fall past the last column. It is not tried if the first
            // failed.
            if (u && entry.wide && x + 1 < cells.cols) u = addSpriteCell(std::uint16_t(x + 1), y, underline, fg, 255);
            if (!u)
                log::emit(log::Scope::generic_renderer, log::Level::warning,
                          "error building preedit cell, will be invalid x=", x, " y=", y,
                          ", err=", log::ErrorValue(u.error()));
        }
        // Advances for failed entries too, which keeps the later ones in their columns.
        x += entry.wide ? 2 : 1;
    }
}

}  // namespace quorrel
